// Statement parsing, the operand tokenizer and the INCLUDE/JCLLIB pre-scans.
//
// This is the hot path of the library (every statement of a site's JCL goes
// through it), so the scans work on string_views and allocate only the strings
// a Statement keeps. No regular expressions.
#include "corvane/reading/statement_parser.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define CORVANE_INCLUDE_SCAN_AVX2 1
#endif

#include <fmt/format.h>

#include "corvane/base/errors.hpp"
#include "base/logging.hpp"
#include "corvane/reading/plugins.hpp"
#include "reading/statement_kind.hpp"
#include "corvane/base/text.hpp"
#include "base/byte_scan.hpp"
#include "corvane/base/utils.hpp"

namespace corvane {

namespace {

constexpr auto npos = std::string_view::npos;

spdlog::logger& logger() {
  static const std::shared_ptr<spdlog::logger> instance = get_logger("corvane._statement_parser");
  return *instance;
}

// Case-insensitive membership test without building an upper-case copy.
bool is_type_word(std::string_view word) noexcept {
  return detail::is_operation_kind(detail::statement_kind_any_case(word));
}

// `s` from byte `pos` (<= its size) on, at most `count` bytes: substr without
// the range check, which keeps substr out of line in the loops below.
constexpr std::string_view view_of(std::string_view s, std::size_t pos, std::size_t count = npos) noexcept {
  return {s.data() + pos, std::min(count, s.size() - pos)};
}

// text::strip with white space of ASCII bytes trimmed inline: operands and
// names rarely begin or end with anything else, and only when one does is
// the general form asked.
[[gnu::always_inline]] inline std::string_view trim(std::string_view s) noexcept {
  // Most texts start and end with printable ASCII, which trims nothing.
  if (!s.empty() && text::is_graphic_ascii(s.front()) && text::is_graphic_ascii(s.back())) {
    return s;
  }
  std::size_t begin = 0;
  std::size_t end = s.size();
  while (begin < end && text::detail::is_ascii_space(static_cast<unsigned char>(s[begin]))) ++begin;
  while (end > begin && text::detail::is_ascii_space(static_cast<unsigned char>(s[end - 1]))) --end;
  if (begin < end && (static_cast<unsigned char>(s[begin]) >= 0x80 || static_cast<unsigned char>(s[end - 1]) >= 0x80)) {
    return text::strip(s);
  }
  return {s.data() + begin, end - begin};
}

// text::skip_space, text::skip_non_space and text::split_once_ws with the
// common bytes passed inline: a run of blanks (the fields of a record are
// padded with them) and a run of printable ASCII. Each hands the first other
// byte to the general form, so the results are the same by construction.
[[gnu::always_inline]] inline std::size_t skip_space_fast(std::string_view s, std::size_t pos) noexcept {
  pos = text::skip_any_byte<' '>(s, pos);
  return text::space_len_at(s, pos) != 0 ? text::skip_space(s, pos) : pos;
}

[[gnu::always_inline]] inline std::size_t skip_non_space_fast(std::string_view s, std::size_t pos) noexcept {
  // 0x21..0x7E: printable ASCII, none of it white space.
#if defined(__SSE2__)
  // Moved by 0x5F, the range is the signed bytes below -34.
  for (; pos + 16 <= s.size(); pos += 16) {
    const __m128i moved =
        _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + pos)), _mm_set1_epi8(0x5F));
    const int misses = ~_mm_movemask_epi8(_mm_cmplt_epi8(moved, _mm_set1_epi8(-34))) & 0xFFFF;
    if (misses != 0) {
      pos += static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(misses)));
      break;
    }
  }
#endif
  while (pos < s.size() && text::is_graphic_ascii(s[pos])) ++pos;
  return text::space_len_at(s, pos) != 0 || pos == s.size() ? pos : text::skip_non_space(s, pos);
}

[[gnu::always_inline]] inline std::pair<std::string_view, std::string_view> split_once_ws_fast(
    std::string_view s) noexcept {
  const std::size_t start = skip_space_fast(s, 0);
  const std::size_t end = skip_non_space_fast(s, start);
  return {view_of(s, start, end - start), view_of(s, skip_space_fast(s, end))};
}

