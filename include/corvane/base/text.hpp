// corvane text helpers: the string operations every module shares.
//
// JCL text arrives as UTF-8. The helpers treat each code point as one
// character (an invalid byte counts as one character of its own, so no input
// can make them fail), and "white space" is always the library's one set of
// 29 characters: the Unicode White_Space characters and U+001C..U+001F.
//
//   std::string_view s = corvane::text::strip("  //A DD  ");   // "//A DD"
//   auto [word, rest] = corvane::text::split_once_ws("EXEC   PGM=X");
//   std::string up = corvane::text::upper_ascii("dd");          // "DD"
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::text {

/// True for the 29 white-space code points of the library.
bool is_space(char32_t cp) noexcept;

/// Decodes the code point that starts at byte `pos` of `s` and returns it with
/// its byte length. An invalid or truncated sequence yields that one byte as
/// U+FFFD-free raw value (0xDC00 + byte) with length 1, so scans always advance.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t pos) noexcept;

/// True when the character at byte `pos` (< size) is a word character in the
/// sense of a regular expression's \b: a letter, a digit (any Unicode number)
/// or the underscore. A byte of invalid UTF-8 is none.
bool is_word_char_at(std::string_view s, std::size_t pos) noexcept;

namespace detail {

/// True for the ASCII members of the white-space set: HT, LF, VT, FF, CR,
/// U+001C..U+001F and the blank.
constexpr bool is_ascii_space(unsigned char b) noexcept {
  // One bit per member below 0x40: a shift and a test instead of three ranges.
  constexpr std::uint64_t kMembers = (0x1FULL << 0x09) | (0xFULL << 0x1C) | (1ULL << 0x20);
  return b < 0x40 && ((kMembers >> b) & 1U) != 0;
}

/// The Unicode halves of space_len_at and space_len_before, for a byte >= 0x80.
std::size_t space_len_at_multibyte(std::string_view s, std::size_t pos) noexcept;
std::size_t space_len_before_multibyte(std::string_view s, std::size_t end) noexcept;

}  // namespace detail

// The helpers below test nearly every character of every statement, and JCL
// is ASCII but for the odd byte: they are inline so that an ASCII byte costs
// a comparison, not a call, and only bytes >= 0x80 take the Unicode path. The
// two per-character tests are forced inline: left to itself, the compiler
// keeps them out of line in some loops, at a call per character.

/// Byte length of the white-space character at `pos`, or 0 when there is none.
[[gnu::always_inline]] inline std::size_t space_len_at(std::string_view s, std::size_t pos) noexcept {
  if (pos >= s.size()) return 0;
  const auto b = static_cast<unsigned char>(s[pos]);
  if (b < 0x80) return detail::is_ascii_space(b) ? 1 : 0;
  return detail::space_len_at_multibyte(s, pos);
}

/// Byte length of the white-space character that ends at byte `end`, or 0.
[[gnu::always_inline]] inline std::size_t space_len_before(std::string_view s, std::size_t end) noexcept {
  if (end == 0 || end > s.size()) return 0;
  const auto b = static_cast<unsigned char>(s[end - 1]);
  if (b < 0x80) return detail::is_ascii_space(b) ? 1 : 0;
  return detail::space_len_before_multibyte(s, end);
}

/// Byte length of the character that starts at byte `pos` (`pos` < size).
inline std::size_t char_len_at(std::string_view s, std::size_t pos) noexcept {
  return static_cast<unsigned char>(s[pos]) < 0x80 ? 1 : decode_at(s, pos).second;
}

/// The byte offset after the run of white space that starts at `pos`.
inline std::size_t skip_space(std::string_view s, std::size_t pos) noexcept {
  while (const std::size_t n = space_len_at(s, pos)) pos += n;
  return pos;
}

/// The byte offset of the first white-space character at or after `pos`, or
/// the size of `s` when there is none.
inline std::size_t skip_non_space(std::string_view s, std::size_t pos) noexcept {
  while (pos < s.size()) {
    const auto b = static_cast<unsigned char>(s[pos]);
    if (b < 0x80) {
      // An ASCII byte is a whole character: one test, no decoding.
      if (detail::is_ascii_space(b)) break;
      ++pos;
    } else {
      if (detail::space_len_at_multibyte(s, pos) != 0) break;
      pos += decode_at(s, pos).second;
    }
  }
  return pos;
}

/// Removes white space at the start / the end / both ends.
inline std::string_view lstrip(std::string_view s) noexcept { return s.substr(skip_space(s, 0)); }

inline std::string_view rstrip(std::string_view s) noexcept {
  std::size_t end = s.size();
  while (const std::size_t n = space_len_before(s, end)) end -= n;
  return s.substr(0, end);
}

inline std::string_view strip(std::string_view s) noexcept { return rstrip(lstrip(s)); }

/// True for a blank or a tab, the characters that separate the fields of a statement record.
constexpr bool is_blank_or_tab(char c) noexcept { return c == ' ' || c == '\t'; }

/// Removes every character of `chars` (ASCII) at both ends, as Python's str.strip(chars).
std::string_view strip_chars(std::string_view s, std::string_view chars) noexcept;

/// Splits at runs of white space, dropping empty pieces (Python's str.split()).
std::vector<std::string_view> split_ws(std::string_view s);

/// First word of `s` (after leading white space) and the remainder after the
/// whole run of white space that follows it; the remainder keeps trailing
/// white space. Both are empty when `s` holds only white space.
inline std::pair<std::string_view, std::string_view> split_once_ws(std::string_view s) noexcept {
  const std::size_t start = skip_space(s, 0);
  const std::size_t end = skip_non_space(s, start);
  return {s.substr(start, end - start), s.substr(skip_space(s, end))};
}

/// Splits at line boundaries as Python's str.splitlines(): LF, CR, CRLF, VT,
/// FF, U+001C..U+001E, U+0085, U+2028, U+2029. A final boundary adds no line.
/// With `keepends` each line keeps its terminator, so the lines join back to `s`.
std::vector<std::string_view> splitlines(std::string_view s, bool keepends = false);

/// Maps a-z to A-Z and leaves every other byte alone.
std::string upper_ascii(std::string_view s);
// Inline, with the two tests below: they run for every word of every statement.
constexpr char upper_ascii(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
void upper_ascii_inplace(std::string& s) noexcept;

/// Case-insensitive (a-z only) equality and prefix tests.
constexpr bool iequals(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
  }
  return true;
}
constexpr bool istarts_with(std::string_view s, std::string_view prefix) noexcept {
  return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

/// Exact prefix and equality tests, written out byte by byte: against a short
/// literal they compile to a few compares where they run per record, which
/// the standard comparison, left out of line in a large function, does not.
[[gnu::always_inline]] constexpr bool starts_with_bytes(std::string_view s, std::string_view prefix) noexcept {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (s[i] != prefix[i]) return false;
  }
  return true;
}
[[gnu::always_inline]] constexpr bool equals_bytes(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && starts_with_bytes(a, b);
}

/// Number of characters (code points) in `s`, with an ASCII fast path.
std::size_t char_length(std::string_view s) noexcept;

/// Byte offset of the character with index `index`; the size of `s` when the
/// index is at or past its end.
std::size_t byte_offset_of_char(std::string_view s, std::size_t index) noexcept;

/// True for a printable character in Python's sense: letters, marks, numbers,
/// punctuation, symbols and the blank U+0020.
bool is_printable(char32_t cp) noexcept;

/// The quoted-literal rendering of a text as Python's repr() writes it:
/// 'A.B', "IT'S", with backslash escapes for non-printable characters.
std::string repr(std::string_view s);

/// At most `max_chars` characters of `s` for quoting in a message, followed by
/// "..." when `s` is longer. Characters that are not printable are escaped as
/// repr() escapes them (\t, \x01, \u2028), and a byte that is not UTF-8 as \xNN,
/// so a message never carries control codes or raw bytes.
std::string excerpt(std::string_view s, std::size_t max_chars = 200);

/// The rendering of a list of texts: ['A', 'B'].
std::string repr(const std::vector<std::string>& items);

/// Appends the UTF-8 encoding of `cp` to `out`.
void append_utf8(std::string& out, char32_t cp);

/// Decodes Latin-1 bytes into UTF-8 text.
std::string latin1_to_utf8(std::string_view bytes);
/// The same in place: `text` grows by a byte for each of its bytes of 0x80 or
/// above, within its capacity when that has the room.
void latin1_to_utf8_in_place(std::string& text);

/// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes) noexcept;

}  // namespace corvane::text
