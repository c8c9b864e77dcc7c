#include "corvane/reading/statement_parser.hpp"
#include "corvane/reading/continuation_handler.hpp"

#include <gtest/gtest.h>

#include "corvane/base/errors.hpp"
#include "corvane/values/parameter_ast.hpp"
#include "corvane/reading/plugins.hpp"
#include "corvane/base/text.hpp"
#include "corvane/base/utils.hpp"
#include "support/log_capture.hpp"
#include "support/fixtures.hpp"

namespace corvane {
namespace {

using List = std::vector<std::string>;
using testing::make_statement;

std::string P(std::size_t i) { return positional_key(i); }

TEST(StatementTypes, HoldsTheTwentyOperationWords) {
  const List words = {"JOB",  "EXEC",  "DD",   "PROC",   "PEND",     "JCLLIB", "INCLUDE", "SET",  "EXPORT", "IF",
                      "THEN", "ELSE",  "ENDIF", "XMIT",  "OUTPUT",   "SCHEDULE", "NULL",  "COMMAND", "CNTL", "ENDCNTL"};
  EXPECT_EQ(statement_types().size(), 20u);
  for (const auto& w : words) {
    EXPECT_TRUE(statement_types().contains(w)) << w;
    EXPECT_TRUE(is_statement_type(w)) << w;
  }
  for (const char* w : {"", "exec", "GOTO", "SCHED", "EXECX", "D", "SCHEDULES", "JES", "UNKNOWN", "EXE"}) {
    EXPECT_FALSE(is_statement_type(w)) << w;
  }
  // Words are told apart by all their bytes: a NUL or a byte past the word
  // does not make another word one of them.
  using namespace std::string_literals;
  for (const std::string& w : {"DD\0"s, "\0DD"s, "EX\0C"s, "JOB\0\0\0\0\0"s, "SCHEDULE\0"s, "\xC4\xC4"s}) {
    EXPECT_FALSE(is_statement_type(w)) << ::testing::PrintToString(w);
  }
  // The continuation test reads the words in any case, GOTO and SCHED with them.
  for (const char* w : {"exec", "Dd", "endCntl", "schedule", "goto", "Sched", "IF"}) {
    EXPECT_TRUE(ContinuationLineHandler::is_jcl_keyword(w)) << w;
  }
  for (const char* w : {"", "DSN", "execs", "JES", "unknown", "GOTOX"}) {
    EXPECT_FALSE(ContinuationLineHandler::is_jcl_keyword(w)) << w;
  }
}

TEST(ParseStatement, ClassifiesLines) {
  struct Case {
    std::string line;
    std::optional<Statement> expected;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {" \t  ", std::nullopt},
      {"//* COMMENT", std::nullopt},
      {"   //*X", std::nullopt},
      {"/*", std::nullopt},
      {"/* END OF DATA", std::nullopt},
      {"/*\tX", std::nullopt},
      {"/*JOBPARM SYSAFF=ANY", make_statement("JES", "JOBPARM", {{"_raw", "SYSAFF=ANY"}}, 5)},
      {"/*ROUTE   PRINT RMT5", make_statement("JES", "ROUTE", {{"_raw", "PRINT RMT5"}}, 5)},
      {"/*XEQ", make_statement("JES", "XEQ", {{"_raw", ""}}, 5)},
      {"  /*jobparm x  ", make_statement("JES", "jobparm", {{"_raw", "x"}}, 5)},
      {"//", make_statement("NULL", "", {}, 5)},
      {"//   ", make_statement("NULL", "", {}, 5)},
      {"//  DSN=A.B,DISP=SHR", std::nullopt},
      {"// FOO BAR", std::nullopt},
      {"//\tFOO BAR", make_statement("UNKNOWN", "FOO", {{"_raw", ""}, {"_statement_type", "BAR"}}, 5)},
      {"// EXEC PGM=X", make_statement("EXEC", "", {{"PGM", "X"}}, 5)},
      {"//EXEC PGM=X", make_statement("EXEC", "", {{"PGM", "X"}}, 5)},
      {"//  exec PGM=X", make_statement("EXEC", "", {{"PGM", "X"}}, 5)},
      {"//STEP1 EXEC PGM=X", make_statement("EXEC", "STEP1", {{"PGM", "X"}}, 5)},
      {"//STEP1    EXEC PGM=X", make_statement("EXEC", "STEP1", {{"PGM", "X"}}, 5)},
      {"//STEP1" + std::string(20, ' ') + "EXEC PGM=X", make_statement("EXEC", "STEP1", {{"PGM", "X"}}, 5)},
      {"//STEP1" + std::string(17, ' ') + "\u00a0EXEC PGM=X", make_statement("EXEC", "STEP1", {{"PGM", "X"}}, 5)},
      {"//ST\u00c9P EXEC PGM=X", make_statement("EXEC", "ST\u00c9P", {{"PGM", "X"}}, 5)},
      {"//step1 exec pgm=x", make_statement("EXEC", "step1", {{"PGM", "x"}}, 5)},
      {"//STEP1 EXEC", make_statement("EXEC", "STEP1", {}, 5)},
      {"//S1 set  A=1", make_statement("SET", "S1", {{"A", "1"}}, 5)},
      {"//S1 SET A=1", make_statement("SET", "S1", {{"A", "1"}}, 5)},
      {"// SET X=1", make_statement("SET", "", {{"X", "1"}}, 5)},
      {"//DD DD DSN=X", make_statement("DD", "DD", {{"DSN", "X"}}, 5)},
      {"//ABC", make_statement("UNKNOWN", "ABC", {{"_raw", ""}, {"_statement_type", ""}}, 5)},
      {"//ABC XYZ  P=1", make_statement("UNKNOWN", "ABC", {{"_raw", " P=1"}, {"_statement_type", "XYZ"}}, 5)},
      {"//X NULL", make_statement("NULL", "X", {}, 5)},
      {"//IN DD *", make_statement("DD", "IN", {{"*", Flag{}}}, 5)},
      {"//IN DD DATA,DLM=$$", make_statement("DD", "IN", {{"DATA", Flag{}}, {"DLM", "$$"}}, 5)},
      {"//         IF (SORTEXT.RC = 0) THEN",
       make_statement("IF", "", {{P(0), "(SORTEXT.RC = 0) THEN"}}, 5)},
      {"//OUT DD DSN=&&T,DISP=(NEW,PASS),SPACE=(CYL,(1,1))",
       make_statement("DD", "OUT",
                      {{"DSN", "&&T"}, {"DISP", List{"NEW", "PASS"}}, {"SPACE", List{"CYL", "(1,1)"}}}, 5)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_statement(c.line, 5), c.expected) << "line: [" << c.line << "]";
  }
}

TEST(ParseStatement, OperandTextKeepsItsLeadingBlanks) {
  // The operand text after the operation is handed on untrimmed, so columns
  // of operand errors count its blanks.
  try {
    (void)parse_statement("//STEP1 EXEC   A=(B", 9);
    FAIL() << "no error";
  } catch (const JCLSyntaxError& e) {
    EXPECT_EQ(e.line_number(), 9);
    EXPECT_EQ(e.column_number(), 5);
    EXPECT_TRUE(e.message().starts_with("Unmatched parentheses in parameter:   A=(B (statement"));
  }
}

TEST(ParseStatement, RejectsLinesWithoutSlashes) {
  for (const char* line : {"XYZ", "  XYZ  ", "/", "PARM=Y"}) {
    try {
      (void)parse_statement(line, 3);
      FAIL() << line;
    } catch (const JCLSyntaxError& e) {
      EXPECT_EQ(e.message(), "Invalid JCL statement (must start with //): " + std::string(text::strip(line)));
      EXPECT_EQ(e.line_number(), 3);
      EXPECT_EQ(e.column_number(), std::nullopt);
    }
  }
}

TEST(ParseStatement, DuplicateKeywordsWarnOnTheStatement) {
  const auto st = parse_statement("//A DD DSN=A.B,DSN=C.D", 7);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->parameters, (ParamDict{{"DSN", "C.D"}}));
  EXPECT_EQ(st->warnings, List{"Line 7: duplicate parameter 'DSN' (previous value 'A.B' overwritten by 'C.D')"});
}

TEST(ParseStatement, PluginClaimsLinesFirst) {
  struct Plugin : StatementPlugin {
    bool can_parse(std::string_view line) const override { return line.find("MINE") != std::string_view::npos; }
    std::optional<Statement> parse_statement(std::string_view line, int n) const override {
      return make_statement("PLUGIN", std::string(line), {}, n);
    }
  };
  auto plugin = std::make_shared<Plugin>();
  get_plugin_registry().register_plugin(plugin);
  const auto comment = parse_statement("  //* MINE  ", 4);
  const auto garbage = parse_statement("MINE", 5);
  const auto other = parse_statement("//* OTHER", 6);
  get_plugin_registry().unregister_plugin(plugin.get());
  EXPECT_EQ(comment, make_statement("PLUGIN", "  //* MINE  ", {}, 4));
  EXPECT_EQ(garbage, make_statement("PLUGIN", "MINE", {}, 5));
  EXPECT_EQ(other, std::nullopt);
}

TEST(ParseParameters, BuildsTheDictionary) {
  struct Case {
    std::string field;
    ParamDict expected;
  };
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
    fields.push_back(std::string(k, 'X') + "'IT''S, OK'Y,(A,'B)'),''C,D'''',E");
  }
  const ParameterParser splitter;
  for (const std::string& field : fields) {
    ParamDict expected;
    const auto parts = splitter._split_parameters(field);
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
  ASSERT_EQ(warnings.size(), MAX_DUPLICATE_PARAMETER_WARNINGS + 1);
  EXPECT_EQ(warnings[19], "Line 9: duplicate parameter 'A' (previous value '19' overwritten by '20')");
  EXPECT_EQ(warnings[20], "Line 9: 4 more duplicate parameter(s) overwritten");
}

TEST(ParseParameters, RejectsUnbalancedFields) {
  const std::string hint =
      " (statement may have been truncated at column 71 \u2014 use JCL continuation lines to break long "
      "statements across multiple records)";
  struct Case {
    std::string field;
    std::string message;
    int column;
  };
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
      {"DATA,DLM='X", "Unclosed quote in parameter: DLM='X", 5},
      {"PARM='", "Unclosed quote in parameter: PARM='", 6},
      // Columns count characters, not bytes.
      {"A='\u00e9\u00e9',B=(", "Unmatched parentheses in parameter: A='\u00e9\u00e9',B=(" + hint, 10},
  };
  for (const auto& c : cases) {
    List warnings;
    try {
      _parse_parameters(c.field, 11, &warnings);
      ADD_FAILURE() << "no error for " << c.field;
    } catch (const JCLSyntaxError& e) {
      EXPECT_EQ(e.message(), c.message) << c.field;
      EXPECT_EQ(e.line_number(), 11) << c.field;
      EXPECT_EQ(e.column_number(), c.column) << c.field;
    }
    EXPECT_TRUE(warnings.empty());
  }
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
  EXPECT_EQ(log.text(), "debug parsed 0 parameter(s) at line 3\ndebug parsed 2 parameter(s) at line 4\n");
}

