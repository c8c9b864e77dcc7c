/*
 * Pins the behaviour of small text helpers on UTF-8 input: white space, line splitting, ASCII
 * case, character counts, quoting and decoding. The tests share no state and can run in any order.
 */
#include "corvane/text.hpp"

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
  // The literal is split after \x0b because a hex escape takes in all hex digits that follow, the
  // "e" included. The final line end adds no empty last line.
  EXPECT_EQ(splitlines("a\nb\r\nc\rd\x0b" "e\u2028f\n"),
            (std::vector<std::string_view>{"a", "b", "c", "d", "e", "f"}));
  EXPECT_EQ(splitlines("a\n\nb"), (std::vector<std::string_view>{"a", "", "b"}));
  EXPECT_TRUE(splitlines("").empty());
}

TEST(Text, UpperCasesAsciiOnly) {
  EXPECT_EQ(upper_ascii("dd é"), "DD é");
  EXPECT_TRUE(iequals("Include", "INCLUDE"));
  EXPECT_TRUE(istarts_with("set x", "SET "));
}

TEST(Text, CountsCharactersNotBytes) {
  EXPECT_EQ(char_length("a¬b"), 3u);
  // "a" takes one byte and "¬" two, so character 2, the "b", starts at byte 3.
  EXPECT_EQ(byte_offset_of_char("a¬b", 2), 3u);
  EXPECT_EQ(char_length("\xff\xfe"), 2u);  // invalid bytes count one each
}

TEST(Text, ReprMatchesPythonQuoting) {
  struct Case { std::string in, out; };
  // A text with a single quote but no double quote switches to double quotes; with both, single
  // quotes stay and the inner one is escaped.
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

TEST(Text, DecodesLatin1AndChecksUtf8) {
  EXPECT_TRUE(is_valid_utf8("a¬"));
  // Alone, 0xAC is a UTF-8 continuation byte without a lead byte; in Latin-1 it is "¬".
  EXPECT_FALSE(is_valid_utf8("a\xac"));
  EXPECT_EQ(latin1_to_utf8("a\xac"), "a¬");
}

}  // namespace
}  // namespace corvane::text
