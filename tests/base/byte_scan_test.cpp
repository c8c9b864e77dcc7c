#include "base/byte_scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "corvane/base/text.hpp"

namespace corvane::text {
namespace {

// The block scans read sixteen bytes at a time and the rest in the block that
// ends the text (one by one in a text shorter than a block): every
// length around a block, every start and every place of the byte sought must
// give the answer of a plain loop, and no scan may read outside the text
// (each text is a heap block of exactly its length, so that the address
// sanitizer sees a read past it).
TEST(ByteScan, BlockScansAgreeWithByteLoops) {
  for (std::size_t len = 0; len <= 40; ++len) {
    for (std::size_t mark = 0; mark <= len; ++mark) {  // mark == len: none
      std::string blanks(len, ' ');
      std::string word(len, 'A');
      std::string ascii(len, 'A');
      if (mark < len) {
        blanks[mark] = 'X';
        word[mark] = mark % 2 == 0 ? '\'' : '\t';
        ascii[mark] = '\xC3';
      }
      const std::vector<char> bytes_b(blanks.begin(), blanks.end());
      const std::vector<char> bytes_w(word.begin(), word.end());
      const std::vector<char> bytes_a(ascii.begin(), ascii.end());
      const std::string_view b(bytes_b.data(), len);
      const std::string_view w(bytes_w.data(), len);
      std::string lines(len, 'A');
      if (mark < len) lines[mark] = mark % 3 == 0 ? '\n' : mark % 3 == 1 ? '\x1e' : '\r';
      const std::vector<char> bytes_l(lines.begin(), lines.end());
      const std::string_view a(bytes_a.data(), len);
      const std::string_view l(bytes_l.data(), len);
      EXPECT_EQ(is_ascii(a), mark == len) << len << " " << mark;
      for (std::size_t from = 0; from <= len; ++from) {
        const std::size_t expect = mark >= from ? mark : len;
        EXPECT_EQ(skip_ascii(a, from), expect) << len << " " << mark << " " << from;
        const std::pair<std::size_t, std::size_t> line_break{expect, expect < len ? 1 : 0};
        EXPECT_EQ(find_line_break(l, from), line_break) << len << " " << mark << " " << from;
        EXPECT_EQ((skip_any_byte<' ', '\t'>(b, from)), expect) << len << " " << mark << " " << from;
        EXPECT_EQ((find_any_byte<'\'', ' ', '\t'>(w, from)), expect) << len << " " << mark << " " << from;
      }
    }
  }
}

// The ASCII scan passes over long runs a wide block at a time and finds the
// high byte in the narrow blocks of that wide one: a high byte anywhere in a
// run, around either block size, from any start, is where a plain loop finds it.
TEST(ByteScan, AsciiScanFindsTheHighByteOfALongRun) {
  for (std::size_t len = 100; len <= 300; ++len) {
    for (std::size_t mark = 0; mark <= len; ++mark) {  // mark == len: none
      std::vector<char> bytes(len, 'A');
      if (mark < len) bytes[mark] = static_cast<char>(0x80 + mark % 0x80);
      const std::string_view s(bytes.data(), len);
      for (const std::size_t from : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{65}, mark}) {
        if (from > len) continue;
        EXPECT_EQ(skip_ascii(s, from), reference::skip_ascii(s, from)) << len << " " << mark << " " << from;
      }
    }
  }
}

// The INCLUDE scan passes over blocks without an I that has an L three bytes
// on, several blocks at a time where the processor allows: the word, or a
// near miss before it, anywhere in a long run, from any start, is where a
// plain loop finds it.
TEST(ByteScan, IncludeScanFindsTheWordInALongRun) {
  for (std::size_t len = 120; len <= 280; len += 7) {
    for (std::size_t at = 0; at + 7 <= len; ++at) {
      std::vector<char> bytes(len, 'A');
      for (std::size_t j = 0; j < 7; ++j) bytes[at + j] = "iNcLuDe"[j];
      if (at >= 12) std::memcpy(&bytes[at - 12], "FIELDS", 6);  // an I with an L three on: no word
      const std::string_view s(bytes.data(), len);
      for (const std::size_t from : {std::size_t{0}, std::size_t{1}, std::size_t{64}, at}) {
        if (from > len) continue;
        EXPECT_EQ(find_include_word(s, from), reference::find_include_word(s, from)) << len << " " << at << " " << from;
      }
    }
  }
}

TEST(ByteScan, LineBreakLengthFollowsSplitlinesBoundaries) {
  struct Case {
    std::string_view text;
    std::size_t pos;
    std::size_t expected;
  };
  const Case cases[] = {
      {"a\nb", 1, 1},         {"\r\n", 0, 2},          {"\r", 0, 1},        {"\rx", 0, 1},
      {"\x0b", 0, 1},         {"\x0c", 0, 1},           {"\x1c\x1d\x1e", 2, 1}, {"\x1f", 0, 0},
      {"\t", 0, 0},           {" ", 0, 0},              {"\u0085", 0, 2},    {"\xc2", 0, 0},
      {"\u00a0", 0, 0},       {"\u2028", 0, 3},         {"\u2029", 0, 3},    {"\u202f", 0, 0},
      {"\xe2\x80", 0, 0},     {std::string_view("\0", 1), 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(line_break_len_at(c.text, c.pos), c.expected) << repr(c.text) << " at " << c.pos;
  }
}

// A byte that may begin a line boundary but does not (a lone 0xC2, 0xE2 not
// followed by 0x80 0xA8/0xA9) is passed over; the boundary after it is found.
TEST(ByteScan, LineBreakSearchPassesOverLeadBytesOfOtherCharacters) {
  struct Case {
    std::string_view text;
    std::pair<std::size_t, std::size_t> expected;
  };
  const Case cases[] = {
      {"\u00e9\u20ac x\r\ny", {7, 2}},  {"\xc2\xe2\x80\u2029", {3, 3}}, {"abc\u0085", {3, 2}},
      {"\xe2\x80", {2, 0}},               {"", {0, 0}},                   {"\xc2", {1, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(find_line_break(c.text, 0), c.expected) << repr(c.text);
}

// Every hand-tuned scan against its plain reference form, on texts built from
// the bytes the scans single out (apostrophes, parentheses, commas, blanks,
// tabs, line ends, letters of INCLUDE in both cases, bytes >= 0x80, NUL) at
// every length around the blocks they test at once and every start. Each
// text is a heap block of exactly its length, so the address sanitizer sees
// a read past it.
TEST(ByteScan, ScansAgreeWithTheirReferenceForms) {
  constexpr std::string_view kAlphabet("'(),  \t\n\rIiNnCcLlUuDdEeAz=\x80\xc3\xe2\x7f\x1f", 32);
  std::uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245U + 12345U;
    return state >> 16;
  };
  for (int round = 0; round < 400; ++round) {
    const std::size_t len = static_cast<std::size_t>(next() % 140);
    std::vector<char> bytes(len);
    for (char& b : bytes) b = kAlphabet[next() % kAlphabet.size()];
    // Some texts hold the word itself, so that a hit is compared too.
    if (len >= 7 && round % 3 == 0) {
      const std::size_t at = next() % (len - 6);
      for (std::size_t j = 0; j < 7; ++j) bytes[at + j] = "InClUdE"[j];
    }
    const std::string_view s(bytes.data(), len);
    EXPECT_EQ(is_ascii(s), reference::is_ascii(s)) << repr(s);
    for (std::size_t from = 0; from <= len; ++from) {
      EXPECT_EQ(skip_ascii(s, from), reference::skip_ascii(s, from)) << repr(s) << " " << from;
      EXPECT_EQ(skip_graphic_ascii(s, from), reference::skip_graphic_ascii(s, from)) << repr(s) << " " << from;
      EXPECT_EQ(find_include_word(s, from), reference::find_include_word(s, from)) << repr(s) << " " << from;
      EXPECT_EQ((find_any_byte<'\'', '(', ')'>(s, from)), (reference::first_byte_where<true, '\'', '(', ')'>(s, from)))
          << repr(s) << " " << from;
      EXPECT_EQ((skip_any_byte<' ', '\t'>(s, from)), (reference::first_byte_where<false, ' ', '\t'>(s, from)))
          << repr(s) << " " << from;
    }
    for (std::size_t at = 0; at < len; at += 16) {
      const std::size_t block = std::min<std::size_t>(16, len - at);
      const StopMasks fast = operand_stop_masks(s.data() + at, block);
      const StopMasks plain = reference::operand_stop_masks(s.data() + at, block);
      EXPECT_EQ(fast.quotes, plain.quotes) << repr(s) << " " << at;
      EXPECT_EQ(fast.others, plain.others) << repr(s) << " " << at;
      char up_fast[16];
      char up_plain[16];
      upper_ascii_short(up_fast, s.data() + at, block, len - at);
      reference::upper_ascii_short(up_plain, s.data() + at, block);
      EXPECT_EQ(std::string_view(up_fast, block), std::string_view(up_plain, block)) << repr(s) << " " << at;
    }
  }
}

// The Latin-1 decoder moves blocks from the end of the text and widens runs
// of sixteen high bytes at once: texts of every length around two blocks,
// with high bytes in every place, in runs, and of every value, must give what
// the byte loop gives, and no store may reach past the room (each text is a
// heap block of exactly its decoded length).
TEST(ByteScan, Latin1DecodingInPlaceAgreesWithTheByteLoop) {
  std::vector<std::string> texts;
  for (std::size_t len = 0; len <= 40; ++len) {
    for (std::size_t mark = 0; mark <= len; ++mark) {
      std::string one(len, 'A');
      std::string run(len, 'B');
      std::string from(len, 'C');
      if (mark < len) {
        one[mark] = '\xE9';
        for (std::size_t i = mark; i < std::min(len, mark + 17); ++i) run[i] = static_cast<char>(0x80 + i);
        for (std::size_t i = mark; i < len; ++i) from[i] = static_cast<char>(0xFF - i % 3);
      }
      texts.push_back(one);
      texts.push_back(run);
      texts.push_back(from);
    }
  }
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  texts.push_back(every_byte + every_byte);
  unsigned state = 12345;
  for (const unsigned density : {1U, 10U, 50U, 90U}) {  // percent of high bytes
    std::string mixed;
    for (int i = 0; i < 3000; ++i) {
      state = state * 1103515245U + 12345U;
      const unsigned r = (state >> 16) % 100;
      mixed += static_cast<char>(r < density ? 0x80 + (state >> 8) % 128 : 0x20 + (state >> 8) % 95);
    }
    texts.push_back(mixed);
  }
  for (const std::string& text : texts) {
    const auto high = static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
    ASSERT_EQ(count_high_bytes(text), high) << repr(text);
    ASSERT_EQ(reference::count_high_bytes(text), high) << repr(text);
    std::vector<char> expected(text.size() + high);
    std::copy(text.begin(), text.end(), expected.begin());
    reference::latin1_to_utf8_in_place(expected.data(), text.size(), high);
    std::vector<char> got(text.size() + high);
    std::copy(text.begin(), text.end(), got.begin());
    latin1_to_utf8_in_place(got.data(), text.size(), high);
    ASSERT_EQ(got, expected) << repr(text);
  }
  // The byte loop itself: every byte value is its code point.
  std::string decoded = every_byte;
  latin1_to_utf8_in_place(decoded);
  std::size_t i = 0;
  for (int b = 0; b < 256; ++b) {
    const auto [cp, len] = decode_at(decoded, i);
    ASSERT_EQ(cp, static_cast<char32_t>(b));
    i += len;
  }
  EXPECT_EQ(i, decoded.size());
}

}  // namespace
}  // namespace corvane::text
