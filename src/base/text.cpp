// Text helpers shared by every module; see text.hpp for the contracts.
#include "corvane/base/text.hpp"

#include <unicode/uchar.h>

#include <algorithm>

#include <fmt/format.h>

#include "base/byte_scan.hpp"

namespace corvane::text {

// Classifies, splits, measures, escapes and re-encodes byte strings that should be UTF-8 but may
// hold stray bytes. Most of it rests on decode_at, which turns a byte that starts no well-formed
// sequence into 0xDC00 plus its value, with length 1, so a walk by its lengths moves forward and
// loses nothing. The splitting and stripping functions return views into the caller's text, which
// must outlive them. Latin-1 conversion counts the high bytes first, grows the string once and
// then widens it in place.
bool is_space(char32_t cp) noexcept {
  if (cp < 0x80) return detail::is_ascii_space(static_cast<unsigned char>(cp));
  switch (cp) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// `pos` must be below s.size() and on the first byte of a character: a continuation byte decodes
// as a raw byte and gives false.
bool is_word_char_at(std::string_view s, std::size_t pos) noexcept {
  const auto b = static_cast<unsigned char>(s[pos]);
  if (b < 0x80) return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_';
  const char32_t cp = text::decode_at(s, pos).first;
  if (cp >= 0xDC80 && cp <= 0xDCFF) return false;  // a raw byte of invalid UTF-8
  switch (u_charType(static_cast<UChar32>(cp))) {
    case U_UPPERCASE_LETTER: case U_LOWERCASE_LETTER: case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER: case U_OTHER_LETTER:
    case U_DECIMAL_DIGIT_NUMBER: case U_LETTER_NUMBER: case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

// `pos` must be below s.size(). E2 82 AC gives need 2 and cp 2, then 0x82, then 0x20AC, returned
// with length 3.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t pos) noexcept {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t need = 0;
  char32_t cp = 0;
  // The smallest code point that needs this many bytes; a lower result is an overlong form.
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) { need = 1; cp = b0 & 0x1F; min = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { need = 2; cp = b0 & 0x0F; min = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { need = 3; cp = b0 & 0x07; min = 0x10000; }
  else return {0xDC00 + b0, 1};
  // A sequence cut off by the end gives up its lead byte alone: E2 82 at the end returns 0xDCE2
  // with length 1, and 82 is decoded on the next call.
  if (pos + need >= s.size()) return {0xDC00 + b0, 1};
  for (std::size_t k = 1; k <= need; ++k) {
    const auto b = static_cast<unsigned char>(s[pos + k]);
    if ((b & 0xC0) != 0x80) return {0xDC00 + b0, 1};
    cp = (cp << 6) | (b & 0x3F);
  }
  // C0 80 yields 0, below its minimum of 0x80, and is refused. Refusing encoded surrogates also
  // keeps 0xDC80 to 0xDCFF free to mean raw bytes.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xDC00 + b0, 1};
  return {cp, need + 1};
}

namespace detail {

std::size_t space_len_at_multibyte(std::string_view s, std::size_t pos) noexcept {
  const auto b = static_cast<unsigned char>(s[pos]);
  // These lead bytes cover the non-ASCII cases of is_space: U+00A0 is C2 A0, U+1680 starts with
  // E1, U+2000 with E2 and U+3000 with E3. A space added there with another lead byte must be
  // added here too.
  if (b != 0xC2 && b != 0xE1 && b != 0xE2 && b != 0xE3) return 0;  // no space starts otherwise
  auto [cp, len] = decode_at(s, pos);
  return is_space(cp) ? len : 0;
}

std::size_t space_len_before_multibyte(std::string_view s, std::size_t end) noexcept {
  // Multi-byte white space is 2 or 3 bytes long.
  for (std::size_t len = 2; len <= 3 && len <= end; ++len) {
    // The length must match exactly, so that the space ends at `end`. In C2 A0 78 with end 3, the
    // space found at 0 is 2 bytes long, not 3, and does not count.
    if (space_len_at(s, end - len) == len) return len;
  }
  return 0;
}

}  // namespace detail

// `chars` is a set of bytes, not of characters, so a multi-byte character in it would match byte
// by byte.
std::string_view strip_chars(std::string_view s, std::string_view chars) noexcept {
  const std::size_t first = s.find_first_not_of(chars);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(chars) - first + 1);
}

std::vector<std::string_view> split_ws(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    i = skip_space(s, i);
    // Trailing white space ends here, so no empty piece is added.
    if (i >= s.size()) break;
    const std::size_t start = i;
    i = skip_non_space(s, i);
    out.push_back(s.substr(start, i - start));
  }
  return out;
}

std::vector<std::string_view> splitlines(std::string_view s, bool keepends) {
  std::vector<std::string_view> out;
  for (std::size_t start = 0; start < s.size();) {
    const auto [at, brk] = find_line_break(s, start);
    out.push_back(s.substr(start, at - start + (keepends ? brk : 0)));
    start = at + brk;
    // A zero length means that no line break was found and the piece just added was the last. Text
    // that ends in a break leaves through the loop condition instead, without an empty last line.
    if (brk == 0) break;
  }
  return out;
}

void upper_ascii_inplace(std::string& s) noexcept {
  for (char& c : s) c = upper_ascii(c);
}

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  upper_ascii_inplace(out);
  return out;
}

// A stray byte counts as one character: 61 C3 A9 FF has length 3.
std::size_t char_length(std::string_view s) noexcept {
  std::size_t n = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) { ++i; }
    else { i += decode_at(s, i).second; }
    ++n;
  }
  return n;
}

