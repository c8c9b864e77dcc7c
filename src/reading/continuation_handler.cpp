// Continuation detection and merging of JCL records into logical statements.
//
// The two record patterns of the decision are hand-written tests, and the
// quote/parenthesis state of an open statement is carried from record to
// record so that no statement text is scanned twice.
#include "corvane/reading/continuation_handler.hpp"
#include "reading/record_views.hpp"
#include "reading/statement_kind.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <climits>
#include <utility>

#include "base/byte_scan.hpp"
#include "base/logging.hpp"
#include "corvane/base/errors.hpp"
#include "corvane/reading/statement_parser.hpp"
#include "corvane/base/text.hpp"

namespace corvane {

namespace {

spdlog::logger& logger() {
  static const std::shared_ptr<spdlog::logger> instance = get_logger("corvane.continuation_handler");
  return *instance;
}


// The white space after a record's leading "//": every test of a record
// below starts from it, so it is read once.
struct Lead {
  bool slashes = false;  // the record starts with "//"
  std::size_t end = 2;   // byte offset after the white space that follows "//"
  int chars = 0;         // its characters, counted up to 15 (no test looks further)
};

// The lead of a "//" record whose third byte may be white space.
Lead counted_lead(std::string_view line) noexcept {
  Lead lead;
  lead.slashes = true;
  // Blanks first, a block at a time: they are nearly all the white space
  // records hold.
  lead.end = text::skip_any_byte<' '>(line, 2);
  std::size_t chars = lead.end - 2;
  while (const std::size_t n = text::space_len_at(line, lead.end)) {
    lead.end += n;
    ++chars;
  }
  lead.chars = static_cast<int>(std::min<std::size_t>(chars, 15));
  return lead;
}

// Inline, since every record is asked: most name a statement or are "//"
// alone, and have no white space to count. `known`, when not 0, is where the
// record reader found the blanks and tabs after "//" to end: each of them is
// one character, and a printable ASCII byte (or the end) after them ends the
// white space as counted_lead would.
[[gnu::always_inline]] inline Lead lead_of(std::string_view line, std::size_t known = 0) noexcept {
  if (!line.starts_with("//")) return Lead{};
  if (line.size() == 2 || text::is_graphic_ascii(line[2])) return Lead{.slashes = true};
  if (known > 2 && (known == line.size() || (known < line.size() && text::is_graphic_ascii(line[known])))) {
    return Lead{.slashes = true, .end = known, .chars = static_cast<int>(std::min<std::size_t>(known - 2, 15))};
  }
  return counted_lead(line);
}

// "//", then 2 to 14 white-space characters, then a non-white-space
// character or the end of the record.
bool matches_continuation_pattern(const Lead& lead) noexcept {
  return lead.slashes && lead.chars >= 2 && lead.chars <= 14;
}

// "//", one or more white-space characters, then a comma.
bool matches_alt_continuation_pattern(std::string_view line, const Lead& lead) noexcept {
  return lead.slashes && lead.chars > 0 && lead.end < line.size() && line[lead.end] == ',';
}

// The first word after "//" (the record's first two bytes), cut before its
// first "=" and "(", in the case written.
std::string_view first_keyword_raw(std::string_view after_slashes) noexcept {
  const std::size_t start = text::skip_space(after_slashes, 0);
  // Printable ASCII is no white space: passed inline before the general scan
  // goes on from where it stops, as it would have come there itself.
  std::size_t end = start;
  while (end < after_slashes.size() && text::is_graphic_ascii(after_slashes[end])) ++end;
  const std::string_view word = after_slashes.substr(start, text::skip_non_space(after_slashes, end) - start);
  return word.substr(0, text::find_any_byte<'=', '('>(word, 0));
}

// The operand text of a continuation record and whether a leading comma was
// removed from it. Leading white space goes first, so that an indented
// record such as "  //  DISP=SHR" gives DISP=SHR and not "//  DISP=SHR".
std::pair<std::string_view, bool> continuation_content(std::string_view line, const Lead& lead) noexcept {
  std::string_view s = line.substr(lead.end);
  if (!lead.slashes) {
    s = text::lstrip(line);
    if (s.starts_with("//")) s = text::lstrip(s.substr(2));
  }
  if (!s.starts_with(',')) return {s, false};
  return {text::lstrip(s.substr(1)), true};
}

// "//" directly followed by a non-blank name field.
bool looks_like_new_statement(std::string_view line, const Lead& lead) noexcept {
  return lead.slashes && line.size() > 2 && lead.chars == 0;
}

// The decision of is_continuation_line once blank and comment records are
// set aside. `has_unclosed_context()` tells whether the statement before
// `line` leaves a quote or a parenthesis open; it is asked only when the
// answer depends on it, since working it out scans the whole statement.
template <typename Unclosed>
bool continues_statement(std::string_view line, const Lead& lead, std::string_view stripped_line,
                         bool has_implicit_continuation, Unclosed&& has_unclosed_context) {
  if (matches_alt_continuation_pattern(line, lead)) return true;
  if (matches_continuation_pattern(lead)) {
    if (has_implicit_continuation || has_unclosed_context()) return true;
    const std::string_view first_keyword = first_keyword_raw(line.substr(lead.end));
    if (!first_keyword.empty() && !ContinuationLineHandler::is_jcl_keyword(first_keyword)) return true;
  }
  if (!(lead.slashes || stripped_line.starts_with("//")) || looks_like_new_statement(line, lead)) return false;
  return has_implicit_continuation || has_unclosed_context();
}

// True for an ASCII byte that the context scan only remembers as the last
// character: not an apostrophe, a parenthesis, a bracket or a backslash.
constexpr auto kPlainBytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = true;
  for (const char c : {'\'', '(', ')', '[', ']', '\\'}) plain[static_cast<unsigned char>(c)] = false;
  return plain;
}();

inline bool is_plain_byte(char c) noexcept { return kPlainBytes[static_cast<unsigned char>(c)]; }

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
      // further operands, never glued onto the last value.
      const Piece& previous = pieces_.back();
      const std::string_view previous_text = merged_.substr(previous.begin, previous.end - previous.begin);
      const bool missing_comma =
          !had_leading_comma && !ends_with_comma_ && !unclosed() &&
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
      } else if (missing_comma && !separate) {
        joined_ += ' ';  // the statement had no operands yet: these are its first
      }
      const std::size_t begin = joined_.size();
      joined_ += cont_content;
      pieces_.push_back({begin, joined_.size(), false});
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
  pieces_.push_back({0, merged_.size(), false});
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
  sink_(merged_, first_line_);
  std::size_t begin = 0;
  for (const auto& [end, line_number] : comment_ends_) {
    sink_(std::string_view(comments_).substr(begin, end - begin), line_number);
    begin = end;
  }
  comments_.clear();
  comment_ends_.clear();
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

