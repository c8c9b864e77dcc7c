// The text pre-scans: whether a text holds an INCLUDE statement, and the
// libraries its JCLLIB statements name, read from the raw text before any
// statement is parsed (they decide whether members are spliced in, and where
// they are looked for).
#include "corvane/reading/text_prescans.hpp"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/byte_scan.hpp"
#include "corvane/base/text.hpp"
#include "reading/field_scan.hpp"

namespace corvane {

namespace {

using detail::skip_non_space_fast;
using detail::skip_space_fast;
using detail::view_of;
using text::find_include_word;

constexpr auto npos = std::string_view::npos;

using text::is_word_char_at;

// INCLUDE in any case at `pos`, followed by a word boundary.
bool include_word_at(std::string_view s, std::size_t pos) noexcept {
  constexpr std::string_view kWord = "INCLUDE";
  // Most words tested start with another letter: one byte says so.
  if (pos >= s.size() || (s[pos] | 0x20) != 'i') return false;
  if (s.size() - pos < kWord.size() || !text::iequals(s.substr(pos, kWord.size()), kWord)) {
    return false;
  }
  const std::size_t end = pos + kWord.size();
  return end == s.size() || !is_word_char_at(s, end);
}

// The fields a pre-scan reads of a statement "//[name] WORD operands": the
// name field (empty when white space follows the "//"), the word after it,
// the text from that word on, and the text after the word. White space is the
// library's; in a text of several records it runs over line ends, as the
// pre-scans have always read it.
struct StatementHead {
  std::string_view name;
  std::string_view word;
  std::string_view from_word;
  std::string_view operands;
};

// The head of the statement whose "//" starts `s`; nothing when `s` starts
// otherwise, or with "//*" (a comment) or "///".
std::optional<StatementHead> statement_head(std::string_view s) noexcept {
  if (s.size() < 2 || s[0] != '/' || s[1] != '/') return std::nullopt;
  if (s.size() > 2 && (s[2] == '*' || s[2] == '/')) return std::nullopt;
  const std::size_t name_end = skip_non_space_fast(s, 2);
  const std::size_t word = skip_space_fast(s, name_end);
  const std::size_t word_end = skip_non_space_fast(s, word);
  return StatementHead{.name = view_of(s, 2, name_end - 2),
                       .word = view_of(s, word, word_end - word),
                       .from_word = view_of(s, word),
                       .operands = view_of(s, skip_space_fast(s, word_end))};
}

}  // namespace

bool _has_include_statement(std::string_view content) {
  // A hand-written form of the multi-line, case-insensitive pattern
  //   ^\s*//(?:[^\s*/][^\s]*\s+|\s+)?INCLUDE\b
  // Every quantifier in it is forced (a run of white space must be taken
  // whole, a name runs up to white space), so one forward pass per line start
  // decides, and line starts inside a run already scanned lead to the same
  // place and are skipped: the scan is linear in the text.
  //
  // A match holds the word, and most texts hold it nowhere or only in data
  // and comments: the word is found first, and only the lines that may start
  // its statement are read. Between the "//" and the word stand at most a
  // name and white space, so the statement starts on the line of the last
  // printable ASCII byte before the word (no such byte is white space, and
  // the "//" is one): the lines before that one cannot reach the word.
  //
  // Records end as the reader ends them: at LF, or at a lone CR in a text
  // with no LF at all.
  const char eol = content.find('\n') == npos ? '\r' : '\n';
  std::size_t line_start = 0;  // every line before it is read
  for (;;) {
    const std::size_t word = find_include_word(content, line_start);
    if (word == npos) return false;
    std::size_t start = word;
    while (start > line_start && !text::is_graphic_ascii(content[start - 1])) --start;
    if (start > line_start) {
      const void* lf = memrchr(content.data() + line_start, eol, start - 1 - line_start);
      if (lf != nullptr) line_start = static_cast<std::size_t>(static_cast<const char*>(lf) - content.data()) + 1;
    }
    while (line_start <= word) {
      const std::size_t q = skip_space_fast(content, line_start);
      if (const auto head = statement_head(view_of(content, q))) {
        if (include_word_at(head->name, 0) || include_word_at(head->word, 0)) return true;
      }
      const std::size_t lf = content.find(eol, q);
      if (lf == npos) return false;
      line_start = lf + 1;
    }
  }
}

std::vector<std::string> _extract_jcllib_order(std::string_view content) {
  std::vector<std::string> names;
  auto add_names = [&names](std::string_view value) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = value.find(',', start);
      const std::string_view piece = text::strip(value.substr(start, comma == npos ? npos : comma - start));
      if (!piece.empty()) names.emplace_back(piece);
      if (comma == npos) break;
      start = comma + 1;
    }
  };
  // The operand text of a record ends at its first blank: what follows is the
  // comments field or a sequence number, not a library name.
  auto operand_word = [](std::string_view s) { return s.substr(0, text::skip_non_space(s, 0)); };

  const std::vector<std::string_view> lines = text::splitlines(content);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const auto head = statement_head(text::lstrip(lines[k]));
    if (!head) continue;
    std::string_view operands;
    if (text::iequals(head->name, "JCLLIB")) {
      operands = head->from_word;
    } else if (text::iequals(head->word, "JCLLIB")) {
      operands = head->operands;
    } else {
      continue;
    }
    // Upper-casing touches a-z only, so byte offsets agree in both spellings.
    const std::size_t order = text::upper_ascii(operands).find("ORDER=");
    if (order == npos) continue;
    std::string_view value = text::strip(operands.substr(order + 6));
    if (!value.starts_with('(')) {
      add_names(operand_word(value));
      continue;
    }
    if (const std::size_t close = value.find(')'); close != npos) {
      add_names(value.substr(1, close - 1));
      continue;
    }
    // A list left open goes on over the continuation records that follow
    // ("//" and blanks before the text), comment records between them aside,
    // up to the record that closes it.
    add_names(operand_word(text::lstrip(value.substr(1))));
    for (std::size_t next = k + 1; next < lines.size(); ++next) {
      const std::string_view record = text::lstrip(lines[next]);
      if (record.starts_with("//*")) continue;
      if (!record.starts_with("//") || text::space_len_at(record, 2) == 0) break;
      const std::string_view word = operand_word(text::lstrip(record.substr(2)));
      if (word.empty()) break;
      k = next;
      const std::size_t close = word.find(')');
      add_names(word.substr(0, close));
      if (close != npos) break;
    }
  }
  return names;
}

}  // namespace corvane