TEST(FindKeywordEq, SkipsRelationalOperators) {
  struct Case {
    std::string part;
    std::optional<std::size_t> pos;
  };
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
    const std::string content = std::string(k, 'X') + ",'A''B,C',(D,')',E),";
    EXPECT_EQ(_parse_list_parameter(content), (List{std::string(k, 'X'), "A'B,C", "(D,')',E)"})) << content;
  }
}

TEST(HasIncludeStatement, FindsIncludeInEveryLabelForm) {
  struct Case {
    std::string text;
    bool found;
  };
  const Case cases[] = {
      {"//INCLUDE MEMBER=X", true},
      {"// INCLUDE MEMBER=X", true},
      {"//LBL INCLUDE MEMBER=X", true},
      {"   //lbl include member=x", true},
      {"//LBL\tINCLUDE", true},
      {"//A JOB\n//INCLUDE", true},
      {"//LBL\nINCLUDE MEMBER=X", true},
      {"//A JOB\n\n  \n//  INCLUDE MEMBER=X\n", true},
      {"//A\n//INCLUDE MEMBER=X", true},
      {"//INCLUDE\u00a0MEMBER=X", true},  // a no-break space is white space, so a boundary
      {"//INCLUDE(X)", true},
      {"//*INCLUDE MEMBER=X", false},
      {"//* INCLUDE MEMBER=X", false},
      {"///INCLUDE", false},
      {"//STEP1 EXEC PGM=INCLUDE", false},
      {"//INCLUDES MEMBER=X", false},
      {"//INCLUDE_X", false},
      {"//INCLUDE\u00e9", false},  // a letter after the word: no boundary
      {"X //INCLUDE MEMBER=X", false},
      {"", false},
      {"//", false},
      {"//A JOB\r//INCLUDE MEMBER=X", false},
      {"//A B INCLUDE MEMBER=X", false},
      // Runs of blanks longer than a vector, and the characters that end them.
      {"//" + std::string(20, ' ') + "INCLUDE MEMBER=X", true},
      {std::string(20, ' ') + "//INCLUDE", true},
      {"//LBL" + std::string(17, ' ') + "\u00a0INCLUDE", true},
      {"//LBL" + std::string(18, ' ') + "\tINCLUDE", true},
      {"//L\u00c9BL INCLUDE", true},
      {"//LBL" + std::string(20, ' ') + "X INCLUDE", false},
  };
  for (const auto& c : cases) EXPECT_EQ(_has_include_statement(c.text), c.found) << "[" << c.text << "]";
}

