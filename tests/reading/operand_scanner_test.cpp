/*
 * Checks how an operand field becomes a ParamDict. The field is cut at its top-level commas, each
 * part is split at the = that ends its keyword, enclosing apostrophes come off and a parenthesised
 * value becomes a list. Repeated keywords overwrite and warn, while unbalanced fields throw with a
 * line and a column. The helpers that find the = and split a list are then tested on their own.
 * Several inputs are shifted one character at a time, because the scan works in blocks and must
 * not depend on where an operand falls.
 */
#include "corvane/reading/operand_scanner.hpp"

#include <gtest/gtest.h>

#include "corvane/base/errors.hpp"
#include "corvane/base/text.hpp"
#include "corvane/base/utils.hpp"
#include "corvane/values/parameter_ast.hpp"
#include "support/fixtures.hpp"
#include "support/log_capture.hpp"

namespace corvane {
namespace {

using List = std::vector<std::string>;

// The index is the operand's place in the field, keyword operands included: A,B=1,C puts C under
// P(2). A leading DATA flag takes no place, so in data,x the x is P(0).
std::string P(std::size_t i) { return positional_key(i); }

// A lone * is a flag, but with further operands it becomes the first positional value. DATA is a
// flag when a comma or the end follows it directly; with a blank before the comma, or as the start
// of a longer word, it is an ordinary operand.
TEST(ParseParameters, BuildsTheDictionary) {
  struct Case {
    std::string field;
    ParamDict expected;
  };
  // Once the enclosing apostrophes are off, each doubled one stands for one: the six in
  // PARM='''''' lose the outer two, and the four left become two. Lists open one level only, so
  // (10,5) inside SPACE stays text. Empty items at the end of a list are dropped, but a leading
  // one stays, because its position carries meaning. An = that belongs to an operator such as <=
  // does not end a keyword, so RC<=8 is positional while A<=B=C has the keyword A<=B.
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"*", {{"*", Flag{}}}},
      {"  *  ", {{"*", Flag{}}}},
      {"*,DLM=ZZ", {{P(0), "*"}, {"DLM", "ZZ"}}},
      {"DATA", {{"DATA", Flag{}}}},
      {"DATA,DLM=ZZ", {{"DATA", Flag{}}, {"DLM", "ZZ"}}},
      {"data,x", {{"DATA", Flag{}}, {P(0), "x"}}},
      {"DATA ,X", {{P(0), "DATA"}, {P(1), "X"}}},
      {"DATAX,Y", {{P(0), "DATAX"}, {P(1), "Y"}}},
      {"DAT,A", {{P(0), "DAT"}, {P(1), "A"}}},
      {"DSN=A,B", {{"DSN", "A"}, {P(1), "B"}}},
      {"PGM=IEFBR14", {{"PGM", "IEFBR14"}}},
      {" pgm = iefbr14 ", {{"PGM", "iefbr14"}}},
      {"(ACCT),'J SMITH',CLASS=A", {{P(0), "(ACCT)"}, {P(1), "J SMITH"}, {"CLASS", "A"}}},
      {",'PROGRAMMER',CLASS=A", {{P(0), ""}, {P(1), "PROGRAMMER"}, {"CLASS", "A"}}},
      {"A,B=1,C", {{P(0), "A"}, {"B", "1"}, {P(2), "C"}}},
      {"DISP=(,CATLG,DELETE)", {{"DISP", List{"", "CATLG", "DELETE"}}}},
      {"DISP=(NEW,CATLG,)", {{"DISP", List{"NEW", "CATLG"}}}},
      {"DISP=()", {{"DISP", List{}}}},
      {"DISP=( )", {{"DISP", List{}}}},
      {"DISP=(A,'')", {{"DISP", List{"A"}}}},
      {"SPACE=(CYL,(10,5),RLSE)", {{"SPACE", List{"CYL", "(10,5)", "RLSE"}}}},
      {"DCB=(RECFM=FB,LRECL=80)", {{"DCB", List{"RECFM=FB", "LRECL=80"}}}},
      {"NAMES=('A,B','C')", {{"NAMES", List{"A,B", "C"}}}},
      {"VOL=SER=123456", {{"VOL", "SER=123456"}}},
      {"PARM='A,B'", {{"PARM", "A,B"}}},
      {"PARM='IT''S'", {{"PARM", "IT'S"}}},
      {"PARM=''''''", {{"PARM", "''"}}},
      {"PARM=''", {{"PARM", ""}}},
      {"RC<=8", {{P(0), "RC<=8"}}},
      {"RC>=8", {{P(0), "RC>=8"}}},
      {"A\u00ac=B", {{P(0), "A\u00ac=B"}}},
      {"A^=B", {{P(0), "A^=B"}}},
      {"A~=B", {{P(0), "A~=B"}}},
      {"A!=B", {{P(0), "A!=B"}}},
      {"RC=8", {{"RC", "8"}}},
      {"A<=B=C", {{"A<=B", "C"}}},
      {"(A=B)", {{P(0), "(A=B)"}}},
      {"'A=B'", {{P(0), "A=B"}}},
      {"=X,Y=", {{"", "X"}, {"Y", ""}}},
      {"A=1,B=2,A=3", {{"A", "3"}, {"B", "2"}}},
      // A repeated keyword's value is rewritten in its place, whatever its shape.
      {"DISP=(A,B),UNIT=X,DISP=SHR", {{"DISP", "SHR"}, {"UNIT", "X"}}},
      {"DISP=SHR,DISP=(A,B)", {{"DISP", List{"A", "B"}}}},
      {"DISP=(A,B,C),DISP=(D)", {{"DISP", List{"D"}}}},
      {"DATA,DATA=X", {{"DATA", "X"}}},
      {"PARM='A''',PARM='''A'", {{"PARM", "'A"}}},
      {"PARM=''''", {{"PARM", "'"}}},
      {"PARM='A''B''''C'", {{"PARM", "A'B''C"}}},
      // Keywords of every length are upper-cased whole.
      {"abcdefghijklmnop=1,abcdefghijklmnopq=2,S\u00e9t=3",
       {{"ABCDEFGHIJKLMNOP", "1"}, {"ABCDEFGHIJKLMNOPQ", "2"}, {"S\u00e9T", "3"}}},
      {",,", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_parse_parameters(c.field), c.expected) << "field: [" << c.field << "]";
  }
  // Positional keys past the first few are made as any other.
  std::string field;
  ParamDict expected;
  for (std::size_t i = 0; i < 40; ++i) {
    // Each operand is its own index, so a wrong key shows at once: P(39) must hold 39.
    field += (i == 0 ? "" : ",") + std::to_string(i);
    expected.set(P(i), std::to_string(i));
  }
  EXPECT_EQ(_parse_parameters(field), expected);
}