// The first blank of `s`, whose first `from` bytes hold none. A word is
// mostly followed by a blank, which is then tested without a search.
inline std::size_t first_blank(std::string_view s, std::size_t from) noexcept {
  if (from < s.size() && s[from] == ' ') return from;
  return s.find(' ', from);
}

bool is_quoted(std::string_view s) noexcept { return !s.empty() && s.front() == '\'' && s.back() == '\''; }

// Writes `s` to `out`, unquoted when it is quoted: the enclosing apostrophes
// dropped and the inner ones undoubled. A lone "'" unquotes to the empty text.
void unquote_into(std::string& out, std::string_view s) {
  if (!is_quoted(s)) {
    out.assign(s);
    return;
  }
  s = s.size() >= 2 ? view_of(s, 1, s.size() - 2) : std::string_view{};
  out.clear();
  out.reserve(s.size());
  // Each run up to an apostrophe is copied with it; an apostrophe right after
  // it is the second of a pair and is dropped.
  for (;;) {
    const std::size_t q = s.find('\'');
    if (q == npos) {
      out.append(s);
      return;
    }
    out.append(s.data(), q + 1);
    s.remove_prefix(q + 1);
    if (!s.empty() && s.front() == '\'') s.remove_prefix(1);
  }
}

// True when unquoting `s` gives the empty text: unquoting drops the outer
// apostrophes and undoubles the inner ones, so only "", "'" and "''" give it.
bool unquoted_empty(std::string_view s) noexcept { return s.empty() || s == "'" || s == "''"; }

// The text of `value`, emptied, for a new text to be written in place: a
// value of another shape becomes a text.
std::string& text_slot(ParamValue& value) {
  if (auto* text = std::get_if<std::string>(&value)) {
    text->clear();
    return *text;
  }
  return value.emplace<std::string>();
}

// The list of `value`, emptied, as text_slot gives the text.
std::vector<std::string>& list_slot(ParamValue& value) {
  if (auto* list = std::get_if<std::vector<std::string>>(&value)) {
    list->clear();
    return *list;
  }
  return value.emplace<std::vector<std::string>>();
}

int column_of(std::string_view s, std::size_t byte_index) noexcept {
  return static_cast<int>(text::char_length(s.substr(0, byte_index))) + 1;
}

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

// Byte offset of the keyword "=" of `part` (see _find_keyword_eq), with every
// character decoded: the general form, for an "=" after a byte >= 0x80.
std::optional<std::size_t> keyword_eq_offset_decoded(std::string_view part, std::u32string_view operator_prefixes) {
  char32_t previous = 0;
  for (std::size_t i = 0; i < part.size();) {
    const auto b = static_cast<unsigned char>(part[i]);
    if (b == '=' && (i == 0 || operator_prefixes.find(previous) == std::u32string_view::npos)) return i;
    if (b < 0x80) {
      previous = b;
      ++i;
    } else {
      const auto [cp, len] = text::decode_at(part, i);
      previous = cp;
      i += len;
    }
  }
  return std::nullopt;
}

