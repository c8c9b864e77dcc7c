/*
 * Checks the copy utility profiles IEBGENER, ICEGENER and IEBCOPY, which report what a step reads
 * and writes. Each test adds DDs to a step, analyzes it and compares notes, dataset events and the
 * summary. Input comes from SYSUT1 and output goes to SYSUT2, unless IEBCOPY control statements
 * name other DDs. A DD without a dataset still gets a note but no event, so the two lists can
 * differ in length.
 */
#include "corvane/program_profiles/iebgener.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "corvane/base/utils.hpp"
#include "support/profile_steps.hpp"

namespace corvane {
namespace {

using testing::add_dd;
using testing::event;
using testing::make_step;

// Each event takes the line of its own DD, 12 and 13 here. From (NEW,CATLG,DELETE) only the status
// NEW reaches the event; the field that holds CATLG for an IDCAMS DEFINE is empty here.
TEST(CopyUtilityProfiles, SysutOneReadSysutTwoWritten) {
  auto step = make_step("COPY", "IEBGENER");
  add_dd(*step, {.name = "SYSUT1", .dsn = "A.B", .disp = ParamValue{"SHR"}, .line = 12});
  add_dd(*step, {.name = "SYSUT2", .dsn = "C.D", .disp = ParamValue{"(NEW,CATLG,DELETE)"}, .line = 13});
  const ProgramAnalysis expected{
      .program = "IEBGENER",
      .step_name = "COPY",
      .summary = "IEBGENER: copy SYSUT1 -> SYSUT2",
      .dataset_events = {event("COPY", "SYSUT1", "OPEN_SHARED", "SHR", "", 12),
                         event("COPY", "SYSUT2", "ALLOCATE", "NEW", "", 13)},
      .notes = {"reads A.B", "writes C.D"},
  };
  EXPECT_EQ(IEBGENERProfile{}.analyze(*step), expected);
}

TEST(CopyUtilityProfiles, AConcatenatedSysutOneIsReadWhole) {
  const IEBGENERProfile iebgener;
  const ICEGENERProfile icegener;
  // The casts give both elements one type. Pointers to two different classes in a braced list
  // would leave the loop nothing to deduce.
  for (const ProgramProfile* profile : {static_cast<const ProgramProfile*>(&iebgener),
                                        static_cast<const ProgramProfile*>(&icegener)}) {
    const std::string_view program = profile->program_names().front();
    SCOPED_TRACE(program);
    auto step = make_step("COPY", program);
    add_dd(*step, {.name = "SYSUT1", .dsn = "PAY.JAN", .disp = ParamValue{"SHR"}, .line = 12});
    // A DD with an empty name continues SYSUT1, so its event says SYSUT1 but keeps its own status
    // and line. The in-stream part gives a note and no event: four notes, three events.
    add_dd(*step, {.name = "", .dsn = "PAY.FEB", .disp = ParamValue{"OLD"}, .line = 13});
    add_dd(*step, {.name = "", .data = "EXTRA RECORD", .line = 14});
    add_dd(*step, {.name = "SYSUT2", .dsn = "PAY.Q1", .line = 16});
    const auto a = profile->analyze(*step);
    EXPECT_EQ(a.notes, (std::vector<std::string>{"reads PAY.JAN", "reads PAY.FEB", "reads in-stream data", "writes PAY.Q1"}));
    EXPECT_EQ(a.dataset_events, (std::vector<DatasetEvent>{event("COPY", "SYSUT1", "OPEN_SHARED", "SHR", "", 12),
                                                           event("COPY", "SYSUT1", "OPEN_SHARED", "OLD", "", 13),
                                                           event("COPY", "SYSUT2", "ALLOCATE", "NEW", "", 16)}));
  }
}

// An input without a status counts as SHR, whether the DISP is absent or starts with a comma as in
// (,KEEP). The action stays OPEN_SHARED for OLD and MOD too; only the status follows the DISP.
TEST(CopyUtilityProfiles, InputStatusFromItsDisp) {
  struct Case {
    const char* what;
    // A ParamValue may hold the operand as one string or as a list of tokens, and both forms must
    // give the same kind of status.
    std::optional<ParamValue> disp;
    std::string status;
  };
  const Case cases[] = {
      {"no DISP", std::nullopt, "SHR"},
      {"empty status", ParamValue{"(,KEEP)"}, "SHR"},
      {"lower case", ParamValue{"old"}, "OLD"},
      {"token list", ParamValue{std::vector<std::string>{"MOD", "KEEP"}}, "MOD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto step = make_step("S");
    add_dd(*step, {.name = "SYSUT1", .dsn = "IN.DS", .disp = c.disp, .line = 3});
    const auto a = IEBCOPYProfile{}.analyze(*step);
    EXPECT_EQ(a.dataset_events, (std::vector<DatasetEvent>{event("S", "SYSUT1", "OPEN_SHARED", c.status, "", 3)}));
  }
}

// For an output the status picks the action, and a missing one means NEW, not SHR as for an input:
// (,CATLG) gives ALLOCATE and NEW. Lower case mod is matched like MOD.
TEST(CopyUtilityProfiles, OutputEventFollowsItsDisp) {
  struct Case {
    std::optional<ParamValue> disp;
    const char* action;
    const char* status;
  };
  const Case cases[] = {
      {ParamValue{"MOD"}, "EXTEND", "MOD"},
      {ParamValue{"OLD"}, "OPEN_EXCLUSIVE", "OLD"},
      {ParamValue{"SHR"}, "OPEN_SHARED", "SHR"},
      {ParamValue{"(NEW,PASS)"}, "ALLOCATE", "NEW"},
      {ParamValue{"(,CATLG)"}, "ALLOCATE", "NEW"},
      {std::nullopt, "ALLOCATE", "NEW"},
      {ParamValue{std::vector<std::string>{"mod", "KEEP"}}, "EXTEND", "MOD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    auto step = make_step("S");
    add_dd(*step, {.name = "SYSUT2", .dsn = "&&TEMP", .disp = c.disp, .line = 5});
    const auto a = ICEGENERProfile{}.analyze(*step);
    EXPECT_EQ(a.dataset_events, (std::vector<DatasetEvent>{event("S", "SYSUT2", c.action, c.status, "", 5)}));
    EXPECT_EQ(a.notes, (std::vector<std::string>{"writes &&TEMP"}));
    // The summary names both sides although this step has no SYSUT1; one of the two DDs is enough
    // for it.
    EXPECT_EQ(a.summary, "ICEGENER: copy SYSUT1 -> SYSUT2");
  }
}

// INDD is present but ignored, because no control statement names it and IEBCOPY then falls back
// to SYSUT1 and SYSUT2. SYSUT2 has no operands at all, and its note says so. With neither DD the
// summary changes and there are no notes.
TEST(CopyUtilityProfiles, NoDatasetOnEitherSide) {
  auto step = make_step("", "iebcopy");
  add_dd(*step, {.name = "SYSUT1", .data = "IN-STREAM RECORD\n"});
  add_dd(*step, {.name = "SYSUT2"});
  add_dd(*step, {.name = "INDD", .dsn = "PDS.IN"});
  const ProgramAnalysis expected{.program = "IEBCOPY",
                                 .step_name = "",
                                 .summary = "IEBCOPY: copy SYSUT1 -> SYSUT2",
                                 .notes = {"reads in-stream data", "writes SYSUT2 DD without a dataset"}};
  EXPECT_EQ(IEBCOPYProfile{}.analyze(*step), expected);
  EXPECT_EQ(IEBCOPYProfile{}.analyze(*make_step("", "IEBCOPY")),
            (ProgramAnalysis{.program = "IEBCOPY", .summary = "IEBCOPY (no SYSUT1/SYSUT2)"}));
}

// When there is no dataset name, the note shows the operand that tells where the data goes or
// comes from. A SYSOUT held as a list is written back in parentheses, as (A,INTRDR).
TEST(CopyUtilityProfiles, DDsWithoutADatasetSayWhatTheyAre) {
  auto step = make_step("S", "IEBGENER");
  add_dd(*step, {.name = "SYSUT1"})->parameters.set("PATH", ParamValue{"/u/pay/in.txt"});
  add_dd(*step, {.name = "SYSUT2"})->parameters.set("SYSOUT", ParamValue{"*"});
  auto a = IEBGENERProfile{}.analyze(*step);
  EXPECT_EQ(a.notes, (std::vector<std::string>{"reads PATH=/u/pay/in.txt", "writes SYSOUT=*"}));
  EXPECT_EQ(a.summary, "IEBGENER: copy SYSUT1 -> SYSUT2");
  EXPECT_TRUE(a.dataset_events.empty());

  auto dummy = make_step("S", "IEBGENER");
  // DUMMY is a positional operand, so it is stored under the key for position 0 and not under a
  // name of its own.
  add_dd(*dummy, {.name = "SYSUT1"})->parameters.set(positional_key(0), ParamValue{"DUMMY"});
  add_dd(*dummy, {.name = "SYSUT2"})->parameters.set("SYSOUT", ParamValue{std::vector<std::string>{"A", "INTRDR"}});
  EXPECT_EQ(IEBGENERProfile{}.analyze(*dummy).notes,
            (std::vector<std::string>{"reads DUMMY", "writes SYSOUT=(A,INTRDR)"}));
}

// In INDD=(IN1,(IN2,R)) the inner list gives its first name, IN2, and the R is dropped; PAYB is
// taken from (PAYB,NEWB,R) in the same way. The second statement uses the short forms C, O= and
// I=. It names IN1 again, which is listed once, and adds OUT2.
TEST(CopyUtilityProfiles, IebcopyReadsTheDDsItsStatementsName) {
  auto step = testing::sysin_step(
      "  COPY OUTDD=OUT,INDD=(IN1,(IN2,R))\n  SELECT MEMBER=(PAYA,(PAYB,NEWB,R))\n"
      "  C O=OUT2,I=IN1\n  EXCLUDE MEMBER=OLDX\n",
      "CP");
  add_dd(*step, {.name = "IN1", .dsn = "LIB.ONE", .disp = ParamValue{"SHR"}, .line = 20});
  add_dd(*step, {.name = "IN2", .dsn = "LIB.TWO", .line = 21});
  add_dd(*step, {.name = "OUT", .dsn = "LIB.OUT", .disp = ParamValue{"OLD"}, .line = 22});
  // SYSUT1 is on the step to show that it is left alone once the statements name their own DDs.
  // OUT2 has no DD, so it appears in the summary and as a note but has no event.
  add_dd(*step, {.name = "SYSUT1", .dsn = "NOT.READ", .line = 23});
  const auto a = IEBCOPYProfile{}.analyze(*step);
  EXPECT_EQ(a.summary, "IEBCOPY: copy IN1,IN2 -> OUT,OUT2");
  EXPECT_EQ(a.notes, (std::vector<std::string>{"reads LIB.ONE", "reads LIB.TWO", "writes LIB.OUT", "writes no OUT2 DD",
                                               "selects PAYA, PAYB", "excludes OLDX"}));
  EXPECT_EQ(a.dataset_events, (std::vector<DatasetEvent>{event("CP", "IN1", "OPEN_SHARED", "SHR", "", 20),
                                                         event("CP", "IN2", "OPEN_SHARED", "SHR", "", 21),
                                                         event("CP", "OUT", "OPEN_EXCLUSIVE", "OLD", "", 22)}));
}

// The step's own program name plays no part in the result: each profile reports its own, and
// choosing the right profile is up to the caller. The note keeps the member in PDS.LIB(MEM).
TEST(CopyUtilityProfiles, ProgramIsTheProfilesOwn) {
  auto step = make_step("S", "SOMETHING");
  add_dd(*step, {.name = "SYSUT1", .dsn = "PDS.LIB(MEM)"});
  EXPECT_EQ(IEBGENERProfile{}.analyze(*step).program, "IEBGENER");
  EXPECT_EQ(IEBCOPYProfile{}.analyze(*step).program, "IEBCOPY");
  EXPECT_EQ(ICEGENERProfile{}.analyze(*step).notes, (std::vector<std::string>{"reads PDS.LIB(MEM)"}));
}

}  // namespace
}  // namespace corvane
