// Private: the tests a record is put to when a statement may continue on it,
// shared by ContinuationLineHandler and the statement merger.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

#include "base/byte_scan.hpp"
#include "corvane/base/text.hpp"
#include "corvane/reading/continuation_handler.hpp"

namespace corvane::detail {

// The white space after a record's leading "//": every test of a record
// below starts from it, so it is read once.
struct Lead {
  bool slashes = false;  // the record starts with "//"
  std::size_t end = 2;   // byte offset after the white space that follows "//"
  int chars = 0;         // its characters, counted up to 15 (no test looks further)
};

// The lead of a "//" record whose third byte may be white space.
inline Lead counted_lead(std::string_view line) noexcept {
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
inline bool matches_continuation_pattern(const Lead& lead) noexcept {
  return lead.slashes && lead.chars >= 2 && lead.chars <= 14;
}

// "//", one or more white-space characters, then a comma.
inline bool matches_alt_continuation_pattern(std::string_view line, const Lead& lead) noexcept {
  return lead.slashes && lead.chars > 0 && lead.end < line.size() && line[lead.end] == ',';
}

// The first word after "//" (the record's first two bytes), cut before its
// first "=" and "(", in the case written.
inline std::string_view first_keyword_raw(std::string_view after_slashes) noexcept {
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
inline std::pair<std::string_view, bool> continuation_content(std::string_view line, const Lead& lead) noexcept {
  std::string_view s = line.substr(lead.end);
  if (!lead.slashes) {
    s = text::lstrip(line);
    if (s.starts_with("//")) s = text::lstrip(s.substr(2));
  }
  if (!s.starts_with(',')) return {s, false};
  return {text::lstrip(s.substr(1)), true};
}

// "//" directly followed by a non-blank name field.
inline bool looks_like_new_statement(std::string_view line, const Lead& lead) noexcept {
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

}  // namespace corvane::detail
