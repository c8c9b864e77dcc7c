#include "corvane/base/text.hpp"

#include <gtest/gtest.h>

namespace corvane::text {
namespace {

TEST(Text, StripUsesTheLibraryWhiteSpaceSet) {
  EXPECT_EQ(strip("  a b \t\n"), "a b");
  EXPECT_EQ(strip("\u00a0\u3000x\u2028"), "x");
  EXPECT_EQ(strip("\x1c\x1fx\x1d"), "x");  // information separators count
  EXPECT_EQ(strip("\u200bx"), "\u200bx");  // zero-width space is not white space
  EXPECT_EQ(lstrip("  x  "), "x  ");
  EXPECT_EQ(rstrip("  x \u0085"), "  x");
  EXPECT_EQ(strip(""), "");
}

// The inline scans take an ASCII shortcut; every character must still get
// the answer of is_space, the one definition of white space.
TEST(Text, WhiteSpaceScansAgreeWithIsSpace) {
  // The ASCII members, written out: the scans below are checked against
  // is_space, which shares their ASCII test, so that test is checked here.
  const std::u32string ascii_members = U"\t\n\v\f\r\x1C\x1D\x1E\x1F ";
  for (char32_t cp = 0; cp < 0x80; ++cp) {
    const bool member = ascii_members.find(cp) != std::u32string::npos;
    EXPECT_EQ(is_space(cp), member) << std::hex << static_cast<unsigned>(cp);
    const std::string s = std::string("ab") + static_cast<char>(cp) + "cd";
    EXPECT_EQ(skip_non_space(s, 0), member ? 2u : s.size()) << std::hex << static_cast<unsigned>(cp);
  }
  std::vector<char32_t> cps;
  for (char32_t cp = 0; cp < 0x80; ++cp) cps.push_back(cp);
  for (char32_t cp : {0x85, 0xA0, 0xAC, 0x1680, 0x180E, 0x2000, 0x200A, 0x200B, 0x2028, 0x2029, 0x202F,
                      0x205F, 0x2060, 0x3000, 0xFEFF, 0x1F600}) {
    cps.push_back(cp);
  }
  for (char32_t cp : cps) {
    std::string ch;
    append_utf8(ch, cp);
    const std::size_t want = is_space(cp) ? ch.size() : 0;
    const std::string s = "x" + ch + "y";
    EXPECT_EQ(space_len_at(s, 1), want) << std::hex << static_cast<unsigned>(cp);
    EXPECT_EQ(space_len_before(s, 1 + ch.size()), want) << std::hex << static_cast<unsigned>(cp);
    EXPECT_EQ(char_len_at(s, 1), ch.size()) << std::hex << static_cast<unsigned>(cp);
  }
  // Out of range and broken sequences are no white space.
  EXPECT_EQ(space_len_at("ab", 2), 0u);
  EXPECT_EQ(space_len_before("ab", 0), 0u);
  EXPECT_EQ(space_len_before("ab", 3), 0u);
  EXPECT_EQ(space_len_at("\xe2\x80", 0), 0u);
  EXPECT_EQ(space_len_before("\x80\xa8", 2), 0u);

  const std::string_view mixed = "A \u3000\tB\u00acC \xff";
  EXPECT_EQ(skip_space(mixed, 1), 6u);       // blank, ideographic space, tab
  EXPECT_EQ(skip_non_space(mixed, 6), 10u);  // B, not sign, C
  EXPECT_EQ(skip_non_space(mixed, 11), mixed.size());
  EXPECT_EQ(skip_space(mixed, mixed.size()), mixed.size());
}

TEST(Text, SplitsAtWhiteSpace) {
  EXPECT_EQ(split_ws("  a  b\tc "), (std::vector<std::string_view>{"a", "b", "c"}));
  EXPECT_TRUE(split_ws(" \t ").empty());
  auto [w, rest] = split_once_ws("  EXEC   PGM=X  ");
  EXPECT_EQ(w, "EXEC");
  EXPECT_EQ(rest, "PGM=X  ");
  auto [w2, rest2] = split_once_ws("   ");
  EXPECT_EQ(w2, "");
  EXPECT_EQ(rest2, "");
}

TEST(Text, SplitlinesFollowsPythonLineBoundaries) {
  EXPECT_EQ(splitlines("a\nb\r\nc\rd\x0b" "e\u2028f\n"),
            (std::vector<std::string_view>{"a", "b", "c", "d", "e", "f"}));
  EXPECT_EQ(splitlines("a\n\nb"), (std::vector<std::string_view>{"a", "", "b"}));
  EXPECT_TRUE(splitlines("").empty());
  EXPECT_EQ(splitlines("a\nb\r\nc\rd\x0b" "e\u2028f\u0085g", true),
            (std::vector<std::string_view>{"a\n", "b\r\n", "c\r", "d\x0b", "e\u2028", "f\u0085", "g"}));
}

TEST(Text, UpperCasesAsciiOnly) {
  EXPECT_EQ(upper_ascii("dd é"), "DD é");
  EXPECT_TRUE(iequals("Include", "INCLUDE"));
  EXPECT_TRUE(istarts_with("set x", "SET "));
}

TEST(Text, CountsCharactersNotBytes) {
  EXPECT_EQ(char_length("a¬b"), 3u);
  EXPECT_EQ(byte_offset_of_char("a¬b", 2), 3u);
  EXPECT_EQ(char_length("\xff\xfe"), 2u);  // invalid bytes count one each
}

TEST(Text, ReprMatchesPythonQuoting) {
  struct Case { std::string in, out; };
  const Case cases[] = {
      {"A.B", "'A.B'"},
      {"IT'S", "\"IT'S\""},
      {"A'\"B", "'A\\'\"B'"},
      {"a\\b", "'a\\\\b'"},
      {"t\tn\nr\r", "'t\\tn\\nr\\r'"},
      {"\x01", "'\\x01'"},
      {"¬=", "'¬='"},
      {"\u00a0", "'\\xa0'"},
      {"\u2028", "'\\u2028'"},
      {"", "''"},
  };
  for (const auto& c : cases) EXPECT_EQ(repr(c.in), c.out) << c.in;
  EXPECT_EQ(repr(std::vector<std::string>{"NEW", "CATLG"}), "['NEW', 'CATLG']");
  EXPECT_EQ(repr(std::vector<std::string>{}), "[]");
}

TEST(Text, ExcerptIsBoundedAndPrintable) {
  struct Case { std::string in; std::size_t max; std::string out; };
  const Case cases[] = {
      {"//A DD X", 200, "//A DD X"},
      {"", 200, ""},
      {"ABCDEF", 4, "ABCD..."},
      {"ABCD", 4, "ABCD"},
      {"¬¬¬", 2, "¬¬..."},
      {"a\tb\x01\x7f\u2028c", 200, "a\\tb\\x01\\x7f\\u2028c"},
      {"a\xff" "b\\", 200, "a\\xffb\\"},  // a byte that is not UTF-8; a backslash stays as it is
  };
  for (const auto& c : cases) EXPECT_EQ(excerpt(c.in, c.max), c.out) << c.in;
  EXPECT_EQ(excerpt(std::string(1000, 'X')), std::string(200, 'X') + "...");
}

TEST(Text, DecodesLatin1AndChecksUtf8) {
  EXPECT_TRUE(is_valid_utf8("a¬"));
  EXPECT_FALSE(is_valid_utf8("a\xac"));
  EXPECT_EQ(latin1_to_utf8("a\xac"), "a¬");
  // In place, the text grows where it is when its capacity has the room.
  for (const std::string_view latin1 : {"", "plain", "\xac", "//* ORDER \xa7 12 \xe0 LA CARTE, \xfc\xdf\xe9 AT END \xff"}) {
    std::string text;
    text.reserve(2 * latin1.size());
    text = latin1;
    const char* where = text.data();
    latin1_to_utf8_in_place(text);
    EXPECT_EQ(text, latin1_to_utf8(latin1)) << repr(latin1);
    EXPECT_EQ(text.data(), where) << repr(latin1);
    std::string tight(latin1);
    latin1_to_utf8_in_place(tight);
    EXPECT_EQ(tight, text) << repr(latin1);
  }
  EXPECT_EQ(latin1_to_utf8("caf\xe9 \xa7 \xac"), "café § ¬");
  // A character anywhere in an ASCII text of any length, on either side of a
  // block of sixteen bytes: valid ones pass, broken ones fail.
  const std::pair<std::string_view, bool> inserts[] = {
      {"\u00ac", true}, {"\u20ac", true}, {"\U0001F600", true}, {"\xac", false}, {"\xe2\x82", false},
      {"\xc0\x80", false}, {"\xed\xa0\x80", false}};
  for (std::size_t len = 0; len <= 36; ++len) {
    for (std::size_t at = 0; at <= len; ++at) {
      for (const auto& [insert, valid] : inserts) {
        std::string text(len, 'A');
        text.insert(at, insert);
        EXPECT_EQ(is_valid_utf8(text), valid) << len << " " << at << " " << repr(insert);
      }
    }
  }
}

}  // namespace
}  // namespace corvane::text