// The word is looked for first and its statement worked out from there:
// wherever the word stands (data, comments, operands, later lines than the
// "//" it belongs to), the answer is that of reading every line.
TEST(HasIncludeStatement, DecidesByTheStatementTheWordStandsIn) {
  struct Case {
    std::string text;
    bool found;
  };
  const std::string data_cards = "//S EXEC PGM=SORT\n//SYSIN DD *\n  SORT FIELDS=COPY  INCLUDE COND=(1,3,CH,EQ,C'A')\n"
                                 " INCLUDE COND=(5,1,CH,EQ,C'B')\ninclude cond=all\n/*\n";
  std::vector<Case> cases = {
      {"//A JOB\n//* INCLUDE MEMBER=X\n", false},
      {"//A JOB\n//*INCLUDE MEMBER=X\n//B EXEC PGM=INCLUDE\n", false},
      {data_cards, false},
      {data_cards + "//INC INCLUDE MEMBER=X\n", true},
      {data_cards + "//inc include member=x", true},
      {"//Lbl InClUdE MEMBER=X", true},
      {"//A DD DSN=INCLUDE,DISP=SHR  INCLUDE\n", false},
      {"//A DD *\nINCLUDE\n", false},
      {"//A INCLUDEX\n//B INCLUDE", true},
      {"//A XINCLUDE\n", false},
      {"//A IINCLUDE ININCLUDE\n", false},
      {"//INCLUDE INCLUDE", true},
      {"//A INCLUD", false},
      {"//A INCLUDE", true},
      {"INCLUDE", false},
      {"INCLUD", false},
      // The white space after the name, or after "//", may run over lines.
      {"//SYSIN\n INCLUDE", true},
      {"//\n INCLUDE", true},
      {"//\n\u3000\n\t\nINCLUDE MEMBER=X", true},
      {"//\n\u0085\n\nINCLUDE", true},
      {"//A \u00a0\n INCLUDE", true},
      {"//A\n\u00e9\nINCLUDE", false},  // a letter on the line between ends the run
      {"//A B\n\nINCLUDE", false},
      {"//\u00c9\n\nINCLUDE", true},
      {"//N\u00c9\u00c9\n \u00a0\n\u3000INCLUDE", true},
      {"  SORT INCLUDE\n\n   \n INCLUDE\n", false},
      {"//A\u00e9 INCLUDE", true},
      {"\u00e9//A INCLUDE", false},
      {"//A JOB\r//INCLUDE MEMBER=X\r\n//B INCLUDE", true},
  };
  // Every place of the word and of its statement against the blocks of bytes
  // the search tests at once (up to sixty-four, and over two of them), and
  // the text's end right after the word.
  for (std::size_t pad = 0; pad <= 140; ++pad) {
    const std::string x(pad, 'x');
    const std::string blanks(pad, ' ');
    cases.push_back({x + "\n//A INCLUDE", true});
    cases.push_back({x + " INCLUDE", false});
    cases.push_back({x + " INCLUDE\n//A " + blanks + "include M=X", true});
    cases.push_back({"//A " + blanks + "INCLUDE" + x, pad == 0});
    cases.push_back({"//A " + blanks + "INCLUDE " + x, true});
    cases.push_back({"//A" + blanks + "\n" + blanks + "INCLUDE", true});
    cases.push_back({x + "INCLUD\n//A INCLUD", false});
  }
  for (const auto& c : cases) EXPECT_EQ(_has_include_statement(c.text), c.found) << "[" << c.text << "]";
}

