#include "corvane/program_profiles/iehlist.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/profile_steps.hpp"

namespace corvane {
namespace {

using testing::sysin_step;

TEST(IEHLISTProfile, ListingCommands) {
  struct Case {
    const char* what;
    std::string control;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {"grouped by kind", " LISTPDS DSNAME=SYS1.LINKLIB,VOL=SYSDA=SYSRES\n LISTVTOC FORMAT,VOL=SYSDA=WORK01\n",
       {"LISTVTOC VOL=SYSDA=WORK01", "LISTPDS DSNAME=SYS1.LINKLIB"}},
      {"volume runs over commas and stops at a period", " LISTVTOC FORMAT,VOL=SYSDA=WORK01,DSNAME=A.B\n",
       {"LISTVTOC VOL=SYSDA=WORK01,DSNAME=A"}},
      {"the last VOL= of the line", " LISTVTOC VOL=SYSDA=A,DUMP,VOL=SYSDA=B\n", {"LISTVTOC VOL=SYSDA=B"}},
      {"a parenthesised DSNAME", " LISTPDS DSNAME=(A.B,C.D),VOL=SYSDA=WORK01\n", {}},
      {"no VOL=, or VOL= on the next line", " LISTVTOC FORMAT\n LISTVTOC FORMAT,                  X\n  VOL=SYSDA=W\n",
       {}},
      {"lower case", " listvtoc vol=sysda=work01\n", {"LISTVTOC VOL=sysda=work01"}},
      {"LISTDG and LISTIDG", " LISTDG\n LISTIDG\n LISTDGX\n LISTIDGS\n LISTIIDG\n", {"LISTDG", "LISTDG"}},
      {"XVOL= serves", " LISTVTOC XVOL=SYSDA=Q\n", {"LISTVTOC VOL=SYSDA=Q"}},
  };
  const IEHLISTProfile profile;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto a = profile.analyze(*sysin_step(c.control));
    EXPECT_EQ(a.notes, c.notes);
    EXPECT_EQ(a.summary, c.notes.empty() ? "IEHLIST with no recognised commands"
                                         : "IEHLIST: " + std::to_string(c.notes.size()) + " listing command(s)");
    EXPECT_EQ(a.raw_control, c.control);
  }
}

TEST(IEHLISTProfile, CountsEveryListing) {
  const auto a = IEHLISTProfile{}.analyze(*sysin_step(" LISTVTOC VOL=SYSDA=A\n LISTVTOC VOL=SYSDA=A\n LISTDG\n"));
  EXPECT_EQ(a.summary, "IEHLIST: 3 listing command(s)");
}

TEST(IEHLISTProfile, StepWithoutSysin) {
  EXPECT_EQ(IEHLISTProfile{}.analyze(*testing::make_step("")),
            (ProgramAnalysis{.program = "IEHLIST", .summary = "IEHLIST with no recognised commands"}));
}

}  // namespace
}  // namespace corvane
