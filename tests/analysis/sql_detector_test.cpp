/*
 * Checks how SQL is found in JCL, from the bottom up: raw text, program names, one DD statement,
 * one step and a whole job. The text tests fix which keyword on a line counts and what category it
 * gets. The step and job tests then check which in-stream data is scanned at all, since that
 * depends on the program reading it. A finding in plain text is a keyword and a category; at step
 * level the name of the DD it came from is added. Most step and job cases are JCL strings that go
 * through parse_jcl first, so they rely on the parser too.
 */
#include "corvane/analysis/sql_detector.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "corvane/frontend/parser.hpp"
#include "corvane/base/text.hpp"

namespace corvane {
namespace {

using Findings = std::vector<SQLFinding>;

// A line yields at most one finding, and only when its first non-blank characters are a whole
// keyword. A letter, digit or underscore right after the keyword makes it another word, while
// punctuation, white space or the end of the text ends it. EXEC SQL counts as one keyword and
// needs exactly one blank inside.
TEST(DetectSqlInText, OneFindingPerLineForTheKeywordThatBeginsIt) {
  struct Case {
    const char* label;
    std::string text;
    Findings expected;
  };
  // Line ends go beyond newline: carriage return, form feed, \x1c, U+0085 and U+2028 each start a
  // new line in these texts. In "\xe2\xc2\x85" the first byte is stray, but the next two are
  // U+0085, so DELETE begins a line. Its literal is split because D and E are hex digits and would
  // otherwise be taken into the \x85 escape.
  const Case cases[] = {
      {"lower case recorded upper", "select * from t", {{"SELECT", "DML"}}},
      {"mixed case, leading blanks", "   SeLeCt 1", {{"SELECT", "DML"}}},
      {"letter after keyword", "SELECTED ROWS", {}},
      {"underscore after keyword", "DROP_X", {}},
      {"digit after keyword", "MERGE2 FILES", {}},
      {"accented letter after keyword", "CREATE\u00e9", {}},
      {"punctuation after keyword", "DROP;", {{"DROP", "DDL"}}},
      {"keyword alone", "COMMIT\nGRANT", {{"GRANT", "DCL"}}},
      {"keyword mid-line", "  X = SELECT", {}},
      {"EXEC SQL with one blank", "EXEC SQL SELECT 1 END-EXEC", {{"EXEC SQL", "EMBEDDED"}}},
      {"EXEC SQL lower case", "exec sql", {{"EXEC SQL", "EMBEDDED"}}},
      {"EXEC SQL with two blanks", "EXEC  SQL", {}},
      {"EXEC SQL with a tab", "EXEC\tSQL", {}},
      {"EXEC alone", "EXEC PGM", {}},
      {"EXEC SQLX", "EXEC SQLX", {}},
      {"SQL comment skipped", "  -- SELECT * FROM T", {}},
      {"block comment gives nothing", "/* SELECT */", {}},
      {"two statements on a line", "INSERT INTO T; DELETE FROM T;", {{"INSERT", "DML"}}},
      {"statement over lines counts once", "UPDATE T\n  SET A = 1\n  WHERE B = 2", {{"UPDATE", "DML"}}},
      {"IDCAMS delete", "  DELETE PROD.DATA PURGE", {{"DELETE", "DML"}}},
      {"TSO bind", "  BIND PACKAGE(COLL) MEMBER(PGM)", {{"BIND", "UTILITY"}}},
      {"rebind is not bind", "REBIND PLAN(X)", {{"REBIND", "UTILITY"}}},
      {"every category",
       "ALTER TABLE T\rREVOKE ALL\r\nEXPLAIN PLAN\x0c" "TRUNCATE T\x1c" "RENAME T\u2028" "COMMENT ON T\u0085REVOKE X",
       {{"ALTER", "DDL"},
        {"REVOKE", "DCL"},
        {"EXPLAIN", "UTILITY"},
        {"TRUNCATE", "DDL"},
        {"RENAME", "DDL"},
        {"COMMENT", "DDL"},
        {"REVOKE", "DCL"}}},
      {"empty text", "", {}},
      {"blank lines", "\n   \n\t\n", {}},
      {"keyword after Unicode white space", "\u3000\u00a0select 1\u2029\u2003grant x", {{"SELECT", "DML"}, {"GRANT", "DCL"}}},
      {"keyword before trailing white space", "DROP\u00a0\u3000\nMERGE\x1f", {{"DROP", "DDL"}, {"MERGE", "DML"}}},
      {"keyword at the very end", "x\nalter", {{"ALTER", "DDL"}}},
      {"comment without a blank", "--SELECT\n-- INSERT", {}},
      {"no keyword letter first", "1 SELECT\n(SELECT\n\u00e9SELECT\n_SELECT", {}},
      {"truncated character before a line", "\xc2\nSELECT", {{"SELECT", "DML"}}},
      {"invalid byte then a boundary", "\xe2\xc2\x85" "DELETE X", {{"DELETE", "DML"}}},
      {"boundary bytes cut short", "SELECT\xe2\x80", {{"SELECT", "DML"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detect_sql_in_text(c.text), c.expected) << c.label;
  }
}

// Reading a whole text gives what reading each of its lines alone gives, in
// order: the scan over the text finds the same lines as splitlines and strip.
TEST(DetectSqlInText, WholeTextAgreesWithItsLinesReadOneByOne) {
  // The pieces mix keywords, blanks, line boundaries and the cut-off first bytes of longer
  // characters. Joining them also makes new cases: "\r" followed by "\n" must act as a single
  // boundary, and "GRANT" followed by "bind" is no longer a keyword.
  const std::string pieces[] = {"select 1", "  ", "--x", "\u2028", "\r\n", "\r", "\n", "\x0b", "\x0c", "\x1c",
                                "\x1d", "\x1e", "\x1f", "\u0085", "\u3000", "\t", "\xc2", "\xe2\x80", "GRANT",
                                "EXEC SQL", "DROP_", "\u00e9", "bind"};
  // 23 pieces give 23 * 23 * 23 = 12,167 texts, so each added piece makes the test noticeably
  // longer.
  constexpr std::size_t n = std::size(pieces);
  // Every ordered triple of pieces, so each boundary meets each neighbour.
  for (std::size_t a = 0; a < n; ++a) {
    for (std::size_t b = 0; b < n; ++b) {
      for (std::size_t c = 0; c < n; ++c) {
        const std::string text = pieces[a] + pieces[b] + pieces[c];
        Findings expected;
        for (const std::string_view line : text::splitlines(text)) {
          // A stripped line gives no finding or one, and appending in line order makes the order
          // of the findings part of the comparison.
          for (auto& f : detect_sql_in_text(text::strip(line))) expected.push_back(std::move(f));
        }
        EXPECT_EQ(detect_sql_in_text(text), expected) << text::repr(text);
      }
    }
  }
}

// The whole name has to match. DSNTEP2 and DSNTEP4 are known but DSNTEP3 is not, so a prefix test
// would not do, and a blank on either side makes the name unknown.
TEST(IsDb2Program, KnownNamesInAnyCaseButNotPadded) {
  for (const char* name : {"DSNTEP2", "dsntep2", "DSNTEP", "DSNTEP4", "DSNTIAD", "IKJEFT01", "IKJEFT1A", "IKJEFT1B",
                           "DSNUPROC", "DSNUTILB"}) {
    EXPECT_TRUE(is_db2_program(name)) << name;
  }
  for (const char* name : {"", " DSNTEP2", "DSNTEP2 ", "IEFBR14", "DSNTEP3"}) {
    EXPECT_FALSE(is_db2_program(name)) << name;
  }
}

// A DD without in-stream data and one whose data is empty are different states, and both must give
// an empty result.
TEST(DetectSqlInDd, ReadsOnlyInStreamData) {
  DDStatement dd;
  EXPECT_TRUE(detect_sql_in_dd(dd).empty());
  dd.inline_data = "";
  EXPECT_TRUE(detect_sql_in_dd(dd).empty());
  dd.inline_data = "SELECT 1";
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  // The finding carries no DD name at this level.
  EXPECT_EQ(detect_sql_in_dd(dd), (Findings{{"SELECT", "DML"}}));
}

// Both branches of the IF are searched, because the detector reports what the job could run and
// does not evaluate the condition. PLAIN has neither SQL nor a DB2 program and is left out, so
// four steps give three results.
TEST(DetectSqlInJob, StepsWithSqlInExecutionOrder) {
  const auto job = parse_jcl(
      "//J JOB\n"
      "//PLAIN EXEC PGM=IEFBR14\n"
      "//SYSIN DD *\n"
      "  SORT FIELDS=COPY\n"
      "/*\n"
      "// IF (PLAIN.RC = 0) THEN\n"
      "//TEP2 EXEC PGM=dsntep2\n"
      "// ELSE\n"
      "//TWO EXEC PGM=MYPGM\n"
      "//IN1 DD *\n"
      "  SELECT A FROM T;\n"
      "  -- DROP TABLE T\n"
      "/*\n"
      "//IN2 DD *\n"
      "  CREATE TABLE T (A INT);\n"
      "  select b from t;\n"
      "/*\n"
      "// ENDIF\n"
      "//CALL EXEC DSNTEP2\n"
      "//SYSIN DD *\n"
      "  GRANT SELECT ON T TO PUBLIC\n"
      "/*\n");
  const auto results = detect_sql_in_job(*job);
  // This has to be an ASSERT: the checks below index results[0] to results[2] and would read past
  // the end of a shorter vector.
  ASSERT_EQ(results.size(), 3u);

  // A DB2 program counts as SQL even with no statement found, so has_sql() is true while the
  // categories are empty. The program name keeps the case it was written in, although it is
  // matched without regard to case.
  EXPECT_EQ(results[0], (SQLDetectionResult{"TEP2", "dsntep2", true, {}}));
  EXPECT_TRUE(results[0].has_sql());
  EXPECT_TRUE(results[0].sql_categories().empty());

  // Statements come in DD order, then line order within a DD. The commented-out DROP in IN1 is
  // skipped, and the second SELECT is kept because only the categories are merged: three
  // statements give the set DDL and DML.
  EXPECT_EQ(results[1], (SQLDetectionResult{"TWO",
                                            "MYPGM",
                                            false,
                                            {{"SELECT", "DML", "IN1"}, {"CREATE", "DDL", "IN2"}, {"SELECT", "DML", "IN2"}}}));
  EXPECT_EQ(results[1].sql_categories(), (std::set<std::string>{"DDL", "DML"}));

  // A procedure call is no DB2 program, whatever it calls; its DDs are read.
  EXPECT_EQ(results[2], (SQLDetectionResult{"CALL", std::nullopt, false, {{"GRANT", "DCL", "SYSIN"}}}));
}

// Many utilities have control statements that begin with SQL keywords, such as DELETE for IDCAMS
// or DROP for an assembler. The text scan alone would report them, so the program name decides
// first whether the data is read. The name is matched whole and in any case: idcams is skipped,
// but IDCAMSX is an unknown program and its DELETE is reported.
TEST(DetectSqlInStep, ProgramsThatTakeNoSqlHaveTheirDataLeftUnread) {
  struct Case {
    const char* program;
    const char* data;
    std::vector<SQLStatement> found;
  };
  const Case cases[] = {
      {"IDCAMS", "  DELETE PROD.DATA PURGE\n", {}},
      {"idcams", "  DELETE PROD.DATA PURGE\n", {}},
      {"DFHCSDUP", "DELETE GROUP(MYGRP)\n", {}},
      {"IEBCOPY", "  COPY OUTDD=OUT,INDD=IN\n  SELECT MEMBER=(A,B)\n", {}},
      {"SORT", " SORT FIELDS=COPY\n INCLUDE COND=(1,3,CH,EQ,C'ABC')\n", {}},
      {"ICETOOL", "  SELECT FROM(IN) TO(OUT) ON(1,8,CH) FIRST\n", {}},
      {"FTP", "DELETE 'PROD.OLD'\n", {}},
      {"IEHPROGM", "  SCRATCH DSNAME=PROD.X,VOL=3390=VOL001\n", {}},
      {"ASMA90", "         DROP  R12\n         UPDATE  DS  F\n", {}},
      {"IEV90", "         DROP  R3\n", {}},
      {"IFOX00", "         DROP  R3\n", {}},
      {"GIMSMP", "  SET BOUNDARY(GLOBAL).\n  DELETE SYSMOD(UZ00001).\n", {}},
      {"PDSLOAD", "./ ADD NAME=MEMBER\nSELECT X FROM Y\n", {}},
      {"CSQUTIL", "DELETE QLOCAL(OLD.QUEUE)\nALTER QLOCAL(PAY.QUEUE) MAXDEPTH(5000)\n", {}},
      // DB2 programs, TSO batch and programs the library does not know are read.
      {"DSNTEP2", "  DELETE FROM T;\n", {{"DELETE", "DML", "SYSIN"}}},
      // Without SYSTSIN, what TSO runs is not in the job: its data may be SQL.
      {"IKJEFT01", "  DSN SYSTEM(DB2P)\n  BIND PLAN(P)\n", {{"BIND", "UTILITY", "SYSIN"}}},
      {"MYPGM", "  SELECT A FROM T;\n", {{"SELECT", "DML", "SYSIN"}}},
      {"IDCAMSX", "  DELETE PROD.DATA\n", {{"DELETE", "DML", "SYSIN"}}},
  };
  for (const auto& c : cases) {
    const auto job = parse_jcl(std::string("//J JOB\n//S EXEC PGM=") + c.program + "\n//SYSIN DD *\n" + c.data +
                               "/*\n");
    // The entries of job->steps are variants, and std::get throws if the first one is not a Step.
    // The generated job holds a single EXEC, so index 0 is that step.
    const SQLDetectionResult result = detect_sql_in_step(*std::get<std::shared_ptr<Step>>(job->steps[0]));
    EXPECT_EQ(result.sql_statements, c.found) << c.program;
  }
  // is_sorted accepts equal neighbours, so duplicates need the second check. In a sorted list
  // equal names stand side by side, which is why looking at neighbours is enough. A new name must
  // go in at its sorted place.
  EXPECT_TRUE(std::is_sorted(NON_SQL_PROGRAMS.begin(), NON_SQL_PROGRAMS.end()));
  EXPECT_EQ(std::adjacent_find(NON_SQL_PROGRAMS.begin(), NON_SQL_PROGRAMS.end()), NON_SQL_PROGRAMS.end());
}

// For TSO batch programs the commands in SYSTSIN decide the outcome. Without a DSN command the
// step is not DB2, and words like DELETE or INSERT are TSO commands. Under DSN, its own
// subcommands such as BIND are reported, but other DDs are read only if a RUN starts a program. If
// the input is in a dataset the commands are unknown, so the step counts as DB2 and its other data
// is read.
TEST(DetectSqlInStep, TsoBatchInputIsSqlOnlyWhereDsnRunsIt) {
  // A card image: the record in columns 1-72, a sequence number after it.
  const auto numbered = [](std::string record, const char* sequence) {
    // resize pads a short record to 72 columns, or cuts a longer one, so the sequence number
    // always starts in column 73.
    record.resize(72, ' ');
    return record + sequence + "\n";
  };
  struct Case {
    const char* label;
    std::string step;  // the EXEC statement's operands and the DDs after it
    bool db2;
    std::vector<SQLStatement> found;
  };
  // A continued command counts once. After "BIND ... -" the EXPLAIN(NO) record is an operand, and
  // after "REBIND PLAN(P) +" so is DELETE, which leaves just BIND and REBIND. In the numbered case
  // the hyphen is the last non-blank within columns 1-72; if the digits after it were taken as
  // text, the record would not look continued and EXPLAIN(YES) would stand as a command of its
  // own.
  const Case cases[] = {
      {"TSO DELETE command", "PGM=IKJEFT01\n//SYSTSIN DD *\n  DELETE 'PROD.OLD.DATA'\n/*\n", false, {}},
      {"EDIT's INSERT", "PGM=IKJEFT01\n//SYSTSIN DD *\nEDIT 'PROD.CNTL(A)' DATA\nINSERT NEW LINE\nEND SAVE\n/*\n",
       false, {}},
      {"RACF commands alone",
       "PGM=IKJEFT01\n//SYSTSIN DD *\n ALTUSER PAYUSR RESUME\n PERMIT PAY.** ID(PAYUSR) ACCESS(READ)\n/*\n", false,
       {}},
      {"a REXX exec", "PGM=IKJEFT1B\n//SYSTSIN DD *\n  %PAYRPT TODAY\n  EX 'PAY.EXEC(RPT)'\n/*\n", false, {}},
      {"console commands", "PGM=IKJEFT1A\n//SYSTSIN DD *\nCONSOLE ACTIVATE\nCONSOLE SYSCMD(D A,L)\n/*\n", false, {}},
      {"commands by DDNAME, in-stream",
       "PGM=IKJEFT01\n//SYSTSIN DD DDNAME=ACF2\n//ACF2 DD DATA,DLM=$$\nACF\nINSERT PAYGRP AUTOGID\n"
       "DELETE OLDGRP\nEND\n$$\n//TSS DD *\nINSERT X\n/*\n",
       false, {}},
      {"DDNAME naming no DD is DUMMY", "PGM=IKJEFT01\n//SYSTSIN DD DDNAME=RACF\n", false, {}},
      {"DUMMY input", "PGM=IKJEFT01\n//SYSTSIN DD DUMMY\n//SYSIN DD *\nSELECT 1\n/*\n", false, {}},
      {"BIND options on continuation records",
       "PGM=IKJEFT01\n//SYSTSIN DD *\n DSN SYSTEM(DB2P)\n BIND PACKAGE(COLL) MEMBER(PAY) -\n   EXPLAIN(NO) -\n"
       "   ACTION(REPLACE)\n REBIND PLAN(P) +\n DELETE\n END\n/*\n",
       true, {{"BIND", "UTILITY", "SYSTSIN"}, {"REBIND", "UTILITY", "SYSTSIN"}}},
      {"DSN without RUN leaves the other data unread",
       "PGM=IKJEFT01\n//SYSTSIN DD *\n DSN SYSTEM(DB2P)\n FREE PLAN(P)\n END\n/*\n//SYSIN DD *\nSELECT 1\n/*\n",
       true, {}},
      {"the program DSN runs reads SQL",
       "PGM=IKJEFT01\n//SYSTSIN DD *\n dsn system(db2p) /* test system */\n RUN PROGRAM(DSNTEP2) PLAN(DSNTEP2)\n"
       " END\n/*\n//SYSIN DD *\n  SELECT * FROM PAY.T;\n/*\n",
       true, {{"SELECT", "DML", "SYSIN"}}},
      {"TSO commands after END",
       "PGM=IKJEFT01\n//SYSTSIN DD *\n DSN SYSTEM(DB2P)\n END\n DELETE 'PROD.X'\n/*\n", true, {}},
      {"sequence numbers are no continuation",
       "PGM=IKJEFT01\n//SYSTSIN DD *\n" + numbered(" DSN SYSTEM(DB2P)", "00010000") +
           numbered(" BIND PLAN(P) -", "00020000") + numbered(" EXPLAIN(YES)", "00030000") + "/*\n",
       true, {{"BIND", "UTILITY", "SYSTSIN"}}},
      {"a comment over records",
       "PGM=IKJEFT01\n//SYSTSIN DD *\n/* DSN SYSTEM(DB2P)\n   is not run */ DELETE 'A.B'\n/*\n", false, {}},
      {"DSN in the PARM", "PGM=IKJEFT01,PARM='DSN SYSTEM(DB2P)'\n//SYSTSIN DD *\n BIND PLAN(P)\n/*\n", true,
       {{"BIND", "UTILITY", "SYSTSIN"}}},
      {"input from a dataset is unknown",
       "PGM=IKJEFT01\n//SYSTSIN DD DSN=PAY.CNTL(CMDS),DISP=SHR\n//SYSIN DD *\n  SELECT 1\n/*\n", true,
       {{"SELECT", "DML", "SYSIN"}}},
      {"a dataset in the concatenation is unknown",
       "PGM=IKJEFT01\n//SYSTSIN DD *\n DELETE 'A.B'\n/*\n// DD DSN=PAY.CNTL(MORE),DISP=SHR\n", true, {}},
  };
  for (const auto& c : cases) {
    const auto job = parse_jcl(std::string("//J JOB\n//S EXEC ") + c.step);
    const SQLDetectionResult result = detect_sql_in_step(*std::get<std::shared_ptr<Step>>(job->steps[0]));
    EXPECT_EQ(result.is_db2_program, c.db2) << c.label;
    EXPECT_EQ(result.sql_statements, c.found) << c.label;
  }
}

// A DD after a procedure call feeds a step inside the procedure, so that step's program decides
// whether the data is read. An unqualified DD goes to the step named by the qualified override
// before it, or to the first step if there is none.
TEST(DetectSqlInJob, AProcedureCallsDataIsReadByTheProgramItFeeds) {
  const std::string procedures =
      "//J JOB\n"
      "//ASMP PROC\n//ASM EXEC PGM=ASMA90\n//LKED EXEC PGM=MYLINK\n// PEND\n"
      "//RUNP PROC\n//GO EXEC PGM=MYPGM\n//FIX EXEC PGM=IDCAMS\n// PEND\n";
  struct Case {
    const char* label;
    const char* call;
    std::vector<SQLStatement> found;
  };
  // In RUNP, SYSIN alone goes to GO, whose program MYPGM may read SQL, so SELECT is found. With
  // FIX.SYSPRINT before it, SYSIN goes to FIX, which runs IDCAMS, and DELETE is ignored. In ASMP
  // the override of LKED has the opposite effect: the data moves from the assembler to MYLINK and
  // INSERT is found. When the procedure is not known to the job, the data is read.
  const Case cases[] = {
      {"assembler source for the first step", "//C EXEC ASMP\n//SYSIN DD *\n         DROP  R12\n/*\n", {}},
      {"a program that may read SQL", "//C EXEC RUNP\n//SYSIN DD *\n  SELECT 1\n/*\n", {{"SELECT", "DML", "SYSIN"}}},
      {"joins the step of the qualified override before it",
       "//C EXEC RUNP\n//FIX.SYSPRINT DD SYSOUT=*\n//SYSIN DD *\n  DELETE PAY.OLD\n/*\n", {}},
      {"a qualified override of another step first",
       "//C EXEC ASMP\n//LKED.SYSPRINT DD SYSOUT=*\n//SYSIN DD *\n  INSERT X\n/*\n", {{"INSERT", "DML", "SYSIN"}}},
      {"a procedure the job does not hold",
       "//C EXEC OTHERP\n//SYSIN DD *\n  DROP T\n/*\n",
       {{"DROP", "DDL", "SYSIN"}}},
      {"the procedure of the job before in the stream is not this job's",
       "//J2 JOB\n//C EXEC ASMP\n//SYSIN DD *\n  DROP T\n/*\n",
       {{"DROP", "DDL", "SYSIN"}}},
  };
  for (const auto& c : cases) {
    // With external procedures switched off the outcome rests on this text alone, and OTHERP stays
    // unresolved.
    const auto job = parse_jcl(procedures + c.call, {.enable_external_procs = false});
    const auto results = detect_sql_in_job(*job);
    std::vector<SQLStatement> found;
    // A step with nothing to report is missing from the results, so the statements are gathered
    // into one list instead of indexing a result that may not be there.
    for (const auto& r : results) found.insert(found.end(), r.sql_statements.begin(), r.sql_statements.end());
    EXPECT_EQ(found, c.found) << c.label;
  }
}

// detect_sql_in_step returns a result even for an empty step, equal to a default-built one,
// whereas detect_sql_in_job returns an empty list for a job without steps.
TEST(DetectSqlInJob, JobWithoutStepsGivesNothing) {
  EXPECT_TRUE(detect_sql_in_job(Job{}).empty());
  const auto step = Step{};
  const auto result = detect_sql_in_step(step);
  EXPECT_FALSE(result.has_sql());
  EXPECT_EQ(result, SQLDetectionResult{});
}

}  // namespace
}  // namespace corvane
