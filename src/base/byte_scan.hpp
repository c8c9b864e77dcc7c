// Private: the hand-tuned byte scans of the library, sixteen bytes at a time,
// each beside a plain reference form (namespace reference) that tests and a
// fuzz target compare it with. Intrinsics are used here and nowhere else.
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
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define CORVANE_BYTE_SCAN_AVX2 1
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

#if defined(CORVANE_BYTE_SCAN_AVX2)
namespace detail {
/// True when the processor runs AVX2 instructions, asked once.
inline bool has_avx2() noexcept {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported;
}

/// The offset of the first block of 128 bytes at or after `pos` that holds a
/// byte of 0x80 or more, or where fewer than 128 bytes are left.
__attribute__((target("avx2"))) inline std::size_t skip_ascii_blocks(std::string_view s, std::size_t pos) noexcept {
  for (; pos + 128 <= s.size(); pos += 128) {
    const char* p = s.data() + pos;
    const __m256i any = _mm256_or_si256(
        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32))),
        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 64)),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 96))));
    if (_mm256_movemask_epi8(any) != 0) break;
  }
  return pos;
}
}  // namespace detail
#endif

/// The offset of the first byte at or after `pos` that is 0x80 or above, or
/// the size of `s` when there is none. Runs of ASCII, which a JCL text is
/// nearly whole, are passed over 128 bytes to a test: a parse checks
/// every text it is given for UTF-8 this way.
inline std::size_t skip_ascii(std::string_view s, std::size_t pos) noexcept {
#if defined(CORVANE_BYTE_SCAN_AVX2)
  if (pos + 128 <= s.size() && detail::has_avx2()) pos = detail::skip_ascii_blocks(s, pos);
#endif
#if defined(__SSE2__)
  const auto load = [&s](std::size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + at)); };
  const auto any64 = [&load](std::size_t at) {
    return _mm_or_si128(_mm_or_si128(load(at), load(at + 16)), _mm_or_si128(load(at + 32), load(at + 48)));
  };
  for (; pos + 128 <= s.size(); pos += 128) {
    if (_mm_movemask_epi8(_mm_or_si128(any64(pos), any64(pos + 64))) != 0) break;
  }
  for (; pos + 16 <= s.size(); pos += 16) {
    const int high = _mm_movemask_epi8(load(pos));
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

/// The offset of the first byte at or after `pos` that is not printable ASCII
/// but the blank (see is_graphic_ascii), or the size of `s`.
inline std::size_t skip_graphic_ascii(std::string_view s, std::size_t pos) noexcept {
#if defined(__SSE2__)
  // Moved by 0x5F, the range 0x21..0x7E is the signed bytes below -34.
  for (; pos + 16 <= s.size(); pos += 16) {
    const __m128i moved =
        _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + pos)), _mm_set1_epi8(0x5F));
    const int misses = ~_mm_movemask_epi8(_mm_cmplt_epi8(moved, _mm_set1_epi8(-34))) & 0xFFFF;
    if (misses != 0) return pos + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(misses)));
  }
#endif
  while (pos < s.size() && is_graphic_ascii(s[pos])) ++pos;
  return pos;
}

/// The apostrophes, and the parentheses and commas, of a block of up to
/// sixteen bytes, as masks of bits, the first byte lowest.
struct StopMasks {
  unsigned quotes;
  unsigned others;
};

