/*
 * Checks how JCL text becomes a Job: its steps, DDs, conditions, procedures, symbols and messages.
 * Most tests parse a short deck written in place, then compare either the whole result as text
 * through dump_job or single fields of the Job. The dump leaves out warnings and exported symbols
 * and gives in-stream data as a record count, so those are checked on the Job itself. Expected
 * line numbers count the records of the deck from 1, so a record added to a deck shifts the
 * numbers after it. Problems surface as warnings kept on the job or as JCLSyntaxError and
 * JCLStructureError with a line, and strict mode turns some of the first into the second. Tests
 * that need libraries write members under a TempDir and pass its path as proc_base_path.
 */
#include "corvane/frontend/parser.hpp"
#include "corvane/assembly/job_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "corvane/assembly/post_parse.hpp"
#include "corvane/model/condition_parser.hpp"
#include "corvane/model/dump.hpp"
#include "corvane/base/errors.hpp"
#include "corvane/assembly/jes_statements.hpp"
#include "corvane/base/text.hpp"
#include "corvane/base/utils.hpp"
#include "corvane/sources/include_loader.hpp"
#include "corvane/sources/proc_loader.hpp"
#include "support/temp_dir.hpp"

namespace corvane {
namespace {

// The parsed job lives just until the end of this expression; the string returned owns its text. A
// parse error is not caught here and reaches the calling test.
std::string dump(std::string_view jcl, ParseOptions options = {}) { return dump_job(*parse_jcl(jcl, options)); }

// Builds one 80-column card image: 71 columns of body, the continuation column 72 and an
// eight-character sequence number. A non-blank col72 marks the card as continued.
std::string card(std::string body, char col72 = ' ', const std::string& seq = "00010000") {
  // The resize pads a short body and also cuts a long one without notice, so text past column 71
  // is lost. It counts bytes, so a body with multi-byte characters would fill fewer columns than
  // 71.
  body.resize(71, ' ');
  return body + col72 + seq;
}

// One deck with a statement of each modelled kind, so that a change in how the kinds are told
// apart or ordered shows up in a single dump. In &HLQ..DATA the first period ends the symbol name
// and the second stays, which gives PROD.DATA.
TEST(ParseJcl, StatementsOfEachKind) {
  const char* jcl =
      "//PAYJOB JOB (ACCT,DEPT),'J SMITH',CLASS=A\n"
      "//PROCS  JCLLIB ORDER=(MY.PROCLIB,SYS1.PROCLIB)\n"
      "//JOBLIB DD DSN=MY.LOAD,DISP=SHR\n"
      "//       DD DSN=MY.LOAD2,DISP=SHR\n"
      "//        SET HLQ=PROD\n"
      "//        INCLUDE MEMBER=COMMON\n"
      "//OUT1    OUTPUT CLASS=X,DEST=LOCAL\n"
      "//S1      EXEC PGM=IEFBR14\n"
      "//DD1     DD DSN=&HLQ..DATA,DISP=(NEW,CATLG,DELETE),OUTPUT=*.OUT1\n"
      "//        DD DSN=&HLQ..MORE,DISP=SHR\n"
      "//S2      EXEC MYPROC,ENV=TEST\n"
      "//PS1.IN  DD DSN=OVERRIDE,DISP=SHR\n"
      "//NEW     DD DUMMY\n"
      "//        EXPORT SYMLIST=(HLQ,ENV)\n";
  EXPECT_EQ(dump(jcl),
            "JOB PAYJOB line=1 ACCT=ACCT,DEPT 'J SMITH' CLASS=A\n"
            "  JCLLIB MY.PROCLIB,SYS1.PROCLIB\n"
            "  SET HLQ=PROD\n"
            "  INCLUDE COMMON line=6\n"
            "  DD JOBLIB line=3 DSN=MY.LOAD DISP=SHR\n"
            "  DD (unnamed) line=4 DSN=MY.LOAD2 DISP=SHR\n"
            "  OUTPUT OUT1 line=7 CLASS=X DEST=LOCAL\n"
            "  STEP S1 line=8 PGM=IEFBR14\n"
            "    DD DD1 line=9 DSN=PROD.DATA DISP=(NEW,CATLG,DELETE) OUTPUT=*.OUT1 ->OUTPUT(OUT1)\n"
            "    DD (unnamed) line=10 DSN=PROD.MORE DISP=SHR\n"
            "  STEP S2 line=11 PROC=MYPROC ENV=TEST\n"
            "    DD NEW line=13 DUMMY\n"
            "    OVERRIDE PS1.IN line=12 DSN=OVERRIDE DISP=SHR\n");
  const auto job = parse_jcl(jcl);
  // EXPORT has no line in the dump. The field is a set, so the order of names in SYMLIST does not
  // matter for this comparison.
  EXPECT_EQ(job->exported_symbols, (std::set<std::string>{"ENV", "HLQ"}));
  EXPECT_TRUE(job->warnings.empty());
}

// Statements read before the JOB statement must end up in the same job that JOB then names, not be
// dropped when it arrives.
TEST(ParseJcl, WhatComesBeforeTheJobStatementStays) {
  const auto job = parse_jcl(
      "//* FIRST COMMENT\n"
      "/*JOBPARM SYSAFF=ANY\n"
      "/*SETUP VOL001\n"
      "//        SET HLQ=PROD\n"
      "//        JCLLIB ORDER=MY.PROCLIB\n"
      "//        INCLUDE MEMBER=COMMON\n"
      "//        EXPORT SYMLIST=(HLQ)\n"
      "//OUT1    OUTPUT CLASS=X\n"
      "//        JCLLIB\n"
      "//PAYJOB  JOB (ACCT),CLASS=A\n"
      "//S1      EXEC PGM=IEFBR14\n");
  EXPECT_EQ(dump_job(*job),
            "JOB PAYJOB line=10 ACCT=ACCT CLASS=A\n"
            "  JCLLIB MY.PROCLIB\n"
            "  SET HLQ=PROD\n"
            "  INCLUDE COMMON line=6\n"
            "  OUTPUT OUT1 line=8 CLASS=X\n"
            "  STEP S1 line=11 PGM=IEFBR14\n");
  EXPECT_EQ(job->comments, (std::vector<Comment>{{"//* FIRST COMMENT", 1}}));
  // JOBPARM is a modelled statement and gets a typed record, while SETUP goes to the untyped list
  // checked next.
  EXPECT_EQ(job->jes_typed_statements.size(), 1u);
  EXPECT_EQ(job->jes_statements.size(), 1u);
  EXPECT_EQ(job->exported_symbols, (std::set<std::string>{"HLQ"}));
  // The second JCLLIB has no ORDER, which costs a warning and leaves the list of the first one in
  // place, as the dump above shows with MY.PROCLIB.
  EXPECT_EQ(job->warnings, (std::vector<std::string>{"Line 9: JCLLIB statement without ORDER"}));
}

TEST(ParseJcl, RecordsAsZosReadsThem) {
  // Continuations with comments fields, sequence numbers, CRLF and a comment
  // that holds an apostrophe.
  const std::string jcl = card("//J JOB CLASS=A") + "\r\n" +
                          card("//S1 EXEC PGM=X,       FIRST STEP'S PROGRAM") + "\r\n" +
                          card("//           PARM='A B'     IT'S QUOTED") + "\r\n" +
                          card("//IN DD DSN=A.B,DISP=SHR   INPUT FILE") + "\r\n";
  EXPECT_EQ(dump(jcl),
            "JOB J line=1 CLASS=A\n"
            "  STEP S1 line=2 PGM=X PARM='A B'\n"
            "    DD IN line=4 DSN=A.B DISP=SHR\n");

  // A file written with carriage returns alone reads like one with line feeds.
  std::string cr_only = jcl;
  // With the line feeds gone, a lone carriage return has to end each record. The dump contains
  // line numbers, so equal dumps also mean that the records were counted alike.
  std::erase(cr_only, '\n');
  EXPECT_EQ(dump(cr_only), dump(jcl));
}

TEST(ParseJcl, InStreamData) {
  const char* jcl =
      "//J JOB\n"
      "//S1 EXEC PGM=X\n"
      "//IN DD *\n"
      "LINE 1\n"
      "LINE 2\n"
      "/*\n"
      "//D2 DD DATA,DLM=$$\n"
      "//NOT A STATEMENT\n"
      "$$\n"
      "//D3 DD *,DLM='@@'\n"
      "/* STILL DATA\n"
      "@@\n"
      "//S2 EXEC PGM=Y\n"
      "IMPLICIT DATA\n";
  const auto job = parse_jcl(jcl);
  const auto steps = iter_execution_steps(job->steps);
  ASSERT_EQ(steps.size(), 2u);
  // Records are joined by line feeds with none after the last one, and the delimiter record is not
  // part of the data.
  EXPECT_EQ(steps[0]->get_dd("IN")->inline_data, "LINE 1\nLINE 2");
  EXPECT_EQ(steps[0]->get_dd("D2")->inline_data, "//NOT A STATEMENT");
  EXPECT_EQ(steps[0]->get_dd("D3")->inline_data, "/* STILL DATA");
  // Step S2 has no DD statement at all; the loose record makes the parser create a SYSIN DD for it
  // and warn with the line of that record.
  const auto sysin = steps[1]->get_dd("SYSIN");
  ASSERT_NE(sysin, nullptr);
  EXPECT_EQ(sysin->inline_data, "IMPLICIT DATA");
  EXPECT_EQ(job->warnings,
            (std::vector<std::string>{"Line 14: in-stream data without a DD statement is read as SYSIN DD *"}));
}

TEST(ParseJcl, NestedIfElseWithConditionTrees) {
  const char* jcl =
      "//J JOB\n"
      "//S1 EXEC PGM=A\n"
      "//  IF (S1.RC = 0 | S1.RC = 4) THEN   WHEN S1 IS OK\n"
      "//S2 EXEC PGM=B\n"
      "//    IF S2.ABEND THEN\n"
      "//S3 EXEC PGM=C\n"
      "//    ENDIF\n"
      "//  ELSE\n"
      "//S4 EXEC PGM=D\n"
      "//  ENDIF\n"
      "//  IF (RC > 4 &\n"
      "//      ¬S1.RUN) THEN\n"
      "//S5 EXEC PGM=E\n"
      "//  ENDIF\n";
  // Words after THEN are a comment and do not enter the condition. The last condition is split
  // after the ampersand, and its two records are joined with one blank, under the line of the
  // first, 11. In the tree, none stands for a test that names no step.
  EXPECT_EQ(dump(jcl),
            "JOB J line=1\n"
            "  STEP S1 line=2 PGM=A\n"
            "  IF (S1.RC = 0 | S1.RC = 4) line=3 tree=OR(RC(S1, EQ, 0), RC(S1, EQ, 4))\n"
            "    THEN\n"
            "      STEP S2 line=4 PGM=B\n"
            "      IF S2.ABEND line=5 tree=ABEND(S2)\n"
            "        THEN\n"
            "          STEP S3 line=6 PGM=C\n"
            "    ELSE\n"
            "      STEP S4 line=9 PGM=D\n"
            "  IF (RC > 4 & ¬S1.RUN) line=11 tree=AND(RC(none, GT, 4), NOT(RUN(S1)))\n"
            "    THEN\n"
            "      STEP S5 line=13 PGM=E\n");
  EXPECT_EQ(parse_jcl(jcl)->conditionals.size(), 3u);

  // A condition on records of its own, with a comment after THEN.
  const auto split = parse_jcl("//J JOB\n//S1 EXEC PGM=A\n// IF\n// RC >= 0\n// THEN   COMMENT\n//S2 EXEC PGM=B\n//  ENDIF\n");
  // Asserted before the elements are used, since indexing an empty vector is undefined behaviour.
  // IF, condition and THEN each have a record here and still make one conditional.
  ASSERT_EQ(split->conditionals.size(), 1u);
  EXPECT_EQ(split->conditionals[0]->condition, "RC >= 0");
  ASSERT_NE(split->conditionals[0]->condition_ast, nullptr);
  EXPECT_EQ(to_string(*split->conditionals[0]->condition_ast), "RC(none, GE, 0)");
  EXPECT_EQ(split->conditionals[0]->then_steps.size(), 1u);
  EXPECT_TRUE(split->warnings.empty());

  // Program control statements between CNTL and ENDCNTL are not JCL.
  const auto cntl = parse_jcl("//J JOB\n//S1 EXEC PGM=A\n//C CNTL *\n//P PRINTDEV BUFNO=20\n//E ENDCNTL\n//D DD UNIT=X\n");
  // The PRINTDEV record would be an unknown statement if it were read as JCL, so an empty warning
  // list shows that it was passed over.
  EXPECT_TRUE(cntl->warnings.empty());
  // Reading resumes after ENDCNTL, and the DD there still belongs to S1, the step that was open
  // before CNTL.
  EXPECT_NE(iter_execution_steps(cntl->steps)[0]->get_dd("D"), nullptr);
}

// Covers SET values that refer to symbols set later, to each other in a circle, or to names never
// set. What cannot be resolved stays in the text as written, without a warning.
TEST(ParseJcl, SetChainsAndSymbolsLeftForExplosion) {
  const char* jcl =
      "//J JOB\n"
      "//  SET B=&A.X\n"
      "//  SET A=VAL\n"
      "//  SET LIB=&A..LIB\n"
      "//  SET C1=&C2\n"
      "//  SET C2=&C1\n"
      "//S1 EXEC PGM=P,PARM='&LIB,&UNKNOWN'\n"
      "//D1 DD DSN=&LIB..&B,DISP=SHR\n"
      "//D2 DD DSN=&SYSUID..DATA,DISP=SHR\n"
      "//D3 DD DSN=&&TEMP,DISP=(NEW,PASS)\n"
      "//D4 DD DSN=&C1,UNIT=&U\n";
  const auto job = parse_jcl(jcl);
  const auto s1 = iter_execution_steps(job->steps).at(0);
  // LIB was set after A, so it became VAL.LIB. UNKNOWN has no SET and remains a reference inside
  // the same value.
  EXPECT_EQ(*as_text(*s1->parameters.find("PARM")), "VAL.LIB,&UNKNOWN");
  // B holds &A.X, where the period just ends the name, so with A=VAL it gives VALX. LIB gives
  // VAL.LIB, and the second of the two periods after &LIB stays: VAL.LIB.VALX.
  EXPECT_EQ(s1->get_dd("D1")->dataset_name, "VAL.LIB.VALX");
  EXPECT_EQ(s1->get_dd("D2")->dataset_name, "&SYSUID..DATA");
  // A doubled ampersand marks a temporary dataset and not a symbol, so the name must pass through
  // substitution unchanged for is_temporary to recognise it.
  EXPECT_EQ(s1->get_dd("D3")->dataset_name, "&&TEMP");
  EXPECT_TRUE(s1->get_dd("D3")->is_temporary());
  // C1 refers to C2 and C2 back to C1. Substitution has to stop on such a circle, and the
  // reference is left as it was written.
  EXPECT_EQ(s1->get_dd("D4")->dataset_name, "&C1");
  EXPECT_EQ(*as_text(*s1->get_dd("D4")->parameters.find("UNIT")), "&U");
  // The SET table keeps the values as the statements resolved them.
  EXPECT_EQ(*job->set_statements.find("B"), "&A.X");
  // LIB was resolved when its SET was read, because A already had a value. B came before A, so its
  // text is stored with the reference still in it.
  EXPECT_EQ(*job->set_statements.find("LIB"), "VAL.LIB");
  EXPECT_TRUE(job->warnings.empty());
}

// OUTPUT= operands are linked to OUTPUT statements after parsing. A reference that finds none is
// recorded with its step, name and line and does not stop the parse.
TEST(ParseJcl, OutputReferences) {
  const char* jcl =
      "//J JOB\n"
      "//O1 OUTPUT CLASS=A\n"
      "//O2 OUTPUT CLASS=B\n"
      "//S1 EXEC PGM=X\n"
      "//P1 DD SYSOUT=A,OUTPUT=(*.O1,*.S1.O2,*.MISSING)\n"
      "//   EXEC PGM=Y\n"
      "//P2 DD SYSOUT=A,OUTPUT=*.NONE\n";
  const auto job = parse_jcl(jcl);
  const auto steps = iter_execution_steps(job->steps);
  const auto p1 = steps[0]->get_dd("P1");
  // Three references were written and two resolved; the missing one leaves no null entry in
  // output_refs, so the indexes here are those of the references found.
  ASSERT_EQ(p1->output_refs.size(), 2u);
  EXPECT_EQ(p1->output_refs[0]->name, "O1");
  // The reference *.S1.O2 is qualified with a step, yet O2 stands before the first step. It is
  // still found among the job's OUTPUT statements.
  EXPECT_EQ(p1->output_refs[1]->name, "O2");
  // The number is the line of the DD that refers. The second EXEC has no name, so its entry
  // carries an empty step name.
  EXPECT_EQ(job->unresolved_output_refs,
            (std::vector<UnresolvedOutputRef>{{"S1", "MISSING", 5}, {"", "NONE", 7}}));
}

TEST(ParseJcl, JesControlStatements) {
  const char* jcl =
      "/*JOBPARM SYSAFF=ANY\n"
      "//J JOB\n"
      "/*ROUTE PRINT RMT5\n"
      "/*UNKNOWNCMD X\n"
      "//*ROUTE XEQ NODE2\n"
      "//S1 EXEC PGM=X\n";
  const auto job = parse_jcl(jcl);
  // JOBPARM stands before the JOB statement and still belongs to this job, as the first of the
  // three.
  ASSERT_EQ(job->jes_typed_statements.size(), 3u);
  EXPECT_EQ(job->jes_typed_statements[0]->name, "JOBPARM");
  EXPECT_EQ(job->jes_typed_statements[1]->name, "ROUTE");
  EXPECT_EQ(job->jes_typed_statements[2]->record_type(), "Jes3RouteXeqStatement");
  // An unknown JES2 command is kept by its name and takes no place among the typed statements.
  ASSERT_EQ(job->jes_statements.size(), 1u);
  EXPECT_EQ(job->jes_statements[0].name, "UNKNOWNCMD");
  EXPECT_EQ(job->name, "J");
}

// A JES3 statement is looked for in a comment record whatever white space
// stands between "//*" and its word: blanks (fewer and more than a block of
// sixteen), a tab, a character of more than one byte.
TEST(ParseJcl, Jes3RouteAfterAnyWhiteSpace) {
  const std::string blanks(20, ' ');
  struct Case { std::string comment; bool route; };
  const Case cases[] = {
      {"//*ROUTE XEQ N1", true},
      {"//*  ROUTE XEQ N1", true},
      {"//*" + blanks + "ROUTE XEQ N1", true},
      {"//*\t ROUTE XEQ N1", true},
      {"//* \t" + blanks + "ROUTE XEQ N1", true},
      {"//*\xE3\x80\x80ROUTE XEQ N1", true},  // U+3000 IDEOGRAPHIC SPACE
      {"//*" + blanks + blanks + blanks, false},
      {"//*" + blanks + "PLAIN COMMENT", false},
  };
  // The trace adds the comment record to any failure inside the loop, since the cases share the
  // same checks.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    const auto job = parse_jcl("//J JOB\n" + c.comment + "\n//S1 EXEC PGM=X\n");
    // The record counts as a comment in both kinds of case: being read as a JES3 ROUTE does not
    // take it out of the comment list.
    EXPECT_EQ(job->comments.size(), 1u);
    // An ASSERT leaves the whole test when it fails, so the index below is never used on an empty
    // list; the cases after a failing one do not run.
    ASSERT_EQ(job->jes_typed_statements.size(), c.route ? 1u : 0u);
    if (c.route) {
      EXPECT_EQ(job->jes_typed_statements[0]->record_type(), "Jes3RouteXeqStatement");
    }
  }
}

// Statements between PROC and PEND build a procedure kept apart from the job's own steps, and
// parsing leaves its symbols alone.
TEST(ParseJcl, InlineProceduresAndProcedureText) {
  const char* jcl =
      "//J JOB\n"
      "//MYPROC PROC ENV=TEST,UNIT=SYSDA\n"
      "//PS1 EXEC PGM=PROG1\n"
      "//IN DD DSN=&ENV..DATA,DISP=SHR\n"
      "//  PEND\n"
      "//S1 EXEC MYPROC,ENV=PROD\n";
  const auto job = parse_jcl(jcl);
  ASSERT_EQ(job->procedures.size(), 1u);
  // The lookup ignores case: the deck has MYPROC in capitals and is asked for in small letters.
  const auto proc = job->get_procedure("myproc");
  ASSERT_NE(proc, nullptr);
  // These are the defaults of the PROC statement. The ENV=PROD of the calling EXEC does not change
  // them, as the procedure can be called more than once.
  EXPECT_EQ(dump_parameters(proc->parameters), "ENV=TEST UNIT=SYSDA");
  ASSERT_EQ(proc->steps.size(), 1u);
  // Procedure parameters stay for explosion to resolve.
  EXPECT_EQ(std::get<std::shared_ptr<Step>>(proc->steps[0])->get_dd("IN")->dataset_name, "&ENV..DATA");
  // PS1 belongs to the procedure, so the job itself has just the calling step S1.
  ASSERT_EQ(job->steps.size(), 1u);

  // A procedure member without PEND still gives its procedure.
  const auto member = parse_jcl("//P2 PROC\n//S EXEC PGM=X\n");
  ASSERT_EQ(member->procedures.size(), 1u);
  EXPECT_EQ(member->procedures[0]->name, "P2");
  // The step after a PROC without PEND goes to the procedure and must not also show up as a step
  // of the job.
  EXPECT_TRUE(member->steps.empty());
}

// The type of the argument chooses what is read. A string would be taken as the JCL itself, so a
// file has to be given as a std::filesystem::path.
TEST(ParseJcl, ReadsPathsAndStreams) {
  std::istringstream in("//J JOB\n//S EXEC PGM=X\n");
  EXPECT_EQ(parse_jcl(in)->name, "J");
  // A missing file raises the file system's own error type, which lets a caller tell it from a
  // fault in the JCL.
  EXPECT_THROW((void)parse_jcl(std::filesystem::path("/nonexistent/corvane/x.jcl")), std::filesystem::filesystem_error);
}

// A std::string and a std::string_view are read in place, a Source from a
// copy: every form of the same text gives the same job.
TEST(ParseJcl, EveryFormOfTheTextGivesTheSameJob) {
  const std::string text = "//J JOB\n// SET A=1\n//S EXEC PGM=X\n//IN DD *\nDATA &A\n/*\n";
  // The dump compares names, resolved operands and line numbers, and for in-stream data the number
  // of records.
  const std::string expected = dump_job(*parse_jcl(Source(text)));
  EXPECT_EQ(dump_job(*parse_jcl(text)), expected);
  EXPECT_EQ(dump_job(*parse_jcl(std::string_view(text))), expected);
  EXPECT_EQ(dump_job(*parse_jcl(text.c_str())), expected);
  std::istringstream in(text);
  EXPECT_EQ(dump_job(*parse_jcl(in)), expected);
}

// Every DD's in-stream data, in execution order.
std::vector<std::string> in_stream_data(const Job& job) {
  std::vector<std::string> out;
  for (const auto& step : iter_execution_steps(job.steps)) {
    for (const auto& dd : step->dd_statements) {
      // Tests whether the optional is set and not whether its text is empty: a DD with one blank
      // record has "" as data and still counts. Null entries in the DD list are skipped.
      if (dd && dd->inline_data) out.push_back(*dd->inline_data);
    }
  }
  return out;
}

// The same bytes give the same job from a file, a stream or memory: a text
// that is not UTF-8 is read as Latin-1 where the parse starts, whichever way
// it comes.
TEST(ParseJcl, SameBytesGiveTheSameJobFromAFileOrFromMemory) {
  // Raw bytes are written as hex escapes, and an escape takes in all hex digits that follow it.
  // That is why a string such as "\xFF" "B" is split in two: joined, it would read as the one
  // escape \xFFB.
  const struct {
    const char* what;
    std::string jcl;
  } cases[] = {
      {"Latin-1 in names", "//J JOB\n//S\xC9 EXEC PGM=PAY\xC7\n//DD\xD1 DD DSN=A.B\xC9,DISP=SHR\n"},
      {"Latin-1 in PARM", "//J JOB\n//S1 EXEC PGM=X,PARM='CAF\xC9 \xA0\xA7'\n"},
      {"Latin-1 in in-stream data, a NEL among it",
       "//J JOB\n//S1 EXEC PGM=IDCAMS\n//SYSIN DD *\n DELETE CAF\xC9\x85X\n DELETE \xE9T\xE9\n/*\n"},
      {"a UTF-8 sequence cut short", "//J JOB\n//S1 EXEC PGM=X,PARM='\xE2\x82'\n//* \xC3\n//S2 EXEC PGM=\xE2\x82"},
      {"ASCII", "//J JOB\n// SET A=1\n//S EXEC PGM=X\n//IN DD *\nDATA &A\n/*\n"},
      {"UTF-8 of two, three and four bytes",
       "//J JOB\n//S1 EXEC PGM=X,PARM='\u00C9\u20AC\U0001F600'\n//SYSIN DD *\n\u00E9t\u00E9 \u2028\n"},
      {"a warning quoting a Latin-1 name", "//FIRST JOB\n//A\xFF" "B JOB\n//S1 EXEC PGM=X\n"},
      {"a byte-order mark before Latin-1", "\xEF\xBB\xBF//J JOB\n//S1 EXEC PGM=X,PARM='CAF\xC9'\n"},
  };
  testing::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The job read from the file sets the expectation, and the forms held in memory and the stream
    // are compared with it.
    const auto from_file = parse_jcl(dir.write("DECK.jcl", c.jcl));
    const std::string expected = dump_job(*from_file);
    // The input may be Latin-1, but what comes out must be UTF-8, whichever way the bytes were
    // judged on the way in.
    EXPECT_TRUE(text::is_valid_utf8(expected)) << expected;
    std::istringstream in(c.jcl);
    // All four parses run before the loop body starts, and their results live as long as the loop.
    // The stream is consumed by its one parse, so it cannot be read a second time here.
    for (const auto& job : {parse_jcl(c.jcl), parse_jcl(std::string_view(c.jcl)), parse_jcl(Source(c.jcl)), parse_jcl(in)}) {
      EXPECT_EQ(dump_job(*job), expected);
      // Warnings are not in the dump, and the case with a second JOB statement puts its Latin-1
      // name into one.
      EXPECT_EQ(job->warnings, from_file->warnings);
      EXPECT_EQ(in_stream_data(*job), in_stream_data(*from_file));
    }
  }
  // What the text reads as, in each case: the Latin-1 letters of its bytes.
  EXPECT_EQ(dump(cases[0].jcl),
            "JOB J line=1\n  STEP S\u00C9 line=2 PGM=PAY\u00C7\n    DD DD\u00D1 line=3 DSN=A.B\u00C9 DISP=SHR\n");
  // The byte-order mark is taken off even though the rest of the text is not UTF-8. Had its three
  // bytes been read as Latin-1 letters, the first record would no longer start with // and the
  // parse would fail.
  EXPECT_EQ(dump(cases[7].jcl), "JOB J line=1\n  STEP S1 line=2 PGM=X PARM=CAF\u00C9\n");
  // The byte 0x85 becomes U+0085, which some readers take for a line end. Here it stays inside its
  // record, so the data has two records and not three.
  EXPECT_EQ(in_stream_data(*parse_jcl(cases[2].jcl)),
            (std::vector<std::string>{" DELETE CAF\u00C9\u0085X\n DELETE \u00E9T\u00E9"}));
}

