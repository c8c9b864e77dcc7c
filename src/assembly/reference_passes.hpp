// The reference passes of parse_jcl in one walk over the job just built.
#pragma once

#include "corvane/model/model.hpp"

namespace corvane::detail {

class SubstitutionMemo;

/// What _resolve_output_refs and then resolve_set_symbols do to `job`, with
/// the same results, in one walk over its DD statements instead of two.
/// `memo`, when given, lends its storage (the jobs of one stream share it);
/// it is cleared first.
void resolve_references(Job& job, SubstitutionMemo* memo = nullptr);

}  // namespace corvane::detail
