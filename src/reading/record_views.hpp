// Private: record reading and continuation merging over views of one text.
//
// parse_jcl reads the records of the text it was given one at a time, as views
// of it, and hands each merged statement to the job builder as soon as it is
// complete: a statement costs a new string only where records are joined, and
// nothing is held per record. The public prepare_records and
// merge_continuation_lines are built on these.
#pragma once

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "corvane/reading/continuation_handler.hpp"
#include "corvane/reading/records.hpp"

namespace corvane::detail {

/// The records of a text in order, as split_records finds them, one at a time.
class RecordCursor {
 public:
  explicit RecordCursor(std::string_view text) noexcept;
  /// The next record, or false at the end of the text.
  inline bool next(std::string_view& record) noexcept;
  /// The cursor as it stood before the next() that returned `record`, the
  /// last record returned.
  RecordCursor before(std::string_view record) const noexcept {
    RecordCursor at = *this;
    // The line feed found for `record` is the first at or after its start.
    at.start_ = static_cast<std::size_t>(record.data() - text_.data());
    return at;
  }

 private:
  std::string_view text_;
  std::size_t start_ = 0;
  // The next line feed, found again only once passed, so that a text of lone
  // carriage returns is not searched to its end for every record.
  std::size_t lf_;
  bool cr_only_;  // carriage returns and no line feed: each ends a record
};

// Records end at a line feed or a carriage return and line feed. A file
// written with carriage returns only has them end at each one (it would
// otherwise be read as one record); in a file with line feeds, a carriage
// return before none is a byte of its record (a code-page leftover), and
// splitting there would shift every later line number. Inline: the reader
// takes every record of a text through it.
bool RecordCursor::next(std::string_view& record) noexcept {
  const std::size_t size = text_.size();
  if (start_ >= size) return false;
  // npos stands above every start: a text without another line feed is not
  // searched again.
  if (lf_ < start_) {
    const void* lf = std::memchr(text_.data() + start_, '\n', size - start_);
    lf_ = lf == nullptr ? std::string_view::npos : static_cast<std::size_t>(static_cast<const char*>(lf) - text_.data());
  }
  std::size_t end = lf_ == std::string_view::npos ? size : lf_;
  std::size_t next = end + 1;
  if (cr_only_) {
    // memchr over the record, not find_first_of, which tests one byte at a time.
    if (const void* cr = std::memchr(text_.data() + start_, '\r', end - start_)) {
      end = static_cast<std::size_t>(static_cast<const char*>(cr) - text_.data());
      next = end + 1;
    }
  } else if (end > start_ && text_[end - 1] == '\r') {
    --end;
  }
  record = std::string_view(text_.data() + start_, end - start_);
  start_ = next;
  return true;
}

/// The record as a message quotes it: a card image (72 to 80 characters)
/// without its continuation column and sequence field (columns 72-80).
std::string_view card_text(std::string_view record);

/// What a statement record leaves open for the next one.
struct Carry {
  bool continuing = false;  // operand field ended with a comma
  bool in_quotes = false;   // a quoted string runs on to the next record
  bool in_if = false;       // an IF condition still waits for its THEN
};

/// The in-stream data a DD statement announces: none, "*" or "DATA".
enum class DataKind { None, Star, Data };

/// prepare_records one record at a time. Each record is a view of the text,
/// of a buffer that stays valid until the next call, or empty. Data blocks go
/// into `out.data_blocks` before the first of their records is returned;
/// `out.records` is left alone.
class RecordReader {
 public:
  /// `text` (before input_text) and `out` must outlive the reader.
  RecordReader(std::string_view text, PreparedText& out);
  /// The next record, or false after the last.
  bool next(std::string_view& record);
  /// The 1-based line of the record the last next() returned.
  int line() const noexcept { return line_; }
  /// For the record the last next() returned, when it is a statement record
  /// whose name field is blank: the byte offset just past the blanks and tabs
  /// that follow its "//", or 0 when not known. For a record that does not
  /// start with "//" and a blank or a tab, the value means nothing.
  std::size_t lead_end() const noexcept { return lead_end_; }

 private:
  void start_data(RecordCursor from, DataKind kind, std::optional<std::string> dlm, bool implicit);

  PreparedText& out_;
  RecordCursor cursor_;
  int line_ = 0;
  std::size_t lead_end_ = 0;
  std::size_t masked_ = 0;  // data records still to be returned as ""
  bool done_ = false;       // a "/*EOF" statement ended the input
  Carry carry_;
  bool comment_continues_ = false;
  // The in-stream DD statement being read, if any.
  DataKind pending_kind_ = DataKind::None;
  int pending_line_ = 0;
  std::string pending_operands_;
  std::string owned_;  // the record rebuilt last, when one is
};


}  // namespace corvane::detail