// An INCLUDE member and a procedure held in memory are read as the same bytes
// in a library file are.
TEST(ParseJcl, MembersInMemoryAreReadAsLibraryFilesAre) {
  // Both members hold Latin-1 bytes in names, operands or in-stream data, so reading them in the
  // wrong encoding would show in the dump or in the data.
  const std::string member = "//IN\xC9 DD DSN=PAY.CAF\xC9,DISP=SHR\n//SYSIN DD *\n \xE9T\xE9\n";
  const std::string proc = "//PAYPROC PROC A=\xE9\n//PS EXEC PGM=X,PARM='&A'\n//DD1 DD *\n\xA7\n// PEND\n";
  testing::TempDir libs;
  // The library MY.LIB is laid out in two ways at once: as nested directories MY/LIB for the
  // INCLUDE member and as one directory MY.LIB for the procedure. Both have to be found under the
  // one library name.
  libs.write("MY/LIB/COMMON.jcl", member);
  libs.write("MY.LIB/PAYPROC.jcl", proc);
  const std::string jcl = "//J JOB\n//L JCLLIB ORDER=MY.LIB\n//S1 EXEC PGM=X\n//  INCLUDE MEMBER=COMMON\n";
  const auto from_library = parse_jcl(jcl, {.proc_base_path = libs.path()});
  // The braced list is spelled out as an initializer_list of pairs because make_shared forwards
  // its arguments and cannot deduce a type for a bare braced list.
  const auto from_memory =
      parse_jcl(jcl, {.proc_base_path = libs.path(),
                      .include_loader = std::make_shared<DictMemberLoader>(
                          std::initializer_list<std::pair<std::string, std::string>>{{"COMMON", member}})});
  EXPECT_EQ(dump_job(*from_memory), dump_job(*from_library));
  EXPECT_EQ(in_stream_data(*from_memory), in_stream_data(*from_library));
  EXPECT_EQ(in_stream_data(*from_library), (std::vector<std::string>{" \u00E9T\u00E9"}));

  // Here the loaders are called directly, without a deck. The library loader needs the list of
  // libraries to search, while the one in memory finds the procedure by its name alone.
  const auto in_library = JCLLIBProcedureLoader(libs.path()).load_procedure("PAYPROC", std::vector<std::string>{"MY.LIB"});
  const auto in_memory = DictProcedureLoader({{"PAYPROC", proc}}).load_procedure("PAYPROC");
  ASSERT_NE(in_library, nullptr);
  ASSERT_NE(in_memory, nullptr);
  // A loader gives a bare procedure, and dump_job takes a job, so each procedure is put into an
  // otherwise empty Job to make the two comparable.
  Job a;
  a.procedures = {in_library};
  Job b;
  b.procedures = {in_memory};
  EXPECT_EQ(dump_job(b), dump_job(a));
  // Guards against two equal but wrong results: the default value written as the byte 0xE9 must
  // come out as the letter in UTF-8.
  EXPECT_NE(dump_job(a).find("A=\u00E9"), std::string::npos) << dump_job(a);
  // A procedure's steps are variants. std::get throws if the first entry is not a step, which
  // would fail the test rather than read the wrong type.
  const auto& data = std::get<std::shared_ptr<Step>>(in_memory->steps.front())->dd_statements.front()->inline_data;
  EXPECT_EQ(data, std::optional<std::string>("\u00A7"));
}

