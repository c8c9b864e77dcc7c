#include "corvane/program_profiles/iebgener.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/profile_steps.hpp"

namespace corvane {
namespace {

using testing::add_dd;
using testing::event;
using testing::make_step;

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

TEST(CopyUtilityProfiles, InputStatusFromItsDisp) {
  struct Case {
    const char* what;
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

TEST(CopyUtilityProfiles, OutputAlwaysAllocatedNew) {
  for (const char* disp : {"MOD", "OLD", "SHR"}) {
    SCOPED_TRACE(disp);
    auto step = make_step("S");
    add_dd(*step, {.name = "SYSUT2", .dsn = "&&TEMP", .disp = ParamValue{disp}, .line = 5});
    const auto a = ICEGENERProfile{}.analyze(*step);
    EXPECT_EQ(a.dataset_events, (std::vector<DatasetEvent>{event("S", "SYSUT2", "ALLOCATE", "NEW", "", 5)}));
    EXPECT_EQ(a.notes, (std::vector<std::string>{"writes &&TEMP"}));
    EXPECT_EQ(a.summary, "ICEGENER: copy SYSUT1 -> SYSUT2");
  }
}

TEST(CopyUtilityProfiles, NoDatasetOnEitherSide) {
  auto step = make_step("", "iebcopy");
  add_dd(*step, {.name = "SYSUT1", .data = "IN-STREAM RECORD\n"});
  add_dd(*step, {.name = "SYSUT2"});
  add_dd(*step, {.name = "INDD", .dsn = "PDS.IN"});
  const ProgramAnalysis expected{.program = "IEBCOPY", .step_name = "", .summary = "IEBCOPY (no SYSUT1/SYSUT2)"};
  EXPECT_EQ(IEBCOPYProfile{}.analyze(*step), expected);
}

TEST(CopyUtilityProfiles, ProgramIsTheProfilesOwn) {
  auto step = make_step("S", "SOMETHING");
  add_dd(*step, {.name = "SYSUT1", .dsn = "PDS.LIB(MEM)"});
  EXPECT_EQ(IEBGENERProfile{}.analyze(*step).program, "IEBGENER");
  EXPECT_EQ(IEBCOPYProfile{}.analyze(*step).program, "IEBCOPY");
  EXPECT_EQ(ICEGENERProfile{}.analyze(*step).notes, (std::vector<std::string>{"reads PDS.LIB(MEM)"}));
}

}  // namespace
}  // namespace corvane