TEST(ExtractJcllibOrder, ListsLibrariesInTextOrder) {
  struct Case {
    std::string text;
    List names;
  };
  const Case cases[] = {
      {"//PROCS JCLLIB ORDER=(MY.PROCLIB,SYS1.PROCLIB)", {"MY.PROCLIB", "SYS1.PROCLIB"}},
      {"// JCLLIB ORDER=MY.LIB", {"MY.LIB"}},
      {"//JCLLIB ORDER=MY.LIB", {"MY.LIB"}},
      {"//libs jcllib order=( my.lib , other.lib )", {"my.lib", "other.lib"}},
      {"//X JCLLIB ORDER=(A,,B)", {"A", "B"}},
      {"//X JCLLIB ORDER=(A.B) COMMENT", {"A.B"}},
      {"//X JCLLIB ORDER=(A.B", {"A.B"}},
      // The operand field ends at the first blank; comments and sequence
      // numbers after it are no part of a library name.
      {"//X JCLLIB ORDER=A.B COMMENT", {"A.B"}},
      {"//X JCLLIB ORDER=A.B,C.D                                              00010000", {"A.B", "C.D"}},
      {"//X JCLLIB ORDER=(A.B,\n//         C.D)", {"A.B", "C.D"}},
      {"//X JCLLIB XORDER=(A)", {"A"}},
      {"//* JCLLIB ORDER=(A)", {}},
      {"//A B JCLLIB ORDER=(X)", {}},
      {"//X JCLLIB", {}},
      {"//X JCLLIB ORDER=", {}},
      {"//X JCLLIB ORDER=()", {}},
      {"//", {}},
      {"   //X JCLLIB ORDER=(A)", {"A"}},
      {"//X JCLLIB ORDER=A\n//Y JCLLIB ORDER=(B,A)", {"A", "B", "A"}},
      {"//X JCLLIB ORDER=A\r//Y JCLLIB ORDER=B\r\n//Z JCLLIB ORDER=C\u2028//W JCLLIB ORDER=D", {"A", "B", "C", "D"}},
      {"//JCLLIB JCLLIB ORDER=(A)", {"A"}},
      // A list written over several records is read whole; comments fields,
      // sequence numbers and comment records between them are no names.
      {"//X JCLLIB ORDER=(A.B,   FIRST LIBRARY\n//* NOTE\n//         C.D,     00020000\n//         E.F)  LAST\n"
       "//         G.H",
       {"A.B", "C.D", "E.F"}},
      {"//X JCLLIB ORDER=(A.B," + std::string(50, ' ') + "00010000\n//   C.D)" + std::string(61, ' ') + "00020000",
       {"A.B", "C.D"}},
      {"//X JCLLIB ORDER=(A.B,\n//S1 EXEC PGM=X,\n//   C.D)", {"A.B"}},
      {"//X JCLLIB ORDER=(A.B,\n\n//   C.D)", {"A.B"}},
  };
  for (const auto& c : cases) EXPECT_EQ(_extract_jcllib_order(c.text), c.names) << "[" << c.text << "]";
}

}  // namespace
}  // namespace corvane