// Text that cannot be read at all raises JCLSyntaxError in the default mode too. The line number
// is kept apart from the message, so message() has no line prefix.
TEST(ParseJcl, MalformedTextRaisesWithLineNumbers) {
  struct Case { const char* jcl; int line; const char* message; };
  const Case cases[] = {
      {"//J JOB\n//S1 EXEC PGM=X,PARM='OPEN\n", 2, "Unclosed quote in parameter: PGM=X,PARM='OPEN"},
      {"//J JOB\n//S1 EXEC PGM=X\n//D DD DSN=(A\n", 3, nullptr},
      {"NOT JCL AT ALL\n", 1, "Invalid JCL statement (must start with //): NOT JCL AT ALL"},
  };
  for (const auto& c : cases) {
    try {
      (void)parse_jcl(c.jcl);
      // Reached when nothing was thrown. Unlike FAIL it does not return, so the remaining cases
      // still run.
      ADD_FAILURE() << c.jcl;
    } catch (const JCLSyntaxError& e) {
      EXPECT_EQ(e.line_number(), c.line) << c.jcl;
      if (c.message) {
        EXPECT_EQ(e.message(), c.message);
      }
    }
  }
}

// Statements that read well but stand in the wrong place: a warning by default, an exception in
// strict mode.
TEST(ParseJcl, StructuralProblemsWarnOrRaiseInStrictMode) {
  const char* jcl =
      "//J JOB\n"
      "//ORPHAN DD DSN=X\n"
      "//S1 EXEC PGM=X\n"
      "//  ELSE\n"
      "//  ENDIF\n"
      "//  IF (S1.RC = 0) THEN\n"
      "//S2 EXEC PGM=Y\n";
  const auto job = parse_jcl(jcl);
  EXPECT_EQ(job->warnings, (std::vector<std::string>{
                               "Line 2: DD statement found before any EXEC step. Each DD must belong to a step.",
                               "Line 4: ELSE without a matching IF",
                               "Line 5: ENDIF without a matching IF",
                               "Line 6: IF statement without ENDIF",
                           }));
  try {
    (void)parse_jcl(jcl, {.strict_mode = true});
    FAIL();
  } catch (const JCLStructureError& e) {
    EXPECT_EQ(e.line_number(), 2);
  }
  try {
    (void)parse_jcl("//J JOB\n//D1 DD DSN=X\n", {.strict_mode = true});
    FAIL();
  } catch (const JCLStructureError& e) {
    EXPECT_EQ(e.message(), "DD statement found before any EXEC step. Each DD must belong to a step.");
    EXPECT_EQ(e.line_number(), 2);
  }
}

