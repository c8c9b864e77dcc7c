// Merging records into JCL statements as they are read: continuation records
// joined, comment records between them passed on after the statement, and the
// quote and parenthesis state carried from record to record so that no
// statement text is scanned twice.
#include "reading/statement_merger.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "base/logging.hpp"
#include "corvane/base/errors.hpp"
#include "corvane/base/text.hpp"
#include "reading/continuation_rules.hpp"
#include "reading/statement_kind.hpp"

namespace corvane {

namespace {

spdlog::logger& logger() {
  static const std::shared_ptr<spdlog::logger> instance = get_logger("corvane.continuation_handler");
  return *instance;
}

// text::rstrip for records and statements, which nearly all end in a printable byte.
[[gnu::always_inline]] inline std::string_view rstrip_record(std::string_view s) noexcept {
  return !s.empty() && text::is_graphic_ascii(s.back()) ? s : text::rstrip(s);
}

void rstrip_inplace(std::string& s) { s.resize(rstrip_record(s).size()); }

// The text after a statement's operation ("//", the name field, the
// operation and the blanks after it skipped); empty when it has no operands.
std::string_view after_operation(std::string_view statement) noexcept {
  std::string_view rest = statement.substr(std::min<std::size_t>(2, statement.size()));
  if (!rest.empty() && text::space_len_at(rest, 0) == 0) rest = text::split_once_ws(rest).second;  // the name
  return text::lstrip(text::split_once_ws(text::lstrip(rest)).second);
}

// True when the operand text that `piece` begins with ends with a comma: the
// operand field ends at the first blank outside apostrophes, and what follows
// it is a comment ("DSN=X,   NEXT RECORD GOES ON").
bool operand_field_ends_with_comma(std::string_view piece) noexcept {
  bool in_quotes = false;
  std::size_t i = 0;
  for (; i < piece.size(); ++i) {
    if (piece[i] == '\'') {
      in_quotes = !in_quotes;
    } else if (!in_quotes && text::space_len_at(piece, i) != 0) {
      break;
    }
  }
  return i > 0 && piece[i - 1] == ',';
}

// The operation word of a statement, cut before any "(": the word after the
// name field, or the word in column 3 itself when no operation word follows
// it ("//IF RC > 4 &" is an unnamed IF).
std::string_view operation_of(std::string_view statement) noexcept {
  const std::string_view rest = statement.substr(std::min<std::size_t>(2, statement.size()));
  std::string_view word;
  if (!rest.empty() && text::space_len_at(rest, 0) == 0) {
    const auto [first, after] = text::split_once_ws(rest);
    const std::string_view second = text::split_once_ws(text::lstrip(after)).first;
    word = detail::is_operation_kind(detail::statement_kind_any_case(second.substr(0, second.find('('))))
               ? second
               : first;
  } else {
    word = text::split_once_ws(text::lstrip(rest)).first;
  }
  return word.substr(0, word.find('('));
}

// True for an IF statement whose THEN has not come yet: its relational
// expression goes on in the next record without a comma, broken where a
// blank may stand.
bool open_if_condition(std::string_view statement) noexcept {
  if (!text::iequals(operation_of(statement), "IF")) return false;
  const std::string_view s = text::rstrip(statement);
  if (s.size() < 4 || !text::iequals(s.substr(s.size() - 4), "THEN")) return true;
  const char before = s.size() > 4 ? s[s.size() - 5] : ' ';
  return !(text::is_blank_or_tab(before) || before == ')');
}

}  // namespace

namespace detail {

// The quote and parenthesis state is that of scanning the pieces of the
// statement one after the other: the first record without trailing white
// space, then each continuation's content as it came, trailing white space
// included. A piece whose trailing white space the join removed is scanned
// without it; that white space would only have cleared a backslash before it,
// which `stripped` stands for.
bool StatementMerger::unclosed() {
  const std::string_view text = merged_;
  if (ctx_.paren_depth <= 0 && !ctx_.in_quotes) {
    // Only an apostrophe or an opening parenthesis can leave the statement
    // open: text without either leaves it as closed as it was, and its scan
    // waits for a text that has one. The pieces searched before are not
    // searched again (a join only strips white space from their end).
    const std::size_t first = std::max(scanned_, quiet_);
    if (first >= pieces_.size()) return false;
    if (text::find_any_byte<'\'', '('>(text, pieces_[first].begin) == text.size()) {
      quiet_ = pieces_.size();
      return false;
    }
  }
  for (; scanned_ < pieces_.size(); ++scanned_) {
    const Piece& piece = pieces_[scanned_];
    const std::size_t end = scanned_ + 1 == pieces_.size() ? text.size() : piece.end;
    ctx_ = handler_._analyze_line_context(text.substr(piece.begin, end - piece.begin), &ctx_);
    if (piece.stripped) ctx_.last_char = U' ';
  }
  return ctx_.paren_depth > 0 || ctx_.in_quotes;
}

void StatementMerger::push(std::string_view line, int line_number, std::size_t lead_end) {
  const Lead lead = lead_of(line, lead_end);
  // Worked out once: a record that ends the open statement is then taken as
  // the start of the next one. A record that starts with "//" passes every
  // test below on the stripped text as it is.
  const std::string_view stripped = lead.slashes ? line : text::strip(line);
  if (open_) {
    if (stripped.starts_with("//*")) {
      if (ends_with_comma_ || unclosed()) {
        comments_.append(line);
        comment_ends_.emplace_back(comments_.size(), line_number);
        ++absorbed_;
        return;
      }
      close();
    } else if (stripped.empty() ||
               // is_continuation_line without the tests made above: the record
               // is neither blank nor a comment, and the comma is known.
               !continues_statement(line, lead, stripped, ends_with_comma_, [this] { return unclosed(); })) {
      close();
    } else {
      const auto [cont_content, had_leading_comma] = continuation_content(line, lead);
      // z/OS ends the operand field at the first blank that no comma comes
      // before, and rejects what follows: the record's operands are read as
      // further operands, never glued onto the last value. A relational
      // expression follows rules of its own: it goes on after a blank.
      const bool relational = !ends_with_comma_ && open_if_condition(merged_);
      const Piece& previous = pieces_.back();
      const std::string_view previous_text = merged_.substr(previous.begin, previous.end - previous.begin);
      const bool missing_comma =
          !relational && !had_leading_comma && !ends_with_comma_ && !unclosed() &&
          !operand_field_ends_with_comma(pieces_.size() == 1 ? after_operation(previous_text) : previous_text);
      if (missing_comma) {
        const std::string message = fmt::format(
            "operands continue the statement of line {} though its operand field does not end with a comma; read "
            "as further operands",
            first_line_);
        if (strict_) throw JCLSyntaxError(message, line_number);
        if (warnings_) warnings_->push_back(fmt::format("Line {}: {}", line_number, message));
      }
      const bool separate = missing_comma && (pieces_.size() > 1 || !after_operation(merged_).empty());
      if (!is_joined_) {
        joined_.assign(merged_);
        is_joined_ = true;
      }
      rstrip_inplace(joined_);
      Piece& last = pieces_.back();
      if (joined_.size() < last.end) {
        last.end = joined_.size();
        last.stripped = true;
      }
      if ((had_leading_comma || separate) && !joined_.ends_with(',')) {
        joined_ += ',';
      } else if (relational || (missing_comma && !separate)) {
        joined_ += ' ';  // the condition goes on, or the statement had no operands yet: these are its first
      }
      const std::size_t begin = joined_.size();
      joined_ += cont_content;
      // Where the text starts in its record, for messages: past "//" and
      // blanks it is the byte count, which the lead has; only other white
      // space or a leading comma needs the characters counted.
      const auto skipped = static_cast<std::size_t>(cont_content.data() - line.data());
      const bool counted = lead.slashes && skipped == lead.end && lead.end - 2 == static_cast<std::size_t>(lead.chars);
      const std::size_t column = counted ? skipped : text::char_length(line.substr(0, skipped));
      pieces_.push_back({begin, joined_.size(), false, line_number, static_cast<int>(column) + 1});
      merged_ = joined_;
      ends_with_comma_ = rstrip_record(merged_).ends_with(',');
      ++absorbed_;
      return;
    }
  }
  if (stripped.empty() || stripped.starts_with("//*") || !line.starts_with("//")) {
    sink_(line, line_number);
    return;
  }
  // Joined statements are built in one buffer reused for every join; a
  // statement of one record is passed as a view of it.
  open_ = true;
  first_line_ = line_number;
  absorbed_ = 0;
  merged_ = rstrip_record(line);
  is_joined_ = false;
  // Most statements end at a named statement or a blank record, whatever
  // quotes or parentheses they leave open: the scan waits for a decision
  // that needs it.
  ctx_ = ContinuationContext{};
  pieces_.clear();
  pieces_.push_back({0, merged_.size(), false, line_number, 1});
  scanned_ = 0;
  quiet_ = 0;
  // Whether the statement, trailing white space aside, ends with a comma:
  // worked out once per join, since the last joined record may end in a
  // long run of blanks that each comment record would otherwise strip again.
  ends_with_comma_ = merged_.ends_with(',');
}

void StatementMerger::close() {
  open_ = false;
  // Most runs keep no debug message: asked first, the call is spared.
  if (absorbed_ != 0 && (logger().should_log(spdlog::level::debug) || logger().should_backtrace())) {
    logger().debug("merged {} continuation line(s) into statement at line {}", absorbed_, first_line_);
  }
  try {
    sink_(merged_, first_line_);
  } catch (const JCLSyntaxError&) {
    rethrow_in_record();
  }
  std::size_t begin = 0;
  for (const auto& [end, line_number] : comment_ends_) {
    sink_(std::string_view(comments_).substr(begin, end - begin), line_number);
    begin = end;
  }
  comments_.clear();
  comment_ends_.clear();
}

void StatementMerger::rethrow_in_record() const {
  try {
    throw;
  } catch (const JCLSyntaxError& e) {
    if (!e.column_number() || *e.column_number() < 1) throw;
    const std::size_t at = text::byte_offset_of_char(merged_, static_cast<std::size_t>(*e.column_number() - 1));
    const auto piece = std::prev(std::upper_bound(pieces_.begin(), pieces_.end(), at,
                                                  [](std::size_t b, const Piece& p) { return b < p.begin; }));
    const std::string_view into = merged_.substr(piece->begin, at - std::min(at, piece->begin));
    // The sink may tell the statement's line in a source of its own (an
    // INCLUDE member, a text read behind a prefix): the record is that many
    // lines past the line it gave.
    const int line = e.line_number() != 0 ? e.line_number() + (piece->line - first_line_) : piece->line;
    throw JCLSyntaxError(e.message(), line, piece->column + static_cast<int>(text::char_length(into)));
  }
}

void StatementMerger::finish() {
  if (open_) close();
}

void for_each_merged(const ContinuationLineHandler& handler, const std::vector<std::string_view>& lines,
                     MergedSink sink, std::vector<std::string>* warnings) {
  StatementMerger merger(handler, sink, warnings);
  for (std::size_t i = 0; i < lines.size(); ++i) merger.push(lines[i], static_cast<int>(i + 1));
  merger.finish();
}

}  // namespace detail

}  // namespace corvane