// Byte offset of the keyword "=" of `part`. An "=" or an ASCII byte is always
// a character of its own (a multi-byte sequence holds bytes >= 0x80 only), so
// the "=" signs are found byte by byte and the character before one is its
// previous byte, unless that byte is >= 0x80: only then is the operand
// decoded from its start.
// `is_ascii_prefix` answers for an ASCII byte what operator_prefixes.find
// answers, so that the usual set is tested by a table.
template <typename IsAsciiPrefix>
std::optional<std::size_t> keyword_eq_offset(std::string_view part, std::u32string_view operator_prefixes,
                                             IsAsciiPrefix is_ascii_prefix) {
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (part[i] != '=') continue;
    if (i == 0) return i;
    const auto before = static_cast<unsigned char>(part[i - 1]);
    if (before >= 0x80) return keyword_eq_offset_decoded(part, operator_prefixes);
    if (!is_ascii_prefix(before)) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> keyword_eq_offset(std::string_view part, std::u32string_view operator_prefixes) {
  return keyword_eq_offset(part, operator_prefixes, [operator_prefixes](unsigned char b) {
    return operator_prefixes.find(b) != std::u32string_view::npos;
  });
}

// The ASCII members of detail::OPERATOR_PREFIXES.
constexpr auto kAsciiOperatorPrefixes = [] {
  std::array<bool, 128> members{};
  for (const char32_t c : detail::OPERATOR_PREFIXES) {
    if (c < 128) members[c] = true;
  }
  return members;
}();

std::optional<std::size_t> keyword_eq_offset(std::string_view part) {
  return keyword_eq_offset(part, detail::OPERATOR_PREFIXES, [](unsigned char b) { return kAsciiOperatorPrefixes[b]; });
}

// The apostrophes, and the parentheses and commas, of up to sixteen bytes of
// `p` as masks of bits, the first byte lowest. A short block is copied into
// zeroed room first: a NUL is none of them, and no byte past `len` is read.
struct StopMasks {
  unsigned quotes;
  unsigned others;
};

[[gnu::always_inline]] inline StopMasks stop_masks(const char* p, std::size_t len) noexcept {
  char room[16];
  if (len < sizeof room) {
    std::memset(room, 0, sizeof room);
    std::memcpy(room, p, len);
    p = room;
  }
#if defined(__SSE2__)
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const auto mask = [block](char c) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(c))));
  };
  return {mask('\''), mask('(') | mask(')') | mask(',')};
#else
  StopMasks m{0, 0};
  for (unsigned k = 0; k < 16; ++k) {
    if (p[k] == '\'') m.quotes |= 1U << k;
    if (p[k] == '(' || p[k] == ')' || p[k] == ',') m.others |= 1U << k;
  }
  return m;
#endif
}

// Calls on_stop(i, c) for each "(", ")" and "," of `s` outside apostrophes,
// in order; inside them a doubled apostrophe stands for one. Returns whether
// an apostrophe is left open at the end, and where the last one opened.
// The stops of each block of sixteen bytes are found at once, as bits; each
// apostrophe narrows the rest of the block to what counts after it.
template <typename OnStop>
[[gnu::always_inline]] inline std::pair<bool, std::size_t> for_each_operand_stop(std::string_view s,
                                                                                OnStop&& on_stop) {
  bool in_quotes = false;
  std::size_t quote_open = 0;
  bool skip_first = false;  // the block starts with the second apostrophe of a pair
  for (std::size_t base = 0; base < s.size(); base += 16) {
    const StopMasks m = stop_masks(s.data() + base, std::min<std::size_t>(16, s.size() - base));
    unsigned pending = (in_quotes ? m.quotes : m.quotes | m.others) & ~static_cast<unsigned>(skip_first);
    skip_first = false;
    while (pending != 0) {
      const auto bit = static_cast<unsigned>(__builtin_ctz(pending));
      const unsigned after = ~0U << bit << 1;  // the bits past this one
      const std::size_t i = base + bit;
      pending &= after;
      const char c = s[i];
      if (c != '\'') {
        on_stop(i, c);
      } else if (!in_quotes) {
        in_quotes = true;
        quote_open = i;
        pending = m.quotes & after;
      } else if (i + 1 < s.size() && s[i + 1] == '\'') {
        // The pair stands for one apostrophe, and the string goes on.
        if (bit == 15) {
          skip_first = true;
        } else {
          pending &= ~(1U << (bit + 1));
        }
      } else {
        in_quotes = false;
        pending = (m.quotes | m.others) & after;
      }
    }
  }
  return {in_quotes, quote_open};
}

