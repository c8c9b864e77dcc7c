// Private: the text helpers of statement reading in the forms its hot paths
// use. Each passes the common bytes inline (runs of blanks, printable ASCII)
// and hands the first other byte to the general helper of corvane/base/text.hpp,
// so the results are those of the general helpers by construction.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

#include "base/byte_scan.hpp"
#include "corvane/base/text.hpp"

namespace corvane::detail {

// `s` from byte `pos` (<= its size) on, at most `count` bytes: substr without
// the range check, which keeps substr out of line in the loops below.
constexpr std::string_view view_of(std::string_view s, std::size_t pos,
                                   std::size_t count = std::string_view::npos) noexcept {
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
  pos = text::skip_graphic_ascii(s, pos);
  return text::space_len_at(s, pos) != 0 || pos == s.size() ? pos : text::skip_non_space(s, pos);
}

[[gnu::always_inline]] inline std::pair<std::string_view, std::string_view> split_once_ws_fast(
    std::string_view s) noexcept {
  const std::size_t start = skip_space_fast(s, 0);
  const std::size_t end = skip_non_space_fast(s, start);
  return {view_of(s, start, end - start), view_of(s, skip_space_fast(s, end))};
}

}  // namespace corvane::detail
