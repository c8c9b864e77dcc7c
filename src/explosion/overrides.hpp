// The DD overrides of one procedure call, qualified and unqualified together.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/base/ordered_map.hpp"
#include "corvane/model/model.hpp"

namespace corvane::detail {

/// Applies to one expansion of a call the call's qualified override DDs
/// (`dd_overrides`, keyed as Step::dd_overrides) and its unqualified ones
/// (`unqualified`, in statement order), in the order of their lines, as
/// apply_dd_overrides and apply_unqualified_dd_overrides describe; an
/// unqualified DD joins the step that the latest two-part override on an
/// earlier line names, else the procedure's first step. An override naming
/// no step of the expansion is left out, with a warning in `warnings` when
/// it is not null.
void apply_call_overrides(std::vector<StepItem>& expanded_steps,
                          const OrderedMap<std::shared_ptr<DDStatement>>& dd_overrides,
                          const std::vector<std::shared_ptr<DDStatement>>& unqualified,
                          std::string_view step_name_prefix, std::vector<std::string>* warnings);

}  // namespace corvane::detail