// One pass that checks the balance of an operand field and, when `parts` is
// given, cuts it at its top-level commas exactly as
// ParameterParser::_split_parameters does. Both follow apostrophes, doubled
// apostrophes and parentheses alike, so on a balanced field their states agree
// at every character; on an unbalanced one the error ends the call, and the
// first surplus ")" is reported before anything left open at the end.
void scan_operands(std::string_view field, int line_number, std::vector<std::string_view>* parts) {
  std::size_t outer_paren_open = 0;  // only the outermost open "(" is ever reported
  long paren_depth = 0;
  std::size_t start = 0;
  const auto [in_quotes, quote_open] = for_each_operand_stop(field, [&](std::size_t i, char c) {
    if (c == '(') {
      if (paren_depth++ == 0) outer_paren_open = i;
    } else if (c == ')') {
      if (--paren_depth < 0) {
        throw JCLSyntaxError("Unmatched parentheses in parameter: " + text::excerpt(field), line_number,
                             column_of(field, i));
      }
    } else if (paren_depth == 0 && parts != nullptr) {
      parts->push_back(trim(view_of(field, start, i - start)));
      start = i + 1;
    }
  });
  if (in_quotes) {
    throw JCLSyntaxError("Unclosed quote in parameter: " + text::excerpt(field), line_number,
                         column_of(field, quote_open));
  }
  if (paren_depth > 0) {
    throw JCLSyntaxError("Unmatched parentheses in parameter: " + text::excerpt(field) +
                             " (statement may have been truncated at column 71 \u2014 use JCL continuation "
                             "lines to break long statements across multiple records)",
                         line_number, column_of(field, outer_paren_open));
  }
  if (parts == nullptr) return;
  parts->push_back(trim(view_of(field, start)));
  while (!parts->empty() && parts->back().empty()) parts->pop_back();
}

// Views cut from a text: the first few on the stack, any more in a vector,
// so that the usual short list costs neither an allocation nor a search of
// thread-local storage.
class Pieces {
 public:
  void push(std::string_view piece) {
    if (size_ < kShort) {
      short_[size_] = {piece.data(), piece.size()};
    } else {
      more_.push_back(piece);
    }
    ++size_;
  }
  std::size_t size() const noexcept { return size_; }
  std::string_view operator[](std::size_t i) const noexcept {
    return i < kShort ? std::string_view(short_[i].data, short_[i].size) : more_[i - kShort];
  }

 private:
  static constexpr std::size_t kShort = 16;
  // A trivial type, so that the slots not used are never written.
  struct Span {
    const char* data;
    std::size_t size;
  };
  std::size_t size_ = 0;
  Span short_[kShort];
  std::vector<std::string_view> more_;
};

// The items of a list value (see _parse_list_parameter) into `items`, which
// is empty.
void parse_list_into(std::vector<std::string>& items, std::string_view list_content) {
  // The items are cut as views first, so that the list is allocated once at
  // its size rather than grown item by item.
  Pieces pieces;
  long paren_depth = 0;
  std::size_t start = 0;
  for_each_operand_stop(list_content, [&](std::size_t i, char c) {
    if (c == '(') {
      ++paren_depth;
    } else if (c == ')') {
      --paren_depth;
    } else if (paren_depth == 0) {
      pieces.push(trim(view_of(list_content, start, i - start)));
      start = i + 1;
    }
  });
  pieces.push(trim(view_of(list_content, start)));
  // Trailing items that unquote to nothing are dropped.
  std::size_t kept = pieces.size();
  while (kept > 0 && unquoted_empty(pieces[kept - 1])) --kept;
  items.reserve(kept);
  for (std::size_t k = 0; k < kept; ++k) {
    const std::string_view piece = pieces[k];
    if (is_quoted(piece)) {
      unquote_into(items.emplace_back(), piece);
    } else {
      items.emplace_back(piece);
    }
  }
}

// The canonical spelling of each operation kind, in the order of StatementKind.
constexpr std::string_view kOperationWords[] = {
    "JOB",  "EXEC", "DD",   "PROC",  "PEND", "JCLLIB", "INCLUDE",  "SET",  "EXPORT",  "IF",
    "THEN", "ELSE", "ENDIF", "XMIT", "OUTPUT", "SCHEDULE", "NULL", "COMMAND", "CNTL", "ENDCNTL"};
static_assert([] {
  for (std::size_t k = 0; k < std::size(kOperationWords); ++k) {
    if (static_cast<std::size_t>(detail::statement_kind(kOperationWords[k])) != k) return false;
  }
  return std::size(kOperationWords) == static_cast<std::size_t>(detail::StatementKind::Endcntl) + 1;
}());