TEST(ParseParameters, CutsOperandsAsTheOperandSplitterDoes) {
  // Fields without "=" and without enclosing apostrophes map each part of the
  // splitter to one positional entry, so the two cuts can be compared whole.
  std::vector<std::string> fields = {
      "A,B", " A , B ", "A,,B", ",A", "A,B,,", "(A,B),C", "X'A,B'Y,C", "X'IT''S, OK'Y,Z", "(1,(2,3)),,4",
      "A B,C", "\u00e9,\u00a0x\u00a0,y", "A,'',B", "((A,B),C),D",
  };
  // Fields are scanned sixteen bytes at a time: the same operands at every
  // offset put each apostrophe, pair and parenthesis on a block's edge.
  for (std::size_t k = 0; k < 34; ++k) {
    // Offsets 0 to 33 bring each character of the tail to every position in a sixteen-byte block
    // at least twice. The letter after the closing apostrophe keeps the quotes from enclosing the
    // operand, so the parser leaves them in place as the splitter does.
    fields.push_back(std::string(k, 'X') + "'IT''S, OK'Y,(A,'B)'),''C,D'''',E");
  }
  const ParameterParser splitter;
  for (const std::string& field : fields) {
    ParamDict expected;
    const auto parts = splitter._split_parameters(field);
    // The splitter leaves '' as two characters where the parser stores an empty value, so that one
    // part is translated before comparing.
    for (std::size_t i = 0; i < parts.size(); ++i) expected.set(P(i), parts[i] == "''" ? "" : parts[i]);
    EXPECT_EQ(_parse_parameters(field), expected) << field;
  }
}