// An index past the last character gives s.size(). In C3 A9 62, index 1 gives offset 2.
std::size_t byte_offset_of_char(std::string_view s, std::size_t index) noexcept {
  std::size_t i = 0;
  while (index > 0 && i < s.size()) {
    i += static_cast<unsigned char>(s[i]) < 0x80 ? 1 : decode_at(s, i).second;
    --index;
  }
  return i;
}

bool is_printable(char32_t cp) noexcept {
  // The plain space must pass before the category test, which refuses the other space separators,
  // such as U+00A0.
  if (cp == 0x20) return true;
  if (cp < 0x20 || cp == 0x7F) return false;
  if (cp < 0x7F) return true;
  if (cp >= 0xDC80 && cp <= 0xDCFF) return false;  // raw byte of invalid UTF-8
  const auto cat = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(cp)));
  switch (cat) {
    case U_UNASSIGNED:  // Cn
    case U_CONTROL_CHAR:  // Cc
    case U_FORMAT_CHAR:  // Cf
    case U_PRIVATE_USE_CHAR:  // Co
    case U_SURROGATE:  // Cs
    case U_SPACE_SEPARATOR:  // Zs
    case U_LINE_SEPARATOR:  // Zl
    case U_PARAGRAPH_SEPARATOR:  // Zp
      return false;
    default:
      return true;
  }
}

namespace {

// Appends the escape of a character that is not shown as it stands: tab, line
// feed and carriage return by name, any other by its code point in hex.
void append_escape(std::string& out, char32_t cp) {
  if (cp == '\t') out += "\\t";
  else if (cp == '\n') out += "\\n";
  else if (cp == '\r') out += "\\r";
  else if (cp <= 0xFF) out += fmt::format("\\x{:02x}", static_cast<unsigned>(cp));
  else if (cp <= 0xFFFF) out += fmt::format("\\u{:04x}", static_cast<unsigned>(cp));
  else out += fmt::format("\\U{:08x}", static_cast<unsigned>(cp));
}

bool is_raw_byte(char32_t cp, std::size_t len) noexcept { return len == 1 && cp >= 0xDC80 && cp <= 0xDCFF; }

}  // namespace