/// The StopMasks of the `len` (<= 16) bytes at `p`. A short block is copied
/// into zeroed room first: a NUL is none of the bytes sought, and no byte past
/// `len` is read.
[[gnu::always_inline]] inline StopMasks operand_stop_masks(const char* p, std::size_t len) noexcept {
  char room[16];
  if (len < sizeof room) {
    std::memset(room, 0, sizeof room);
    if (len != 0) std::memcpy(room, p, len);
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

/// Writes the `len` (<= 16) bytes at `p` to `out` with a-z upper-cased (no
/// other byte changes). When `readable` (>= `len`) bytes stand at `p`, sixteen
/// of them are converted at once: the bytes past `len` are written to `out`
/// but are no part of the result.
[[gnu::always_inline]] inline void upper_ascii_short(char (&out)[16], const char* p, std::size_t len,
                                                     std::size_t readable) noexcept {
#if defined(__SSE2__)
  if (readable >= sizeof out) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed compares: bytes >= 0x80 are below 'a' and stay as they are.
    const __m128i lower =
        _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(block, _mm_set1_epi8('z' + 1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_sub_epi8(block, _mm_and_si128(lower, _mm_set1_epi8(0x20))));
    return;
  }
#endif
  for (std::size_t k = 0; k < len; ++k) out[k] = p[k] >= 'a' && p[k] <= 'z' ? static_cast<char>(p[k] - 0x20) : p[k];
}

namespace detail {
/// True when the seven bytes at `k` (which fit in `s`) spell INCLUDE in any case.
inline bool include_at(std::string_view s, std::size_t k) noexcept {
  // OR 0x20 maps an upper-case letter onto its lower case and no byte but
  // the two cases of a letter onto a lower-case letter.
  constexpr char kWord[] = "include";
  for (std::size_t j = 0; j < 7; ++j) {
    if ((s[k + j] | 0x20) != kWord[j]) return false;
  }
  return true;
}

#if defined(CORVANE_BYTE_SCAN_AVX2)
/// The block test of find_include_word, thirty-two offsets to an instruction:
/// the offset of the first block of sixty-four at or after `pos` that holds a
/// candidate, or where fewer than sixty-seven bytes are left. The INCLUDE
/// pre-scan reads every byte of every text a parse is given, nearly all of it
/// in blocks without a candidate.
__attribute__((target("avx2"))) inline std::size_t skip_blocks_without_include(std::string_view s,
                                                                                std::size_t pos) noexcept {
  // OR 0x20 maps I and L onto i and l, and no other byte onto them. (No
  // lambda here: it would not take the function's target.)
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
#endif
}  // namespace detail

/// The offset of the first "INCLUDE", in any case, at or after `pos`, or npos.
/// Offsets are tested sixty-four at a time for an I with an L three bytes on,
/// which rules out nearly every other offset before the word is compared.
inline std::size_t find_include_word(std::string_view s, std::size_t pos) noexcept {
  constexpr std::size_t kLen = 7;
  if (s.size() < kLen) return std::string_view::npos;
  const std::size_t last = s.size() - kLen;  // the last offset the word fits at
#if defined(__SSE2__)
  const __m128i fold = _mm_set1_epi8(0x20);
  auto block_hits = [&](const char* p) {
    const __m128i i = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), fold);
    const __m128i l = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3)), fold);
    return _mm_and_si128(_mm_cmpeq_epi8(i, _mm_set1_epi8('i')), _mm_cmpeq_epi8(l, _mm_set1_epi8('l')));
  };
#if defined(CORVANE_BYTE_SCAN_AVX2)
  const bool avx2 = detail::has_avx2();
#endif
  for (; pos + 3 + 64 <= s.size(); pos += 64) {
#if defined(CORVANE_BYTE_SCAN_AVX2)
    // Blocks without a candidate are passed over as the test below would.
    if (avx2 && (pos = detail::skip_blocks_without_include(s, pos)) + 3 + 64 > s.size()) break;
#endif
    const char* p = s.data() + pos;
    const __m128i h0 = block_hits(p);
    const __m128i h1 = block_hits(p + 16);
    const __m128i h2 = block_hits(p + 32);
    const __m128i h3 = block_hits(p + 48);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(h0, h1), _mm_or_si128(h2, h3))) == 0) continue;
    unsigned long long hits = static_cast<unsigned long long>(static_cast<unsigned>(_mm_movemask_epi8(h0))) |
                              static_cast<unsigned long long>(static_cast<unsigned>(_mm_movemask_epi8(h1))) << 16 |
                              static_cast<unsigned long long>(static_cast<unsigned>(_mm_movemask_epi8(h2))) << 32 |
                              static_cast<unsigned long long>(static_cast<unsigned>(_mm_movemask_epi8(h3))) << 48;
    for (; hits != 0; hits &= hits - 1) {
      const std::size_t k = pos + static_cast<std::size_t>(__builtin_ctzll(hits));
      if (k <= last && detail::include_at(s, k)) return k;
    }
  }
#endif
  for (; pos <= last; ++pos) {
    if ((s[pos] | 0x20) == 'i' && detail::include_at(s, pos)) return pos;
  }
  return std::string_view::npos;
}

/// The plain forms of the scans above: one byte at a time, no intrinsics.
/// Each gives the same answer as its scan for every input.
namespace reference {

template <bool Member, char... Cs>
std::size_t first_byte_where(std::string_view s, std::size_t pos) noexcept {
  while (pos < s.size() && ((s[pos] == Cs) || ...) != Member) ++pos;
  return pos;
}

inline std::size_t skip_ascii(std::string_view s, std::size_t pos) noexcept {
  while (pos < s.size() && static_cast<unsigned char>(s[pos]) < 0x80) ++pos;
  return pos;
}

inline bool is_ascii(std::string_view s) noexcept { return skip_ascii(s, 0) == s.size(); }

inline std::size_t skip_graphic_ascii(std::string_view s, std::size_t pos) noexcept {
  while (pos < s.size() && is_graphic_ascii(s[pos])) ++pos;
  return pos;
}

inline StopMasks operand_stop_masks(const char* p, std::size_t len) noexcept {
  StopMasks m{0, 0};
  for (std::size_t k = 0; k < len; ++k) {
    if (p[k] == '\'') m.quotes |= 1U << k;
    if (p[k] == '(' || p[k] == ')' || p[k] == ',') m.others |= 1U << k;
  }
  return m;
}

inline void upper_ascii_short(char (&out)[16], const char* p, std::size_t len) noexcept {
  for (std::size_t k = 0; k < len; ++k) out[k] = p[k] >= 'a' && p[k] <= 'z' ? static_cast<char>(p[k] - 0x20) : p[k];
}

inline std::size_t find_include_word(std::string_view s, std::size_t pos) noexcept {
  for (; s.size() >= 7 && pos <= s.size() - 7; ++pos) {
    if (detail::include_at(s, pos)) return pos;
  }
  return std::string_view::npos;
}

}  // namespace reference


