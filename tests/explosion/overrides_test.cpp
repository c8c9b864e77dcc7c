// Procedure DD overrides as z/OS applies them, through parse_jcl and explode_job:
// merging, concatenations, the step an unqualified DD joins, unknown steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/frontend/parser.hpp"
#include "corvane/explosion/audit.hpp"
#include "corvane/explosion/explosion.hpp"
#include "corvane/model/dump.hpp"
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

std::shared_ptr<Job> explode_call(const std::string& overrides) {
  return explode_job(*parse_jcl(kProcedure + overrides),
                     {.system_provider = std::make_shared<testing::RecordingProvider>(OrderedMap<std::string>{})});
}

// The dump lines of the DDs of one exploded step.
std::string step_dds(const Job& job, std::string_view step_name) {
  for (const auto& step : iter_execution_steps(job.steps)) {
    if (step->name != step_name) continue;
    Job only;
    only.steps = {step};
    const std::string dump = dump_job(only);
    const std::size_t first_dd = dump.find('\n', dump.find('\n') + 1) + 1;
    return dump.substr(first_dd);
  }
  return "(no step " + std::string(step_name) + ")";
}

struct OverrideCase {
  const char* label;
  const char* overrides;  // the call's DD statements, from line 23
  const char* step;       // the exploded step whose DDs are compared
  const char* expected;
};

void check(const OverrideCase& c) {
  SCOPED_TRACE(c.label);
  const auto job = explode_call(c.overrides);
  EXPECT_EQ(step_dds(*job, c.step), c.expected);
  EXPECT_TRUE(job->warnings.empty()) << job->warnings.front();
}

TEST(ProcedureOverrides, ChangeOnlyWhatTheyCode) {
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
      {"DSN replaces in-stream data, * replaces DSN",
       "//S1.SYSIN DD DSN=MY.CARDS,DISP=SHR\n"
       "//S1.SYSUT1 DD *\n"
       "NEW CARD\n"
       "/*\n", "C.S1",
       "    DD SYSUT1 line=24 * DISP=SHR data=1\n"
       "    DD SYSUT2 line=6 DSN=KEEP.ME DISP=(NEW,CATLG) SPACE=(TRK,1) UNIT=SYSDA DCB=(RECFM=FB,LRECL=80)\n"
       "    DD NUL line=8 DUMMY DCB=BLKSIZE=800\n"
       "    DD SYSIN line=23 DSN=MY.CARDS DISP=SHR\n"},
      {"SYSOUT and DSN replace each other",
       "//S2.SYSPRINT DD DSN=LOG.DS,DISP=SHR\n"
       "//S2.STEPLIB DD SYSOUT=B\n", "C.S2",
       "    DD STEPLIB line=24 SYSOUT=B DISP=SHR\n"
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

TEST(ProcedureOverrides, MergedFieldsFollowTheMergedOperands) {
  const auto job = explode_call(
      "//S1.SYSUT2 DD DISP=(OLD,KEEP)\n"
      "//S1.SYSUT1 DD DUMMY\n"
      "//S1.SYSIN DD DSN=MY.CARDS\n");
  const auto s1 = iter_execution_steps(job->steps).at(0);
  const auto sysut2 = s1->get_dd("SYSUT2");
  EXPECT_EQ(sysut2->dataset_name, "KEEP.ME");
  EXPECT_EQ(sysut2->_disp_tokens(), (Strings{"OLD", "KEEP"}));
  const auto sysut1 = s1->get_dd("SYSUT1");
  EXPECT_EQ(sysut1->dataset_name, std::nullopt);
  EXPECT_EQ(sysut1->disposition, std::nullopt);
  const auto sysin = s1->get_dd("SYSIN");
  EXPECT_EQ(sysin->dataset_name, "MY.CARDS");
  EXPECT_EQ(sysin->inline_data, std::nullopt);
}

TEST(ProcedureOverrides, ConcatenationsChangeMemberByMember) {
  const char* untouched_rest = "    DD SYSPRINT line=16 SYSOUT=*\n";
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
    const std::string sysprint =
        overrides.starts_with("//S2.SYSPRINT") ? "    DD SYSPRINT line=23 SYSOUT=*\n" : untouched_rest;
    EXPECT_EQ(step_dds(*job, "C.S2"), steplib + sysprint);
    EXPECT_TRUE(job->warnings.empty()) << job->warnings.front();
  }
}

TEST(ProcedureOverrides, ConcatenationsStayWithTheirOverrideInTheParsedJob) {
  const auto job = parse_jcl(std::string(kProcedure) +
                             "//S2.STEPLIB DD DSN=MY.LIB1\n"
                             "//  DD DSN=MY.LIB2\n"
                             "//S2.STEPLIB DD DSN=AGAIN.LIB1\n"  // written again: starts afresh
                             "//S1.SYSUT1 DD DSN=X\n"
                             "//  DD DSN=Y\n"
                             "//EXTRA DD DSN=E\n"
                             "//  DD DSN=F\n");
  const auto call = iter_execution_steps(job->steps).back();
  Strings keys;
  for (const auto& [key, dd] : call->dd_overrides) keys.push_back(key + "=" + dd->dataset_name.value_or(""));
  EXPECT_EQ(keys, (Strings{"S2.STEPLIB=AGAIN.LIB1", "S1.SYSUT1=X", "S1.SYSUT1+2=Y"}));
  Strings unqualified;
  for (const auto& dd : call->dd_statements) unqualified.push_back(dd->name + "=" + dd->dataset_name.value_or(""));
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
            (Strings{"Line 14: DD override IS9.STEPLIB names no step of the procedure called by S.OS1; it is not "
                     "applied"}));
}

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
  EXPECT_EQ(iter_execution_steps(job->steps).at(0)->get_dd("EXTRA"), nullptr);
}