// Upper-cases `key` (at most 16 bytes, inside `text`) into `out`. When 16
// bytes of `text` stand from the key's start they are converted at once: the
// bytes past the key are written to `out` but never read as the key.
[[gnu::always_inline]] inline void upper_short_key(char (&out)[16], std::string_view key,
                                                   std::string_view text) noexcept {
#if defined(__SSE2__)
  if (static_cast<std::size_t>(text.data() + text.size() - key.data()) >= sizeof out) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key.data()));
    // Signed compares: bytes >= 0x80 are below 'a' and stay as they are.
    const __m128i lower =
        _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(block, _mm_set1_epi8('z' + 1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_sub_epi8(block, _mm_and_si128(lower, _mm_set1_epi8(0x20))));
    return;
  }
#endif
  for (std::size_t k = 0; k < key.size(); ++k) out[k] = text::upper_ascii(key[k]);
}

// The body of _parse_parameters, filling the caller's empty dictionary: a
// statement's own, so that it is neither moved nor destroyed empty.
void parse_parameters_into(ParamDict& parameters, std::string_view param_string, int line_number,
                           std::vector<std::string>* warnings) {
  const std::string_view trimmed = trim(param_string);
  if (trimmed.empty()) return;
  if (trimmed == "*") {
    parameters.set("*", Flag{});
    return;
  }
  // "DATA" alone or before a comma: the length and the byte after the word
  // are tested first, which spares the comparison on nearly every field.
  if ((trimmed.size() == 4 || (trimmed.size() > 4 && trimmed[4] == ',')) &&
      text::iequals(view_of(trimmed, 0, 4), "DATA")) {
    parameters.set("DATA", Flag{});
    const auto comma = param_string.find(',');
    if (comma == npos) return;
    // Operand indexes and error columns count in the text after DATA.
    param_string = param_string.substr(comma + 1);
  }

  // Views into the caller's text; the buffer is reused so that a statement
  // costs no allocation for its operand list.
  thread_local std::vector<std::string_view> operands;
  thread_local std::string key_buffer;
  operands.clear();
  scan_operands(param_string, line_number, &operands);
  parameters.reserve(parameters.size() + operands.size());
  // A keyword written a million times must not give a million warnings.
  std::size_t duplicates = 0;
  for (std::size_t i = 0; i < operands.size(); ++i) {
    const std::string_view operand = operands[i];
    const auto eq = keyword_eq_offset(operand);
    // An operand in parentheses or apostrophes is positional: a keyword is a
    // name, so an "=" inside them ('A=B' as a programmer name) is text.
    if (!eq || operand.starts_with('(') || operand.starts_with('\'')) {
      const std::string* common = detail::common_positional_key(i);
      std::string_view key;
      if (common != nullptr) {
        key = *common;
      } else {
        key_buffer = positional_key(i);
        key = key_buffer;
      }
      unquote_into(text_slot(*detail::MapSlots::find_or_add(parameters, key, common).first), operand);
      continue;
    }
    // The operand is trimmed already: its keyword ends, and its value starts,
    // at the "=". The keyword is upper-cased in a buffer of its own: on the
    // stack when it is short, as every shared key is; the map makes the one
    // string it keeps.
    const std::string_view written_key = trim(view_of(operand, 0, *eq));
    char short_key[16];
    std::string_view key;
    if (written_key.size() <= sizeof short_key) {
      upper_short_key(short_key, written_key, param_string);
      key = {short_key, written_key.size()};
    } else {
      key_buffer.resize(written_key.size());
      std::transform(written_key.begin(), written_key.end(), key_buffer.begin(),
                     [](char c) { return text::upper_ascii(c); });
      key = key_buffer;
    }
    const std::string_view value = trim(view_of(operand, *eq + 1));
    // One search finds the earlier value of a repeated keyword, which the
    // warning quotes, and the place of the new one.
    const auto [slot, added] = detail::MapSlots::find_or_add(parameters, key, detail::common_map_key(key));
    if (!added && warnings != nullptr && ++duplicates <= MAX_DUPLICATE_PARAMETER_WARNINGS) {
      warnings->push_back(fmt::format("Line {}: duplicate parameter '{}' (previous value {} overwritten by '{}')",
                                      line_number, text::excerpt(key), text::excerpt(repr(*slot)),
                                      text::excerpt(value)));
    }
    if (value.size() >= 2 && value.front() == '(' && value.back() == ')') {
      parse_list_into(list_slot(*slot), view_of(value, 1, value.size() - 2));
    } else {
      unquote_into(text_slot(*slot), value);
    }
  }

  if (duplicates > MAX_DUPLICATE_PARAMETER_WARNINGS) {
    warnings->push_back(fmt::format("Line {}: {} more duplicate parameter(s) overwritten", line_number,
                                    duplicates - MAX_DUPLICATE_PARAMETER_WARNINGS));
  }
  // Asked first: a call that keeps no message costs more than the question.
  if (spdlog::logger& log = logger(); log.should_log(spdlog::level::debug) || log.should_backtrace()) {
    log.debug("parsed {} parameter(s) at line {}", parameters.size(), line_number);
  }
}

}  // namespace

