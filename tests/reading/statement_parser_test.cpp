/*
 * Pins down what parse_statement makes of a single line: a Statement, nothing for lines that carry
 * none, or a JCLSyntaxError with its position. Expected statements are built with make_statement
 * and compared as a whole, so a change to a name, type, parameter or line number shows up. The
 * word tests cover the two keyword lookups, one exact and one that ignores case. Plugins come
 * before the built-in rules and live in a process-wide registry, so a test that adds one must also
 * take it out.
 */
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

// Shortens the expected tables: the key under which an operand without a keyword is stored,
// counted from zero.
std::string P(std::size_t i) { return positional_key(i); }

TEST(StatementTypes, HoldsTheTwentyOperationWords) {
  const List words = {"JOB",  "EXEC",  "DD",   "PROC",   "PEND",     "JCLLIB", "INCLUDE", "SET",  "EXPORT", "IF",
                      "THEN", "ELSE",  "ENDIF", "XMIT",  "OUTPUT",   "SCHEDULE", "NULL",  "COMMAND", "CNTL", "ENDCNTL"};
  // The size and the lookups together fix the exact set: twenty distinct words are found and there
  // is room for no other. A new operation word needs both the count and the list changed.
  EXPECT_EQ(statement_types().size(), 20u);
  for (const auto& w : words) {
    EXPECT_TRUE(statement_types().contains(w)) << w;
    EXPECT_TRUE(is_statement_type(w)) << w;
  }
  // Covers lower case, words cut short or run on, and JES and UNKNOWN, which parse_statement gives
  // as types but which are not operation words.
  for (const char* w : {"", "exec", "GOTO", "SCHED", "EXECX", "D", "SCHEDULES", "JES", "UNKNOWN", "EXE"}) {
    EXPECT_FALSE(is_statement_type(w)) << w;
  }
  // Words are told apart by all their bytes: a NUL or a byte past the word
  // does not make another word one of them.
  using namespace std::string_literals;
  // The s suffix keeps the embedded NULs. As a plain C string "DD\0" would end after DD and be
  // found.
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
  // After "//" and a blank, a first word that is no operation makes the line a continuation, which
  // gives nothing; after a tab it is read as a name. Directly after "//" a word is the operation
  // only if no operation follows it, so in "//DD DD DSN=X" the first DD is the name. One blank
  // after an unknown operation is used up as separator, which leaves " P=1" for "XYZ  P=1". An IF
  // condition stays one positional value with its THEN, and the inner list of SPACE stays text.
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
    // The brackets make leading and trailing blanks visible in a failure.
    EXPECT_EQ(parse_statement(c.line, 5), c.expected) << "line: [" << c.line << "]";
  }
}

TEST(ParseStatement, OperandTextKeepsItsLeadingBlanks) {
  // The operand text after the operation is handed on untrimmed; columns of
  // operand errors are those of the line.
  try {
    (void)parse_statement("//STEP1 EXEC   A=(B", 9);
    FAIL() << "no error";
  } catch (const JCLSyntaxError& e) {
    EXPECT_EQ(e.line_number(), 9);
    // Columns count from 1 over the whole line: EXEC ends in column 12, three blanks follow, A and
    // = stand in 16 and 17, and the unmatched parenthesis in 18.
    EXPECT_EQ(e.column_number(), 18);
    // One of the three blanks after EXEC is used up as separator. The other two stay in the
    // operand text and follow the message's own blank.
    EXPECT_TRUE(e.message().starts_with("Unmatched parentheses in parameter:   A=(B (statement"));
  }
}

TEST(ParseStatement, RejectsLinesWithoutSlashes) {
  for (const char* line : {"XYZ", "  XYZ  ", "/", "PARM=Y"}) {
    try {
      (void)parse_statement(line, 3);
      FAIL() << line;
    } catch (const JCLSyntaxError& e) {
      // The message quotes the line without its outer blanks, so "  XYZ  " is reported as "XYZ".
      // The error carries a line number but no column.
      EXPECT_EQ(e.message(), "Invalid JCL statement (must start with //): " + std::string(text::strip(line)));
      EXPECT_EQ(e.line_number(), 3);
      EXPECT_EQ(e.column_number(), std::nullopt);
    }
  }
}

// A repeated keyword is no error: the last value wins, and the warning travels on the statement
// with both values and the line number passed in.
TEST(ParseStatement, DuplicateKeywordsWarnOnTheStatement) {
  const auto st = parse_statement("//A DD DSN=A.B,DSN=C.D", 7);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->parameters, (ParamDict{{"DSN", "C.D"}}));
  EXPECT_EQ(st->warnings, List{"Line 7: duplicate parameter 'DSN' (previous value 'A.B' overwritten by 'C.D')"});
}

TEST(ParseStatement, PluginClaimsLinesFirst) {
  // Returns the line it was given as the statement's name, so the test can see exactly what text
  // reaches a plugin.
  struct Plugin : StatementPlugin {
    bool can_parse(std::string_view line) const override { return line.find("MINE") != std::string_view::npos; }
    std::optional<Statement> parse_statement(std::string_view line, int n) const override {
      return make_statement("PLUGIN", std::string(line), {}, n);
    }
  };
  auto plugin = std::make_shared<Plugin>();
  get_plugin_registry().register_plugin(plugin);
  const auto comment = parse_statement("  //* MINE  ", 4);
  // The built-in rules would throw for this line and return nothing for the comment above, so a
  // statement from either proves that the plugin was asked first.
  const auto garbage = parse_statement("MINE", 5);
  const auto other = parse_statement("//* OTHER", 6);
  // The registry outlives this test, and a plugin left in it would claim lines in later ones. The
  // results are therefore collected first and compared after the removal.
  get_plugin_registry().unregister_plugin(plugin.get());
  // The outer blanks are still there: a plugin gets the line untrimmed.
  EXPECT_EQ(comment, make_statement("PLUGIN", "  //* MINE  ", {}, 4));
  EXPECT_EQ(garbage, make_statement("PLUGIN", "MINE", {}, 5));
  EXPECT_EQ(other, std::nullopt);
}

}  // namespace
}  // namespace corvane