// Very deep or very long input has to end in an error or a normal result, within time that grows
// with its length.
TEST(ParseJcl, HostileInputIsBounded) {
  std::string deep = "//J JOB\n//S1 EXEC PGM=X\n";
  // All 5000 IFs stay open, so the nesting passes the depth the parser accepts and it raises an
  // error instead of going deeper.
  for (int i = 0; i < 5000; ++i) deep += "//  IF (S1.RC = 0) THEN\n";
  EXPECT_THROW((void)parse_jcl(deep), JCLSyntaxError);

  // A condition nested past the parser's bound gives no tree, not a crash.
  std::string cond = "//J JOB\n//S1 EXEC PGM=X\n//  IF " + std::string(300, '(') + "S1.RC = 0" +
                     std::string(300, ')') + " THEN\n//S2 EXEC PGM=Y\n//  ENDIF\n";
  const auto job = parse_jcl(cond);
  ASSERT_EQ(job->conditionals.size(), 1u);
  // The conditional itself stays in the job and just its tree is missing. Code that uses
  // condition_ast therefore has to check it for null.
  EXPECT_EQ(job->conditionals[0]->condition_ast, nullptr);

  // Long runs of blank lines and continuations stay linear.
  std::string wide = "//J JOB\n//S1 EXEC PGM=X,\n";
  // Each keyword has a different name, from A0 to A19999, so none is a duplicate of another and
  // all of them must be kept.
  for (int i = 0; i < 20000; ++i) wide += "//   A" + std::to_string(i) + "=1,\n";
  wide += "//   Z=1\n" + std::string(100000, '\n');
  // The loop gives 20000 parameters and Z makes 20001. PGM is not among them, since the step holds
  // it as its program.
  EXPECT_EQ(iter_execution_steps(parse_jcl(wide)->steps).at(0)->parameters.size(), 20001u);

  // Comment records inside a statement whose last record ends in a long run
  // of blanks (kept inside the open quote): each comment is looked at once.
  std::string blanks = "//J JOB\n//S1 EXEC PGM=X,PARM='A\n//              B" + std::string(1'000'000, ' ') + "\n";
  // Looking again at the million blanks for each of the 200000 comments would take about 2 × 10^11
  // steps, so a slow scan shows up as a test that does not finish in reasonable time.
  for (int i = 0; i < 200'000; ++i) blanks += "//*\n";
  blanks += "//              C'\n";
  const auto step = iter_execution_steps(parse_jcl(blanks)->steps).at(0);
  // Neither the blanks that lead up to B and C nor the long run after B enter the value, and the
  // comment records between them leave no trace in it.
  EXPECT_EQ(*as_text(*step->parameters.find("PARM")), "ABC");
}

// Files from public repositories read as z/OS reads them.

TEST(ParseJcl, NameFieldsSpelledLikeOperationWords) {
  // Column 3 holds the name whenever another word follows it; a word that
  // stands alone keeps its reading as the operation.
  const char* jcl =
      "//COMMAND JOB CLASS=A\n"
      "//JCLLIB JCLLIB ORDER=(MY.PROCS)\n"
      "//FTP EXEC PGM=FTP\n"
      "//OUTPUT DD SYSOUT=*\n"
      "//INPUT DD *\n"
      "put a.b\n"
      "/*\n"
      "//PROC EXEC PGM=IEFBR14\n"
      "//DD DD DSN=A.B,DISP=SHR\n"
      "//IF IF (FTP.RC = 0) THEN\n"
      "//SET EXEC PGM=X\n"
      "//ENDIF\n"
      "//OUT2 OUTPUT CLASS=B\n";
  // In the deck the first word is a name if another word follows: //PROC EXEC is a step called
  // PROC and starts no procedure, and //IF IF is an IF named IF. //ENDIF stands alone and closes
  // it. OUT2 comes after the steps of the deck and is listed with the job's OUTPUT statements.
  EXPECT_EQ(dump(jcl),
            "JOB COMMAND line=1 CLASS=A\n"
            "  JCLLIB MY.PROCS\n"
            "  OUTPUT OUT2 line=13 CLASS=B\n"
            "  STEP FTP line=3 PGM=FTP\n"
            "    DD OUTPUT line=4 SYSOUT=*\n"
            "    DD INPUT line=5 * data=1\n"
            "  STEP PROC line=8 PGM=IEFBR14\n"
            "    DD DD line=9 DSN=A.B DISP=SHR\n"
            "  IF (FTP.RC = 0) line=10 tree=RC(FTP, EQ, 0)\n"
            "    THEN\n"
            "      STEP SET line=11 PGM=X\n");
  // A name taken for an operation could turn a record into an unknown or misplaced statement,
  // which would show as a warning and not in the dump.
  EXPECT_TRUE(parse_jcl(jcl)->warnings.empty());
}

// A comment record may stand between the two halves of a quoted value. It must neither end the
// value nor add its text to it.
TEST(ParseJcl, CommentStatementInsideAContinuedQuotedString) {
  struct Case { const char* last_record; const char* parm; };
  // Blanks inside the quotes belong to the value, as in ABCDEF GHI. After the closing quote the
  // first blank ends the operands, so the apostrophe in IT'S is comment text and opens no new
  // string.
  const Case cases[] = {
      {"//             DEF',REGION=0M   COMMENT", "ABCDEF"},
      {"//             DEF'   IT'S A NOTE", "ABCDEF"},
      {"//             DEF GHI'", "ABCDEF GHI"},
  };
  for (const auto& c : cases) {
    const std::string jcl =
        std::string("//J JOB\n//S1 EXEC PGM=X,PARM='ABC\n//* A NOTE BETWEEN THE RECORDS\n") + c.last_record + "\n";
    const auto job = parse_jcl(jcl);
    const auto step = iter_execution_steps(job->steps).at(0);
    EXPECT_EQ(*as_text(*step->parameters.find("PARM")), c.parm) << c.last_record;
    // REGION is written in the first case alone, and find gives null for the other two, hence the
    // check before its value is compared.
    const auto* region = step->parameters.find("REGION");
    if (region) {
      EXPECT_EQ(*as_text(*region), "0M") << c.last_record;
    }
    // The record is kept as a comment of the job exactly once, even though it was read in the
    // middle of an open statement.
    EXPECT_EQ(job->comments.size(), 1u) << c.last_record;
  }
}

// Records are read one at a time: comment records rebuilt from continued
// comments fields keep their own texts while the statement around them is
// still being merged.
TEST(ParseJcl, ContinuedCommentsFieldsInsideAnOpenStatement) {
  // The X in column 72 continues the comments field, so the next two cards carry comment text and
  // no operands. The open parenthesis of DISP=(OLD is closed by the record after them, which
  // starts with a comma.
  const std::string jcl = "//J JOB\n//S1 EXEC PGM=X\n" + card("//IN DD DISP=(OLD  FIRST NOTE", 'X') + "\n" +
                          card("//             SECOND NOTE", 'X') + "\n" + card("//             THIRD NOTE") +
                          "\n//             ,KEEP)\n//S2 EXEC PGM=Y\n";
  const auto job = parse_jcl(jcl);
  const auto step = iter_execution_steps(job->steps).at(0);
  ASSERT_EQ(step->dd_statements.size(), 1u);
  // The operand joins records 3 and 6 as if the two comment cards between them were not there.
  EXPECT_EQ(to_jcl_text(*step->dd_statements[0]->parameters.find("DISP")), "(OLD,KEEP)");
  ASSERT_EQ(job->comments.size(), 2u);
  EXPECT_EQ(text::rstrip(job->comments[0].text), "//*             SECOND NOTE");
  EXPECT_EQ(job->comments[0].line_number, 4);
  EXPECT_EQ(text::rstrip(job->comments[1].text), "//*             THIRD NOTE");
  EXPECT_EQ(job->comments[1].line_number, 5);
  // Checks that the statement was closed properly: the EXEC after it must start a new step and not
  // be merged into the DD.
  EXPECT_EQ(iter_execution_steps(job->steps).size(), 2u);
}

// Records between an XMIT statement and its delimiter are meant for another node. They are kept as
// data and must not add jobs, steps or DDs to this job, even if they look like JCL.
TEST(ParseJcl, XmitKeepsTheRecordsItTransmits) {
  const char* jcl =
      "//J JOB\n"                       // 1
      "//S1 EXEC PGM=X\n"               // 2
      "//OUT XMIT DEST=NODE2,DLM=ZZ\n"  // 3
      "//J2 JOB CLASS=B\n"              // 4
      "//S2 EXEC PGM=Y\n"               // 5
      "//IN DD *\n"                     // 6
      "DATA\n"                          // 7
      "/*\n"                            // 8
      "ZZ\n"                            // 9
      "//S3 EXEC PGM=Z\n"               // 10
      "/*XMIT NODE3\n"                  // 11
      "//J3 JOB\n"                      // 12
      "//S4 EXEC PGM=W\n"               // 13
      "/*\n"                            // 14
      "//S5 EXEC PGM=V\n";              // 15
  const auto job = parse_jcl(jcl);
  std::vector<std::string> names;
  for (const auto& step : iter_execution_steps(job->steps)) names.push_back(step->name);
  // S2 and S4 lie inside transmitted data. S3 and S5 show that reading goes on with the record
  // after each delimiter.
  EXPECT_EQ(names, (std::vector<std::string>{"S1", "S3", "S5"}));
  EXPECT_TRUE(job->warnings.empty());
  ASSERT_EQ(job->jes_typed_statements.size(), 2u);
  // Both forms, the JCL statement and the JES2 one, give the same record type. The cast yields
  // null for any other type, and the pointers borrow from job, which has to outlive them.
  const auto* jcl_xmit = dynamic_cast<const XmitStatement*>(job->jes_typed_statements[0].get());
  const auto* jes_xmit = dynamic_cast<const XmitStatement*>(job->jes_typed_statements[1].get());
  ASSERT_NE(jcl_xmit, nullptr);
  ASSERT_NE(jes_xmit, nullptr);
  EXPECT_EQ(jcl_xmit->line_number, 3);
  EXPECT_EQ(jcl_xmit->destination, "NODE2");
  EXPECT_EQ(jcl_xmit->dlm, "ZZ");
  EXPECT_EQ(jcl_xmit->data, "//J2 JOB CLASS=B\n//S2 EXEC PGM=Y\n//IN DD *\nDATA\n/*");
  EXPECT_EQ(jes_xmit->line_number, 11);
  EXPECT_EQ(jes_xmit->destination, "NODE3");
  EXPECT_EQ(jes_xmit->data, "//J3 JOB\n//S4 EXEC PGM=W");
}

// A record that starts with // and blanks and holds operands, after a statement that did not end
// in a comma, is still joined to that statement. The price is a warning, or an error in strict
// mode.
TEST(ParseJcl, OperandsAfterAFieldWithoutACommaAreReadAsFurtherOperands) {
  const char* jcl =
      "//J JOB\n"
      "//S EXEC PGM=GIMSMP\n"           // 2
      "//         PARM=X\n"             // 3
      "//D DD DSN=A.B\n"                // 4
      "//   DCB=(RECFM=FB)\n";          // 5
  const auto job = parse_jcl(jcl);
  const auto& step = std::get<std::shared_ptr<Step>>(job->steps.at(0));
  EXPECT_EQ(step->program, "GIMSMP");
  ASSERT_NE(step->parameters.find("PARM"), nullptr);
  EXPECT_EQ(to_jcl_text(*step->parameters.find("PARM")), "X");
  ASSERT_EQ(step->dd_statements.size(), 1u);
  // The dataset name ends where its own record does; DCB from the next record becomes a parameter
  // of its own and does not run into A.B.
  EXPECT_EQ(step->dd_statements[0]->dataset_name, "A.B");
  EXPECT_NE(step->dd_statements[0]->parameters.find("DCB"), nullptr);
  // Each message names two lines: the record with the further operands and the statement it was
  // joined to, here 3 with 2 and 5 with 4.
  const std::string tail =
      " though its operand field does not end with a comma; read as further operands";
  EXPECT_EQ(job->warnings, (std::vector<std::string>{"Line 3: operands continue the statement of line 2" + tail,
                                                     "Line 5: operands continue the statement of line 4" + tail}));
  try {
    (void)parse_jcl(jcl, {.strict_mode = true});
    FAIL();
  } catch (const JCLSyntaxError& e) {
    // Raised as a syntax error and not as a structure error, at the continuing record. The message
    // is again the warning without its line prefix.
    EXPECT_EQ(e.line_number(), 3);
    EXPECT_EQ(e.message(), "operands continue the statement of line 2" + tail);
  }
}

// In a text with line feeds a carriage return ends no record by itself. It is dropped just before
// a line feed, and anywhere else it is data.
TEST(ParseJcl, AStrayCarriageReturnInALineFeedTextStaysInItsRecord) {
  const auto job = parse_jcl(
      "//J JOB\n"
      "//S1 EXEC PGM=X\n"
      "//IN DD *\n"
      "AB\rCD\n"           // 4
      "/*\n"
      "//S2 EXEC PGM=Y\r\n"  // 6
      "//OUT DD DSN=A.B,DISP=SHR\n");
  const auto steps = iter_execution_steps(job->steps);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0]->dd_statements.at(0)->inline_data, "AB\rCD");
  EXPECT_EQ(steps[1]->line_number, 6);
  EXPECT_EQ(steps[1]->dd_statements.at(0)->line_number, 7);
  EXPECT_TRUE(job->warnings.empty());
}