const std::unordered_set<std::string>& statement_types() {
  static const std::unordered_set<std::string> types = {
      "JOB", "EXEC", "DD", "PROC", "PEND", "JCLLIB", "INCLUDE", "SET", "EXPORT", "IF",
      "THEN", "ELSE", "ENDIF", "XMIT", "OUTPUT", "SCHEDULE", "NULL", "COMMAND", "CNTL", "ENDCNTL"};
  return types;
}

bool is_statement_type(std::string_view w) noexcept { return detail::is_operation_kind(detail::statement_kind(w)); }

std::optional<Statement> parse_statement(std::string_view raw_line, int line_number) {
  // Every path returns `result`, so that the statement is built in the
  // caller's slot rather than moved there.
  std::optional<Statement> result;
  // A registry with no plugin answers nothing: one atomic load, no call.
  static PluginRegistry& registry = get_plugin_registry();
  if (!registry.empty()) {
    if (const auto plugin = registry.get_parser_for_line(raw_line)) {
      result = plugin->parse_statement(raw_line, line_number);
      return result;
    }
  }

  const std::string_view line = trim(raw_line);
  // The three prefixes tested by their bytes: every statement comes by here.
  const bool slash_slash = line.size() >= 2 && line[0] == '/' && line[1] == '/';
  if (line.empty() || (slash_slash && line.size() >= 3 && line[2] == '*')) return result;

  if (line.size() >= 2 && line[0] == '/' && line[1] == '*') {
    // "/*" alone or followed by white space is the delimiter statement.
    if (line.size() < 3 || text::space_len_at(line, 2) != 0) return result;
    const auto [name, rest] = split_once_ws_fast(line.substr(2));
    Statement& st = result.emplace();
    st.type = "JES";
    st.name.assign(name);
    st.parameters.set("_raw", std::string(rest));
    st.line_number = line_number;
    return result;
  }

  if (!slash_slash) {
    throw JCLSyntaxError("Invalid JCL statement (must start with //): " + text::excerpt(line), line_number);
  }

  std::string_view content = line.substr(2);
  const bool column3_word = !content.empty() && text::space_len_at(content, 0) == 0;
  if (!content.empty() && content.front() == ' ') {
    // A blank name field must be followed by an operation; anything else (an
    // unmerged continuation record) carries no statement.
    const auto first = split_once_ws_fast(content).first;
    if (!first.empty() && !is_type_word(first)) return result;
  }

  content = trim(content);
  if (content.empty()) {
    Statement& st = result.emplace();
    st.type = "NULL";
    st.line_number = line_number;
    return result;
  }

  std::string_view name_part;
  std::string_view rest;
  const auto [first_word, after_first] = split_once_ws_fast(content);
  // z/OS reads the name field from column 3, so a word there is the name when
  // an operation follows it, even a name spelled like an operation word
  // (//OUTPUT DD SYSOUT=*, //PROC EXEC PGM=X). A word standing alone, or before
  // operands, is still read as the operation of an unnamed statement (//PEND,
  // //EXEC PGM=X).
  // The kind of the word read as the operation is kept with the word, so
  // that it is not worked out a second time below.
  std::string_view known_word = column3_word ? split_once_ws_fast(after_first).first : std::string_view{};
  detail::StatementKind known_kind = detail::statement_kind_any_case(known_word);
  const bool named_like_operation = column3_word && detail::is_operation_kind(known_kind);
  const detail::StatementKind first_kind =
      named_like_operation ? detail::StatementKind::Other : detail::statement_kind_any_case(first_word);
  if (detail::is_operation_kind(first_kind)) {
    known_word = first_word;
    known_kind = first_kind;
    rest = content;
  } else if (const auto blank = first_blank(content, first_word.data() == content.data() ? first_word.size() : 0);
             blank != npos) {
    name_part = view_of(content, 0, blank);
    rest = trim(view_of(content, blank + 1));
  } else {
    name_part = content;
  }

  // The statement is built where it is returned, its texts in place.
  Statement& st = result.emplace();
  std::string_view parameters_part;
  std::string_view type_word;
  // The word read as the operation holds no white space: when it starts the
  // rest, the rest's first blank is not inside it.
  const auto blank = first_blank(rest, rest.data() == known_word.data() ? known_word.size() : 0);
  if (blank == npos) {
    type_word = rest;
  } else if (blank == 3 && text::istarts_with(rest, "SET ")) {  // "SET " has its first blank at 3
    type_word = view_of(rest, 0, 3);
    parameters_part = trim(view_of(rest, 4));
  } else {
    type_word = view_of(rest, 0, blank);
    parameters_part = view_of(rest, blank + 1);
  }
  // An operation word is stored in its upper-case spelling, which is the
  // canonical name of its kind: copied from there rather than upper-cased.
  const bool known = type_word.data() == known_word.data() && type_word.size() == known_word.size();
  const detail::StatementKind kind = known ? known_kind : detail::statement_kind_any_case(type_word);
  const bool operation = detail::is_operation_kind(kind);
  if (operation) {
    st.type.assign(kOperationWords[static_cast<std::size_t>(kind)]);
  } else {
    st.type = text::upper_ascii(type_word);
  }
  st.name.assign(name_part);
  st.line_number = line_number;
  if (!operation) {
    st.parameters.set("_raw", std::string(parameters_part));
    st.parameters.set("_statement_type", std::exchange(st.type, "UNKNOWN"));
    return result;
  }
  if (!parameters_part.empty()) parse_parameters_into(st.parameters, parameters_part, line_number, &st.warnings);
  return result;
}