namespace {

std::vector<MergedStatement> merge(const ContinuationLineHandler& handler, const std::vector<std::string_view>& lines,
                                   std::vector<std::string>* warnings) {
  std::vector<MergedStatement> merged;
  merged.reserve(lines.size());
  auto keep = [&merged](std::string_view text, int line_number) {
    merged.push_back({std::string(text), line_number});
  };
  detail::for_each_merged(handler, lines, keep, warnings);
  return merged;
}

}  // namespace

// Case-insensitive test against the 22 keywords without an upper-case copy.
bool ContinuationLineHandler::is_jcl_keyword(std::string_view word) noexcept {
  if (detail::is_operation_kind(detail::statement_kind_any_case(word))) return true;
  return text::iequals(word, "GOTO") || text::iequals(word, "SCHED");
}

const std::unordered_set<std::string>& ContinuationLineHandler::JCL_KEYWORDS() {
  static const std::unordered_set<std::string> keywords = [] {
    std::unordered_set<std::string> words = statement_types();
    words.insert("GOTO");
    words.insert("SCHED");
    return words;
  }();
  return keywords;
}

ContinuationContext ContinuationLineHandler::_analyze_line_context(std::string_view line,
                                                                   const ContinuationContext* starting_ctx) const {
  // The scan runs over every byte of every statement: its state lives in
  // locals and goes into the record once, at the end.
  bool in_quotes = false;
  int paren_depth = 0;
  int bracket_depth = 0;
  std::optional<char32_t> last_char;
  if (starting_ctx != nullptr) {
    in_quotes = starting_ctx->in_quotes;
    paren_depth = starting_ctx->paren_depth;
    bracket_depth = starting_ctx->bracket_depth;
    last_char = starting_ctx->last_char;
  }
  bool after_backslash = last_char == U'\\';
  char32_t last = 0;
  bool handled = false;  // a character was handled singly, so `last` holds it
  // Depths saturate instead of overflowing on absurdly long texts.
  auto up = [](int& d) { if (d != INT_MAX) ++d; };
  auto down = [](int& d) { if (d != INT_MIN) --d; };
  const std::size_t n = line.size();
  std::size_t i = 0;
  std::size_t next_high = 0;  // the first byte >= 0x80 after the run in hand, once sought
  while (i < n) {
    // Most bytes change nothing but the last character: a run of them is
    // passed in one step, and its last byte becomes the last character.
    if (is_plain_byte(line[i])) {
      // The run ends at the first byte of the six, or at one >= 0x80, both
      // sought a block at a time; the latter is sought again only once passed.
      if (next_high <= i) next_high = text::skip_ascii(line, i + 1);
      const std::size_t j = std::min(text::find_any_byte<'\'', '(', ')', '[', ']', '\\'>(line, i + 1), next_high);
      last = static_cast<unsigned char>(line[j - 1]);
      handled = true;
      after_backslash = false;
      i = j;
      if (i == n) break;
    }
    const auto b = static_cast<unsigned char>(line[i]);
    if (b >= 0x80) {
      const auto [cp, len] = text::decode_at(line, i);
      last = cp;
      handled = true;
      after_backslash = false;
      i += len;
      continue;
    }
    if (b == '\'' && !after_backslash) {
      if (i + 1 < n && line[i + 1] == '\'') {
        i += 2;  // a doubled apostrophe is text, inside a string or out
        continue;
      }
      in_quotes = !in_quotes;
    } else if (!in_quotes) {
      switch (b) {
        case '(': up(paren_depth); break;
        case ')': down(paren_depth); break;
        case '[': up(bracket_depth); break;
        case ']': down(bracket_depth); break;
        default: break;
      }
    }
    last = b;
    handled = true;
    after_backslash = b == '\\';
    ++i;
  }
  ContinuationContext ctx;
  ctx.in_quotes = in_quotes;
  ctx.paren_depth = paren_depth;
  ctx.bracket_depth = bracket_depth;
  ctx.last_char = handled ? std::optional<char32_t>(last) : last_char;
  ctx.is_complete = !in_quotes && paren_depth == 0 && bracket_depth == 0;
  return ctx;
}

