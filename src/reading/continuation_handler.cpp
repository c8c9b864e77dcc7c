// Continuation detection: whether a record continues the statement before it.
//
// The two record patterns of the decision are hand-written tests, and the
// quote/parenthesis state of an open statement is carried from record to
// record so that no statement text is scanned twice.
#include "corvane/reading/continuation_handler.hpp"
#include "reading/continuation_rules.hpp"
#include "reading/statement_merger.hpp"
#include "reading/statement_kind.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <climits>
#include <utility>

#include "base/byte_scan.hpp"
#include "corvane/base/errors.hpp"
#include "corvane/reading/statement_parser.hpp"
#include "corvane/base/text.hpp"

namespace corvane {

namespace {

// True for an ASCII byte that the context scan only remembers as the last
// character: not an apostrophe, a parenthesis, a bracket or a backslash.
constexpr auto kPlainBytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = true;
  for (const char c : {'\'', '(', ')', '[', ']', '\\'}) plain[static_cast<unsigned char>(c)] = false;
  return plain;
}();

inline bool is_plain_byte(char c) noexcept { return kPlainBytes[static_cast<unsigned char>(c)]; }

using detail::continuation_content;
using detail::Lead;
using detail::continues_statement;
using detail::first_keyword_raw;
using detail::lead_of;
using detail::looks_like_new_statement;
using detail::matches_alt_continuation_pattern;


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