ParamDict _parse_parameters(std::string_view param_string, int line_number, std::vector<std::string>* warnings) {
  ParamDict parameters;
  parse_parameters_into(parameters, param_string, line_number, warnings);
  return parameters;
}

void _check_param_balance(std::string_view param_string, int line_number) {
  scan_operands(param_string, line_number, nullptr);
}

std::optional<std::size_t> _find_keyword_eq(std::string_view part, std::u32string_view operator_prefixes) {
  const auto eq = keyword_eq_offset(part, operator_prefixes);
  if (!eq) return std::nullopt;
  return text::char_length(part.substr(0, *eq));
}

std::vector<std::string> _parse_list_parameter(std::string_view list_content) {
  std::vector<std::string> items;
  parse_list_into(items, list_content);
  return items;
}

namespace {

#if defined(CORVANE_INCLUDE_SCAN_AVX2)
// The block test of find_include_word, thirty-two offsets to an instruction:
// the offset of the first block of sixty-four at or after `pos` that holds a
// candidate, or where fewer than sixty-seven bytes are left. The pre-scan reads
// every byte of every text it is given, nearly all of it in blocks without one.
__attribute__((target("avx2"))) std::size_t skip_blocks_without_include(std::string_view s,
                                                                         std::size_t pos) noexcept {
  const __m256i fold = _mm256_set1_epi8(0x20);
  const __m256i i = _mm256_set1_epi8('i');
  const __m256i l = _mm256_set1_epi8('l');
  for (; pos + 3 + 64 <= s.size(); pos += 64) {
    const char* p = s.data() + pos;
    const __m256i i0 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), fold);
    const __m256i l0 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 3)), fold);
    const __m256i i1 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)), fold);
    const __m256i l1 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 35)), fold);
    const __m256i any = _mm256_or_si256(_mm256_and_si256(_mm256_cmpeq_epi8(i0, i), _mm256_cmpeq_epi8(l0, l)),
                                        _mm256_and_si256(_mm256_cmpeq_epi8(i1, i), _mm256_cmpeq_epi8(l1, l)));
    if (!_mm256_testz_si256(any, any)) break;
  }
  return pos;
}

