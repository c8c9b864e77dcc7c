/*
 * Checks how ContinuationLineHandler joins records into statements. The tests climb from the scan
 * of quotes, parentheses and brackets, through the checks on single records and the decision
 * whether a record continues, to the merge, its warnings and its log. A ContinuationContext
 * carries open quotes and depths from one piece of text to the next, so an operand may stay open
 * over several records. The merge gives each statement the number of its first record.
 * StatementMerger is also driven directly, with a push for each record and one finish at the end.
 */
#include "corvane/reading/continuation_handler.hpp"

#include <gtest/gtest.h>

#include "corvane/reading/records.hpp"
#include "corvane/reading/statement_parser.hpp"
#include "reading/record_views.hpp"
#include "reading/statement_merger.hpp"
#include "support/log_capture.hpp"

namespace corvane {
namespace {

using Records = std::vector<std::string>;
using Merged = std::vector<MergedStatement>;

// Sets the column where operands begin: "//" + blanks(14) + "X" puts X in column 17, since two
// slashes and 14 blanks fill columns 1 to 16.
std::string blanks(std::size_t n) { return std::string(n, ' '); }

// Arguments follow the field order: open quote, parenthesis depth, bracket depth, last character,
// complete. In the scan's expected results complete is true exactly when no quote is open and both
// depths are zero, so a surplus closing parenthesis, depth -1, counts as incomplete too.
ContinuationContext Ctx(bool in_quotes, int paren, int bracket, std::optional<char32_t> last, bool complete) {
  return ContinuationContext{in_quotes, paren, bracket, last, complete};
}

TEST(ContinuationHandler, KeywordsAreTheStatementTypesWithGotoAndSched) {
  const auto& kw = ContinuationLineHandler::JCL_KEYWORDS();
  // The fixed size shows up a word added to or dropped from the set, and the loop below ties the
  // set to statement_types(), so the two must change together.
  EXPECT_EQ(kw.size(), 22u);
  for (const auto& t : statement_types()) EXPECT_TRUE(kw.contains(t)) << t;
  EXPECT_TRUE(kw.contains("GOTO"));
  EXPECT_TRUE(kw.contains("SCHED"));
  EXPECT_EQ(ContinuationLineHandler().context, ContinuationContext{});
}

TEST(ContinuationHandler, ScansQuotesParenthesesAndBrackets) {
  struct Case {
    std::string line;
    // No value becomes a null pointer in the call, and the scan then begins with nothing open and
    // no last character.
    std::optional<ContinuationContext> start;
    ContinuationContext expected;
  };
  // A doubled apostrophe is passed over as a pair and is not recorded as the last character: X=''
  // ends with = as its last. Parentheses within quotes do not count, so PARM='( keeps depth 0. The
  // last character of the starting context matters too: after a backslash, the apostrophe that
  // begins the next piece is escaped and opens nothing. An empty piece keeps the depth and last
  // character it was given but works out complete afresh, so depth 2 marked complete comes back as
  // incomplete.
  const Case cases[] = {
      {"", std::nullopt, Ctx(false, 0, 0, std::nullopt, true)},
      {std::string(1, '\0'), std::nullopt, Ctx(false, 0, 0, U'\0', true)},  // a NUL is a character too
      {"DSN='A.B'", std::nullopt, Ctx(false, 0, 0, U'\'', true)},
      {"PARM='IT''S'", std::nullopt, Ctx(false, 0, 0, U'\'', true)},
      {"X=''", std::nullopt, Ctx(false, 0, 0, U'=', true)},
      {"A=(B,C", std::nullopt, Ctx(false, 1, 0, U'C', false)},
      {"A=B)", std::nullopt, Ctx(false, -1, 0, U')', false)},
      {"PARM='(", std::nullopt, Ctx(true, 0, 0, U'(', false)},
      {"A=[B", std::nullopt, Ctx(false, 0, 1, U'B', false)},
      {"A]", std::nullopt, Ctx(false, 0, -1, U']', false)},
      {"A\\'B", std::nullopt, Ctx(false, 0, 0, U'B', true)},      // an escaped apostrophe opens nothing
      {"'X", Ctx(false, 0, 0, U'\\', true), Ctx(false, 0, 0, U'X', true)},
      {"ABC'", Ctx(true, 0, 0, U'C', false), Ctx(false, 0, 0, U'\'', true)},
      {"'B", Ctx(true, 0, 0, U'\'', false), Ctx(false, 0, 0, U'B', true)},  // no pair across pieces
      {"", Ctx(false, 2, 0, U'X', true), Ctx(false, 2, 0, U'X', false)},
      {"D)", Ctx(false, 1, 0, U',', false), Ctx(false, 0, 0, U')', true)},
      {"A='\u00e9'\u00e9", std::nullopt, Ctx(false, 0, 0, U'\u00e9', true)},
      // Runs longer than a block, ended by each kind of byte that stops one.
      {std::string(20, 'A') + "(" + std::string(20, 'B'), std::nullopt, Ctx(false, 1, 0, U'B', false)},
      {std::string(17, 'x') + "\u00e9" + std::string(18, 'y') + "\u00e9)", std::nullopt,
       Ctx(false, -1, 0, U')', false)},
      {"'" + std::string(30, 'Q') + "(" + std::string(5, 'Q') + "'[", std::nullopt, Ctx(false, 0, 1, U'[', false)},
      {std::string(40, 'Z') + "\\'X", std::nullopt, Ctx(false, 0, 0, U'X', true)},
      {"\u00e9\u00e9" + std::string(20, 'A') + "]" + std::string(16, 'C') + "\u00e9", std::nullopt,
       Ctx(false, 0, -1, U'\u00e9', false)},
  };
  const ContinuationLineHandler h;
  for (const auto& c : cases) {
    const ContinuationContext* start = c.start ? &*c.start : nullptr;
    // The scan gets a pointer into the case, so a copy is kept to prove that the caller's context
    // is read and not updated in place.
    const auto before = c.start;
    EXPECT_EQ(h._analyze_line_context(c.line, start), c.expected) << c.line;
    EXPECT_EQ(c.start, before) << "starting record changed: " << c.line;
  }
}

TEST(ContinuationHandler, RecordLevelTests) {
  const ContinuationLineHandler h;
  // White space after the comma, blank or tab, does not hide it.
  EXPECT_TRUE(h._has_implicit_continuation("//A DD X,  "));
  EXPECT_TRUE(h._has_implicit_continuation("X,\t"));
  EXPECT_FALSE(h._has_implicit_continuation("//A DD X"));
  EXPECT_FALSE(h._has_implicit_continuation(""));

  // An open quote or a positive parenthesis depth counts as unclosed. A=B) ends at depth -1 and
  // A=[B at bracket depth 1, which the scan marks as incomplete, yet neither may hold a statement
  // open; otherwise a stray bracket would swallow the records after it.
  EXPECT_FALSE(h._has_unclosed_context(""));
  EXPECT_TRUE(h._has_unclosed_context("A=(B"));
  EXPECT_TRUE(h._has_unclosed_context("A='X"));
  EXPECT_FALSE(h._has_unclosed_context("A=B)"));
  EXPECT_FALSE(h._has_unclosed_context("A=[B"));

  struct Kw {
    std::string line;
    std::string keyword;
  };
  // The first two characters are dropped whatever they are, so XXexec gives EXEC. White space is
  // skipped next, and the word runs up to white space, = or an opening parenthesis; a record with
  // one of these signs first has an empty word. Only ASCII letters are upper-cased, so the
  // accented letter in the middle of a word stays as it is.
  const Kw keywords[] = {
      {"//  dsn=a.b,", "DSN"},     {"//   (A,B)", ""},   {"//", ""},  {"// EXEC PGM=X", "EXEC"},
      {"//  DD(X)=Y", "DD"},       {"XXexec", "EXEC"},   {"\u00e9/EXEC PGM=X", "EXEC"},  // two characters, not bytes
      {"//  =X", ""},
      // Words longer than a block, and characters beyond ASCII in and after them.
      {"//  " + std::string(20, 'a') + "=X", std::string(20, 'A')}, {"//  ab\u00e9cd(1)=X", "AB\u00e9CD"},
      {"//  ab\u3000cd", "AB"}, {"//  a\u00a0=B", "A"}, {"// \u2003ab=c", "AB"},
  };
  for (const auto& k : keywords) EXPECT_EQ(h._get_first_keyword(k.line), k.keyword) << k.line;

  // A new statement needs its slashes in column 1 and something other than white space straight
  // after them. An asterisk will do, so comment records count here as well, while an indented
  // record does not.
  for (const char* yes : {"//S2 EXEC PGM=Y", "//*X", "//X"}) EXPECT_TRUE(h._looks_like_new_statement(yes)) << yes;
  for (const char* no : {"//  X", "//", "X", "  //S2 EXEC", "//\tX", ""}) {
    EXPECT_FALSE(h._looks_like_new_statement(no)) << no;
  }

  struct Content {
    std::string line;
    std::string content;
  };
  // At most one leading comma is taken off: //,,X leaves ,X and so keeps an empty operand. Blanks
  // after that comma go too, but blanks at the end of the record stay.
  const Content contents[] = {
      {"//" + blanks(5) + ",DISP=SHR  ", "DISP=SHR  "},
      {"//,,X", ",X"},
      {"   X=1", "X=1"},
      {"//", ""},
      // An indented record loses its blanks before the slashes are taken off.
      {"  //  DISP=SHR", "DISP=SHR"},
      {"  //  , DISP=SHR", "DISP=SHR"},
  };
  for (const auto& c : contents) EXPECT_EQ(h._extract_continuation_content(c.line), c.content) << c.line;
}

TEST(ContinuationHandler, DecidesWhetherARecordContinues) {
  const ContinuationContext open_paren = Ctx(false, 1, 0, U'(', false);
  const ContinuationContext open_bracket = Ctx(false, 0, 1, U'[', false);
  const ContinuationContext open_quote = Ctx(true, 0, 0, U'\'', false);
  // A default context has nothing open. Passing it differs from passing null, as the cases with
  // DISP=(NEW show.
  const ContinuationContext defaults;
  struct Case {
    std::string line;
    std::string previous;
    // Null makes the handler scan the previous text itself, while a context that is given replaces
    // that scan.
    const ContinuationContext* ctx;
    bool expected;
  };
  const std::string comma = "//A DD DSN=X,   ";
  // Blank and comment records do not continue anything, even after a comma or with a parenthesis
  // open. Without a comma or open text before it, a record may still continue by its layout: 14
  // blanks before the operand are accepted, 15 are not, and a statement word such as DD, exec or
  // GOTO rules it out. After a comma neither the column nor the word matters, but the slashes must
  // be followed by white space or nothing, so //STEP2 and //,X are refused. An open bracket alone
  // does not continue a statement.
  const Case cases[] = {
      {"", comma, nullptr, false},
      {"    ", comma, nullptr, false},
      {"   //* NOTE", comma, nullptr, false},
      {"//* NOTE", comma, &open_paren, false},
      {"//" + blanks(4) + ",DISP=SHR", "", nullptr, true},
      {"//\t,DISP=SHR", "", nullptr, true},
      {"//" + blanks(9) + "DSN=A.B", "", nullptr, true},
      {"//" + blanks(14) + "X", "", nullptr, true},
      {"//" + blanks(15) + "X", "", nullptr, false},
      {"//  DD DSN=X", "", nullptr, false},
      {"//  exec PGM=X", "", nullptr, false},
      {"//  GOTO X", "", nullptr, false},
      {"//  SCHED X", "", nullptr, false},
      {"// DSN=X", "", nullptr, false},
      {"//  ", "", nullptr, false},
      {"//  DD DSN=X", comma, nullptr, true},
      {"// DSN=X", comma, nullptr, true},
      {"//" + blanks(20) + "X", comma, nullptr, true},
      {"//", comma, nullptr, true},
      {"//  ", comma, nullptr, true},
      {"  // X", comma, nullptr, true},
      {"//STEP2 EXEC PGM=X", comma, nullptr, false},
      {"//,X", comma, nullptr, false},
      {"/*JOBPARM X", comma, nullptr, false},
      {"PARM=Y", comma, nullptr, false},
      {"//" + blanks(20) + "X", "", &open_paren, true},
      {"//" + blanks(20) + "X", "", &open_quote, true},
      {"//" + blanks(20) + "X", "", &open_bracket, false},
      {"//" + blanks(20) + "X", "//A DD DISP=(NEW", &defaults, false},  // the context, not the text, counts
      {"//" + blanks(20) + "X", "//A DD DISP=(NEW", nullptr, true},
      {"//" + blanks(20) + "X", "//A DD PARM='AB", nullptr, true},
      {"//  DD X", "//A DD X=[Y", nullptr, false},
  };
  const ContinuationLineHandler h;
  for (const auto& c : cases) {
    EXPECT_EQ(h.is_continuation_line(c.line, c.previous, c.ctx), c.expected)
        << "[" << c.line << "] after [" << c.previous << "]";
  }
}

TEST(ContinuationHandler, MergesRecordsIntoStatements) {
  struct Case {
    Records records;
    // Line numbers count records from 1, and a joined statement keeps the number of its first
    // record.
    Merged expected;
  };
  // A comment record between two joined records comes out after the statement with its own number:
  // records 1 and 3 give statement 1, followed by the note as 2. If no continuation follows the
  // comment, the statement, the note and the next statement come out as they came in. A blank
  // record ends the statement even after a comma, so the operands behind it stand alone. A joint
  // gets one comma whether the first record, the second or both have it. Blanks before a joint are
  // dropped, also inside an open quote, but those of the last joined record stay.
  const Case cases[] = {
      {{}, {}},
      {{"//S1 EXEC PGM=X   "}, {{"//S1 EXEC PGM=X", 1}}},
      {{"", "   ", "//* NOTE", "  //* NOTE", "/*JOBPARM", "DATA RECORD  ", "  //S1 EXEC PGM=X"},
       {{"", 1}, {"   ", 2}, {"//* NOTE", 3}, {"  //* NOTE", 4}, {"/*JOBPARM", 5}, {"DATA RECORD  ", 6},
        {"  //S1 EXEC PGM=X", 7}}},
      {{"//A DD DSN=X,", "//" + blanks(9) + "DISP=SHR"}, {{"//A DD DSN=X,DISP=SHR", 1}}},
      {{"//A DD DSN=X", "//" + blanks(3) + ",DISP=SHR"}, {{"//A DD DSN=X,DISP=SHR", 1}}},
      {{"//A DD DSN=X,", "//" + blanks(3) + ",DISP=SHR"}, {{"//A DD DSN=X,DISP=SHR", 1}}},
      {{"//S1 EXEC PGM=X,PARM='ABC" + blanks(5), "//" + blanks(13) + "DEF'"},
       {{"//S1 EXEC PGM=X,PARM='ABCDEF'", 1}}},
      {{"//S1 EXEC PGM=X,", "//* NOTE", "//" + blanks(9) + "PARM=Y"},
       {{"//S1 EXEC PGM=X,PARM=Y", 1}, {"//* NOTE", 2}}},
      {{"//S1 EXEC PGM=X", "//* NOTE", "//S2 EXEC PGM=Y"},
       {{"//S1 EXEC PGM=X", 1}, {"//* NOTE", 2}, {"//S2 EXEC PGM=Y", 3}}},
      {{"//S1 EXEC PGM=X,", "//* NOTE", "//S2 EXEC PGM=Y"},
       {{"//S1 EXEC PGM=X,", 1}, {"//* NOTE", 2}, {"//S2 EXEC PGM=Y", 3}}},
      {{"//S1 EXEC PGM=X,", "", "//" + blanks(9) + "PARM=Y"},
       {{"//S1 EXEC PGM=X,", 1}, {"", 2}, {"//" + blanks(9) + "PARM=Y", 3}}},
      {{"//S1 EXEC PGM=X,", "PARM=Y"}, {{"//S1 EXEC PGM=X,", 1}, {"PARM=Y", 2}}},
      {{"//S1 EXEC PGM=X,"}, {{"//S1 EXEC PGM=X,", 1}}},
      {{"//S1 EXEC PGM=X,", "//* NOTE"}, {{"//S1 EXEC PGM=X,", 1}, {"//* NOTE", 2}}},
      {{"//A DD DSN=X,", "//" + blanks(9) + "DISP=SHR  "}, {{"//A DD DSN=X,DISP=SHR  ", 1}}},
      {{"//A DD DSN=X,", "//  DISP=(NEW,", "//* ONE", "//* TWO", "//  CATLG),UNIT=SYSDA", "//B DD *"},
       {{"//A DD DSN=X,DISP=(NEW,CATLG),UNIT=SYSDA", 1}, {"//* ONE", 3}, {"//* TWO", 4}, {"//B DD *", 6}}},
      // An indented continuation record joins without its slashes.
      {{"//A DD DSN=X,", "  //  DISP=SHR"}, {{"//A DD DSN=X,DISP=SHR", 1}}},
      // The quote state runs over the joined records as they came: blanks the
      // join drops after a backslash still end its escape, so the apostrophe
      // opens a string and the operation word after it is text; without them
      // the apostrophe is escaped and the word starts a statement.
      {{"//A DD X", "//   ,B\\   ", "//   ,'C", "//   DD Y"}, {{"//A DD X,B\\,'CDD Y", 1}}},
      {{"//A DD X", "//   ,B\\", "//   ,'C", "//   DD Y"}, {{"//A DD X,B\\,'C", 1}, {"//   DD Y", 4}}},
      // A parenthesis left open by the records before a comment record keeps
      // the statement open after a record that opens none.
      {{"//A DD X=(1", "//   ,2", "//* C", "//   ,3", "//   DD Y"}, {{"//A DD X=(1,2,3DD Y", 1}, {"//* C", 3}}},
      {{"//A DD X='1", "//   ,2", "//* C", "//   ,3'", "//   DD Y"},
       {{"//A DD X='1,2,3'", 1}, {"//* C", 3}, {"//   DD Y", 5}}},
  };
  const ContinuationLineHandler h;
  for (const auto& c : cases) {
    EXPECT_EQ(h.merge_continuation_lines(c.records), c.expected) << "first record: "
                                                                 << (c.records.empty() ? "" : c.records[0]);
    // The overload for views must give the same statements. The views point into the strings of
    // the case, which must stay alive during the call.
    const std::vector<std::string_view> views(c.records.begin(), c.records.end());
    EXPECT_EQ(h.merge_continuation_lines(views), c.expected);
  }
}

TEST(ContinuationHandler, OperandsAfterAFieldWithoutACommaAreFurtherOperands) {
  // z/OS does not continue such a statement: the record's operands are read
  // as further operands (never glued onto the last value) with a warning.
  const auto warning = [](int line, int first) {
    // The first number is the record whose operands were added, the second the record where its
    // statement begins, so warning(3, 1) reports record 3 joined to the statement of record 1.
    return "Line " + std::to_string(line) + ": operands continue the statement of line " + std::to_string(first) +
           " though its operand field does not end with a comma; read as further operands";
  };
  struct Case {
    Records records;
    Merged expected;
    std::vector<std::string> warnings;
  };
  // The check looks at the end of the statement as joined so far, not at its first record. With
  // DSN=A.B, then DISP=SHR, then UNIT=SYSDA, record 2 follows a comma and joins silently; the text
  // now ends in DISP=SHR without one, so record 3 gets a comma put before it and a warning. A
  // value left empty, as in DSN=, gets the comma as well. After a bare EXEC the joint is a blank,
  // because a comma there would make an empty first operand.
  const Case cases[] = {
      {{"//S EXEC PGM=GIMSMP", "//" + blanks(9) + "PARM=X"}, {{"//S EXEC PGM=GIMSMP,PARM=X", 1}}, {warning(2, 1)}},
      {{"//D DD DSN=A.B", "//   DCB=(RECFM=FB)"}, {{"//D DD DSN=A.B,DCB=(RECFM=FB)", 1}}, {warning(2, 1)}},
      {{"//D DD DSN=", "//   DCB=(RECFM=FB)"}, {{"//D DD DSN=,DCB=(RECFM=FB)", 1}}, {warning(2, 1)}},
      {{"//D DD DSN=A.B,", "//   DISP=SHR", "//   UNIT=SYSDA"},
       {{"//D DD DSN=A.B,DISP=SHR,UNIT=SYSDA", 1}},
       {warning(3, 1)}},
      {{"//S EXEC PGM=X,PARM='A", "//" + blanks(13) + "B'", "//   REGION=0M"},
       {{"//S EXEC PGM=X,PARM='AB',REGION=0M", 1}},
       {warning(3, 1)}},
      // No operand field yet: the record's operands are the statement's first.
      {{"//S EXEC", "//   PGM=X"}, {{"//S EXEC PGM=X", 1}}, {warning(2, 1)}},
      // A comma, a leading comma, an open quote or parenthesis continue it.
      {{"//D DD DSN=A.B,", "//   DISP=SHR"}, {{"//D DD DSN=A.B,DISP=SHR", 1}}, {}},
      {{"//D DD DSN=A.B", "//   ,DISP=SHR"}, {{"//D DD DSN=A.B,DISP=SHR", 1}}, {}},
      {{"//S EXEC PGM=X,PARM='A", "//" + blanks(13) + "B'"}, {{"//S EXEC PGM=X,PARM='AB'", 1}}, {}},
      {{"//D DD DCB=(RECFM=FB", "//   ,LRECL=80)"}, {{"//D DD DCB=(RECFM=FB,LRECL=80)", 1}}, {}},
      // The operand field ends at its first blank: a comment may follow the comma.
      {{"//S EXEC PGM=X,   FIRST", "//" + blanks(9) + "PARM=Y"}, {{"//S EXEC PGM=X,   FIRSTPARM=Y", 1}}, {}},
      // A statement word starts a new statement.
      {{"//S EXEC PGM=X", "//   DD DSN=A.B"}, {{"//S EXEC PGM=X", 1}, {"//   DD DSN=A.B", 2}}, {}},
  };
  const ContinuationLineHandler h;
  for (const auto& c : cases) {
    std::vector<std::string> warnings;
    EXPECT_EQ(h.merge_continuation_lines(c.records, &warnings), c.expected) << c.records[0];
    EXPECT_EQ(warnings, c.warnings) << c.records[0];
    EXPECT_EQ(h.merge_continuation_lines(c.records), c.expected) << c.records[0];  // warnings dropped
  }
}

// An IF's relational expression goes on in the next record without a comma,
// broken where a blank may stand: joined after a blank, with no warning. Once
// its THEN has come, or in any other statement, the operand-comma rules hold.
TEST(ContinuationHandler, RelationalExpressionsContinueAfterABlank) {
  // Both cases that fall back to the comma rules join record 2 to the statement of record 1, so
  // one text serves for both.
  const std::string missing_comma =
      "Line 2: operands continue the statement of line 1 though its operand field does not end with a comma; read "
      "as further operands";
  struct Case {
    Records records;
    Merged expected;
    std::vector<std::string> warnings;
  };
  // Whether IF is the name or the operation depends on what follows: in //IF IF RC = 0 the first
  // is the name, while in //IF RC = 0 the only IF is the operation. Lower case works alike. A
  // record that begins with then is not joined to the expression; it stays a statement of its own,
  // numbered 3 in the third case, and gives no warning.
  const Case cases[] = {
      {{"// IF RC > 4 &", "//    RC < 16 THEN"}, {{"// IF RC > 4 & RC < 16 THEN", 1}}, {}},
      {{"//CHK IF (A.RC = 0 |", "//    B.RC = 0) THEN"}, {{"//CHK IF (A.RC = 0 | B.RC = 0) THEN", 1}}, {}},
      {{"//  if rc = 0", "//    | rc = 4", "//    then"}, {{"//  if rc = 0 | rc = 4", 1}, {"//    then", 3}}, {}},
      {{"//IF RC = 0", "//   | RC = 4 THEN"}, {{"//IF RC = 0 | RC = 4 THEN", 1}}, {}},
      {{"//IF IF RC = 0", "//   & S1.RUN THEN"}, {{"//IF IF RC = 0 & S1.RUN THEN", 1}}, {}},
      {{"// IF (RC > 4 &", "//      ¬S1.RUN) THEN"}, {{"// IF (RC > 4 & ¬S1.RUN) THEN", 1}}, {}},
      // A statement named IF, and an IF whose THEN has come, follow the comma rules.
      {{"//IF EXEC PGM=X", "//    PARM=Y"}, {{"//IF EXEC PGM=X,PARM=Y", 1}}, {missing_comma}},
      {{"// IF RC = 0 THEN", "//    PARM=Y"}, {{"// IF RC = 0 THEN,PARM=Y", 1}}, {missing_comma}},
  };
  const ContinuationLineHandler h;
  for (const auto& c : cases) {
    std::vector<std::string> warnings;
    EXPECT_EQ(h.merge_continuation_lines(c.records, &warnings), c.expected) << c.records[0];
    EXPECT_EQ(warnings, c.warnings) << c.records[0];
  }
}

TEST(ContinuationHandler, IndentedContinuationReadsAsItsKeyword) {
  const ContinuationLineHandler h;
  // Parsing the merged text shows what the join is for: slashes left in the middle would stand in
  // front of DISP, and the parameter could not be found under its plain name.
  const auto merged = h.merge_continuation_lines(Records{"//A DD DSN=X,", "  //  DISP=SHR"});
  ASSERT_EQ(merged.size(), 1u);
  const auto st = parse_statement(merged[0].text, merged[0].line_number);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->parameters, (ParamDict{{"DSN", "X"}, {"DISP", "SHR"}}));
}

// The record reader tells the merger where the blanks after "//" end; the
// merger must merge as it does when it counts the white space itself, also
// where other white space follows the blanks or the reader knows no end.
TEST(ContinuationHandler, MergesAlikeWithTheReadersLeadOrWithout) {
  // The texts put a tab, a vertical tab and a no-break space after the blanks, where a count of
  // blanks alone stops short of the operand. Others sit on both sides of the limit of 14 and 15
  // blanks, hold a quote or parenthesis open over a statement word, split an IF from its THEN, or
  // have no operand at all.
  const std::string texts[] = {
      "//A DD DSN=X,\n//  \tDISP=SHR\n//B DD *\nDATA\n/*",
      "//A DD DSN=X,\n//  \x0b" "DISP=SHR\n//A DD DSN=X,\n//   \u00a0DISP=SHR",
      "//S1 EXEC PGM=X\n//" + blanks(14) + "PARM=Y\n//S2 EXEC PGM=X\n//" + blanks(15) + "PARM=Y\n// PARM=Z",
      "//S1 EXEC PGM=X,PARM='AB\n//   CD'\n//   SET A=1\n//   SET B=(2\n//   SET C=3)",
      "//  IF (RC=0)\n//   THEN\n//A DD X\n//   ,B\n//A DD Y\n//    \n//\t\tDISP=OLD",
  };
  for (const std::string& text : texts) {
    auto run = [&text](bool with_lead) {
      std::vector<MergedStatement> merged;
      std::vector<std::string> warnings;
      // The text arrives as a view, so it is copied into the result and does not depend on how
      // long the merger keeps its buffer.
      auto keep = [&merged](std::string_view t, int n) { merged.push_back({std::string(t), n}); };
      // The reader and merger work on prepared, handler and keep, so these are declared first and
      // outlive them.
      PreparedText prepared;
      detail::RecordReader reader(text, prepared);
      const ContinuationLineHandler handler;
      detail::StatementMerger merger(handler, keep, &warnings);
      for (std::string_view record; reader.next(record);) {
        // A lead end of 0 stands for an end that is not known, which leaves the merger to find the
        // operand by itself.
        merger.push(record, reader.line(), with_lead ? reader.lead_end() : 0);
      }
      // Only a later record can show that a statement has ended, so the one still open after the
      // last push is closed here. Without this call the end of each text would be missing from
      // both runs, and the comparison would not notice.
      merger.finish();
      return std::pair(merged, warnings);
    };
    // Statements and warnings are compared together, since a wrong lead could change a warning and
    // leave the text alone.
    EXPECT_EQ(run(true), run(false)) << text;
  }
}

TEST(ContinuationHandler, LogsMergedCountsAtDebug) {
  test::LogCapture log("corvane.continuation_handler");
  const ContinuationLineHandler h;
  h.merge_continuation_lines(Records{});
  h.merge_continuation_lines(Records{"//S1 EXEC PGM=X   "});
  h.merge_continuation_lines(Records{"//A DD DSN=X,", "//" + blanks(9) + "DISP=SHR"});
  h.merge_continuation_lines(Records{"//S1 EXEC PGM=X,", "//* NOTE", "//" + blanks(9) + "PARM=Y"});
  h.merge_continuation_lines(Records{"//S1 EXEC PGM=X", "//* NOTE", "//S2 EXEC PGM=Y"});
  h.merge_continuation_lines(Records{"//S1 EXEC PGM=X,", "//* NOTE", "//S2 EXEC PGM=Y"});
  h.merge_continuation_lines(Records{"", "//S1 EXEC PGM=X,"});
  // The count takes in comment records as well as operand records: the statement with a note
  // between its two records reports 2. The third message belongs to a statement followed by a note
  // alone. An empty input and a statement of a single record log nothing.
  EXPECT_EQ(log.text(),
            "debug merged 1 continuation line(s) into statement at line 1\n"
            "debug merged 2 continuation line(s) into statement at line 1\n"
            "debug merged 1 continuation line(s) into statement at line 1\n");
}

}  // namespace
}  // namespace corvane
