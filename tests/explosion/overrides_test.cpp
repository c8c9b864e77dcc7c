// Procedure DD overrides as z/OS applies them, through parse_jcl and explode_job:
// merging, concatenations, the step an unqualified DD joins, unknown steps.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "corvane/frontend/parser.hpp"
#include "corvane/explosion/audit.hpp"
#include "corvane/explosion/explosion.hpp"
#include "corvane/model/dump.hpp"
#include "corvane/sources/proc_loader.hpp"
#include "support/fixtures.hpp"
#include "support/log_capture.hpp"

namespace corvane {
namespace {

using Strings = std::vector<std::string>;

// Three steps: S1 with a dataset, a DUMMY and in-stream data, S2 with a
// concatenated STEPLIB, S3 inside an IF block.
constexpr const char* kProcedure =
    "//J        JOB\n"                                                      // 1
    "//O1       OUTPUT CLASS=A\n"                                           // 2
    "//P        PROC\n"                                                     // 3
    "//S1       EXEC PGM=IEBGENER\n"                                        // 4
    "//SYSUT1   DD DSN=IN.DATA,DISP=SHR\n"                                  // 5
    "//SYSUT2   DD DSN=KEEP.ME,DISP=(NEW,CATLG),SPACE=(TRK,1),UNIT=SYSDA,\n"  // 6
    "//            DCB=(RECFM=FB,LRECL=80)\n"                               // 7
    "//NUL      DD DUMMY,DCB=BLKSIZE=800\n"                                 // 8
    "//SYSIN    DD *\n"                                                     // 9
    "CARD\n"                                                                // 10
    "/*\n"                                                                  // 11
    "//S2       EXEC PGM=LOADER\n"                                          // 12
    "//STEPLIB  DD DSN=PROC.LIB1,DISP=SHR\n"                                // 13
    "//         DD DSN=PROC.LIB2,DISP=SHR\n"                                // 14
    "//         DD DSN=PROC.LIB3,DISP=SHR\n"                                // 15
    "//SYSPRINT DD SYSOUT=*\n"                                              // 16
    "//         IF (S1.RC = 0) THEN\n"                                      // 17
    "//S3       EXEC PGM=REPORT\n"                                          // 18
    "//OUT      DD SYSOUT=A\n"                                              // 19
    "//         ENDIF\n"                                                    // 20
    "//         PEND\n"                                                     // 21
    "//C        EXEC P\n";                                                  // 22: overrides from line 23

// Parses the JCL text and explodes it with a system provider whose table holds one symbol, SYSUID.
// That is why a case that codes &SYSUID expects OPS01 in its dataset name. Other options keep
// their defaults, so texts passed here carry their procedures in-stream.
std::shared_ptr<Job> explode_text(const std::string& jcl) {
  return explode_job(*parse_jcl(jcl), {.system_provider = std::make_shared<testing::RecordingProvider>(
                                           OrderedMap<std::string>{{"SYSUID", "OPS01"}})});
}

std::shared_ptr<Job> explode_call(const std::string& overrides) { return explode_text(kProcedure + overrides); }

// The dump lines of the DDs of one exploded step.
std::string step_dds(const Job& job, std::string_view step_name) {
  // Exploded steps carry the name of the call as a prefix, so step S1 of the procedure called by C
  // is looked up as C.S1. The walk also reaches steps inside IF blocks, which is how C.S3 is
  // found.
  for (const auto& step : iter_execution_steps(job.steps)) {
    if (step->name != step_name) continue;
    // Putting the step alone in a fresh Job keeps the other steps, the OUTPUT statements and the
    // warnings of the exploded job out of the dump.
    Job only;
    only.steps = {step};
    const std::string dump = dump_job(only);
    // The inner find stops at the end of the dump's first line, the outer one at the end of the
    // second, and the last + 1 lands on the first DD line. With newlines at offsets 5 and 12, the
    // DD text starts at 13. A change to the number of heading lines in dump_job must be matched
    // here.
    const std::size_t first_dd = dump.find('\n', dump.find('\n') + 1) + 1;
    return dump.substr(first_dd);
  }
  // A wrong step name gives a text that no dump line looks like, so the comparison fails and
  // prints the missing name.
  return "(no step " + std::string(step_name) + ")";
}

// The members are plain pointers and own nothing. Literals last for the whole run, but callers
// that pass c_str() must keep their strings alive until the check returns.
struct OverrideCase {
  const char* label;
  const char* overrides;  // the call's DD statements, from line 23
  const char* step;       // the exploded step whose DDs are compared
  const char* expected;
};

// Compares the whole DD list of one step, so a DD that should have been left alone is checked as
// strictly as the overridden one.
void check(const OverrideCase& c) {
  SCOPED_TRACE(c.label);
  const auto job = explode_call(c.overrides);
  EXPECT_EQ(step_dds(*job, c.step), c.expected);
  // Streaming front() is fine on an empty list because the message is evaluated just when the
  // expectation fails, and then the list has at least one warning.
  EXPECT_TRUE(job->warnings.empty()) << job->warnings.front();
}

// A case whose job is the fixture and the call's DDs, with the warnings the
// exploded job carries.
struct WarnedCase {
  const char* label;
  const char* overrides;
  const char* step;
  const char* expected;
  // Compared as a whole and in order, so an empty list demands that the job has no warnings.
  Strings warnings;
};

// This overload takes the fixture as an argument, so the number of the first override line depends
// on the fixture passed: 23 for kProcedure, 9 for kLink, 8 for kNested.
void check(const char* fixture, const WarnedCase& c) {
  SCOPED_TRACE(c.label);
  // One side has to be a std::string, since two character pointers cannot be joined with +.
  const auto job = explode_text(fixture + std::string(c.overrides));
  EXPECT_EQ(step_dds(*job, c.step), c.expected);
  EXPECT_EQ(job->warnings, c.warnings);
}

// A merged DD takes the line number of its override, while an untouched one keeps its procedure
// line. A replaced keyword stays in its old place and a new one goes to the end: in the first case
// DISP changes between DSN and SPACE, and VOL follows DCB.
TEST(ProcedureOverrides, ChangeOnlyWhatTheyCode) {
  // Two results are easy to misread. DCB=BLKSIZE= removes the single subparameter NUL has, so its
  // whole DCB disappears. SYSOUT=B on STEPLIB changes just the first member of the concatenation,
  // and the two unnamed DDs after it stay.
  const OverrideCase cases[] = {
      {"kept, replaced and added",
       "//S1.SYSUT2 DD DISP=(OLD,KEEP),VOL=SER=VOL001\n", "C.S1",
       "    DD SYSUT1 line=5 DSN=IN.DATA DISP=SHR\n"
       "    DD SYSUT2 line=23 DSN=KEEP.ME DISP=(OLD,KEEP) SPACE=(TRK,1) UNIT=SYSDA DCB=(RECFM=FB,LRECL=80) "
       "VOL=SER=VOL001\n"
       "    DD NUL line=8 DUMMY DCB=BLKSIZE=800\n"
       "    DD SYSIN line=9 * data=1\n"},
      {"nothing after = removes the keyword",
       "//S1.SYSUT2 DD UNIT=,SPACE=,VOL=\n", "C.S1",
       "    DD SYSUT1 line=5 DSN=IN.DATA DISP=SHR\n"
       "    DD SYSUT2 line=23 DSN=KEEP.ME DISP=(NEW,CATLG) DCB=(RECFM=FB,LRECL=80)\n"
       "    DD NUL line=8 DUMMY DCB=BLKSIZE=800\n"
       "    DD SYSIN line=9 * data=1\n"},
      {"DCB changes only the subparameters coded",
       "//S1.SYSUT2 DD DCB=(LRECL=133,BLKSIZE=1330)\n"
       "//S1.NUL DD DCB=BLKSIZE=\n", "C.S1",
       "    DD SYSUT1 line=5 DSN=IN.DATA DISP=SHR\n"
       "    DD SYSUT2 line=23 DSN=KEEP.ME DISP=(NEW,CATLG) SPACE=(TRK,1) UNIT=SYSDA "
       "DCB=(RECFM=FB,LRECL=133,BLKSIZE=1330)\n"
       "    DD NUL line=24 DUMMY\n"
       "    DD SYSIN line=9 * data=1\n"},
      {"DUMMY keeps only the DCB",
       "//S1.SYSUT2 DD DUMMY\n", "C.S1",
       "    DD SYSUT1 line=5 DSN=IN.DATA DISP=SHR\n"
       "    DD SYSUT2 line=23 DUMMY DCB=(RECFM=FB,LRECL=80)\n"
       "    DD NUL line=8 DUMMY DCB=BLKSIZE=800\n"
       "    DD SYSIN line=9 * data=1\n"},
      {"a dataset ends the DUMMY, NULLFILE does not",
       "//S1.NUL DD DSN=REAL.DATA,DISP=SHR\n"
       "//S1.SYSUT2 DD DSN=NULLFILE\n", "C.S1",
       "    DD SYSUT1 line=5 DSN=IN.DATA DISP=SHR\n"
       "    DD SYSUT2 line=24 DSN=NULLFILE DISP=(NEW,CATLG) SPACE=(TRK,1) UNIT=SYSDA DCB=(RECFM=FB,LRECL=80)\n"
       "    DD NUL line=23 DSN=REAL.DATA DCB=BLKSIZE=800 DISP=SHR\n"
       "    DD SYSIN line=9 * data=1\n"},
      {"DSN replaces in-stream data, * replaces DSN and its DISP",
       "//S1.SYSIN DD DSN=MY.CARDS,DISP=SHR\n"
       "//S1.SYSUT1 DD *\n"
       "NEW CARD\n"
       "/*\n", "C.S1",
       "    DD SYSUT1 line=24 * data=1\n"
       "    DD SYSUT2 line=6 DSN=KEEP.ME DISP=(NEW,CATLG) SPACE=(TRK,1) UNIT=SYSDA DCB=(RECFM=FB,LRECL=80)\n"
       "    DD NUL line=8 DUMMY DCB=BLKSIZE=800\n"
       "    DD SYSIN line=23 DSN=MY.CARDS DISP=SHR\n"},
      {"SYSOUT and DSN replace each other, SYSOUT drops the DISP",
       "//S2.SYSPRINT DD DSN=LOG.DS,DISP=SHR\n"
       "//S2.STEPLIB DD SYSOUT=B\n", "C.S2",
       "    DD STEPLIB line=24 SYSOUT=B\n"
       "    DD (unnamed) line=14 DSN=PROC.LIB2 DISP=SHR\n"
       "    DD (unnamed) line=15 DSN=PROC.LIB3 DISP=SHR\n"
       "    DD SYSPRINT line=23 DSN=LOG.DS DISP=SHR\n"},
      {"a DD the step lacks is added",
       "//S1.NEWDD DD DSN=ADDED,DISP=SHR\n", "C.S1",
       "    DD SYSUT1 line=5 DSN=IN.DATA DISP=SHR\n"
       "    DD SYSUT2 line=6 DSN=KEEP.ME DISP=(NEW,CATLG) SPACE=(TRK,1) UNIT=SYSDA DCB=(RECFM=FB,LRECL=80)\n"
       "    DD NUL line=8 DUMMY DCB=BLKSIZE=800\n"
       "    DD SYSIN line=9 * data=1\n"
       "    DD NEWDD line=23 DSN=ADDED DISP=SHR\n"},
  };
  for (const auto& c : cases) check(c);
}

// Looks at the fields of the merged DDs instead of the dump text, because code that reads
// dataset_name or disposition must not see values from before the merge.
TEST(ProcedureOverrides, MergedFieldsFollowTheMergedOperands) {
  const auto job = explode_call(
      "//S1.SYSUT2 DD DISP=(OLD,KEEP)\n"
      "//S1.SYSUT1 DD DUMMY\n"
      "//S1.SYSIN DD DSN=MY.CARDS\n");
  // Exploded steps come in procedure order, so index 0 is S1. Using at() turns an empty list into
  // a test failure by exception instead of undefined behaviour.
  const auto s1 = iter_execution_steps(job->steps).at(0);
  const auto sysut2 = s1->get_dd("SYSUT2");
  EXPECT_EQ(sysut2->dataset_name, "KEEP.ME");
  EXPECT_EQ(sysut2->_disp_tokens(), (Strings{"OLD", "KEEP"}));
  const auto sysut1 = s1->get_dd("SYSUT1");
  // DUMMY removes the DSN and DISP operands, so both fields must become empty optionals and not
  // keep IN.DATA and SHR.
  EXPECT_EQ(sysut1->dataset_name, std::nullopt);
  EXPECT_EQ(sysut1->disposition, std::nullopt);
  const auto sysin = s1->get_dd("SYSIN");
  EXPECT_EQ(sysin->dataset_name, "MY.CARDS");
  // Replaced in-stream data must be absent, which differs from present but empty: an empty string
  // would fail here.
  EXPECT_EQ(sysin->inline_data, std::nullopt);
}

TEST(ProcedureOverrides, ConcatenationsChangeMemberByMember) {
  const char* untouched_rest = "    DD SYSPRINT line=16 SYSOUT=*\n";
  // Each row holds a label, the override text and the expected STEPLIB members. An override codes
  // just the DSN in most rows, so the DISP=SHR on its expected line shows that the operand came
  // from the procedure's member at that position.
  const std::string cases[][3] = {
      {"the first member",
       "//S2.STEPLIB DD DSN=MY.LIB1\n",
       "    DD STEPLIB line=23 DSN=MY.LIB1 DISP=SHR\n"
       "    DD (unnamed) line=14 DSN=PROC.LIB2 DISP=SHR\n"
       "    DD (unnamed) line=15 DSN=PROC.LIB3 DISP=SHR\n"},
      {"the second member, the first left by a DD without operands",
       "//S2.STEPLIB DD\n"
       "//  DD DSN=MY.LIB2\n",
       "    DD STEPLIB line=13 DSN=PROC.LIB1 DISP=SHR\n"
       "    DD (unnamed) line=24 DSN=MY.LIB2 DISP=SHR\n"
       "    DD (unnamed) line=15 DSN=PROC.LIB3 DISP=SHR\n"},
      {"a member skipped with // DD",
       "//S2.STEPLIB DD DSN=MY.LIB1\n"
       "//  DD\n"
       "//  DD DSN=MY.LIB3\n",
       "    DD STEPLIB line=23 DSN=MY.LIB1 DISP=SHR\n"
       "    DD (unnamed) line=14 DSN=PROC.LIB2 DISP=SHR\n"
       "    DD (unnamed) line=25 DSN=MY.LIB3 DISP=SHR\n"},
      {"members beyond the procedure's go to the end of the concatenation",
       "//S2.STEPLIB DD\n"
       "//  DD\n"
       "//  DD\n"
       "//  DD DSN=MY.LIB4,DISP=SHR\n"
       "//  DD DSN=MY.LIB5,DISP=SHR\n",
       "    DD STEPLIB line=13 DSN=PROC.LIB1 DISP=SHR\n"
       "    DD (unnamed) line=14 DSN=PROC.LIB2 DISP=SHR\n"
       "    DD (unnamed) line=15 DSN=PROC.LIB3 DISP=SHR\n"
       "    DD (unnamed) line=26 DSN=MY.LIB4 DISP=SHR\n"
       "    DD (unnamed) line=27 DSN=MY.LIB5 DISP=SHR\n"},
      {"an unqualified override's concatenation, in the step before it",
       "//S2.SYSPRINT DD SYSOUT=*\n"
       "//STEPLIB DD DSN=MY.LIB1\n"
       "//  DD DSN=MY.LIB2\n",
       "    DD STEPLIB line=24 DSN=MY.LIB1 DISP=SHR\n"
       "    DD (unnamed) line=25 DSN=MY.LIB2 DISP=SHR\n"
       "    DD (unnamed) line=15 DSN=PROC.LIB3 DISP=SHR\n"},
  };
  for (const auto& [label, overrides, steplib] : cases) {
    SCOPED_TRACE(label);
    const auto job = explode_call(overrides);
    // The last row also overrides SYSPRINT, because it needs a qualified DD ahead of its
    // unqualified STEPLIB. The expected SYSPRINT line is therefore 23 there and 16 in the other
    // rows.
    const std::string sysprint =
        overrides.starts_with("//S2.SYSPRINT") ? "    DD SYSPRINT line=23 SYSOUT=*\n" : untouched_rest;
    EXPECT_EQ(step_dds(*job, "C.S2"), steplib + sysprint);
    EXPECT_TRUE(job->warnings.empty()) << job->warnings.front();
  }
}

// Looks at the job before any explosion, to pin down how the parser stores a call's DDs: qualified
// ones in dd_overrides by key, unqualified ones in dd_statements. The explosion builds on this
// layout.
TEST(ProcedureOverrides, ConcatenationsStayWithTheirOverrideInTheParsedJob) {
  const auto job = parse_jcl(std::string(kProcedure) +
                             "//S2.STEPLIB DD DSN=MY.LIB1\n"
                             "//  DD DSN=MY.LIB2\n"
                             "//S2.STEPLIB DD DSN=AGAIN.LIB1\n"  // written again: starts afresh
                             "//S1.SYSUT1 DD DSN=X\n"
                             "//  DD DSN=Y\n"
                             "//EXTRA DD DSN=E\n"
                             "//  DD DSN=F\n");
  // The call C is the last statement that runs a step, so back() finds it.
  const auto call = iter_execution_steps(job->steps).back();
  Strings keys;
  for (const auto& [key, dd] : call->dd_overrides) keys.push_back(key + "=" + dd->dataset_name.value_or(""));
  // Later members of a qualified concatenation get the key of the first plus their position, so Y
  // is S1.SYSUT1+2. Writing S2.STEPLIB again replaces its entry and drops its old second member:
  // neither MY.LIB1 nor a key S2.STEPLIB+2 is left.
  EXPECT_EQ(keys, (Strings{"S2.STEPLIB=AGAIN.LIB1", "S1.SYSUT1=X", "S1.SYSUT1+2=Y"}));
  Strings unqualified;
  for (const auto& dd : call->dd_statements) unqualified.push_back(dd->name + "=" + dd->dataset_name.value_or(""));
  // An unqualified concatenation needs no keys. Its second member follows the first in the list
  // with an empty name, which gives "=F".
  EXPECT_EQ(unqualified, (Strings{"EXTRA=E", "=F"}));
  // The job's own DD walk still meets every one of them.
  EXPECT_EQ(job->get_dd_statements().size(), 5u);
}

TEST(ProcedureOverrides, ANestedCallsOverrideKeepsItsConcatenation) {
  const auto job = explode_job(*parse_jcl(
      "//J        JOB\n"
      "//INNER    PROC\n"
      "//IS1      EXEC PGM=X\n"
      "//STEPLIB  DD DSN=IN.LIB1,DISP=SHR\n"
      "//         DD DSN=IN.LIB2,DISP=SHR\n"
      "//         PEND\n"
      "//OUTER    PROC\n"
      "//OS1      EXEC INNER\n"
      "//         PEND\n"
      "//S        EXEC OUTER\n"
      "//OS1.IS1.STEPLIB DD\n"
      "//         DD DSN=MY.LIB2\n"
      "//         DD DSN=MY.LIB3,DISP=SHR\n"
      "//OS1.IS9.STEPLIB DD DSN=NOWHERE\n"));
  EXPECT_EQ(step_dds(*job, "S.OS1.IS1"),
            "    DD STEPLIB line=4 DSN=IN.LIB1 DISP=SHR\n"
            "    DD (unnamed) line=12 DSN=MY.LIB2 DISP=SHR\n"
            "    DD (unnamed) line=13 DSN=MY.LIB3 DISP=SHR\n");
  EXPECT_EQ(job->warnings,
            (Strings{"Line 11: DD override OS1.IS1.STEPLIB names a step of the nested procedure called by S.OS1; "
                     "z/OS rejects three-part names",
                     "Line 14: DD override OS1.IS9.STEPLIB names a step of the nested procedure called by S.OS1; "
                     "z/OS rejects three-part names",
                     "Line 14: DD override IS9.STEPLIB names no step of the procedure called by S.OS1; it is not "
                     "applied"}));
}

// An unqualified DD belongs to the step named by the nearest qualified DD before it, or to the
// first step when there is none. It then acts like a qualified one: it merges when that step has a
// DD of this name and is added at the end when it does not.
TEST(ProcedureOverrides, AnUnqualifiedDDJoinsTheStepOfTheQualifiedOneBeforeIt) {
  const OverrideCase cases[] = {
      {"after S2's override: added to S2",
       "//S2.SYSPRINT DD SYSOUT=B\n"
       "//EXTRA DD DSN=E,DISP=SHR\n", "C.S2",
       "    DD STEPLIB line=13 DSN=PROC.LIB1 DISP=SHR\n"
       "    DD (unnamed) line=14 DSN=PROC.LIB2 DISP=SHR\n"
       "    DD (unnamed) line=15 DSN=PROC.LIB3 DISP=SHR\n"
       "    DD SYSPRINT line=23 SYSOUT=B\n"
       "    DD EXTRA line=24 DSN=E DISP=SHR\n"},
      {"after S2's override: overrides S2's DD",
       "//S2.STEPLIB DD DSN=MY.LIB1\n"
       "//SYSPRINT DD SYSOUT=C\n", "C.S2",
       "    DD STEPLIB line=23 DSN=MY.LIB1 DISP=SHR\n"
       "    DD (unnamed) line=14 DSN=PROC.LIB2 DISP=SHR\n"
       "    DD (unnamed) line=15 DSN=PROC.LIB3 DISP=SHR\n"
       "    DD SYSPRINT line=24 SYSOUT=C\n"},
      {"before any qualified override: the first step",
       "//EXTRA DD DSN=E,DISP=SHR\n"
       "//S2.SYSPRINT DD SYSOUT=B\n", "C.S1",
       "    DD SYSUT1 line=5 DSN=IN.DATA DISP=SHR\n"
       "    DD SYSUT2 line=6 DSN=KEEP.ME DISP=(NEW,CATLG) SPACE=(TRK,1) UNIT=SYSDA DCB=(RECFM=FB,LRECL=80)\n"
       "    DD NUL line=8 DUMMY DCB=BLKSIZE=800\n"
       "    DD SYSIN line=9 * data=1\n"
       "    DD EXTRA line=23 DSN=E DISP=SHR\n"},
      {"a step inside an IF block",
       "//S3.OUT DD SYSOUT=B\n"
       "//EXTRA DD DSN=E,DISP=SHR\n", "C.S3",
       "    DD OUT line=23 SYSOUT=B\n"
       "    DD EXTRA line=24 DSN=E DISP=SHR\n"},
  };
  for (const auto& c : cases) check(c);
  // S1 is left alone when every unqualified DD follows another step's override.
  const auto job = explode_call("//S2.SYSPRINT DD SYSOUT=B\n//EXTRA DD DSN=E\n");
  // get_dd gives a null pointer for a name the step lacks, so this shows that EXTRA did not also
  // land in the first step.
  EXPECT_EQ(iter_execution_steps(job->steps).at(0)->get_dd("EXTRA"), nullptr);
}

// EXTRA follows the override of S9 and so shares its fate. It is reported as S9.EXTRA and does not
// fall back to the first step.
TEST(ProcedureOverrides, AnOverrideNamingNoStepIsLeftOutWithAWarning) {
  const auto job = explode_call(
      "//S9.OUT DD SYSOUT=B\n"
      "//EXTRA DD DSN=E\n"
      "//S1.INNER.SYSUT1 DD DSN=X\n");  // S1 calls no procedure
  // The third override fails for another reason than the first two: S1 exists, but it runs a
  // program, so there is no nested call to which INNER.SYSUT1 could be handed.
  EXPECT_EQ(job->warnings,
            (Strings{"Line 23: DD override S9.OUT names no step of the procedure called by C; it is not applied",
                     "Line 24: DD override S9.EXTRA names no step of the procedure called by C; it is not applied",
                     "Line 25: DD override S1.INNER.SYSUT1 names no step of the procedure called by C; it is not applied"}));
  const auto untouched = explode_call("");
  // The appended statements come after the procedure, so they do not change its line numbers, and
  // the dumps of both jobs can be compared as they are. This covers the steps of the procedure, S3
  // in its IF block included.
  for (const char* step : {"C.S1", "C.S2", "C.S3"}) EXPECT_EQ(step_dds(*job, step), step_dds(*untouched, step));
}

TEST(ProcedureOverrides, TwoCallsOfOneNameKeepTheirEntries) {
  // Set up before the explosion so that the summary message is captured.
  test::LogCapture log("corvane.explosion");
  const auto job = explode_job(*parse_jcl(std::string(kProcedure) + "//C EXEC P\n//C EXEC P\n"));
  Strings keys;
  for (const auto& [key, info] : job->explosion_map) keys.push_back(key + ":" + std::to_string(info->source_line_numbers.at(0)));
  // A repeated name gets +2 and +3 in the map. Without a distinct key, a later call would
  // overwrite the entry of an earlier one. The line number after the colon ties each key to its
  // own EXEC statement.
  EXPECT_EQ(keys, (Strings{"C:22", "C+2:23", "C+3:24"}));
  Strings audited;
  for (const auto& record : job->explosion_audit) audited.push_back(record->step_name);
  // The audit is a list and needs no unique key, so its records keep the plain step name.
  EXPECT_EQ(audited, (Strings{"C", "C", "C"}));
  // Three calls of a three-step procedure give the nine steps.
  EXPECT_NE(log.text().find("9 steps expanded from 3 PROC invocation(s)"), std::string::npos) << log.text();
}

TEST(ProcedureOverrides, OutputReferencesOfOverrides) {
  const auto input = parse_jcl(std::string(kProcedure) +
                               "//S2.SYSPRINT DD SYSOUT=*,OUTPUT=*.O1\n"
                               "//S3.OUT DD OUTPUT=(*.O1,*.NONE)\n");
  // The parse links the references of qualified overrides too.
  const auto call = iter_execution_steps(input->steps).back();
  // The vectors hold shared pointers, so equality means the very same OutputStatement object and
  // not one with equal contents.
  EXPECT_EQ(call->dd_overrides.find("S2.SYSPRINT")->get()->output_refs,
            (std::vector<std::shared_ptr<OutputStatement>>{input->output_statements.at(0)}));
  // NONE matches no OUTPUT statement, so the parser records it with the call's name and the line
  // of the DD. The *.O1 in the same list still resolves.
  EXPECT_EQ(input->unresolved_output_refs, (std::vector<UnresolvedOutputRef>{{"C", "NONE", 24}}));
  // In the exploded job they name its own OUTPUT statements, merged or added.
  const auto job = explode_job(*input);
  const std::vector<std::shared_ptr<OutputStatement>> own{job->output_statements.at(0)};
  // The exploded job must own a separate OUTPUT object. If both jobs shared one, the checks below
  // could not tell a relinked reference from one that still points into the input job.
  ASSERT_NE(own[0], input->output_statements[0]);
  const auto steps = iter_execution_steps(job->steps);
  EXPECT_EQ(steps.at(1)->get_dd("SYSPRINT")->output_refs, own);
  // S3.OUT names two references but links just one, since the unresolved NONE adds no entry and no
  // null pointer.
  EXPECT_EQ(steps.at(2)->get_dd("OUT")->output_refs, own);
  // SYSOUT=A comes from the procedure, as the override codes only OUTPUT. Both names stay in the
  // operand text, while the arrow lists the one that was linked.
  EXPECT_EQ(step_dds(*job, "C.S3"), "    DD OUT line=24 SYSOUT=A OUTPUT=(*.O1,*.NONE) ->OUTPUT(O1)\n");
}

// ---- Symbols on the DDs of a call -------------------------------------------------

TEST(ProcedureOverrides, SymbolsResolveAsTheProceduresOwnStatementsDo) {
  // Each symbol here has one source, so a resolved value shows where it came from: ONLYSET from
  // SET, DPRIM, DUNIT and HLQ from the PROC defaults, MAPNAME from the EXEC. A double ampersand
  // marks a temporary dataset, so &&GOSET is left as written.
  constexpr const char* kLink =
      "//J        JOB\n"                                              // 1
      "//         SET ONLYSET=FROMSET\n"                             // 2
      "//P        PROC DPRIM=5,DUNIT=3390,HLQ=PROCHLQ\n"             // 3
      "//LINK     EXEC PGM=IEWL\n"                                    // 4
      "//SYSLMOD  DD DSN=&&GOSET(GO),DISP=(NEW,PASS),SPACE=(TRK,5)\n"  // 5
      "//SYSUT1   DD UNIT=SYSDA,SPACE=(CYL,1)\n"                      // 6
      "//         PEND\n"                                             // 7
      "//C        EXEC P,MAPNAME=MYMAP\n";                            // 8: the call's DDs from line 9
  // The first period after a symbol ends its name and vanishes, and the second is kept as text. So
  // &HLQ..&ONLYSET..&SYSUID becomes PROCHLQ.FROMSET.OPS01. Likewise SPACE=(TRK,&DPRIM) becomes
  // (TRK,5).
  const WarnedCase cases[] = {
      {"the call's value",
       "//LINK.SYSLMOD DD DSN=&&GOSET(&MAPNAME)\n", "C.LINK",
       "    DD SYSLMOD line=9 DSN=&&GOSET(MYMAP) DISP=(NEW,PASS) SPACE=(TRK,5)\n"
       "    DD SYSUT1 line=6 UNIT=SYSDA SPACE=(CYL,1)\n",
       {}},
      {"the procedure's defaults",
       "//LINK.SYSUT1 DD SPACE=(TRK,&DPRIM),UNIT=&DUNIT\n", "C.LINK",
       "    DD SYSLMOD line=5 DSN=&&GOSET(GO) DISP=(NEW,PASS) SPACE=(TRK,5)\n"
       "    DD SYSUT1 line=9 UNIT=3390 SPACE=(TRK,5)\n",
       {}},
      {"the procedure's default, SET and system symbols after it",
       "//LINK.SYSUT1 DD DSN=&HLQ..&ONLYSET..&SYSUID,DISP=SHR\n", "C.LINK",
       "    DD SYSLMOD line=5 DSN=&&GOSET(GO) DISP=(NEW,PASS) SPACE=(TRK,5)\n"
       "    DD SYSUT1 line=9 UNIT=SYSDA SPACE=(CYL,1) DSN=PROCHLQ.FROMSET.OPS01 DISP=SHR\n",
       {}},
      {"an added DD",
       "//ADDED DD DSN=&HLQ..&MAPNAME,DISP=SHR\n", "C.LINK",
       "    DD SYSLMOD line=5 DSN=&&GOSET(GO) DISP=(NEW,PASS) SPACE=(TRK,5)\n"
       "    DD SYSUT1 line=6 UNIT=SYSDA SPACE=(CYL,1)\n"
       "    DD ADDED line=9 DSN=PROCHLQ.MYMAP DISP=SHR\n",
       {}},
  };
  for (const auto& c : cases) check(kLink, c);
}

TEST(ProcedureOverrides, SymbolsOfNestedCallsTakeTheWritingThenTheCalledProceduresValues) {
  // The text stops inside OUTER, right after its call of INNER. Each case must supply the PEND and
  // the EXEC of OUTER, and may put DDs before the PEND to make them part of the procedure. IDEF
  // has a default in both procedures, with different values, to show which one wins.
  constexpr const char* kNested =
      "//J        JOB\n"                         // 1
      "//INNER    PROC IDEF=INNERDEF\n"          // 2
      "//IS1      EXEC PGM=X\n"                  // 3
      "//IN       DD DSN=ORIG,DISP=SHR\n"        // 4
      "//         PEND\n"                        // 5
      "//OUTER    PROC ODEF=OUTERDEF,IDEF=OUT\n"  // 6
      "//OS1      EXEC INNER,IVAL=FROMOUTER\n";  // 7: the nested call's DDs from line 8
  // In the first case IDEF becomes OUT and not INNERDEF, because the procedure in which the DD is
  // written is asked before the one it calls. IVAL is unknown to OUTER and falls through to the
  // value on the EXEC of INNER. In the last case JVAL comes from the job's EXEC, ODEF from OUTER's
  // default and IVAL again from the nested EXEC.
  const WarnedCase cases[] = {
      {"an override inside the outer procedure",
       "//IS1.IN   DD DSN=&ODEF..&IDEF..&IVAL\n"
       "//         PEND\n"
       "//S        EXEC OUTER\n", "S.OS1.IS1",
       "    DD IN line=8 DSN=OUTERDEF.OUT.FROMOUTER DISP=SHR\n",
       {}},
      {"an added DD inside the outer procedure",
       "//EXTRA    DD DSN=&ODEF..&IVAL,DISP=SHR\n"
       "//         PEND\n"
       "//S        EXEC OUTER\n", "S.OS1.IS1",
       "    DD IN line=4 DSN=ORIG DISP=SHR\n"
       "    DD EXTRA line=8 DSN=OUTERDEF.FROMOUTER DISP=SHR\n",
       {}},
      {"a three-part override from the job",
       "//         PEND\n"
       "//S        EXEC OUTER,JVAL=J\n"
       "//OS1.IS1.IN DD DSN=&ODEF..&JVAL..&IVAL\n", "S.OS1.IS1",
       "    DD IN line=10 DSN=OUTERDEF.J.FROMOUTER DISP=SHR\n",
       {"Line 10: DD override OS1.IS1.IN names a step of the nested procedure called by S.OS1; z/OS rejects "
        "three-part names"}},
  };
  for (const auto& c : cases) check(kNested, c);
}

// ---- The merge of one DD ---------------------------------------------------------

constexpr const char* kDevices =
    "//J        JOB\n"                                                               // 1
    "//P        PROC\n"                                                              // 2
    "//S1       EXEC PGM=X\n"                                                        // 3
    "//TAPE     DD DSN=T.DATA,DISP=(OLD,KEEP),UNIT=TAPE,VOL=SER=T00001,\n"           // 4
    "//            LABEL=(2,SL),RETPD=30,DCB=(MODEL.DSCB,RECFM=FB,LRECL=80)\n"       // 5
    "//DISK     DD DSN=D.DATA,DISP=(NEW,CATLG),UNIT=SYSDA,VOLUME=SER=D00001,\n"      // 6
    "//            SPACE=(TRK,(1,1)),EXPDT=30001,STORCLAS=SC1,DCB=*.S0.OUT\n"        // 7
    "//PRINT    DD SYSOUT=A,DCB=(RECFM=FBA,LRECL=133)\n"                             // 8
    "//         PEND\n"                                                              // 9
    "//C        EXEC P\n";                                                           // 10: overrides from line 11

// These three texts are the dump of the fixture without overrides. Cases join them with the one DD
// they change, in the fixed order TAPE, DISK, PRINT. A continued statement is numbered by its
// first line.
constexpr const char* kTape =
    "    DD TAPE line=4 DSN=T.DATA DISP=(OLD,KEEP) UNIT=TAPE VOL=SER=T00001 LABEL=(2,SL) RETPD=30 "
    "DCB=(MODEL.DSCB,RECFM=FB,LRECL=80)\n";
constexpr const char* kDisk =
    "    DD DISK line=6 DSN=D.DATA DISP=(NEW,CATLG) UNIT=SYSDA VOLUME=SER=D00001 SPACE=(TRK,(1,1)) EXPDT=30001 "
    "STORCLAS=SC1 DCB=*.S0.OUT\n";
constexpr const char* kPrint = "    DD PRINT line=8 SYSOUT=A DCB=(RECFM=FBA,LRECL=133)\n";

void check_devices(const OverrideCase& c) {
  SCOPED_TRACE(c.label);
  const auto job = explode_text(kDevices + std::string(c.overrides));
  EXPECT_EQ(step_dds(*job, "C.S1"), c.expected);
  EXPECT_TRUE(job->warnings.empty()) << job->warnings.front();
}

// The two spellings fill one slot. The override's spelling is the one shown, but it takes the
// place of the old operand after UNIT. Treated as two keywords, the merged DD would carry both
// volumes, and VOL= would remove nothing.
TEST(ProcedureOverrides, VolumeAndVolAreOneKeyword) {
  const std::string cases[][3] = {
      {"VOLUME replaces VOL",
       "//S1.TAPE DD VOLUME=SER=T00002\n",
       std::string("    DD TAPE line=11 DSN=T.DATA DISP=(OLD,KEEP) UNIT=TAPE VOLUME=SER=T00002 LABEL=(2,SL) "
                   "RETPD=30 DCB=(MODEL.DSCB,RECFM=FB,LRECL=80)\n") +
           kDisk + kPrint},
      {"VOL replaces VOLUME",
       "//S1.DISK DD VOL=(PRIVATE,SER=D00002)\n",
       std::string(kTape) +
           "    DD DISK line=11 DSN=D.DATA DISP=(NEW,CATLG) UNIT=SYSDA VOL=(PRIVATE,SER=D00002) "
           "SPACE=(TRK,(1,1)) EXPDT=30001 STORCLAS=SC1 DCB=*.S0.OUT\n" +
           kPrint},
      {"VOL= nullifies VOLUME",
       "//S1.DISK DD VOL=\n",
       std::string(kTape) +
           "    DD DISK line=11 DSN=D.DATA DISP=(NEW,CATLG) UNIT=SYSDA SPACE=(TRK,(1,1)) EXPDT=30001 "
           "STORCLAS=SC1 DCB=*.S0.OUT\n" +
           kPrint},
  };
  for (const auto& [label, overrides, expected] : cases) {
    // The pointers refer to strings in the cases array, which outlives the call.
    check_devices({label.c_str(), overrides.c_str(), "C.S1", expected.c_str()});
  }
}

// An override can remove operands it does not mention when they cannot stand beside what it codes.
// In-stream data leaves just the DCB of TAPE, while SYSOUT leaves RETPD as well.
TEST(ProcedureOverrides, MutuallyExclusiveParametersGo) {
  // EXPDT and RETPD exclude each other but remain two keywords, so the new one goes to the end of
  // the DD. This differs from VOL and VOLUME, where the place is reused.
  const std::string cases[][3] = {
      {"* keeps only what goes with in-stream data",
       "//S1.TAPE DD *\n"
       "CARD\n"
       "/*\n",
       std::string("    DD TAPE line=11 * DCB=(MODEL.DSCB,RECFM=FB,LRECL=80) data=1\n") + kDisk + kPrint},
      {"DATA too, its delimiter added",
       "//S1.DISK DD DATA,DLM=$$\n"
       "CARD\n"
       "$$\n",
       std::string(kTape) + "    DD DISK line=11 DATA DCB=*.S0.OUT DLM=$$ data=1\n" + kPrint},
      {"SYSOUT drops DISP, VOL, LABEL and UNIT",
       "//S1.TAPE DD SYSOUT=B\n",
       std::string("    DD TAPE line=11 SYSOUT=B RETPD=30 DCB=(MODEL.DSCB,RECFM=FB,LRECL=80)\n") + kDisk + kPrint},
      {"EXPDT replaces RETPD",
       "//S1.TAPE DD EXPDT=2031/001\n",
       std::string("    DD TAPE line=11 DSN=T.DATA DISP=(OLD,KEEP) UNIT=TAPE VOL=SER=T00001 LABEL=(2,SL) "
                   "DCB=(MODEL.DSCB,RECFM=FB,LRECL=80) EXPDT=2031/001\n") +
           kDisk + kPrint},
      {"RETPD replaces EXPDT",
       "//S1.DISK DD RETPD=10\n",
       std::string(kTape) +
           "    DD DISK line=11 DSN=D.DATA DISP=(NEW,CATLG) UNIT=SYSDA VOLUME=SER=D00001 SPACE=(TRK,(1,1)) "
           "STORCLAS=SC1 DCB=*.S0.OUT RETPD=10\n" +
           kPrint},
      {"a dataset in place of SYSOUT keeps the rest",
       "//S1.PRINT DD DSN=P.LIST,DISP=(NEW,CATLG),UNIT=SYSDA\n",
       std::string(kTape) + kDisk +
           "    DD PRINT line=11 DSN=P.LIST DCB=(RECFM=FBA,LRECL=133) DISP=(NEW,CATLG) UNIT=SYSDA\n"},
  };
  for (const auto& [label, overrides, expected] : cases) {
    check_devices({label.c_str(), overrides.c_str(), "C.S1", expected.c_str()});
  }
  // The fields follow: in-stream data has no disposition nor dataset name left.
  const auto job = explode_text(std::string(kDevices) + "//S1.TAPE DD *\nCARD\n/*\n//S1.DISK DD SYSOUT=B\n");
  const auto s1 = iter_execution_steps(job->steps).at(0);
  EXPECT_EQ(s1->get_dd("TAPE")->disposition, std::nullopt);
  EXPECT_EQ(s1->get_dd("TAPE")->dataset_name, std::nullopt);
  // The data holds the card text alone, without the delimiter and without a closing newline.
  EXPECT_EQ(s1->get_dd("TAPE")->inline_data, "CARD");
  EXPECT_EQ(s1->get_dd("DISK")->disposition, std::nullopt);
}

// A DCB model is the leading item without an equals sign and stands for a whole set of attributes.
// A procedure's model is dropped as soon as the override codes any DCB, while its keyword
// subparameters are still merged one by one.
TEST(ProcedureOverrides, TheDcbModelStaysOnlyWhenTheOverrideCodesOne) {
  // For TAPE, MODEL.DSCB goes, RECFM=FB stays and LRECL turns from 80 into 133. DISK has nothing
  // but a backward reference, so only BLKSIZE=800 is left and no parentheses are written. For
  // PRINT the new model is put first although BLKSIZE, which is also new, goes to the end.
  const std::string cases[][3] = {
      {"a model dataset goes",
       "//S1.TAPE DD DCB=LRECL=133\n",
       std::string("    DD TAPE line=11 DSN=T.DATA DISP=(OLD,KEEP) UNIT=TAPE VOL=SER=T00001 LABEL=(2,SL) RETPD=30 "
                   "DCB=(RECFM=FB,LRECL=133)\n") +
           kDisk + kPrint},
      {"a backward reference goes",
       "//S1.DISK DD DCB=BLKSIZE=800\n",
       std::string(kTape) +
           "    DD DISK line=11 DSN=D.DATA DISP=(NEW,CATLG) UNIT=SYSDA VOLUME=SER=D00001 SPACE=(TRK,(1,1)) "
           "EXPDT=30001 STORCLAS=SC1 DCB=BLKSIZE=800\n" +
           kPrint},
      {"the override's own model leads its subparameters",
       "//S1.PRINT DD DCB=(MODEL.LIST,BLKSIZE=1330)\n",
       std::string(kTape) + kDisk +
           "    DD PRINT line=11 SYSOUT=A DCB=(MODEL.LIST,RECFM=FBA,LRECL=133,BLKSIZE=1330)\n"},
      {"the override's model replaces the procedure's",
       "//S1.TAPE DD DCB=(NEW.MODEL,RECFM=VB)\n",
       std::string("    DD TAPE line=11 DSN=T.DATA DISP=(OLD,KEEP) UNIT=TAPE VOL=SER=T00001 LABEL=(2,SL) RETPD=30 "
                   "DCB=(NEW.MODEL,RECFM=VB,LRECL=80)\n") +
           kDisk + kPrint},
  };
  for (const auto& [label, overrides, expected] : cases) {
    check_devices({label.c_str(), overrides.c_str(), "C.S1", expected.c_str()});
  }
}

// ---- Order ---------------------------------------------------------------------------

TEST(ProcedureOverrides, OverridesZosRejectsAreAppliedWithAWarning) {
  const WarnedCase cases[] = {
      {"out of step order",
       "//S2.SYSPRINT DD SYSOUT=B\n"
       "//S1.SYSUT1 DD DSN=MINE,DISP=SHR\n", "C.S1",
       "    DD SYSUT1 line=24 DSN=MINE DISP=SHR\n"
       "    DD SYSUT2 line=6 DSN=KEEP.ME DISP=(NEW,CATLG) SPACE=(TRK,1) UNIT=SYSDA DCB=(RECFM=FB,LRECL=80)\n"
       "    DD NUL line=8 DUMMY DCB=BLKSIZE=800\n"
       "    DD SYSIN line=9 * data=1\n",
       {"Line 24: DD override S1.SYSUT1 follows an override of the later step S2 of the procedure called by C; z/OS "
        "rejects overrides out of step order"}},
      {"a step in an IF block before an earlier one, an added DD between",
       "//S3.OUT DD SYSOUT=B\n"
       "//EXTRA DD SYSOUT=C\n"
       "//S2.SYSPRINT DD SYSOUT=D\n", "C.S3",
       "    DD OUT line=23 SYSOUT=B\n"
       "    DD EXTRA line=24 SYSOUT=C\n",
       {"Line 25: DD override S2.SYSPRINT follows an override of the later step S3 of the procedure called by C; "
        "z/OS rejects overrides out of step order"}},
      {"in step order, a step again (a DD written again replaces the earlier one)",
       "//S1.SYSUT1 DD DSN=MINE\n"
       "//S1.NUL DD DSN=NULLFILE\n"
       "//S1.SYSUT1 DD DISP=OLD\n"
       "//S2.SYSPRINT DD SYSOUT=B\n", "C.S1",
       "    DD SYSUT1 line=25 DSN=IN.DATA DISP=OLD\n"
       "    DD SYSUT2 line=6 DSN=KEEP.ME DISP=(NEW,CATLG) SPACE=(TRK,1) UNIT=SYSDA DCB=(RECFM=FB,LRECL=80)\n"
       "    DD NUL line=24 DUMMY DCB=BLKSIZE=800 DSN=NULLFILE\n"
       "    DD SYSIN line=9 * data=1\n",
       {}},
  };
  for (const auto& c : cases) check(kProcedure, c);
}

TEST(ProcedureOverrides, TheCallsDDsAreOneListInStatementOrder) {
  // Written again after another step's override: the DD after it joins S1.
  const WarnedCase again{
      "an override written twice",
      "//S1.SYSUT1 DD DSN=FIRST\n"
      "//S2.SYSPRINT DD SYSOUT=B\n"
      "//S1.SYSUT1 DD DSN=SECOND\n"
      "//EXTRA DD DSN=E,DISP=SHR\n", "C.S1",
      "    DD SYSUT1 line=25 DSN=SECOND DISP=SHR\n"
      "    DD SYSUT2 line=6 DSN=KEEP.ME DISP=(NEW,CATLG) SPACE=(TRK,1) UNIT=SYSDA DCB=(RECFM=FB,LRECL=80)\n"
      "    DD NUL line=8 DUMMY DCB=BLKSIZE=800\n"
      "    DD SYSIN line=9 * data=1\n"
      "    DD EXTRA line=26 DSN=E DISP=SHR\n",
      {"Line 25: DD override S1.SYSUT1 follows an override of the later step S2 of the procedure called by C; z/OS "
       "rejects overrides out of step order"}};
  check(kProcedure, again);
  // The check above sees only S1, so S2 is compared on its own to show that its override was
  // applied and that EXTRA did not go there too.
  EXPECT_EQ(step_dds(*explode_call(again.overrides), "C.S2"),
            "    DD STEPLIB line=13 DSN=PROC.LIB1 DISP=SHR\n"
            "    DD (unnamed) line=14 DSN=PROC.LIB2 DISP=SHR\n"
            "    DD (unnamed) line=15 DSN=PROC.LIB3 DISP=SHR\n"
            "    DD SYSPRINT line=24 SYSOUT=B\n");
}

// written_dataset_name holds the text before symbols are replaced, and is empty when the name had
// none. It has to move together with dataset_name, or a DD could show one statement's name beside
// another's written form.
TEST(ProcedureOverrides, TheDatasetNameAsWrittenComesWithTheName) {
  const auto job = explode_text(
      "//J        JOB\n"
      "//         SET HLQ=PROD\n"
      "//P        PROC\n"
      "//S1       EXEC PGM=X\n"
      "//LIT      DD DSN=LIT.OUT,DISP=SHR\n"
      "//SYM      DD DSN=&HLQ..SYM,DISP=SHR\n"
      "//KEPT     DD DSN=&HLQ..KEPT,DISP=SHR\n"
      "//         PEND\n"
      "//C        EXEC P\n"
      "//S1.LIT   DD DSN=&HLQ..LIB\n"
      "//S1.SYM   DD DSN=LIT.LIB\n"
      "//S1.KEPT  DD DISP=OLD\n");
  const auto s1 = iter_execution_steps(job->steps).at(0);
  struct Expected {
    const char* dd;
    const char* dataset_name;
    // Empty for a name coded without symbols.
    std::optional<std::string> written;
  };
  // LIT gains a written form from its override, SYM loses the procedure's because the new name is
  // literal, and KEPT inherits both values since its override codes just DISP.
  const Expected cases[] = {
      {"LIT", "PROD.LIB", "&HLQ..LIB"}, {"SYM", "LIT.LIB", std::nullopt}, {"KEPT", "PROD.KEPT", "&HLQ..KEPT"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dd);
    EXPECT_EQ(s1->get_dd(c.dd)->dataset_name, c.dataset_name);
    EXPECT_EQ(s1->get_dd(c.dd)->written_dataset_name, c.written);
  }
}

TEST(ProcedureOverrides, AThreePartOverrideLeavesTheMembersOwnOrder) {
  // The member's lines and the job's are two numberings: the job's override,
  // on line 5, does not come between the member's IS2.B and EXTRA.
  auto loader = std::make_shared<DictProcedureLoader>(std::initializer_list<std::pair<std::string, std::string>>{
      {"INNER",
       "//INNER    PROC\n"
       "//IS1      EXEC PGM=A\n"
       "//IS2      EXEC PGM=B\n"},
      {"OUTER",
       "//OUTER    PROC\n"
       "//OS1      EXEC INNER\n"
       "//IS2.B    DD DSN=MEMBER.B,DISP=SHR\n"
       "//*\n"
       "//*\n"
       "//EXTRA    DD DSN=MEMBER.EXTRA,DISP=SHR\n"}});
  const auto job = explode_job(*parse_jcl("//J        JOB\n"
                                          "//S        EXEC OUTER\n"
                                          "//*\n"
                                          "//*\n"
                                          "//OS1.IS1.A DD DSN=JOB.A,DISP=SHR\n"),
                               {.proc_loader = loader});
  // Exactly one DD is expected, so this also fails if EXTRA strays into IS1.
  EXPECT_EQ(step_dds(*job, "S.OS1.IS1"), "    DD A line=5 DSN=JOB.A DISP=SHR\n");
  EXPECT_EQ(step_dds(*job, "S.OS1.IS2"),
            "    DD B line=3 DSN=MEMBER.B DISP=SHR\n"  // lines 3 and 6 of OUTER's text
            "    DD EXTRA line=6 DSN=MEMBER.EXTRA DISP=SHR\n");
}

// Overrides from two levels add up instead of replacing each other. The one written in OUTER
// changes the DSN, the one from the job changes the UNIT, and DISP=SHR is still INNER's.
TEST(ProcedureOverrides, AThreePartOverrideAndTheNestedCallsOwnBothApply) {
  auto loader = std::make_shared<DictProcedureLoader>(std::initializer_list<std::pair<std::string, std::string>>{
      {"INNER",
       "//INNER    PROC\n"
       "//IS1      EXEC PGM=A\n"
       "//IN       DD DSN=INNER.IN,DISP=SHR,UNIT=SYSDA\n"},
      {"OUTER",
       "//OUTER    PROC\n"
       "//OS1      EXEC INNER\n"
       "//IS1.IN   DD DSN=OUTER.IN\n"}});
  const auto job = explode_job(*parse_jcl("//J        JOB\n"
                                          "//S        EXEC OUTER\n"
                                          "//OS1.IS1.IN DD UNIT=TAPE\n"),
                               {.proc_loader = loader});
  // The DD is the third line of its text in INNER, in OUTER and in the job alike, so line=3 does
  // not tell which statement supplied the number. The operands are what prove that both overrides
  // were applied.
  EXPECT_EQ(step_dds(*job, "S.OS1.IS1"), "    DD IN line=3 DSN=OUTER.IN DISP=SHR UNIT=TAPE\n");
}

// ---- Work in proportion to the input -------------------------------------------------

TEST(ProcedureOverrides, ManyOverridesEachExtendingAConcatenation) {
  // Large enough that a search or a shift of the whole DD list for each override would slow the
  // test markedly. No time is asserted, so such a regression shows as a long run and not as a
  // failed check.
  constexpr int kDDs = 20'000;
  std::string jcl = "//J        JOB\n//P        PROC\n//S        EXEC PGM=X\n";
  for (int i = 0; i < kDDs; ++i) jcl += fmt::format("//D{:05}   DD DSN=P.D{:05},DISP=SHR\n", i, i);
  jcl += "//         PEND\n//C        EXEC P\n";
  // The empty DD keeps the procedure's member, and the unnamed one has no partner and is added
  // behind it. Each of the 20,000 pairs therefore inserts into the middle of the step's list and
  // not at its end.
  for (int i = 0; i < kDDs; ++i) jcl += fmt::format("//S.D{:05} DD\n//         DD DSN=ADD.D{:05},DISP=SHR\n", i, i);
  const auto job = explode_text(jcl);
  const auto step = iter_execution_steps(job->steps).at(0);
  // Asserted and not just expected, because the loop below indexes the list up to 2 * kDDs - 1.
  ASSERT_EQ(step->dd_statements.size(), 2u * kDDs);
  // Samples both ends and the middle. Procedure members sit at even positions and added ones at
  // odd positions, so for i = 1 the pair is at 2 and 3.
  for (const int i : {0, 1, kDDs / 2, kDDs - 1}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(step->dd_statements[2 * i]->dataset_name, fmt::format("P.D{:05}", i));
    EXPECT_EQ(step->dd_statements[2 * i + 1]->dataset_name, fmt::format("ADD.D{:05}", i));
    // An added member must stay unnamed, since a name would start a new DD instead of continuing
    // the concatenation.
    EXPECT_EQ(step->dd_statements[2 * i + 1]->name, "");
  }
  EXPECT_TRUE(job->warnings.empty()) << job->warnings.front();
}

TEST(ProcedureOverrides, ADcbOfManySubparametersMerges) {
  // Each subparameter of the override has to find its counterpart by name, so a linear search for
  // each would take up to 400 million comparisons.
  constexpr int kItems = 20'000;
  // Each continuation line holds a few subparameters.
  const auto dcb = [](const char* value) {
    std::string out = "DCB=(";
    for (int i = 0; i < kItems; ++i) {
      out += fmt::format("{}K{:05}={}", i == 0 ? "" : ",", i, value);
      if (i % 4 == 3 && i + 1 < kItems) out += ",\n//             ";
    }
    return out + ")";
  };
  std::string jcl = "//J        JOB\n//P        PROC\n//S        EXEC PGM=X\n//IN       DD DSN=A,";
  // Procedure and override code the same keys with different values, 1 and 2, so each item of the
  // result shows which side it came from.
  jcl += dcb("1") + "\n//         PEND\n//C        EXEC P\n//S.IN     DD " + dcb("2") + "\n";
  const auto job = explode_text(jcl);
  const auto in = iter_execution_steps(job->steps).at(0)->get_dd("IN");
  // Stops the test before the pointer is used in case the step has no DD called IN.
  ASSERT_TRUE(in);
  const auto* items = as_list(*in->parameters.find("DCB"));
  // as_list is tested for null before use, since a DCB that is not stored as a list would give
  // nothing to index.
  ASSERT_TRUE(items);
  // Matching keys must be replaced in place. Appending them instead would double the count to
  // 40,000.
  ASSERT_EQ(items->size(), static_cast<std::size_t>(kItems));
  EXPECT_EQ(items->front(), "K00000=2");
  // Together with the first item this shows that the procedure's order is kept and that the
  // override's value reaches the far end of the list.
  EXPECT_EQ(items->back(), fmt::format("K{:05}=2", kItems - 1));
}

}  // namespace
}  // namespace corvane