bool has_avx2() noexcept {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported;
}
#endif

// The offset of the first "INCLUDE", in any case, at or after `pos`, or npos.
// Offsets are tested sixty-four at a time for an I with an L three bytes on:
// OR 0x20 maps I and L onto i and l and no other byte onto them, and the two
// rule out nearly every other offset before the word is compared.
std::size_t find_include_word(std::string_view s, std::size_t pos) noexcept {
  static constexpr std::string_view kWord = "INCLUDE";
  if (s.size() < kWord.size()) return npos;
  const std::size_t last = s.size() - kWord.size();  // the last offset the word fits at
  auto word_at = [s](std::size_t k) { return text::iequals(view_of(s, k, kWord.size()), kWord); };
#if defined(__SSE2__)
  const __m128i fold = _mm_set1_epi8(0x20);
  auto block_hits = [&](const char* p) {
    const __m128i i = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), fold);
    const __m128i l = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3)), fold);
    return _mm_and_si128(_mm_cmpeq_epi8(i, _mm_set1_epi8('i')), _mm_cmpeq_epi8(l, _mm_set1_epi8('l')));
  };
#if defined(CORVANE_INCLUDE_SCAN_AVX2)
  const bool avx2 = has_avx2();
#endif
  for (; pos + 3 + 64 <= s.size(); pos += 64) {
#if defined(CORVANE_INCLUDE_SCAN_AVX2)
    // Blocks without a candidate are passed over as the test below would.
    if (avx2 && (pos = skip_blocks_without_include(s, pos)) + 3 + 64 > s.size()) break;
#endif
    const char* p = s.data() + pos;
    const __m128i h0 = block_hits(p);
    const __m128i h1 = block_hits(p + 16);
    const __m128i h2 = block_hits(p + 32);
    const __m128i h3 = block_hits(p + 48);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(h0, h1), _mm_or_si128(h2, h3))) == 0) continue;
    std::uint64_t hits = static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(h0))) |
                         static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(h1))) << 16 |
                         static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(h2))) << 32 |
                         static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(h3))) << 48;
    for (; hits != 0; hits &= hits - 1) {
      const std::size_t k = pos + static_cast<std::size_t>(__builtin_ctzll(hits));
      if (k <= last && word_at(k)) return k;
    }
  }
#endif
  for (; pos <= last; ++pos) {
    if ((s[pos] | 0x20) == 'i' && word_at(pos)) return pos;
  }
  return npos;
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
  const std::size_t n = content.size();
  std::size_t line_start = 0;  // every line before it is read
  for (;;) {
    const std::size_t word = find_include_word(content, line_start);
    if (word == npos) return false;
    std::size_t start = word;
    while (start > line_start && !text::is_graphic_ascii(content[start - 1])) --start;
    if (start > line_start) {
      const void* lf = memrchr(content.data() + line_start, '\n', start - 1 - line_start);
      if (lf != nullptr) line_start = static_cast<std::size_t>(static_cast<const char*>(lf) - content.data()) + 1;
    }
    while (line_start <= word) {
      const std::size_t q = skip_space_fast(content, line_start);
      if (q + 1 < n && content[q] == '/' && content[q + 1] == '/') {
        const std::size_t p = q + 2;
        if (include_word_at(content, p)) return true;
        if (text::space_len_at(content, p) != 0) {
          if (include_word_at(content, skip_space_fast(content, p))) return true;
        } else if (p < n && content[p] != '*' && content[p] != '/') {
          const std::size_t name_end = skip_non_space_fast(content, p);
          if (name_end < n && include_word_at(content, skip_space_fast(content, name_end))) return true;
        }
      }
      const std::size_t lf = content.find('\n', q);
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
    const std::string_view line = text::lstrip(lines[k]);
    if (!line.starts_with("//") || line.starts_with("//*")) continue;
    auto [first, remainder] = text::split_once_ws(line.substr(2));
    if (first.empty()) continue;
    std::string_view operands;
    if (text::iequals(first, "JCLLIB")) {
      operands = remainder;
    } else {
      if (remainder.empty()) continue;
      auto [second, rest] = text::split_once_ws(remainder);
      if (!text::iequals(second, "JCLLIB")) continue;
      operands = rest;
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
