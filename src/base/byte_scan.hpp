// Private: searches for a few ASCII bytes, and tests for ASCII text, sixteen
// bytes at a time.
//
// Record scans look for the end of a run of plain text (the next blank, tab
// or apostrophe) over most bytes of every statement record; comparing a block
// of bytes at once costs a fraction of a test per byte. The last bytes of a
// text, short of a block, are tested in the last sixteen bytes of the text,
// those before them masked off; only a text shorter than a block is tested
// one byte at a time.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvane::text {

/// Whether a byte is one of `Cs`, by table: the bytes short of a block are
/// tested with one load each, however many bytes are sought.
template <char... Cs>
inline constexpr std::array<bool, 256> kByteSet = [] {
  std::array<bool, 256> set{};
  ((set[static_cast<unsigned char>(Cs)] = true), ...);
  return set;
}();

/// True for printable ASCII but the blank (0x21..0x7E): no such byte is white
/// space, nor part of a character of more than one byte.
constexpr bool is_graphic_ascii(char c) noexcept { return static_cast<unsigned char>(c - 0x21) < 0x5E; }

#if defined(__SSE2__)
/// The bytes of the sixteen at `p` that are one of `Cs`, as bits, the first byte lowest.
template <char... Cs>
[[gnu::always_inline]] inline unsigned block_hits(const char* p) noexcept {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<unsigned>(_mm_movemask_epi8((_mm_cmpeq_epi8(block, _mm_set1_epi8(Cs)) | ...)));
}
#endif

/// The offset of the first byte at or after `pos` that is (`Member`) or is not
/// one of `Cs`, or the size of `s` when there is none.
template <bool Member, char... Cs>
[[gnu::always_inline]] inline std::size_t first_byte_where(std::string_view s, std::size_t pos) noexcept {
#if defined(__SSE2__)
  const auto wanted = [](unsigned hits) { return Member ? hits : ~hits & 0xFFFFU; };
  for (; pos + 16 <= s.size(); pos += 16) {
    const unsigned found = wanted(block_hits<Cs...>(s.data() + pos));
    if (found != 0) return pos + static_cast<std::size_t>(__builtin_ctz(found));
  }
  if (pos < s.size() && s.size() >= 16) {
    // The last bytes, short of a block: the block that ends the text, its
    // bytes before `pos` masked off.
    const std::size_t base = s.size() - 16;
    const unsigned found = wanted(block_hits<Cs...>(s.data() + base)) & (0xFFFFU << (pos - base));
    return found != 0 ? base + static_cast<std::size_t>(__builtin_ctz(found)) : s.size();
  }
#endif
  while (pos < s.size() && kByteSet<Cs...>[static_cast<unsigned char>(s[pos])] != Member) ++pos;
  return pos;
}

/// The offset of the first byte at or after `pos` that is one of `Cs`, or the
/// size of `s` when there is none.
template <char... Cs>
inline std::size_t find_any_byte(std::string_view s, std::size_t pos) noexcept {
  return first_byte_where<true, Cs...>(s, pos);
}

/// The offset of the first byte at or after `pos` that is none of `Cs`, or
/// the size of `s` when there is none.
template <char... Cs>
inline std::size_t skip_any_byte(std::string_view s, std::size_t pos) noexcept {
  return first_byte_where<false, Cs...>(s, pos);
}

/// Byte length of the splitlines() boundary that starts at byte `pos` (CRLF
/// counts 2), or 0 when none starts there. Every boundary is white space.
inline std::size_t line_break_len_at(std::string_view s, std::size_t pos) noexcept {
  const auto b = static_cast<unsigned char>(s[pos]);
  // Printable ASCII and most other bytes end no line: one range test for them.
  if (b > 0x1E && b != 0xC2 && b != 0xE2) return 0;
  if (b == '\n' || b == 0x0B || b == 0x0C || b == 0x1C || b == 0x1D || b == 0x1E) return 1;
  if (b == '\r') return (pos + 1 < s.size() && s[pos + 1] == '\n') ? 2 : 1;
  if (b == 0xC2) return (pos + 1 < s.size() && static_cast<unsigned char>(s[pos + 1]) == 0x85) ? 2 : 0;
  if (b == 0xE2 && pos + 2 < s.size() && static_cast<unsigned char>(s[pos + 1]) == 0x80 &&
      (static_cast<unsigned char>(s[pos + 2]) == 0xA8 || static_cast<unsigned char>(s[pos + 2]) == 0xA9)) {
    return 3;
  }
  return 0;
}

/// The offset of the first splitlines() boundary at or after `pos` and its
/// byte length (see line_break_len_at), or the size of `s` and 0 when there
/// is none. The bytes that may begin a boundary are sought a block at a time.
inline std::pair<std::size_t, std::size_t> find_line_break(std::string_view s, std::size_t pos) noexcept {
  for (;; ++pos) {
    pos = find_any_byte<'\n', '\v', '\f', '\r', '\x1c', '\x1d', '\x1e', '\xc2', '\xe2'>(s, pos);
    if (pos >= s.size()) return {s.size(), 0};
    if (const std::size_t len = line_break_len_at(s, pos)) return {pos, len};
  }
}

/// The offset of the first byte at or after `pos` that is 0x80 or above, or
/// the size of `s` when there is none.
inline std::size_t skip_ascii(std::string_view s, std::size_t pos) noexcept {
#if defined(__SSE2__)
  for (; pos + 16 <= s.size(); pos += 16) {
    const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + pos)));
    if (high != 0) return pos + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(high)));
  }
#endif
  while (pos < s.size() && static_cast<unsigned char>(s[pos]) < 0x80) ++pos;
  return pos;
}

/// True when every byte of `s` is below 0x80.
inline bool is_ascii(std::string_view s) noexcept {
  std::size_t pos = 0;
  unsigned high = 0;
#if defined(__SSE2__)
  __m128i any = _mm_setzero_si128();
  for (; pos + 16 <= s.size(); pos += 16) {
    any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + pos)));
  }
  high = static_cast<unsigned>(_mm_movemask_epi8(any));
#endif
  for (; pos < s.size(); ++pos) high |= static_cast<unsigned char>(s[pos]) & 0x80U;
  return high == 0;
}

}  // namespace corvane::text
