// Fuzz target: every hand-tuned byte scan against its plain reference form,
// from every start of the input (each answer must be the reference's).
#include "base/byte_scan.hpp"

#include <algorithm>
#include <vector>

#include "fuzz_support.hpp"

// Compares whole-input answers first, then the in-place Latin-1 conversion on two separate copies,
// then the scans and block operations at each offset. The high-byte count is checked before the
// conversion because it sizes both buffers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace text = corvane::text;
  namespace ref = corvane::text::reference;
  const std::string_view s = corvane::fuzzing::as_text(data, size);
  FUZZ_CHECK(text::is_ascii(s) == ref::is_ascii(s));
  // The Latin-1 decoding in place, in buffers of exactly the decoded length.
  const std::size_t high = text::count_high_bytes(s);
  FUZZ_CHECK(high == ref::count_high_bytes(s));
  // Each byte of 0x80 or above takes two bytes in UTF-8, so the input bytes 41 E9 have size 2 and
  // high 1 and need 3.
  std::vector<char> fast(s.size() + high);
  std::vector<char> plain(s.size() + high);
  std::copy(s.begin(), s.end(), fast.begin());
  std::copy(s.begin(), s.end(), plain.begin());
  text::latin1_to_utf8_in_place(fast.data(), s.size(), high);
  ref::latin1_to_utf8_in_place(plain.data(), s.size(), high);
  FUZZ_CHECK(fast == plain);
  // The bound is inclusive so that the empty tail, and an empty input, are scanned too.
  for (std::size_t from = 0; from <= s.size(); ++from) {
    FUZZ_CHECK(text::skip_ascii(s, from) == ref::skip_ascii(s, from));
    FUZZ_CHECK(text::skip_graphic_ascii(s, from) == ref::skip_graphic_ascii(s, from));
    FUZZ_CHECK(text::find_include_word(s, from) == ref::find_include_word(s, from));
    FUZZ_CHECK((text::find_any_byte<'\'', '(', ')', ','>(s, from)) ==
               (ref::first_byte_where<true, '\'', '(', ')', ','>(s, from)));
    FUZZ_CHECK((text::skip_any_byte<' ', '\t'>(s, from)) == (ref::first_byte_where<false, ' ', '\t'>(s, from)));
    // At most 16, the size of the arrays below; with 20 bytes and from at 15 it is 5, and at the
    // end 0.
    const std::size_t block = std::min<std::size_t>(16, s.size() - from);
    const text::StopMasks fast = text::operand_stop_masks(s.data() + from, block);
    const text::StopMasks plain = ref::operand_stop_masks(s.data() + from, block);
    FUZZ_CHECK(fast.quotes == plain.quotes && fast.others == plain.others);
    char up_fast[16];
    char up_plain[16];
    text::upper_ascii_short(up_fast, s.data() + from, block, s.size() - from);
    ref::upper_ascii_short(up_plain, s.data() + from, block);
    // Only the first block bytes are compared, as the arrays start uninitialized.
    FUZZ_CHECK(std::equal(up_fast, up_fast + block, up_plain));
  }
  return 0;
}