std::string repr(std::string_view s) {
  const bool has_single = s.find('\'') != std::string_view::npos;
  const bool has_double = s.find('"') != std::string_view::npos;
  // Double quotes are used only when they avoid an escape: it's becomes "it's", while text holding
  // both kinds takes single quotes and escapes those inside.
  const char quote = (has_single && !has_double) ? '"' : '\'';
  std::string out;
  out.reserve(s.size() + 2);
  out += quote;
  std::size_t i = 0;
  while (i < s.size()) {
    // Backslash and the chosen quote are printable, so they must be tested before the branch that
    // copies text unchanged.
    auto [cp, len] = decode_at(s, i);
    if (cp == '\\') out += "\\\\";
    else if (cp == static_cast<char32_t>(quote)) { out += '\\'; out += quote; }
    else if (is_raw_byte(cp, len)) out += fmt::format("\\udc{:02x}", cp & 0xFF);
    else if (!is_printable(cp)) append_escape(out, cp);
    else out.append(s.substr(i, len));
    i += len;
  }
  out += quote;
  return out;
}

// The bound counts characters of the source, not of the result, which escapes and the final dots
// can make longer. Unlike repr, it adds no quotes and leaves a backslash single.
std::string excerpt(std::string_view s, std::size_t max_chars) {
  // Printable ASCII within the bound is its own excerpt, and that is what
  // nearly every name quoted in a message is: no need to decode it.
  if (s.size() <= max_chars && std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
    return std::string(s);
  }
  std::string out;
  out.reserve(std::min(s.size(), max_chars) + 3);
  std::size_t i = 0;
  for (std::size_t chars = 0; i < s.size() && chars < max_chars; ++chars) {
    const auto [cp, len] = decode_at(s, i);
    if (is_raw_byte(cp, len)) append_escape(out, cp & 0xFF);
    else if (!is_printable(cp)) append_escape(out, cp);
    else out.append(s.substr(i, len));
    i += len;
  }
  // Bytes are left only if the bound stopped the loop, so text of exactly `max_chars` characters
  // gets no dots.
  if (i < s.size()) out += "...";
  return out;
}

std::string repr(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (k) out += ", ";
    out += repr(items[k]);
  }
  out += ']';
  return out;
}

// The value is encoded without a check of its range, so callers must pass a code point.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // 0xE9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {

// `text` as Latin-1, `high` of its bytes 0x80 or above, made UTF-8 where it is.
void widen_latin1(std::string& text, std::size_t high) {
  const std::size_t size = text.size();
  if (high == 0) return;
  text.resize(size + high);  // fills only the bytes added
  // data() is taken after the resize, which may move the buffer, while `size` is still the old
  // length. With 4 bytes, one of them high, the result fills 5.
  latin1_to_utf8_in_place(text.data(), size, high);
}

}  // namespace

std::string latin1_to_utf8(std::string_view bytes) {
  const std::size_t high = count_high_bytes(bytes);
  std::string out;
  // Room for the widened text is reserved up front, so that the later growth need not reallocate.
  out.reserve(bytes.size() + high);
  out = bytes;
  widen_latin1(out, high);
  return out;
}

// The bytes are taken as Latin-1 without a test, so text that is already UTF-8 would be encoded
// twice; _decode_file_bytes checks is_valid_utf8 first.
void latin1_to_utf8_in_place(std::string& text) { widen_latin1(text, count_high_bytes(text)); }

bool is_valid_utf8(std::string_view bytes) noexcept {
  // A JCL text is ASCII but for the odd byte: its runs are passed over a
  // block at a time, and only what is left is decoded.
  for (std::size_t i = 0; (i = skip_ascii(bytes, i)) < bytes.size();) {
    auto [cp, len] = decode_at(bytes, i);
    // Past the ASCII run, a well-formed character has at least 2 bytes, so length 1 marks a stray
    // byte.
    if (len == 1) return false;
    i += len;
  }
  return true;
}

}  // namespace corvane::text
