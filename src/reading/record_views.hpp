// Private: record reading and continuation merging over views of one text.
//
// parse_jcl reads every record as a view of the text it was given and hands
// each merged statement to the job builder as soon as it is complete, so that
// a statement costs a new string only where records are joined. The public
// prepare_records and merge_continuation_lines are built on these.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/reading/continuation_handler.hpp"
#include "corvane/reading/records.hpp"

namespace corvane::detail {

/// prepare_records with records as views: of the text, of `owned` (the few
/// records rebuilt while reading), or empty. `prepared.records` stays empty.
struct PreparedViews {
  std::vector<std::string_view> records;
  std::deque<std::string> owned;  // a deque, so that views of its strings stay valid as it grows
  PreparedText prepared;
};

/// Fills `out` from `text` as prepare_records does; `text` must outlive `out`.
void prepare_record_views(std::string_view text, PreparedViews& out);

/// A callable taking (statement text, line number), passed without a copy or
/// an allocation.
class MergedSink {
 public:
  template <typename F>
  MergedSink(F& f) noexcept  // NOLINT: implicit, as a function reference is
      : object_(&f), call_([](void* o, std::string_view t, int n) { (*static_cast<F*>(o))(t, n); }) {}
  void operator()(std::string_view text, int line_number) const { call_(object_, text, line_number); }

 private:
  void* object_;
  void (*call_)(void*, std::string_view, int);
};

/// Calls `sink(text, line_number)` for each merged statement of `lines` in the
/// order merge_continuation_lines returns them. `text` is valid only during
/// the call: it is a view of a record or of a buffer reused for joins.
void for_each_merged(const ContinuationLineHandler& handler, const std::vector<std::string_view>& lines,
                     MergedSink sink);

}  // namespace corvane::detail
