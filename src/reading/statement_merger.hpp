// Private: merging records given one at a time into JCL statements.
//
//   detail::StatementMerger merger(handler, sink, &warnings);
//   while (reader.next(record)) merger.push(record, line_number);
//   merger.finish();
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "corvane/reading/continuation_handler.hpp"

namespace corvane::detail {

/// A callable taking (statement text, line number), passed without a copy or
/// an allocation.
class MergedSink {
 public:
  template <typename F>
    requires(!std::is_same_v<std::remove_cv_t<F>, MergedSink>)  // a copy refers to the callable, not to the copy
  MergedSink(F& f) noexcept  // NOLINT: implicit, as a function reference is
      : object_(&f), call_([](void* o, std::string_view t, int n) { (*static_cast<F*>(o))(t, n); }) {}
  void operator()(std::string_view text, int line_number) const { call_(object_, text, line_number); }

 private:
  void* object_;
  void (*call_)(void*, std::string_view, int);
};

/// Merges records given one at a time into statements, in the order
/// merge_continuation_lines returns them, and calls `sink(text, line_number)`
/// for each as soon as it is complete. A record that opens a statement must
/// stay valid until that statement is passed on (it is viewed, not copied,
/// unless records are joined to it); any other record only during push().
/// The text passed to the sink is valid only during the call: it is a view of
/// a record or of a buffer reused for joins. A JCLSyntaxError the sink throws
/// with a column in a joined statement is passed on with the line and column
/// of the record that holds that character.
class StatementMerger {
 public:
  /// A record that goes on with operands after a statement whose operand
  /// field ended without a comma is read as further operands: the message
  /// goes to `warnings` (when given), or is thrown as JCLSyntaxError when
  /// `strict`.
  StatementMerger(const ContinuationLineHandler& handler, MergedSink sink,
                  std::vector<std::string>* warnings = nullptr, bool strict = false) noexcept
      : handler_(handler), sink_(sink), warnings_(warnings), strict_(strict) {}
  /// `lead_end`, when not 0, is RecordReader::lead_end() for `record`: the
  /// blanks after its "//" are then not counted again.
  void push(std::string_view record, int line_number, std::size_t lead_end = 0);
  /// Passes on the statement still open, if any.
  void finish();

 private:
  void close();
  /// Whether the statement so far leaves a quote or a parenthesis open.
  bool unclosed();
  /// Rethrows the JCLSyntaxError in flight, its column in the joined
  /// statement made the line and column of the record that holds it (its
  /// line counted from the line the sink gave the statement).
  [[noreturn]] void rethrow_in_record() const;

  const ContinuationLineHandler& handler_;
  MergedSink sink_;
  std::vector<std::string>* warnings_;
  bool strict_;
  bool open_ = false;  // a statement is being merged
  int first_line_ = 0;
  std::size_t absorbed_ = 0;  // records after the first taken into the statement
  std::string_view merged_;   // a view of its first record or of `joined_`
  bool is_joined_ = false;
  std::string joined_;
  // The records it was joined from, as byte ranges of `merged_`, and how
  // many of them `ctx_` has scanned.
  struct Piece {
    std::size_t begin;
    std::size_t end;
    bool stripped;  // the join removed white space from its end
    int line = 0;    // the record it came from
    int column = 1;  // where its text starts in that record
  };
  std::vector<Piece> pieces_;
  std::size_t scanned_ = 0;
  // The pieces before this one, from `scanned_` on, hold no apostrophe and
  // no "(": each byte is searched for them once, however many records join.
  std::size_t quiet_ = 0;
  ContinuationContext ctx_;
  bool ends_with_comma_ = false;
  // Comment records between its records, passed on after it: their text is
  // kept, since a record need not outlive push().
  std::string comments_;
  std::vector<std::pair<std::size_t, int>> comment_ends_;  // end in comments_, line
};

/// Calls `sink(text, line_number)` for each merged statement of `lines` in the
/// order merge_continuation_lines returns them; see StatementMerger.
void for_each_merged(const ContinuationLineHandler& handler, const std::vector<std::string_view>& lines,
                     MergedSink sink, std::vector<std::string>* warnings = nullptr);

}  // namespace corvane::detail