TEST(ParseJcl, Jes3DatasetKeepsItsRecords) {
  const char* jcl =
      "//J JOB\n"                          // 1
      "//*DATASET DDNAME=SYSIN,MODE=C\n"   // 2
      "ANY RECORD\n"                       // 3
      "//S0 EXEC PGM=NOTRUN\n"             // 4
      "//*ENDDATASET\n"                    // 5
      "//S1 EXEC PGM=X\n";                 // 6
  const auto job = parse_jcl(jcl);
  const auto steps = iter_execution_steps(job->steps);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0]->name, "S1");
  EXPECT_EQ(steps[0]->line_number, 6);
  EXPECT_TRUE(job->warnings.empty());
  ASSERT_EQ(job->jes_typed_statements.size(), 1u);
  const auto* dataset = dynamic_cast<const Jes3DatasetStatement*>(job->jes_typed_statements[0].get());
  ASSERT_NE(dataset, nullptr);
  EXPECT_EQ(dataset->line_number, 2);
  EXPECT_EQ(dataset->ddname, "SYSIN");
  // Kept as written and joined by line feeds, with neither the opening nor the closing statement
  // included.
  EXPECT_EQ(dataset->data, "ANY RECORD\n//S0 EXEC PGM=NOTRUN");

  // Without its end the data runs to the end of the text, with a warning.
  const auto open = parse_jcl("//J JOB\n//S1 EXEC PGM=X\n//*DATASET DDNAME=IN\nA\nB\n");
  ASSERT_EQ(open->jes_typed_statements.size(), 1u);
  // The reference form of dynamic_cast throws std::bad_cast on a wrong type, so no separate null
  // check is needed here.
  EXPECT_EQ(dynamic_cast<const Jes3DatasetStatement&>(*open->jes_typed_statements[0]).data, "A\nB");
  EXPECT_EQ(open->warnings, (std::vector<std::string>{
                                "Line 3: JES3 DATASET statement without //*ENDDATASET: its data runs to the end of "
                                "the text"}));
}

TEST(ParseJcl, WhatIsNotInput) {
  struct Case { const char* label; std::string jcl; };
  const Case cases[] = {
      {"end-of-file byte", "//J JOB\n//S1 EXEC PGM=X\n\x1a"},
      {"end-of-file byte after the last record", "//J JOB\n//S1 EXEC PGM=X\x1a\x1a\r\n"},
      {"/*EOF", "//J JOB\n//S1 EXEC PGM=X\n/*EOF\n//S2 EXEC PGM=Y\nNOT JCL\n"},
      {"byte-order mark", "\xEF\xBB\xBF//J JOB\n//S1 EXEC PGM=X\n"},
  };
  for (const auto& c : cases) {
    const auto job = parse_jcl(c.jcl);
    EXPECT_EQ(job->name, "J") << c.label;
    const auto steps = iter_execution_steps(job->steps);
    ASSERT_EQ(steps.size(), 1u) << c.label;
    EXPECT_EQ(steps[0]->program, "X") << c.label;
    // A leftover end-of-file byte would be a record without //, which after an EXEC turns into a
    // generated SYSIN DD. No DDs and no warnings rule that out.
    EXPECT_TRUE(steps[0]->dd_statements.empty()) << c.label;
    EXPECT_TRUE(job->warnings.empty()) << c.label;
  }
}

// JES2 statements on card images: the padding up to column 72 and the sequence number must be cut
// off before their operands are read.
TEST(ParseJcl, JesStatementsOfANumberedDeck) {
  const std::string jcl = card("/*JOBPARM LINES=200") + "\n" + card("//J JOB CLASS=A") + "\n" +
                          card("/*ROUTE PRINT RMT5") + "\n" + card("//S1 EXEC PGM=X") + "\n";
  const auto job = parse_jcl(jcl);
  ASSERT_EQ(job->jes_typed_statements.size(), 2u);
  const auto* jobparm = dynamic_cast<const JobParmStatement*>(job->jes_typed_statements[0].get());
  const auto* route = dynamic_cast<const RouteStatement*>(job->jes_typed_statements[1].get());
  ASSERT_NE(jobparm, nullptr);
  ASSERT_NE(route, nullptr);
  // The raw operand text ends at 200, without the blanks and the 00010000 that follow on the card.
  EXPECT_EQ(jobparm->raw, "LINES=200");
  EXPECT_EQ(*jobparm->parameters.find("LINES"), "200");
  EXPECT_EQ(route->destination, "RMT5");
}

TEST(ParseJcl, DsnameIsTheLongFormOfDsn) {
  const auto job = parse_jcl(
      "//J JOB\n//S1 EXEC PGM=X\n//A DD DSNAME=A.B,DISP=SHR\n//B DD DSN=C.D,DISP=SHR\n"
      "//C DD DSN=E.F,DSNAME=G.H\n//D DD DSNAME=&&TEMP,DISP=(NEW,PASS)\n");
  const auto step = iter_execution_steps(job->steps).at(0);
  EXPECT_EQ(step->get_dd("A")->dataset_name, "A.B");
  EXPECT_EQ(step->get_dd("B")->dataset_name, "C.D");
  // This DD has both spellings; its name comes from DSN=E.F and not from DSNAME=G.H.
  EXPECT_EQ(step->get_dd("C")->dataset_name, "E.F");
  // The temporary mark && has to be recognised for the long keyword just as it is for the short
  // one.
  EXPECT_TRUE(step->get_dd("D")->is_temporary());
}

TEST(ParseJcl, QuotedPositionalOperandKeepsItsEqualsSign) {
  const auto job = parse_jcl("//J JOB (ACCT),'A=B',CLASS=A\n//S1 EXEC PGM=X\n");
  // If the operand were split at the first equals sign without regard to the quotes, its key would
  // be 'A with the apostrophe still on it.
  EXPECT_FALSE(job->parameters.contains("'A"));
  // Positional operands are numbered from 0: (ACCT) is 0 and 'A=B' is 1. The value comes back
  // without its quotes.
  EXPECT_EQ(*as_text(*job->parameters.find(positional_key(1))), "A=B");
}

// The not sign may appear as ^, ~ or !, with or without a blank after it, and before a keyword or
// a parenthesis.
TEST(ParseJcl, NotSignsOfEbcdicRenderings) {
  struct Case { const char* condition; const char* tree; };
  // In the last case ^= is a single operator, NE, while the ^ before S1.ABEND negates that test
  // alone and not the whole AND.
  const Case cases[] = {
      {"^S1.RUN", "NOT(RUN(S1))"},
      {"~ S1.ABEND", "NOT(ABEND(S1))"},
      {"!(S1.RC = 0)", "NOT(RC(S1, EQ, 0))"},
      {"S1.RC ^= 0 & ^S1.ABEND", "AND(RC(S1, NE, 0), NOT(ABEND(S1)))"},
  };
  for (const auto& c : cases) {
    const auto job =
        parse_jcl(std::string("//J JOB\n//S1 EXEC PGM=X\n//  IF ") + c.condition + " THEN\n//S2 EXEC PGM=Y\n//  ENDIF\n");
    ASSERT_EQ(job->conditionals.size(), 1u) << c.condition;
    ASSERT_NE(job->conditionals[0]->condition_ast, nullptr) << c.condition;
    EXPECT_EQ(to_string(*job->conditionals[0]->condition_ast), c.tree);
  }
}

// The JCLLIB list is continued on a second card, and an INCLUDE that follows depends on it. The
// whole list has to be known before the member is looked up.
TEST(ParseJcl, IncludeMembersFromAJcllibListOverSeveralRecords) {
  testing::TempDir libs;
  // FIRST.LIB has no directory at all, so the search must go on to the next library of the list
  // instead of stopping there.
  libs.write("SECOND/LIB/COMMON.jcl", "//SHARED DD DSN=SHARED.DATA,DISP=SHR\n");
  const std::string jcl = "//J JOB\n" + card("//LIBS JCLLIB ORDER=(FIRST.LIB,") + "\n" +
                          card("//             SECOND.LIB)") + "\n//S1 EXEC PGM=X\n//  INCLUDE MEMBER=COMMON\n";
  const auto job = parse_jcl(jcl, {.proc_base_path = libs.path()});
  EXPECT_EQ(job->jcllib_order, (std::vector<std::string>{"FIRST.LIB", "SECOND.LIB"}));
  // A member that was found is read in place and leaves no entry here; the DD it holds is then
  // part of S1, the step open at the INCLUDE.
  EXPECT_TRUE(job->includes.empty());
  ASSERT_NE(iter_execution_steps(job->steps).at(0)->get_dd("SHARED"), nullptr);
}

// In strict mode a DD without a step is an error. These decks show that a step inside a procedure
// counts as one, with or without a JOB statement or a PEND.
TEST(ParseJcl, StrictModeAcceptsTheDdsOfProcedures) {
  const char* texts[] = {
      "//P PROC\n//S EXEC PGM=X\n//D DD DSN=A.B,DISP=SHR\n",
      "//P PROC\n//S EXEC PGM=X\n//D DD DSN=A.B,DISP=SHR\n//  PEND\n",
      "//J JOB\n//P PROC\n//S EXEC PGM=X\n//D DD DSN=A.B,DISP=SHR\n//  PEND\n",
  };
  for (const char* text : texts) {
    const auto job = parse_jcl(text, {.strict_mode = true});
    ASSERT_EQ(job->procedures.size(), 1u) << text;
    EXPECT_NE(std::get<std::shared_ptr<Step>>(job->procedures[0]->steps.at(0))->get_dd("D"), nullptr) << text;
  }
  // A DD before the procedure's first EXEC still belongs to no step.
  EXPECT_THROW((void)parse_jcl("//P PROC\n//D DD DSN=A.B\n//S EXEC PGM=X\n", {.strict_mode = true}), JCLStructureError);
}

// Messages quote the input, so they must stay short and printable however long or strange the
// record is.
TEST(ParseJcl, MessagesQuoteABoundedExcerpt) {
  struct Case { const char* label; std::string jcl; std::string start; };
  // The control bytes of the last case appear in the message as \x escapes. The literal is split
  // after \x7f because A, B and C are hex digits and would otherwise be taken into the escape.
  const Case cases[] = {
      {"a long line that is not JCL", std::string(1'000'000, 'X'),
       "Invalid JCL statement (must start with //): XXXX"},
      {"a long unclosed quote", "//J JOB\n//S1 EXEC PGM=X,PARM='" + std::string(1'000'000, 'Y') + "\n",
       "Unclosed quote in parameter: PGM=X,PARM='YYYY"},
      {"a long unmatched parenthesis", "//J JOB\n//S1 EXEC PGM=X,PARM=(" + std::string(1'000'000, 'Z') + "\n",
       "Unmatched parentheses in parameter: PGM=X,PARM=(ZZZZ"},
      {"binary bytes", "\x01\x02\x7f" "ABC\x1b[2J", "Invalid JCL statement (must start with //): \\x01\\x02\\x7fABC\\x1b[2J"},
  };
  for (const auto& c : cases) {
    try {
      (void)parse_jcl(c.jcl);
      ADD_FAILURE() << c.label;
    } catch (const JCLSyntaxError& e) {
      const std::string message = e.message();
      // Just the start is compared, as the quoted part of a long record is cut. The limit of 400
      // below covers the fixed wording and the excerpt together.
      EXPECT_EQ(message.substr(0, c.start.size()), c.start) << c.label;
      EXPECT_LE(message.size(), 400u) << c.label;
    }
  }
}