TEST(ParseParameters, WarnsAboutRepeatedKeywords) {
  struct Case {
    const char* field;
    int line;
    List warnings;
  };
  // The old value is shown as stored and the new one as written in the field: PARM='A',PARM='B'
  // reports A without its own apostrophes but B still wearing them. A stored value with an
  // apostrophe is put in double quotes, a list is shown in square brackets and a flag as True.
  // Each overwrite reports the value just before it, so A=1,A=2,A=3 gives two warnings.
  const Case cases[] = {
      {"A=1,B=2,A=3", 4, {"Line 4: duplicate parameter 'A' (previous value '1' overwritten by '3')"}},
      {"DSN=A.B,DSN=C.D", 7, {"Line 7: duplicate parameter 'DSN' (previous value 'A.B' overwritten by 'C.D')"}},
      {"DISP=(NEW,CATLG),DISP=SHR", 1,
       {"Line 1: duplicate parameter 'DISP' (previous value ['NEW', 'CATLG'] overwritten by 'SHR')"}},
      {"PARM='A',PARM='B'", 2, {"Line 2: duplicate parameter 'PARM' (previous value 'A' overwritten by ''B'')"}},
      {"PARM='IT''S',PARM=X", 2,
       {"Line 2: duplicate parameter 'PARM' (previous value \"IT'S\" overwritten by 'X')"}},
      {"DATA,DATA=X", 3, {"Line 3: duplicate parameter 'DATA' (previous value True overwritten by 'X')"}},
      {"A=1,A=2,A=3", 5,
       {"Line 5: duplicate parameter 'A' (previous value '1' overwritten by '2')",
        "Line 5: duplicate parameter 'A' (previous value '2' overwritten by '3')"}},
      {"A=1,B=2", 5, {}},
  };
  for (const auto& c : cases) {
    // The entry already in the list shows that warnings are appended and earlier ones are kept.
    List warnings = {"earlier"};
    _parse_parameters(c.field, c.line, &warnings);
    List expected = {"earlier"};
    expected.insert(expected.end(), c.warnings.begin(), c.warnings.end());
    EXPECT_EQ(warnings, expected) << c.field;
  }
  // Without a list the same dictionary comes back and nothing is reported.
  EXPECT_EQ(_parse_parameters("A=1,B=2,A=3", 4, nullptr), (ParamDict{{"A", "3"}, {"B", "2"}}));
}

TEST(ParseParameters, CountsDuplicatesPastTheLimitInOneWarning) {
  // 25 writes of A: 24 duplicates, the first 20 reported one by one.
  std::string field = "A=0";
  for (int i = 1; i < 25; ++i) field += ",A=" + std::to_string(i);
  List warnings;
  EXPECT_EQ(_parse_parameters(field, 9, &warnings), (ParamDict{{"A", "24"}}));
  // Stops the test before the fixed indexes below if the list is short. Duplicate number n
  // replaces n - 1 by n, so the entry at index 19, the twentieth, reports 19 replaced by 20, and
  // the 24 - 20 = 4 left over share the last entry.
  ASSERT_EQ(warnings.size(), MAX_DUPLICATE_PARAMETER_WARNINGS + 1);
  EXPECT_EQ(warnings[19], "Line 9: duplicate parameter 'A' (previous value '19' overwritten by '20')");
  EXPECT_EQ(warnings[20], "Line 9: 4 more duplicate parameter(s) overwritten");
}

TEST(ParseParameters, RejectsUnbalancedFields) {
  // Goes with a missing closing parenthesis only, since cutting off the end of a statement can
  // cause that; a surplus closing one or an open quote is reported without it.
  const std::string hint =
      " (statement may have been truncated at column 71 \u2014 use JCL continuation lines to break long "
      "statements across multiple records)";
  struct Case {
    std::string field;
    std::string message;
    int column;
  };
  // Columns count from 1 and point at the character that has no partner. In A=(B,(C) that is the
  // outer parenthesis in column 3, as the inner one is closed. A surplus ) is reported where it
  // stands, even if an open ( comes later. With both a quote and a parenthesis open, as in A=('X,
  // the quote is reported. For DATA,DLM='X the message leaves out the flag, yet the column still
  // includes it.
  const Case cases[] = {
      {"A=(B", "Unmatched parentheses in parameter: A=(B" + hint, 3},
      {"A=(B,(C)", "Unmatched parentheses in parameter: A=(B,(C)" + hint, 3},
      {"A=(B),C=(D", "Unmatched parentheses in parameter: A=(B),C=(D" + hint, 9},
      {"A=B)", "Unmatched parentheses in parameter: A=B)", 4},
      {"A=B),C=(", "Unmatched parentheses in parameter: A=B),C=(", 4},
      // A pair of apostrophes across the edge of a block of sixteen bytes.
      {"A=0123456789A'B''C',(", "Unmatched parentheses in parameter: A=0123456789A'B''C',(" + hint, 21},
      {"A=0123456789ABCDEFGH'", "Unclosed quote in parameter: A=0123456789ABCDEFGH'", 21},
      {"A='B", "Unclosed quote in parameter: A='B", 3},
      {"A=('X", "Unclosed quote in parameter: A=('X", 4},
      {"DATA,DLM='X", "Unclosed quote in parameter: DLM='X", 10},  // columns count in the whole field
      {"PARM='", "Unclosed quote in parameter: PARM='", 6},
      // Columns count characters, not bytes.
      {"A='\u00e9\u00e9',B=(", "Unmatched parentheses in parameter: A='\u00e9\u00e9',B=(" + hint, 10},
  };
  for (const auto& c : cases) {
    List warnings;
    try {
      _parse_parameters(c.field, 11, &warnings);
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "no error for " << c.field;
    } catch (const JCLSyntaxError& e) {
      EXPECT_EQ(e.message(), c.message) << c.field;
      EXPECT_EQ(e.line_number(), 11) << c.field;
      EXPECT_EQ(e.column_number(), c.column) << c.field;
    }
    EXPECT_TRUE(warnings.empty());
  }
  // A parenthesis within quotes is text, and a doubled apostrophe does not end its string, so
  // neither upsets the balance.
  EXPECT_NO_THROW(_check_param_balance("A='(B'", 1));
  EXPECT_NO_THROW(_check_param_balance("A='IT''S'", 1));
  EXPECT_NO_THROW(_check_param_balance("A='',B=(C,(D))", 1));
}

