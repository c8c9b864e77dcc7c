// The records and commands of control text continued with "-" or "+".
#include "program_profiles/control_records.hpp"

namespace corvane::profiles {

namespace {

// The offset of the last character of [begin, end) that is not white space,
// or `end` when there is none.
std::size_t last_non_space(std::string_view text, std::size_t begin, std::size_t end) {
  std::size_t last = end;
  for (std::size_t pos = begin; pos < end;) {
    const std::size_t space = text::space_len_at(text, pos);
    if (space == 0) last = pos;
    pos += space > 0 ? space : text::char_len_at(text, pos);
  }
  return last;
}

bool is_continuation_mark(char c) noexcept { return c == '-' || c == '+'; }

bool is_modal_word(std::string_view word) {
  return text::iequals(word, "THEN") || text::iequals(word, "ELSE") || text::iequals(word, "DO");
}

// True when the record [begin, last) ends with THEN, ELSE or DO: after these
// words of IDCAMS's modal commands the continued record holds a command.
bool ends_with_modal_word(std::string_view text, std::size_t begin, std::size_t last) {
  std::size_t end = last;
  while (end > begin && text::space_len_before(text, end) > 0) end -= text::space_len_before(text, end);
  std::size_t start = end;
  while (start > begin && is_word_byte(text[start - 1])) --start;
  if (start > begin && text::space_len_before(text, start) == 0) return false;
  return is_modal_word(text.substr(start, end - start));
}

// The words of a statement, its continuation marks read as blanks: a word is
// a run of letters, digits and "_"; anything else between them is passed over.
class WordScan {
 public:
  WordScan(std::string_view text, std::size_t pos, std::size_t end) : text_(text), pos_(pos), end_(end) {}

  // The next word's offset and length, or nothing at the statement's end.
  bool next(std::size_t& at, std::string_view& word) {
    while (pos_ < end_ && !is_word_byte(text_[pos_])) ++pos_;
    if (pos_ >= end_) return false;
    at = pos_;
    while (pos_ < end_ && is_word_byte(text_[pos_])) ++pos_;
    word = text_.substr(at, pos_ - at);
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_;
  std::size_t end_;
};

// The word of a modal statement [first, end) that begins its command, or
// `end` when it holds none: after THEN in an IF statement, after a leading
// ELSE, in both cases past a DO.
std::size_t modal_command(std::string_view text, std::size_t first, std::size_t end) {
  WordScan words(text, first, end);
  std::size_t at = 0;
  std::string_view word;
  if (!words.next(at, word) || at != first) return first;
  if (text::iequals(word, "IF")) {
    while (words.next(at, word) && !text::iequals(word, "THEN")) {
    }
    if (!text::iequals(word, "THEN")) return end;
  } else if (!text::iequals(word, "ELSE")) {
    return first;
  }
  while (words.next(at, word)) {
    if (!text::iequals(word, "DO")) return at;
  }
  return end;
}

}  // namespace

std::vector<std::size_t> command_starts(std::string_view text) {
  // The first non-blank offset of each statement, then each statement's
  // command within it.
  std::vector<std::size_t> firsts;
  bool continued = false;
  for (std::size_t begin = 0; begin <= text.size();) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    const std::size_t last = last_non_space(text, begin, end);
    if (last < end) {
      if (!continued) firsts.push_back(text::skip_space(text, begin));
      continued = is_continuation_mark(text[last]) && !ends_with_modal_word(text, begin, last);
    }
    begin = end + 1;
  }
  std::vector<std::size_t> starts;
  starts.reserve(firsts.size());
  for (std::size_t i = 0; i < firsts.size(); ++i) {
    const std::size_t end = i + 1 < firsts.size() ? firsts[i + 1] : text.size();
    if (const std::size_t start = modal_command(text, firsts[i], end); start < end) starts.push_back(start);
  }
  return starts;
}

std::string without_continuations(std::string_view segment) {
  std::string out(segment);
  for (std::size_t begin = 0; begin <= segment.size();) {
    std::size_t end = segment.find('\n', begin);
    if (end == std::string_view::npos) end = segment.size();
    const std::size_t last = last_non_space(segment, begin, end);
    if (last < end && is_continuation_mark(segment[last])) out[last] = ' ';
    begin = end + 1;
  }
  return out;
}

std::optional<std::string_view> OperandScan::keyword() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (is_word_byte(c)) break;
    if (c == '(') {
      if (!value()) return std::nullopt;
      continue;
    }
    ++pos_;
  }
  const std::size_t begin = pos_;
  while (pos_ < text_.size() && is_word_byte(text_[pos_])) ++pos_;
  if (begin == pos_) return std::nullopt;
  return text_.substr(begin, pos_ - begin);
}

std::optional<std::string_view> OperandScan::value() {
  pos_ = text::skip_space(text_, pos_);
  if (pos_ >= text_.size() || text_[pos_] != '(') return std::nullopt;
  int depth = 0;
  const std::size_t begin = pos_ + 1;
  for (; pos_ < text_.size(); ++pos_) {
    if (text_[pos_] == '(') ++depth;
    if (text_[pos_] == ')' && --depth == 0) return text_.substr(begin, pos_++ - begin);
  }
  return std::nullopt;
}

}  // namespace corvane::profiles