/// Writes the UTF-8 form of the Latin-1 byte `byte`, 0x80 or above, to the
/// two bytes at `out`.
inline void put_latin1_high_byte(unsigned char byte, char* out) noexcept {
  out[0] = static_cast<char>(0xC0 | (byte >> 6));
  out[1] = static_cast<char>(0x80 | (byte & 0x3F));
}

/// The plain forms of the Latin-1 scans below.
namespace reference {

inline std::size_t count_high_bytes(std::string_view s) noexcept {
  std::size_t count = 0;
  for (const char c : s) count += static_cast<unsigned char>(c) >> 7;
  return count;
}

/// Also the block form's way with the bytes short of a block.
inline void latin1_to_utf8_in_place(char* data, std::size_t size, std::size_t high) noexcept {
  const char* in = data + size;
  char* out = data + size + high;
  // The bytes before the first one of 0x80 or above stand where they are.
  while (out != in) {
    const auto byte = static_cast<unsigned char>(*--in);
    if (byte < 0x80) {
      *--out = static_cast<char>(byte);
    } else {
      out -= 2;
      put_latin1_high_byte(byte, out);
    }
  }
}

}  // namespace reference

/// How many bytes of `s` are 0x80 or above.
inline std::size_t count_high_bytes(std::string_view s) noexcept {
  std::size_t pos = 0;
  std::size_t count = 0;
#if defined(__SSE2__)
  // Each byte lane counts the high bytes met in it, up to 255 blocks at a
  // time; the lanes are then summed (without a popcount instruction, which
  // the baseline x86-64 lacks).
  const __m128i zero = _mm_setzero_si128();
  while (pos + 16 <= s.size()) {
    __m128i lanes = zero;
    for (int blocks = 0; blocks < 255 && pos + 16 <= s.size(); ++blocks, pos += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + pos));
      lanes = _mm_sub_epi8(lanes, _mm_cmplt_epi8(block, zero));  // a high byte is -1 as a signed byte
    }
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
  }
#endif
  return count + reference::count_high_bytes(s.substr(pos));
}

/// Turns the `size` Latin-1 bytes at `data`, `high` of them 0x80 or above,
/// into their UTF-8 form, a byte to a character, of `size + high` bytes at
/// `data` (which has the room). Works from the end, where the text grows, so
/// that no byte is overwritten before it is read; runs of ASCII are moved
/// sixteen bytes at a time (a JCL text that is not UTF-8 holds the odd byte of
/// 0x80 or above in long runs of ASCII), sixteen such bytes in a row are
/// widened at once, and what comes before the first of them stays as it is.
inline void latin1_to_utf8_in_place(char* data, std::size_t size, std::size_t high) noexcept {
  const char* in = data + size;
  char* out = data + size + high;
#if defined(__SSE2__)
  // `out - in` is the count of high bytes not yet widened: a block stored at
  // `out - 16` lies past the bytes still to be read, and so do the 32 bytes
  // sixteen high bytes become.
  while (out != in && in - data >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in - 16));
    const auto high_bits = static_cast<unsigned>(_mm_movemask_epi8(block));
    if (high_bits == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out - 16), block);
      in -= 16;
      out -= 16;
    } else if (high_bits == 0xFFFF) {
      // Each byte 0b76xxxxxx becomes 0b110000 76 and 0b10 xxxxxx.
      const __m128i lead = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(block, 6), _mm_set1_epi8(0x03)),
                                        _mm_set1_epi8(static_cast<char>(0xC0)));
      const __m128i trail =
          _mm_or_si128(_mm_and_si128(block, _mm_set1_epi8(0x3F)), _mm_set1_epi8(static_cast<char>(0x80)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out - 32), _mm_unpacklo_epi8(lead, trail));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out - 16), _mm_unpackhi_epi8(lead, trail));
      in -= 16;
      out -= 32;
    } else {
      // The ASCII bytes after the block's last high byte, then that byte.
      const int last = 31 - __builtin_clz(high_bits);
      for (int j = 15; j > last; --j) *--out = in[j - 16];
      in -= 16 - last;
      out -= 2;
      put_latin1_high_byte(static_cast<unsigned char>(*in), out);
    }
  }
#endif
  reference::latin1_to_utf8_in_place(data, static_cast<std::size_t>(in - data), static_cast<std::size_t>(out - in));
}

// `out` made a copy of `s`, which must not lie inside `out`. std::string's
// assign takes a general path that also serves overlapping text, about twice
// the instructions of an append to the emptied string; the statement parser
// sets a few short texts per operand.
inline void assign_text(std::string& out, std::string_view s) {
  out.clear();
  out.append(s.data(), s.size());
}

}  // namespace corvane::text