TEST(ProcedureOverrides, AnOverrideNamingNoStepIsLeftOutWithAWarning) {
  const auto job = explode_call(
      "//S9.OUT DD SYSOUT=B\n"
      "//EXTRA DD DSN=E\n"
      "//S1.INNER.SYSUT1 DD DSN=X\n");  // S1 calls no procedure
  EXPECT_EQ(job->warnings,
            (Strings{"Line 23: DD override S9.OUT names no step of the procedure called by C; it is not applied",
                     "Line 24: DD override S9.EXTRA names no step of the procedure called by C; it is not applied",
                     "Line 25: DD override S1.INNER.SYSUT1 names no step of the procedure called by C; it is not applied"}));
  const auto untouched = explode_call("");
  for (const char* step : {"C.S1", "C.S2", "C.S3"}) EXPECT_EQ(step_dds(*job, step), step_dds(*untouched, step));
}

TEST(ProcedureOverrides, TwoCallsOfOneNameKeepTheirEntries) {
  test::LogCapture log("corvane.explosion");
  const auto job = explode_job(*parse_jcl(std::string(kProcedure) + "//C EXEC P\n//C EXEC P\n"));
  Strings keys;
  for (const auto& [key, info] : job->explosion_map) keys.push_back(key + ":" + std::to_string(info->source_line_numbers.at(0)));
  EXPECT_EQ(keys, (Strings{"C:22", "C+2:23", "C+3:24"}));
  Strings audited;
  for (const auto& record : job->explosion_audit) audited.push_back(record->step_name);
  EXPECT_EQ(audited, (Strings{"C", "C", "C"}));
  EXPECT_NE(log.text().find("9 steps expanded from 3 PROC invocation(s)"), std::string::npos) << log.text();
}

TEST(ProcedureOverrides, OutputReferencesOfOverrides) {
  const auto input = parse_jcl(std::string(kProcedure) +
                               "//S2.SYSPRINT DD SYSOUT=*,OUTPUT=*.O1\n"
                               "//S3.OUT DD OUTPUT=(*.O1,*.NONE)\n");
  // The parse links the references of qualified overrides too.
  const auto call = iter_execution_steps(input->steps).back();
  EXPECT_EQ(call->dd_overrides.find("S2.SYSPRINT")->get()->output_refs,
            (std::vector<std::shared_ptr<OutputStatement>>{input->output_statements.at(0)}));
  EXPECT_EQ(input->unresolved_output_refs, (std::vector<UnresolvedOutputRef>{{"C", "NONE", 24}}));
  // In the exploded job they name its own OUTPUT statements, merged or added.
  const auto job = explode_job(*input);
  const std::vector<std::shared_ptr<OutputStatement>> own{job->output_statements.at(0)};
  ASSERT_NE(own[0], input->output_statements[0]);
  const auto steps = iter_execution_steps(job->steps);
  EXPECT_EQ(steps.at(1)->get_dd("SYSPRINT")->output_refs, own);
  EXPECT_EQ(steps.at(2)->get_dd("OUT")->output_refs, own);
  EXPECT_EQ(step_dds(*job, "C.S3"), "    DD OUT line=24 SYSOUT=A OUTPUT=(*.O1,*.NONE) ->OUTPUT(O1)\n");
}

}  // namespace
}  // namespace corvane
