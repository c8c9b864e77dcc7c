// The EXEC keywords of a procedure call (PARM, COND, REGION ...), passed on
// to the steps of the procedure it calls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "corvane/model/model.hpp"

namespace corvane::detail {

/// True for a keyword of the EXEC statement that a call passes to the steps
/// of its procedure (every keyword but PGM and PROC), given upper-cased.
bool is_exec_keyword(std::string_view upper_key) noexcept;

/// Lays the EXEC keywords of `call` over the steps of one expansion of it
/// (IF branches included), named `step_name_prefix` + "." + the step's own
/// name: "KEY.PSTEP=value" changes or adds KEY on that step, "KEY.PSTEP="
/// removes it there; "KEY=value" does so on every step, except PARM and
/// PARMDD, which go to the first step and are removed from every other.
/// Coding PARM on a step removes its PARMDD, and the other way round. The
/// keywords without a step come first, so that one naming the step wins. A
/// keyword without a step that `procedure` defines as a symbolic parameter
/// is that symbol's value only. A step name that names no step of the
/// expansion is not applied, with a warning in `warnings` when that is not null.
void apply_call_exec_parameters(std::vector<StepItem>& expanded_steps, const Step& call, const Procedure& procedure,
                                std::string_view step_name_prefix, std::vector<std::string>* warnings);

}  // namespace corvane::detail
