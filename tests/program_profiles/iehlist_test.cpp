/*
 * Checks how listing commands in SYSIN become notes and a count. A command that needs an operand,
 * the volume for LISTVTOC or the dataset name for LISTPDS, gives a note only when that operand is
 * found on its own line. Notes are grouped by kind and keep text order within a kind, so they need
 * not follow the order of the deck.
 */
#include "corvane/program_profiles/iehlist.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/profile_steps.hpp"

namespace corvane {
namespace {

using testing::sysin_step;

TEST(IEHLISTProfile, ListingCommands) {
  // The volume text starts after VOL= and runs to the next comma or blank, so it can hold an
  // equals sign itself: VOL=3390=VOL002,DATE=2026.1 gives 3390=VOL002. When VOL= occurs twice on a
  // line the later one wins. The keyword matches in lower case, but the operand is reported as
  // written.
  const testing::ControlCase cases[] = {
      {"grouped by kind",
       " LISTPDS DSNAME=SYS1.LINKLIB,VOL=SYSDA=SYSRES\n LISTVTOC FORMAT,VOL=SYSDA=WORK01\n",
       {"LISTVTOC VOL=SYSDA=WORK01", "LISTPDS DSNAME=SYS1.LINKLIB"},
       "IEHLIST: 2 listing command(s)"},
      {"the volume stops at the operand's end",
       " LISTVTOC FORMAT,VOL=SYSDA=WORK01,DSNAME=A.B\n LISTVTOC VOL=3390=VOL002,DATE=2026.1\n"
       " LISTVTOC VOL=WORK03 DUMP\n",
       {"LISTVTOC VOL=SYSDA=WORK01", "LISTVTOC VOL=3390=VOL002", "LISTVTOC VOL=WORK03"},
       "IEHLIST: 3 listing command(s)"},
      {"a byte that is not UTF-8 before the operand",
       " LISTVTOC FORMAT,\xa7,VOL=SYSDA=WORK01\n LISTPDS \xe9,DSNAME=A.B\n",
       {"LISTVTOC VOL=SYSDA=WORK01", "LISTPDS DSNAME=A.B"},
       "IEHLIST: 2 listing command(s)"},
      {"the last VOL= of the line",
       " LISTVTOC VOL=SYSDA=A,DUMP,VOL=SYSDA=B\n",
       {"LISTVTOC VOL=SYSDA=B"},
       "IEHLIST: 1 listing command(s)"},
      {"a parenthesised DSNAME",
       " LISTPDS DSNAME=(A.B,C.D),VOL=SYSDA=WORK01\n",
       {},
       "IEHLIST with no recognised commands"},
      {"no VOL=, or VOL= on the next line",
       " LISTVTOC FORMAT\n LISTVTOC FORMAT,                  X\n  VOL=SYSDA=W\n",
       {},
       "IEHLIST with no recognised commands"},
      {"lower case", " listvtoc vol=sysda=work01\n", {"LISTVTOC VOL=sysda=work01"}, "IEHLIST: 1 listing command(s)"},
      {"LISTDG and LISTIDG",
       " LISTDG\n LISTIDG\n LISTDGX\n LISTIDGS\n LISTIIDG\n",
       {"LISTDG", "LISTDG"},
       "IEHLIST: 2 listing command(s)"},
      {"XVOL= serves", " LISTVTOC XVOL=SYSDA=Q\n", {"LISTVTOC VOL=SYSDA=Q"}, "IEHLIST: 1 listing command(s)"},
  };
  testing::expect_control_cases(IEHLISTProfile{}, "IEHLIST", cases);
}

// Equal listings are not merged: the two identical LISTVTOC commands and the LISTDG make 3.
TEST(IEHLISTProfile, CountsEveryListing) {
  const auto a = IEHLISTProfile{}.analyze(*sysin_step(" LISTVTOC VOL=SYSDA=A\n LISTVTOC VOL=SYSDA=A\n LISTDG\n"));
  EXPECT_EQ(a.summary, "IEHLIST: 3 listing command(s)");
}

TEST(IEHLISTProfile, StepWithoutSysin) {
  // With no SYSIN there is no text to scan, and the expected record leaves its other fields at
  // their defaults.
  EXPECT_EQ(IEHLISTProfile{}.analyze(*testing::make_step("")),
            (ProgramAnalysis{.program = "IEHLIST", .summary = "IEHLIST with no recognised commands"}));
}

}  // namespace
}  // namespace corvane