TEST(ParseJcl, ExecThatNamesNoProgramOrProcedure) {
  // PGM, PROC or any positional operand names what runs, whatever its value.
  struct Case { const char* exec; bool names_nothing; };
  // PGM= with an empty value still counts as naming a program, and ,SECOND counts because a second
  // positional operand is there. PARM='PGM=X' does not count: the PGM= lies inside a quoted value.
  const Case cases[] = {
      {"EXEC PGM=IEFBR14", false}, {"EXEC PGM=", false},         {"EXEC PGM=(A,B)", false},
      {"EXEC PROC=MYPROC", false}, {"EXEC MYPROC,ENV=T", false}, {"EXEC ,SECOND", false},
      {"EXEC REGION=4M", true},    {"EXEC PARM='PGM=X'", true},  {"EXEC COND=(4,LT),TIME=5", true},
  };
  const std::string message = "EXEC statement names no program or procedure";
  for (const auto& c : cases) {
    const std::string jcl = std::string("//J JOB\n//S1 ") + c.exec + "\n//DD1 DD DUMMY\n";
    const auto job = parse_jcl(jcl);
    EXPECT_EQ(job->warnings, c.names_nothing ? std::vector<std::string>{"Line 2: " + message}
                                             : std::vector<std::string>{})
        << c.exec;
    // The step is kept in both kinds of case, so its DDs still have a step to belong to when the
    // warning is given.
    ASSERT_EQ(iter_execution_steps(job->steps).size(), 1u) << c.exec;
    ParseOptions strict;
    strict.strict_mode = true;
    try {
      (void)parse_jcl(jcl, strict);
      // Reached when strict mode accepted the deck, which is right just for an EXEC that names
      // something to run.
      EXPECT_FALSE(c.names_nothing) << c.exec;
    } catch (const JCLSyntaxError& e) {
      // A procedure that no library holds raises too, for its own reason.
      EXPECT_EQ(e.message() == message, c.names_nothing) << c.exec << ": " << e.message();
      if (c.names_nothing) {
        EXPECT_EQ(e.line_number(), 2) << c.exec;
      }
    }
  }
}

// A second JOB statement is an easy way to get a name of any shape into a warning: its name is
// quoted in the text.
TEST(ParseJcl, WarningsQuoteNamesAsTheirExcerpt) {
  // The names a warning quotes, plain or not, read as text::excerpt gives them;
  // a text that is not UTF-8 was read as Latin-1 first, so a stray byte is
  // quoted as its letter.
  const struct {
    // The first member is the bytes put into the deck, the second the name as UTF-8 once read.
    // They differ for the lone byte 0xFF, which becomes a two-byte letter.
    std::string written;
    std::string read;
  } names[] = {
      {"PAY1", "PAY1"},
      {std::string(200, 'N'), std::string(200, 'N')},
      {std::string(201, 'N'), std::string(201, 'N')},
      {"A\x7f" "B", "A\x7f" "B"},
      {"A\x01" "B", "A\x01" "B"},
      {"A\x1b[2J", "A\x1b[2J"},
      {"CAF\xC3\x89", "CAF\u00C9"},
      {"A\xFF" "B", "A\u00FF" "B"},
      {"A~{}", "A~{}"},
  };
  for (const auto& name : names) {
    const auto job = parse_jcl("//FIRST JOB\n//" + name.written + " JOB\n");
    // The expected text goes through text::excerpt as well, so the test holds whether or not the
    // function shortens or rewrites a given name.
    EXPECT_EQ(job->warnings, (std::vector<std::string>{"Line 2: another JOB statement (" + text::excerpt(name.read) +
                                                        "): its steps are read as part of job FIRST"}))
        << text::excerpt(name.read);
  }
  // Here the warning is spelled out in full, so that a change in text::excerpt cannot alter both
  // sides of the comparison at once.
  EXPECT_EQ(parse_jcl(std::string("//FIRST JOB\n//A\xFF" "B JOB\n"))->warnings,
            (std::vector<std::string>{"Line 2: another JOB statement (A\u00FF" "B): its steps are read as part of job FIRST"}));
}

TEST(ParseJcl, IfConditionText) {
  struct Case { const char* text; const char* condition; bool then; };
  // The condition is taken from after the IF operation to before THEN, parentheses included. THEN
  // may follow a closing parenthesis without a blank, and a first IF is a name if a second one
  // comes after it.
  const Case cases[] = {
      {"//  IF (A.RC = 0) THEN", "(A.RC = 0)", true},
      {"//CHK IF RC=0 THEN", "RC=0", true},
      {"//IF (RC>4)THEN", "(RC>4)", true},
      {"//  IF A.RUN", "A.RUN", false},
      {"//IFX IF ABEND THEN", "ABEND", true},
      {"//IF IF (RC=0) THEN", "(RC=0)", true},
      {"//IF IF(RC=0) THEN", "(RC=0)", true},
  };
  for (const auto& c : cases) {
    // Set afresh for each case, so that a true from the case before cannot pass for the result of
    // the record without THEN.
    bool then = false;
    EXPECT_EQ(_extract_if_condition(c.text, &then), c.condition) << c.text;
    EXPECT_EQ(then, c.then) << c.text;
  }
}

// A relational expression goes on in the next record without a comma: the
// condition reads as written, with its tree and no warning.
TEST(ParseJcl, IfConditionsContinuedWithoutAComma) {
  struct Case {
    const char* records;
    const char* condition;
    const char* tree;
  };
  // The operator may end one record or start the next, and THEN may have a record to itself. The
  // parts are joined with one blank, so the column at which a record goes on does not show in the
  // condition.
  const Case cases[] = {
      {"// IF RC > 4 &\n//    RC < 16 THEN\n", "RC > 4 & RC < 16", "AND(RC(none, GT, 4), RC(none, LT, 16))"},
      {"//CHK IF S1.RC = 0 |\n//          S1.ABENDCC = S0C4\n//  THEN\n", "S1.RC = 0 | S1.ABENDCC = S0C4",
       "OR(RC(S1, EQ, 0), ABENDCC(S1, EQ, S0C4))"},
      {"// IF RC > 4\n// & RC < 16 THEN\n", "RC > 4 & RC < 16", "AND(RC(none, GT, 4), RC(none, LT, 16))"},
      {"// IF (RC > 4 &\n//     RC < 16)\n//     THEN\n", "(RC > 4 & RC < 16)", "AND(RC(none, GT, 4), RC(none, LT, 16))"},
  };
  for (const auto& c : cases) {
    // Strict mode runs the same checks: a deck that was read just with a warning would raise
    // there.
    for (const bool strict : {false, true}) {
      const auto job = parse_jcl(std::string("//J JOB\n//S1 EXEC PGM=X\n") + c.records + "//S2 EXEC PGM=Y\n// ENDIF\n",
                                 {.strict_mode = strict});
      ASSERT_EQ(job->conditionals.size(), 1u) << c.records;
      EXPECT_EQ(job->conditionals[0]->condition, c.condition) << c.records;
      ASSERT_NE(job->conditionals[0]->condition_ast, nullptr) << c.records;
      EXPECT_EQ(to_string(*job->conditionals[0]->condition_ast), c.tree) << c.records;
      EXPECT_EQ(job->conditionals[0]->then_steps.size(), 1u) << c.records;
      EXPECT_EQ(job->warnings, std::vector<std::string>{}) << c.records;
    }
  }
}

// An error's column is the column of the offending character in its record,
// and its line that record's, however many records the statement joins.
TEST(ParseJcl, ErrorColumnsAreColumnsOfTheRecord) {
  struct Case {
    const char* label;
    std::string records;  // after "//J JOB"
    int line;
    int column;
    std::string message;
  };
  const Case cases[] = {
      {"an open apostrophe", "//S1 EXEC PGM=X,PARM='ABC\n", 2, 22, "Unclosed quote in parameter: PGM=X,PARM='ABC"},
      {"characters, not bytes", "//S1 EXEC PARM='\u00e9',X=)\n", 2, 22,
       "Unmatched parentheses in parameter: PARM='\u00e9',X=)"},
      {"after DATA", "//IN DD DATA,DLM='AB\n", 2, 18, "Unclosed quote in parameter: DLM='AB"},
      {"a card image", card("//S1 EXEC PGM=X,PARM='ABC") + "\n", 2, 22,
       "Unclosed quote in parameter: PGM=X,PARM='ABC"},
      {"in a continuation record", "//STEP01 EXEC PGM=X,PARM='A B',\n//   X=Y,Z='Q\n", 3, 12,
       "Unclosed quote in parameter: PGM=X,PARM='A B',X=Y,Z='Q"},
      {"in the third record", "//STEP01 EXEC PGM=X,\n//* NOTE\n//      A=1,\n//      PARM=(A,B))\n", 5, 19,
       "Unmatched parentheses in parameter: PGM=X,A=1,PARM=(A,B))"},
      {"in the first record of a continued statement", "//S1 EXEC PGM=X,PARM=(A,B)),\n//      A=1\n", 2, 27,
       "Unmatched parentheses in parameter: PGM=X,PARM=(A,B)),A=1"},
  };
  for (const auto& c : cases) {
    try {
      (void)parse_jcl("//J JOB\n" + c.records);
      ADD_FAILURE() << c.label;
    } catch (const JCLSyntaxError& e) {
      EXPECT_EQ(e.line_number(), c.line) << c.label;
      EXPECT_EQ(e.column_number(), c.column) << c.label;
      // The message quotes the joined operands of the whole statement, while line and column point
      // into the single record at fault.
      EXPECT_EQ(e.message().substr(0, c.message.size()), c.message) << c.label;
    }
  }
}

// In-stream data is its records joined by line feeds: one blank record is
// "", and a DD that no record follows has none, whatever ends its data.
TEST(ParseJcl, OneBlankRecordIsOneRecordAndNoRecordsAreNone) {
  struct Case {
    const char* label;
    std::string data;  // what follows "//IN DD ..."
    std::optional<std::string> inline_data;
    const char* dumped;  // the DD's dump line
  };
  // The record count in the dump is one more than the number of line feeds: "" is one record and
  // "\n" is two. An unset value means that no record followed, and then the dump has no data=
  // part.
  const Case cases[] = {
      {"one blank record", "//IN DD *\n\n/*\n", "", "    DD IN line=3 * data=1"},
      {"two blank records", "//IN DD *\n\n\n/*\n", "\n", "    DD IN line=3 * data=2"},
      {"a blank record before a statement", "//IN DD *\n\n//OUT DD DUMMY\n", "", "    DD IN line=3 * data=1"},
      {"no records before the delimiter", "//IN DD *\n/*\n", std::nullopt, "    DD IN line=3 *"},
      {"no records before a statement", "//IN DD *\n//OUT DD DUMMY\n", std::nullopt, "    DD IN line=3 *"},
      {"no records before the end", "//IN DD *\n", std::nullopt, "    DD IN line=3 *"},
      {"no records before a DLM", "//IN DD DATA,DLM=ZZ\nZZ\n", std::nullopt, "    DD IN line=3 DATA DLM=ZZ"},
  };
  for (const auto& c : cases) {
    const auto job = parse_jcl("//J JOB\n//S EXEC PGM=X\n" + c.data);
    const auto in = iter_execution_steps(job->steps).at(0)->get_dd("IN");
    ASSERT_NE(in, nullptr) << c.label;
    EXPECT_EQ(in->inline_data, c.inline_data) << c.label;
    // The line feed at the end makes the match cover the rest of the line; without it, an expected
    // "* " form with no data could also match a line that goes on with data=1.
    EXPECT_NE(dump_job(*job).find(std::string(c.dumped) + "\n"), std::string::npos) << c.label << "\n" << dump_job(*job);
  }
}