TEST(ParseParameters, LogsTheCountAtDebug) {
  test::LogCapture log("corvane._statement_parser");
  _parse_parameters(",,", 3);
  _parse_parameters("A=1,B", 4);
  _parse_parameters("   ", 5);
  _parse_parameters("*", 6);
  // A field of commas alone is parsed and logs a count of 0, while a blank field and a lone * log
  // nothing.
  EXPECT_EQ(log.text(), "debug parsed 0 parameter(s) at line 3\ndebug parsed 2 parameter(s) at line 4\n");
}

TEST(FindKeywordEq, SkipsRelationalOperators) {
  struct Case {
    std::string part;
    std::optional<std::size_t> pos;
  };
  // The result is the first = whose preceding character is not part of an operator. In A<=B=C the
  // = at 2 follows < and is skipped, so the one at 4 is returned. Only the character before
  // counts: A==B gives 1 although another = follows. Quotes are not looked at either, so 'A=B'
  // gives 2, and a caller must deal with quoted parts itself.
  const Case cases[] = {
      {"PGM=X", 3},       {"=X", 0},          {"X", std::nullopt}, {"", std::nullopt},
      {"A<=B=C", 4},      {"A<=B", std::nullopt}, {"A>=B", std::nullopt}, {"A^=B", std::nullopt},
      {"A~=B", std::nullopt}, {"A!=B", std::nullopt}, {"A\u00ac=B", std::nullopt},
      {"A\u00ac=B=C", 4},  // positions count characters: the not sign is one
      {"A\u20ac=B", 2},    // a character whose last byte matches the not sign's is no prefix
      {"A\xac=B", 2},      // nor is a stray byte of broken UTF-8
      {"\u00e9\u00e9=X", 2},
      {"'A=B'", 2},       {"A==B", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(_find_keyword_eq(c.part), c.pos) << c.part;
}

TEST(FindKeywordEq, TakesTheCallersPrefixes) {
  struct Case {
    std::string part;
    std::u32string prefixes;
    std::optional<std::size_t> pos;
  };
  // The caller's set replaces the usual one and does not add to it: with an empty set the = in
  // A<=B is found at 2, and with <> the not sign no longer protects the = after it. An = in first
  // place has nothing before it, so it is found even when = itself is a prefix.
  const Case cases[] = {
      {"A<=B", U"", 2},
      {"A:=B=C", U":", 4},
      {"A\u00ac=B", U"<>", 2},
      {"A\u00e9=B", U"\u00e9", std::nullopt},
      {"=X", U"=", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(_find_keyword_eq(c.part, c.prefixes), c.pos) << c.part;
}

TEST(ParseListParameter, SplitsTopLevelItems) {
  struct Case {
    const char* content;
    List items;
  };
  // Empty items are kept between others, since they hold a place, but dropped at the end, and a
  // quoted empty item counts as empty there: A,'',B has three items and A,'' has one. The two long
  // lists end in empty items as well, so the trimming is also tried on many items.
  const Case cases[] = {
      {"", {}},
      {"A", {"A"}},
      {" A , B ", {"A", "B"}},
      {",CATLG,DELETE", {"", "CATLG", "DELETE"}},
      {"A,,B,,", {"A", "", "B"}},
      {"A,'',B", {"A", "", "B"}},
      {"A,''", {"A"}},
      {"CYL,(10,5),RLSE", {"CYL", "(10,5)", "RLSE"}},
      {"'A,B','IT''S'", {"A,B", "IT'S"}},
      {"A),B,C", {"A),B,C"}},  // a surplus ")" keeps every later comma inside the item
      // Lists longer than the usual few.
      {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,'17',18,,'',",
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17", "18"}},
      {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,,",
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"}},
  };
  for (const auto& c : cases) EXPECT_EQ(_parse_list_parameter(c.content), c.items) << c.content;
  // The same items at every offset from the start of a block.
  for (std::size_t k = 0; k < 34; ++k) {
    // At offset 0 the first item is empty and must still be kept, while the comma at the end adds
    // no item. The ) inside quotes must not close the parenthesis before E.
    const std::string content = std::string(k, 'X') + ",'A''B,C',(D,')',E),";
    EXPECT_EQ(_parse_list_parameter(content), (List{std::string(k, 'X'), "A'B,C", "(D,')',E)"})) << content;
  }
}

}  // namespace
}  // namespace corvane
