/*
 * Checks the helpers that program profiles build on: regular expression patterns with their hits,
 * and functions that pull control text, commands and PARM text out of a step. Control text is
 * gathered over a whole DD concatenation, and patterns or the command scanner then run over it.
 * Text from a parsed deck is already UTF-8, while text of a step built by hand may hold stray
 * bytes, and a pattern has to cope with both.
 */
#include "program_profiles/profile_support.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "corvane/frontend/parser.hpp"
#include "support/profile_steps.hpp"

namespace corvane::profiles {
namespace {

// Collects group 1 of each hit in text order. A group that took no part in the match is added as
// an empty string.
std::vector<std::string> group_one(const Pattern& p, std::string_view text) {
  std::vector<std::string> out;
  p.for_each(text, [&](const Hit& hit) { out.emplace_back(hit.text(1)); });
  return out;
}

TEST(Pattern, WhiteSpaceIsTheLibrarysAndCrossesLineEnds) {
  // Because white space includes line ends, the second KEY takes B from two lines further down.
  // The input literal is split after \x1C since a hex escape reads on through hex digits, and the
  // A would become part of it.
  const Pattern p{R"(^\s*KEY\s+(\S+))", kMultiLine};
  // A no-break space, a file separator and a line end all count as white space.
  EXPECT_EQ(group_one(p,
                      "\xC2\xA0KEY\x1C"
                      "A\nKEY\n\nB\n  KEY C"),
            (std::vector<std::string>{"A", "B", "C"}));
  // The digit class covers Unicode digits, not just 0 to 9.
  EXPECT_TRUE(Pattern(R"(^\d+$)", kNoFlags)
                  .found_in("\xD9\xA3"
                            "7"));  // an Arabic-Indic digit, then 7
}

TEST(ProfileSupport, ControlTextThatIsNotUtf8IsDecodedOnceAsLatin1) {
  // The parse of a deck decodes it where it starts, so every pattern reads one
  // kind of text: a stray byte neither cuts a word nor hides a statement, and
  // Latin-1 blanks are blanks. A step built by hand is read as its bytes are.
  const Pattern p{R"(^\s*KEY\s+(\S+))", kMultiLine};
  // Literals are split after an escape wherever the next letter could be read as a hex digit, as
  // with \xa0 before A.
  const struct {
    const char* what;
    std::string data;
    std::vector<std::string> groups;
  } cases[] = {
      {"a Latin-1 letter inside a word", "KEY h\xe9te.com\n", {"h\u00e9te.com"}},
      {"a Latin-1 letter first", "KEY \xe9X\nKEY B", {"\u00e9X", "B"}},
      {"a Latin-1 no-break space and NEL separate", "KEY\xa0" "A\x85" "B\nKEY\x85" "C", {"A", "C"}},
      {"a stray byte between words", "\xa7 KEY A\n KEY\tB\xff\n", {"B\u00ff"}},
      {"valid UTF-8 stays as it is", "KEY \u00e9\u00a0X", {"\u00e9"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The added line end puts the closing $$ on a record of its own even when the case data does
    // not end its line. DD DATA with DLM makes $$ the end of the instream data.
    const auto job = parse_jcl("//J JOB\n//STEP1 EXEC PGM=X\n//SYSIN DD DATA,DLM=$$\n" + c.data + "\n$$\n");
    const std::string text = control_text(*iter_execution_steps(job->steps).at(0), "SYSIN");
    EXPECT_TRUE(text::is_valid_utf8(text));
    EXPECT_EQ(group_one(p, text), c.groups);
    auto by_hand = testing::sysin_step(c.data);
    const std::string raw = control_text(*by_hand, "SYSIN");
    // Without a parse there is no decoding, so the bytes have to come back unchanged.
    EXPECT_EQ(raw, c.data);
    (void)group_one(p, raw);  // stray bytes end no scan early and hang none
  }
  // No-break space and NEL separate words too. Blanks at the ends are dropped and words are joined
  // with one plain blank.
  EXPECT_EQ(join_words(" A\u00a0B\u0085 "), "A B");
}

TEST(ProfileSupport, ControlTextReadsAConcatenationWhole) {
  // An unnamed DD belongs to the last named one before it, so SIX goes with OTHER and not with
  // SYSIN.
  auto step = testing::make_step();
  testing::add_dd(*step, {.name = "SYSIN", .data = "ONE"});
  testing::add_dd(*step, {.name = "", .dsn = "CTL.LIB(TWO)"});
  testing::add_dd(*step, {.name = "", .data = "THREE\nFOUR"});
  testing::add_dd(*step, {.name = "OTHER", .data = "FIVE"});
  testing::add_dd(*step, {.name = "", .data = "SIX"});
  EXPECT_EQ(control_text(*step, "SYSIN"), "ONE\nTHREE\nFOUR");
  EXPECT_EQ(control_text(*step, "sysin"), "ONE\nTHREE\nFOUR");
  EXPECT_EQ(control_text(*step, "OTHER"), "FIVE\nSIX");
  EXPECT_EQ(control_text(*step, "NONE"), "");
  // The DD without instream data adds no text but is still part of the concatenation, hence 3 DDs
  // for two pieces of text.
  EXPECT_EQ(concatenation(*step, "SYSIN").size(), 3u);
}

TEST(ProfileSupport, CommandsFollowThenAndElseOnTheirRecord) {
  // The predicate decides which words count as commands, and here it accepts just DELETE and SET.
  // Words are copied into strings so that the list can be compared directly.
  const auto words = [](std::string_view text) {
    std::vector<std::string> out;
    for (const Command& c : commands_of(text, [](std::string_view w) { return w == "DELETE" || w == "SET"; })) {
      out.emplace_back(c.word);
    }
    return out;
  };
  // A command is found behind THEN or ELSE, and also behind a DO that follows them.
  EXPECT_EQ(words(" IF LASTCC = 0 THEN DELETE X\n ELSE DELETE Y\n"), (std::vector<std::string>{"DELETE", "DELETE"}));
  // The hyphen continues the IF, so a THEN on the next line still belongs to it.
  EXPECT_EQ(words(" IF MAXCC > 4 -\n   THEN DELETE X\n"), (std::vector<std::string>{"DELETE"}));
  EXPECT_EQ(words(" IF LASTCC = 0 THEN DO\n DELETE X\n END\n ELSE DO SET MAXCC = 0\n"),
            (std::vector<std::string>{"DELETE", "SET"}));
  // Comments are skipped, and ELSEWHERE and IFFY are words of their own, so nothing after them is
  // reached.
  EXPECT_EQ(words(" /* IF A THEN DELETE X */\n ELSEWHERE DELETE Y\n IFFY THEN DELETE Z\n"), (std::vector<std::string>{}));
  // An IF that ends without THEN must not swallow the command on the next record.
  EXPECT_EQ(words(" IF LASTCC = 0\n DELETE X\n"), (std::vector<std::string>{"DELETE"}));
}

TEST(Pattern, CaseAndLineFlags) {
  EXPECT_TRUE(Pattern("^[A-Z]+$", kIgnoreCase).found_in("abc"));
  EXPECT_FALSE(Pattern("^[A-Z]+$", kNoFlags).found_in("abc"));
  // Without the multi-line flag a caret matches at the start of the text only, not after a line
  // end.
  EXPECT_FALSE(Pattern("^B", kNoFlags).found_in("A\nB"));
  EXPECT_TRUE(Pattern("^B", kMultiLine).found_in("A\nB"));
}

TEST(Pattern, SearchFromAPositionSeesTheTextBeforeIt) {
  const Pattern p{R"(^\s*DELETE\b)", kMultiLine};
  // A start position limits where a hit may begin but does not count as the start of a line or
  // word. If the text were cut at that point instead, both searches here would wrongly succeed.
  EXPECT_FALSE(p.search("X DELETE", 2).has_value());            // not at a line start
  EXPECT_FALSE(Pattern(R"(\bAB)", kNoFlags).search("XAB", 1));  // no word boundary inside XAB
  const auto hit = p.search("DELETE\nDELETE", 1);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->start(), 7u);  // the start of the second line
  EXPECT_EQ(hit->end(), 13u);
}

TEST(Pattern, SearchEndsWhereAsked) {
  const Pattern p{R"(A\(([^)]*)\))", kNoFlags};
  // The end position is exclusive. The first closing parenthesis is at index 3, so an end of 3
  // leaves it out and an end of 4 lets A(X) match.
  EXPECT_FALSE(p.search("A(X) A(Y)", 0, 3));
  EXPECT_EQ(p.search("A(X) A(Y)", 1)->text(1), "Y");
  EXPECT_EQ(p.search("A(X) A(Y)", 0, 4)->text(1), "X");
  // A start beyond the end of the text gives no hit and is not an error.
  EXPECT_FALSE(p.search("A(X)", 5));
}

TEST(Pattern, GroupsThatTakeNoPartAreNothing) {
  const Pattern p{R"(K(?:=(\w*))?)", kNoFlags};
  // Tells a group that took no part, as in the first K, from one that matched nothing, as in K=.
  // The text accessor returns an empty string for both, so code that needs the difference has to
  // ask for the group.
  const auto hits = p.find_all("K K= K=V");
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_FALSE(hits[0].group(1).has_value());
  EXPECT_EQ(hits[0].text(1), "");
  EXPECT_EQ(hits[1].group(1), std::string_view(""));
  EXPECT_EQ(hits[2].group(1), std::string_view("V"));
}

// After an empty hit the scan has to move on by a whole character. Standing still would repeat the
// hit forever, and moving by one byte would stop inside the last character and give a sixth hit.
TEST(Pattern, EmptyHitsStillAdvance) {
  // "" before a, "XX", "" before b, "" before the two-byte character, "" at the end.
  EXPECT_EQ(Pattern("X*", kNoFlags).find_all("aXXb\xC3\xA9").size(), 5u);
}

// Both faults surface when the pattern is built, before any search: bad syntax in the first, and
// more groups than are supported in the second.
TEST(Pattern, FaultsOfAPatternAreReported) {
  EXPECT_THROW(Pattern("(unclosed", kNoFlags), std::invalid_argument);
  EXPECT_THROW(Pattern("(a)(b)(c)(d)", kNoFlags), std::invalid_argument);
}

TEST(ProfileSupport, ParmText) {
  auto step = testing::make_step();
  EXPECT_EQ(parm_text(*step, ","), "");
  // The empty middle position is kept, so later positions do not shift: the separator appears
  // twice in a row, as two commas or two blanks.
  step->parameters.set("PARM", ParamValue{std::vector<std::string>{"BMP", "", "PSB1"}});
  EXPECT_EQ(parm_text(*step, ","), "BMP,,PSB1");
  EXPECT_EQ(parm_text(*step, " "), "BMP  PSB1");
  step->parameters.set("PARM", ParamValue{"EXEC1 A B"});
  // A PARM that is a single string is returned as it is, and the separator plays no part.
  EXPECT_EQ(parm_text(*step, ","), "EXEC1 A B");
}

}  // namespace
}  // namespace corvane::profiles
