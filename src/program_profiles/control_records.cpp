// The records and commands of control text continued with "-" or "+".
#include "program_profiles/control_records.hpp"

namespace corvane::profiles {

namespace {

// The offset of the last character of [begin, end) that is not white space,
// or `end` when there is none.
std::size_t last_non_space(std::string_view text, std::size_t begin, std::size_t end, Encoding encoding) {
  std::size_t last = end;
  for (std::size_t pos = begin; pos < end;) {
    const std::size_t space = space_len_at(text, pos, encoding);
    if (space == 0) last = pos;
    pos += space > 0 ? space : char_len(text, pos, encoding);
  }
  return last;
}

bool is_continuation_mark(char c) noexcept { return c == '-' || c == '+'; }

// True when the record [begin, last) ends with THEN, ELSE or DO: after these
// words of IDCAMS's modal commands the continued record holds a command.
bool ends_with_modal_word(std::string_view text, std::size_t begin, std::size_t last, Encoding encoding) {
  std::size_t end = last;
  while (end > begin && space_len_at(text, end - 1, encoding) > 0) --end;
  std::size_t start = end;
  while (start > begin && is_word_byte(text[start - 1])) --start;
  if (start > begin && space_len_at(text, start - 1, encoding) == 0) return false;
  const std::string_view word = text.substr(start, end - start);
  return text::iequals(word, "THEN") || text::iequals(word, "ELSE") || text::iequals(word, "DO");
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> statement_records(std::string_view text, Encoding encoding) {
  std::vector<std::pair<std::size_t, std::size_t>> records;
  bool continued = false;
  for (std::size_t begin = 0; begin <= text.size();) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    const std::size_t last = last_non_space(text, begin, end, encoding);
    if (last < end) {
      if (!continued) {
        std::size_t first = begin;
        while (const std::size_t n = space_len_at(text, first, encoding)) first += n;
        records.emplace_back(first, end);
      }
      continued = is_continuation_mark(text[last]) && !ends_with_modal_word(text, begin, last, encoding);
    }
    begin = end + 1;
  }
  return records;
}

std::string without_continuations(std::string_view segment, Encoding encoding) {
  std::string out(segment);
  for (std::size_t begin = 0; begin <= segment.size();) {
    std::size_t end = segment.find('\n', begin);
    if (end == std::string_view::npos) end = segment.size();
    const std::size_t last = last_non_space(segment, begin, end, encoding);
    if (last < end && is_continuation_mark(segment[last])) out[last] = ' ';
    begin = end + 1;
  }
  return out;
}

}  // namespace corvane::profiles