// The JES2 job-group statements are not modelled, but they continue after a
// comma as every statement does: no warning of a missing one.
TEST(ParseJcl, StatementsOfUnmodelledOperationsContinueAfterTheirCommas) {
  // The record with CONCURRENT has a comment after its comma, which must not hide the comma and so
  // break the continuation.
  const char* jcl =
      "//J JOB\n"
      "// JOBGROUP NAME=G1,\n"
      "//  OWNER=ME\n"
      "// CONCURRENT NAME=JOBB,   COMMENT\n"
      "//   NAME=JOBC\n"
      "//G2 JOBGROUP OWNER=ME,\n"
      "//   HOLD=NO\n"
      "//S1 EXEC PGM=X\n";
  const auto job = parse_jcl(jcl);
  // The one warning is for the JOBGROUP with a name field; the two unnamed statements before it
  // pass in silence. Their continuation records are consumed with them, so none is reported as
  // operands after a missing comma.
  EXPECT_EQ(job->warnings, std::vector<std::string>{"Line 6: unknown statement type 'JOBGROUP' ignored"});
  // An unknown statement type stays a warning in strict mode and does not raise.
  EXPECT_NO_THROW((void)parse_jcl(jcl, {.strict_mode = true}));
  EXPECT_EQ(iter_execution_steps(job->steps).at(0)->line_number, 8);
}

// Columns 73-80 hold a sequence number, never a statement: a card blank in
// columns 1-72 is a blank record, and a message quotes columns 1-71 of one.
TEST(ParseJcl, TheSequenceFieldIsNeverTheStatement) {
  // A card whose columns 1 to 72 are blank but which carries a sequence number, so the line is not
  // empty as text.
  const std::string blank = card("", ' ', "00120000") + "\n";
  const std::string plain = "//J JOB\n//S1 EXEC PGM=X\n//D DD DUMMY\n";
  // Each numbered blank card is matched by an empty line, so the two dumps agree in their line
  // numbers as well.
  EXPECT_EQ(dump(blank + "//J JOB\n" + blank + "//S1 EXEC PGM=X\n" + blank + "//D DD DUMMY\n" + blank),
            dump("\n//J JOB\n\n//S1 EXEC PGM=X\n\n//D DD DUMMY\n\n"));
  // Taken as data, a blank card after the last DD or before the JOB statement would have been
  // reported.
  EXPECT_TRUE(parse_jcl(blank + plain + blank)->warnings.empty());
  try {
    (void)parse_jcl("//J JOB\n" + card("  NOT JCL", ' ', "00120000") + "\n");
    ADD_FAILURE() << "no error";
  } catch (const JCLSyntaxError& e) {
    // The excerpt starts at the first word of the record and ends before column 73, so 00120000 is
    // not quoted.
    EXPECT_EQ(e.message(), "Invalid JCL statement (must start with //): NOT JCL");
    EXPECT_EQ(e.line_number(), 2);
  }
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// The DD of that name anywhere in the job's steps, or null.
std::shared_ptr<DDStatement> find_dd(const Job& job, std::string_view name) {
  // Steps are searched in execution order and the first match wins. If two steps have a DD of the
  // same name, the earlier step's is returned.
  for (const auto& step : iter_execution_steps(job.steps)) {
    if (auto dd = step->get_dd(name)) return dd;
  }
  return nullptr;
}

// Looks for the text anywhere within a warning, so a test can leave out the line prefix or the end
// of the message.
bool has_warning(const Job& job, std::string_view text) {
  return std::any_of(job.warnings.begin(), job.warnings.end(),
                     [&](const std::string& w) { return w.find(text) != std::string::npos; });
}

TEST(ParseJcl, StatementsKeepTheLinesOfTheFileTheyAreIn) {
  testing::TempDir libs;
  // PAYDEFS includes INNER in its middle, so the statement after the nested INCLUDE shows whether
  // counting goes on in the right file. Its last DD repeats DSN to cause a warning on a known
  // line.
  libs.write("PROD.PROCLIB/PAYDEFS.jcl",
             "//IN1 DD DSN=A.B,DISP=SHR\n"
             "//* a comment of the member\n"
             "//  INCLUDE MEMBER=INNER\n"
             "//IN2 DD DSN=C.D,DISP=SHR,DSN=E.F\n");
  libs.write("PROD.PROCLIB/INNER.jcl", "//* inner\n//IN3 DD DSN=G.H,DISP=SHR\n");
  const char* jcl =
      "//J JOB\n"
      "//LIBS JCLLIB ORDER=PROD.PROCLIB\n"
      "//S1 EXEC PGM=A\n"
      "// INCLUDE MEMBER=PAYDEFS\n"
      "//S2 EXEC PGM=B\n"
      "//OUT DD DSN=X.Y,DISP=SHR\n"
      "//  INCLUDE MEMBER=NOSUCH\n"
      "//S3 EXEC PGM=C\n";
  const auto job = parse_jcl(std::string(jcl), {.proc_base_path = libs.path()});
  struct Case {
    const char* dd;
    int line;
    const char* member;
  } cases[] = {
      {"IN1", 1, "PAYDEFS"}, {"IN3", 2, "INNER"}, {"IN2", 4, "PAYDEFS"}, {"OUT", 6, ""},
  };
  for (const auto& c : cases) {
    const auto dd = find_dd(*job, c.dd);
    ASSERT_NE(dd, nullptr) << c.dd;
    EXPECT_EQ(dd->line_number, c.line) << c.dd;
    EXPECT_EQ(dd->include_member, c.member) << c.dd;
  }
  const auto steps = iter_execution_steps(job->steps);
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[1]->line_number, 5);
  EXPECT_EQ(steps[1]->include_member, "");
  EXPECT_EQ(steps[2]->line_number, 8);
  // Just the INCLUDE whose member was not found is left, with its line in the deck; PAYDEFS and
  // INNER were replaced by their contents.
  ASSERT_EQ(job->includes.size(), 1u);
  EXPECT_EQ(job->includes[0], (IncludeRef{"NOSUCH", 7, ""}));
  // A warning about a member's statement names the member and its line there.
  EXPECT_TRUE(has_warning(*job, "Line 4 of member PAYDEFS: duplicate parameter 'DSN'")) << job->warnings.at(0);
  EXPECT_EQ(source_line_label(4, "PAYDEFS"), "Line 4 of member PAYDEFS");
  EXPECT_EQ(source_line_label(12, ""), "Line 12");
}

