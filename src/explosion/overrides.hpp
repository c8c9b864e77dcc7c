// The DD statements written under one procedure call, kept in the order they
// were written, and their application to one expansion of the call.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/base/ordered_map.hpp"
#include "corvane/model/model.hpp"

namespace corvane::detail {

/// One DD statement written under a procedure call, with the unnamed DDs that
/// continue its concatenation.
struct CallDD {
  /// Where the statement was written.
  enum class Origin {
    Call,       ///< under the call itself
    OuterCall,  ///< under an outer call, as a three-part override handed down to this nested call
  };
  /// The qualified name ("PSTEP.DD", "OUTER.INNER.DD"); empty for a DD that
  /// names no procedure step.
  std::string qualifier;
  std::vector<std::shared_ptr<DDStatement>> members;  ///< never empty nor null
  Origin origin = Origin::Call;

  int line_number() const { return members.front()->line_number; }
  /// True for "OUTER.INNER.DD": its symbols wait for the nested call's scope.
  bool reaches_nested_call() const;
};

/// The DDs written under one call, qualified (`dd_overrides`, keyed as
/// Step::dd_overrides) and unqualified (`unqualified`, in statement order),
/// as one list in statement order. Both come from the text the call is
/// written in, so their lines are one numbering; at one line a qualified
/// override comes first.
std::vector<CallDD> call_dds(const OrderedMap<std::shared_ptr<DDStatement>>& dd_overrides,
                             const std::vector<std::shared_ptr<DDStatement>>& unqualified);

/// Receives a three-part override for the nested call made by `outer`, as a
/// two-part one ("INNER.DD") whose members are copies.
using PassDown = std::function<void(Step& outer, CallDD&& passed)>;

/// Applies `dds` in their order to one expansion of a call whose steps are
/// named `step_name_prefix` + "." + the procedure step's name: a two-part
/// override changes or adds to its step's DDs, an unqualified DD joins the
/// step that the latest two-part override written under the call names, else
/// the first step, and a three-part override goes to `pass_down`. An override
/// naming no step is left out; one out of procedure step order and a
/// three-part one are applied with a warning, as z/OS rejects both. Warnings
/// go to `warnings` when it is not null.
void apply_call_dds(std::vector<StepItem>& expanded_steps, const std::vector<CallDD>& dds,
                    std::string_view step_name_prefix, std::vector<std::string>* warnings,
                    const PassDown& pass_down);

/// The procedure DD `base` as the override `over` changes it, every field
/// decided: the operands merge as z/OS modifies a procedure DD, and the
/// dataset name (as written too), disposition, in-stream data and OUTPUT
/// references follow the operands that come out, from whichever DD coded them.
DDStatement merged_dd(const DDStatement& base, const DDStatement& over);

}  // namespace corvane::detail
