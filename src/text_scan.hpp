// Private to the statement-reading modules: inline forms of the white-space
// helpers of text.hpp with an ASCII fast path. Statement reading tests nearly
// every character of a site's JCL for white space, and JCL is ASCII but for
// the odd byte, so the common case must not cost a call.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

#include "corvane/text.hpp"

namespace corvane::detail {

/// True for the ASCII members of the library's white-space set.
inline bool is_ascii_space(unsigned char b) noexcept {
  return b == 0x20 || (b >= 0x09 && b <= 0x0D) || (b >= 0x1C && b <= 0x1F);
}

/// As text::space_len_at.
inline std::size_t space_len(std::string_view s, std::size_t pos) noexcept {
  if (pos >= s.size()) return 0;
  const auto b = static_cast<unsigned char>(s[pos]);
  if (b < 0x80) return is_ascii_space(b) ? 1 : 0;
  return text::space_len_at(s, pos);
}

/// Byte length of the character at `pos` (1 for ASCII).
inline std::size_t char_len(std::string_view s, std::size_t pos) noexcept {
  return static_cast<unsigned char>(s[pos]) < 0x80 ? 1 : text::decode_at(s, pos).second;
}

inline std::size_t skip_space(std::string_view s, std::size_t pos) noexcept {
  while (std::size_t n = space_len(s, pos)) pos += n;
  return pos;
}

inline std::size_t skip_non_space(std::string_view s, std::size_t pos) noexcept {
  while (pos < s.size() && space_len(s, pos) == 0) pos += char_len(s, pos);
  return pos;
}

/// As text::lstrip, text::rstrip and text::strip.
inline std::string_view lstrip(std::string_view s) noexcept { return s.substr(skip_space(s, 0)); }

inline std::string_view rstrip(std::string_view s) noexcept {
  std::size_t end = s.size();
  while (end > 0) {
    const auto b = static_cast<unsigned char>(s[end - 1]);
    std::size_t n = 0;
    if (b < 0x80) {
      n = is_ascii_space(b) ? 1 : 0;
    } else {
      n = text::space_len_before(s, end);
    }
    if (n == 0) break;
    end -= n;
  }
  return s.substr(0, end);
}

inline std::string_view strip(std::string_view s) noexcept { return rstrip(lstrip(s)); }

/// As text::split_once_ws: the first word and the rest after its white space.
inline std::pair<std::string_view, std::string_view> split_once_ws(std::string_view s) noexcept {
  const std::size_t start = skip_space(s, 0);
  const std::size_t end = skip_non_space(s, start);
  return {s.substr(start, end - start), s.substr(skip_space(s, end))};
}

}  // namespace corvane::detail