bool ContinuationLineHandler::_has_implicit_continuation(std::string_view previous_line) const {
  return text::rstrip(previous_line).ends_with(',');
}

bool ContinuationLineHandler::_has_unclosed_context(std::string_view previous_line) const {
  if (previous_line.empty()) return false;
  const ContinuationContext ctx = _analyze_line_context(previous_line);
  return ctx.paren_depth > 0 || ctx.in_quotes;
}

std::string ContinuationLineHandler::_get_first_keyword(std::string_view line) const {
  const std::string_view rest = text::lstrip(line.substr(text::byte_offset_of_char(line, 2)));
  return text::upper_ascii(first_keyword_raw(rest));
}

bool ContinuationLineHandler::_looks_like_new_statement(std::string_view line) const {
  return looks_like_new_statement(line, lead_of(line));
}

std::string_view ContinuationLineHandler::_extract_continuation_content(std::string_view line) const {
  return continuation_content(line, lead_of(line)).first;
}

bool ContinuationLineHandler::is_continuation_line(std::string_view line, std::string_view previous_line,
                                                   const ContinuationContext* ctx) const {
  const std::string_view stripped_line = text::strip(line);
  if (stripped_line.empty() || stripped_line.starts_with("//*")) return false;
  const Lead lead = lead_of(line);
  if (matches_alt_continuation_pattern(line, lead)) return true;
  auto has_unclosed_context = [&] {
    return ctx != nullptr ? (ctx->paren_depth > 0 || ctx->in_quotes) : _has_unclosed_context(previous_line);
  };
  return continues_statement(line, lead, stripped_line, _has_implicit_continuation(previous_line),
                             has_unclosed_context);
}


std::vector<MergedStatement> ContinuationLineHandler::merge_continuation_lines(
    const std::vector<std::string_view>& lines, std::vector<std::string>* warnings) const {
  return merge(*this, lines, warnings);
}

std::vector<MergedStatement> ContinuationLineHandler::merge_continuation_lines(
    const std::vector<std::string>& lines, std::vector<std::string>* warnings) const {
  return merge(*this, std::vector<std::string_view>(lines.begin(), lines.end()), warnings);
}

}  // namespace corvane