TEST(ParseJcl, MemberLinesInStreamDataAndErrors) {
  testing::TempDir libs;
  libs.write("LIB/DATA.jcl", "//SYSIN DD *\n  CONTROL CARD\n/*\n//   IF RC < 4 THEN\n");
  libs.write("LIB/BAD.jcl", "//OK DD DUMMY\n//S EXEC PGM=X,PARM='OPEN\n");
  libs.write("LIB/JOINED.jcl", "//OK DD DUMMY\n//S EXEC PGM=X,\n//  PARM=(A))\n");
  struct Case {
    const char* name;
    std::string jcl;
    int line;
    const char* expected;  // a warning, or the error's text
  } cases[] = {
      {"data of a member stays with its DD", "//J JOB\n//L JCLLIB ORDER=LIB\n//S1 EXEC PGM=A\n// INCLUDE MEMBER=DATA\n",
       4, "Line 4 of member DATA: IF statement without ENDIF"},
      {"an error in a member names it", "//J JOB\n//L JCLLIB ORDER=LIB\n//S1 EXEC PGM=A\n// INCLUDE MEMBER=BAD\n", 2,
       "member BAD: "},
      {"an error in a member's continuation names its record there",
       "//J JOB\n//L JCLLIB ORDER=LIB\n//S1 EXEC PGM=A\n// INCLUDE MEMBER=JOINED\n", 3, "member JOINED: "},
  };
  for (const auto& c : cases) {
    // DATA parses and is checked inside the try, while BAD and JOINED are expected to raise and
    // are checked in the catch. Should one of those two parse after all, the checks on its warning
    // and on SYSIN would fail.
    try {
      const auto job = parse_jcl(c.jcl, {.proc_base_path = libs.path()});
      EXPECT_TRUE(has_warning(*job, c.expected)) << c.name;
      const auto sysin = find_dd(*job, "SYSIN");
      ASSERT_NE(sysin, nullptr) << c.name;
      EXPECT_EQ(sysin->inline_data, "  CONTROL CARD") << c.name;
      EXPECT_EQ(sysin->line_number, 1) << c.name;
      ASSERT_EQ(job->conditionals.size(), 1u) << c.name;
      EXPECT_EQ(job->conditionals[0]->line_number, c.line) << c.name;
      EXPECT_EQ(job->conditionals[0]->include_member, "DATA") << c.name;
    } catch (const JCLSyntaxError& e) {
      EXPECT_EQ(e.line_number(), c.line) << c.name;
      EXPECT_NE(e.message().find(c.expected), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

// ORDER is resolved when the JCLLIB is read, with the SET symbols known by then, because members
// and procedures after it are looked up at once through that list.
TEST(ParseJcl, JcllibOrderTakesTheSymbolsInForceWhereItStands) {
  testing::TempDir libs;
  libs.write("PROD.PROCLIB/PAYPOST.jcl", "//PAYPOST PROC\n//P1 EXEC PGM=POSTER\n");
  libs.write("PROD.PROCLIB/PAYDEFS.jcl", "//DEFS DD DSN=PAY.DEFS,DISP=SHR\n");
  libs.write("TESTUSER.PROCLIB/MINE.jcl", "//MINE PROC\n//M1 EXEC PGM=MINE\n");
  struct Case {
    const char* name;
    const char* jcl;
    std::vector<std::string> order;
    // An empty string selects the other check below, that PAYPOST was not found.
    const char* procedure;  // found in the library, or "" for none found
    bool member_spliced;
  } cases[] = {
      {"SET before JCLLIB",
       "//J JOB\n// SET HLQ=PROD\n//LIBS JCLLIB ORDER=&HLQ..PROCLIB\n//S1 EXEC PAYPOST\n// INCLUDE MEMBER=PAYDEFS\n",
       {"PROD.PROCLIB"}, "PAYPOST", true},
      {"a list and a value that refers to another SET",
       "//J JOB\n// SET Q=PROD\n// SET HLQ=&Q\n//LIBS JCLLIB ORDER=(NONE,&HLQ..PROCLIB)\n//S1 EXEC PAYPOST\n"
       "// INCLUDE MEMBER=PAYDEFS\n",
       {"NONE", "PROD.PROCLIB"}, "PAYPOST", true},
      {"a system symbol", "//J JOB\n//LIBS JCLLIB ORDER=&SYSUID..PROCLIB\n//S1 EXEC MINE\n",
       {"TESTUSER.PROCLIB"}, "MINE", false},
      {"a SET after the JCLLIB does not reach it",
       "//J JOB\n//LIBS JCLLIB ORDER=&HLQ..PROCLIB\n// SET HLQ=PROD\n//S1 EXEC PAYPOST\n// INCLUDE MEMBER=PAYDEFS\n",
       {"&HLQ..PROCLIB"}, "", false},
  };
  for (const auto& c : cases) {
    // An empty list of system libraries leaves the libraries named by the JCLLIB as the ones that
    // can supply a procedure.
    const auto job = parse_jcl(std::string(c.jcl), {.proc_base_path = libs.path(), .system_libraries = {}});
    // The system symbol &SYSUID gets the value TESTUSER here, though a DD's dataset name keeps it
    // as written. A symbol with no value yet stays in the list as text, and so matches no
    // directory.
    EXPECT_EQ(job->jcllib_order, c.order) << c.name;
    if (*c.procedure) {
      ASSERT_NE(job->get_procedure(c.procedure), nullptr) << c.name;
    } else {
      EXPECT_EQ(job->get_procedure("PAYPOST"), nullptr) << c.name;
    }
    // DEFS comes from the included member, so its presence tells whether the INCLUDE found its
    // library. The case with &SYSUID has no INCLUDE and expects none.
    EXPECT_EQ(find_dd(*job, "DEFS") != nullptr, c.member_spliced) << c.name;
  }
}

// A symbol may be set several times. A use takes the value in force at its place in the text, or
// the last value of all if no SET of that name comes before it.
TEST(ParseJcl, ASetSymbolTakesTheValueOfTheLastSetBeforeItsUse) {
  struct Case {
    const char* name;
    const char* jcl;
    std::vector<std::pair<const char*, const char*>> dsns;  // DD name, dataset name
  } cases[] = {
      {"a later SET does not reach back",
       "//J JOB\n// SET A=P\n//S1 EXEC PGM=X\n//D1 DD DSN=X.&A,DISP=SHR\n// SET A=Q\n//D2 DD DSN=X.&A,DISP=SHR\n",
       {{"D1", "X.P"}, {"D2", "X.Q"}}},
      {"a use before any SET of the name reads the last",
       "//J JOB\n//S1 EXEC PGM=X\n//D1 DD DSN=X.&A,DISP=SHR\n// SET A=P\n// SET A=Q\n//D2 DD DSN=X.&A,DISP=SHR\n",
       {{"D1", "X.Q"}, {"D2", "X.Q"}}},
      {"a SET that refers to another takes its value then",
       "//J JOB\n// SET A=P\n// SET B=&A..B\n// SET A=Q\n//S1 EXEC PGM=X\n//D1 DD DSN=X.&B,DISP=SHR\n"
       "//D2 DD DSN=&A..&B,DISP=SHR\n",
       {{"D1", "X.P.B"}, {"D2", "Q.P.B"}}},
      {"between the DDs of one step",
       "//J JOB\n// SET A=P\n//S1 EXEC PGM=X\n//D1 DD DSN=X.&A,DISP=SHR\n// SET A=Q\n//D2 DD DSN=X.&A,DISP=SHR\n"
       "// SET A=R\n//S2 EXEC PGM=Y\n//D3 DD DSN=X.&A,DISP=SHR\n",
       {{"D1", "X.P"}, {"D2", "X.Q"}, {"D3", "X.R"}}},
      {"a forward reference in an earlier value",
       "//J JOB\n// SET B=&A..Z\n// SET A=P\n//S1 EXEC PGM=X\n//D1 DD DSN=X.&B,DISP=SHR\n// SET B=W\n"
       "//D2 DD DSN=X.&B,DISP=SHR\n",
       {{"D1", "X.P.Z"}, {"D2", "X.W"}}},
  };
  // In the third case B took P.B while A was P, so after A=Q the name &A..&B gives Q.P.B. In the
  // last case B was set before A and kept its reference, which D1 resolves to P.Z with the A then
  // in force.
  for (const auto& c : cases) {
    const auto job = parse_jcl(std::string(c.jcl));
    for (const auto& [dd_name, dsn] : c.dsns) {
      const auto dd = find_dd(*job, dd_name);
      ASSERT_NE(dd, nullptr) << c.name << " " << dd_name;
      EXPECT_EQ(dd->dataset_name, dsn) << c.name << " " << dd_name;
    }
  }
  // EXEC parameters, and what a procedure call sees, are read where they stand.
  const auto job = parse_jcl(std::string(
      "//J JOB\n// SET A=P\n//S1 EXEC PGM=X,PARM=&A\n//S2 EXEC MYPROC\n// SET A=Q\n//S3 EXEC PGM=Y,PARM=&A\n"));
  const auto steps = iter_execution_steps(job->steps);
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(to_jcl_text(*steps[0]->parameters.find("PARM")), "P");
  EXPECT_EQ(to_jcl_text(*steps[2]->parameters.find("PARM")), "Q");
  // The number of SET assignments read before the step. Here A=P came before S2 and A=Q after it,
  // which gives 1.
  EXPECT_EQ(steps[1]->sets_in_force, 1u);
  ASSERT_EQ(job->set_assignments.size(), 2u);
  // Assignments are kept in the order of the text, with name, value, line and member, so a name
  // set twice has two entries.
  EXPECT_EQ(job->set_assignments[1], (SetAssignment{"A", "Q", 5, ""}));
  // Rebuilds the table from the first assignments, as many as the count says: with 1 that is A=P,
  // the value S2 sees.
  EXPECT_EQ(*set_values_in_force(*job, steps[1]->sets_in_force).find("A"), "P");
  // With a count of 0 no SET came before, and the table falls back to the last value of A, by the
  // same rule as for a DD.
  EXPECT_EQ(*set_values_in_force(*job, 0).find("A"), "Q");
  EXPECT_EQ(*job->set_statements.find("A"), "Q");
}

// parse_jobs splits a text at its JOB statements into separate jobs, and parse_jcl reads the same
// text as a single job. Both must keep libraries, symbols and OUTPUT names of one job from
// reaching another.
TEST(ParseJcl, EachJobOfAStreamIsAJobOfItsOwn) {
  testing::TempDir libs;
  // The same procedure name exists in both libraries with a different program, so the program
  // tells which library was searched.
  libs.write("LIB.ONE/PROCA.jcl", "//PROCA PROC\n//A1 EXEC PGM=FROMONE\n");
  libs.write("LIB.TWO/PROCA.jcl", "//PROCA PROC\n//A1 EXEC PGM=FROMTWO\n");
  const std::string jcl =
      "//JOB1 JOB\n"
      "//LIBS JCLLIB ORDER=LIB.ONE\n"
      "//JOBLIB DD DSN=ONE.LOAD,DISP=SHR\n"
      "// SET A=ONE\n"
      "//OUT1 OUTPUT CLASS=X\n"
      "//S1 EXEC PROCA\n"
      "//S2 EXEC PGM=X\n"
      "//D1 DD DSN=&A..DATA,DISP=(NEW,CATLG),SYSOUT=*,OUTPUT=*.OUT1\n"
      "//  IF RC = 0 THEN\n"
      "//JOB2 JOB\n"
      "//JOBLIB DD DSN=TWO.LOAD,DISP=SHR\n"
      "//LIBS JCLLIB ORDER=LIB.TWO\n"
      "//S1 EXEC PROCA\n"
      "//S2 EXEC PGM=Y\n"
      "//D1 DD DSN=&A..DATA,DISP=(NEW,CATLG),OUTPUT=*.OUT1\n"
      "//JOB3 JOB\n"
      "//S1 EXEC PROCA\n";
  // Both ways of reading get the same options, and without system libraries a job that names no
  // JCLLIB has nowhere to find PROCA.
  const ParseOptions options{.proc_base_path = libs.path(), .system_libraries = {}};
  const auto jobs = parse_jobs(jcl, options);
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0]->name, "JOB1");
  EXPECT_EQ(jobs[1]->name, "JOB2");
  // Lines are counted through the whole text and do not start again at each JOB statement.
  EXPECT_EQ(jobs[1]->line_number, 10);
  // Each job has its own JCLLIB (and the procedure it finds there), JOBLIB and SET symbols.
  ASSERT_EQ(jobs[0]->joblib_dds.size(), 1u);
  EXPECT_EQ(jobs[0]->joblib_dds[0]->dataset_name, "ONE.LOAD");
  ASSERT_EQ(jobs[1]->joblib_dds.size(), 1u);
  EXPECT_EQ(jobs[1]->joblib_dds[0]->dataset_name, "TWO.LOAD");
  EXPECT_EQ(jobs[1]->jcllib_order, (std::vector<std::string>{"LIB.TWO"}));
  EXPECT_EQ(jobs[0]->get_procedure("PROCA")->steps.size(), 1u);
  EXPECT_EQ(std::get<std::shared_ptr<Step>>(jobs[0]->get_procedure("PROCA")->steps[0])->program, "FROMONE");
  EXPECT_EQ(std::get<std::shared_ptr<Step>>(jobs[1]->get_procedure("PROCA")->steps[0])->program, "FROMTWO");
  // The third job has no JCLLIB. Finding PROCA here would mean that a library list had carried
  // over from an earlier job.
  EXPECT_EQ(jobs[2]->get_procedure("PROCA"), nullptr);
  EXPECT_EQ(find_dd(*jobs[0], "D1")->dataset_name, "ONE.DATA");
  EXPECT_EQ(find_dd(*jobs[1], "D1")->dataset_name, "&A..DATA");  // job 2 sets no A
  EXPECT_TRUE(jobs[1]->set_statements.empty());
  // An OUTPUT reference resolves within its own job; an IF left open ends with it.
  EXPECT_TRUE(jobs[0]->unresolved_output_refs.empty());
  EXPECT_EQ(jobs[1]->unresolved_output_refs, (std::vector<UnresolvedOutputRef>{{"S2", "OUT1", 15}}));
  EXPECT_TRUE(has_warning(*jobs[0], "Line 9: IF statement without ENDIF"));
  // The IF left open by the first job must not enclose the steps of the second one or be reported
  // twice.
  EXPECT_FALSE(has_warning(*jobs[1], "IF statement without ENDIF"));
  for (const auto& job : jobs) EXPECT_FALSE(has_warning(*job, "another JOB statement")) << job->name;

  // The one job parse_jcl gives holds every step, and mixes nothing.
  const auto all = parse_jcl(jcl, options);
  EXPECT_EQ(all->name, "JOB1");
  const auto steps = iter_execution_steps(all->steps);
  // The steps in order are S1 and S2 of the first job, S1 and S2 of the second and S1 of the
  // third, which gives the indexes used below.
  ASSERT_EQ(steps.size(), 5u);
  EXPECT_EQ(steps[1]->name, "S2");
  EXPECT_EQ(steps[1]->dd_statements.size(), 1u);  // job 2's JOBLIB is no DD of it
  // Jobs of the stream are numbered from 0, and the number on a step tells which JOB statement it
  // came under even though all steps share one Job.
  EXPECT_EQ(steps[1]->stream_job, 0u);
  EXPECT_EQ(steps[3]->stream_job, 1u);
  EXPECT_EQ(steps[4]->stream_job, 2u);
  ASSERT_EQ(all->joblib_dds.size(), 1u);
  // The list of the first job is kept; the JCLLIB of the second does not replace or extend it.
  EXPECT_EQ(all->jcllib_order, (std::vector<std::string>{"LIB.ONE"}));
  EXPECT_EQ(all->unresolved_output_refs, (std::vector<UnresolvedOutputRef>{{"S2", "OUT1", 15}}));
  EXPECT_TRUE(has_warning(*all, "Line 10: another JOB statement (JOB2): its steps are read as part of job JOB1"));
  // Two steps have a D1; the search finds that of the first job, where A was ONE.
  EXPECT_EQ(find_dd(*all, "D1")->dataset_name, "ONE.DATA");
  // Each job keeps the procedure its own JCLLIB gave it, and so each inline one.
  ASSERT_EQ(all->procedures.size(), 2u);
  // The second argument limits the lookup to the procedures of that job in the stream, which is
  // needed since both have the same name.
  EXPECT_EQ(std::get<std::shared_ptr<Step>>(all->get_procedure("PROCA", 0)->steps[0])->program, "FROMONE");
  EXPECT_EQ(std::get<std::shared_ptr<Step>>(all->get_procedure("PROCA", 1)->steps[0])->program, "FROMTWO");
  EXPECT_EQ(all->get_procedure("PROCA", 2), nullptr);
  const auto inline_twice = parse_jcl(std::string("//J1 JOB\n//P PROC\n//A EXEC PGM=ONE\n// PEND\n//S EXEC P\n"
                                                  "//J2 JOB\n//P PROC\n//A EXEC PGM=TWO\n// PEND\n//S EXEC P\n"));
  // The second inline P is no duplicate that replaces the first. Both stay, told apart by their
  // line and by stream_job.
  ASSERT_EQ(inline_twice->procedures.size(), 2u);
  EXPECT_EQ(inline_twice->procedures[1]->line_number, 7);
  EXPECT_EQ(inline_twice->procedures[1]->stream_job, 1u);
  // A text without a JOB statement is one job.
  EXPECT_EQ(parse_jobs(std::string("//S1 EXEC PGM=X\n")).size(), 1u);
}

}  // namespace
}  // namespace corvane
