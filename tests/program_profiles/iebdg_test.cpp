/*
 * Checks how IEBDGProfile sums up the DSD, FD and CREATE statements of a step's SYSIN. Each table
 * row pairs control text with its expected notes and summary, and a last test covers a step with
 * no SYSIN at all.
 */
#include "corvane/program_profiles/iebdg.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/profile_steps.hpp"

namespace corvane {
namespace {

using testing::sysin_step;

// DSD notes come first, then one note with all the FD names, then CREATE. The summary counts FD
// names, so KEY, AMT, KEY makes 3. A DSD without DDNAME= gives no note, and alone it leaves the
// text unrecognised.
TEST(IEBDGProfile, NotesAndFieldCount) {
  // Statements are read one line at a time, so REPEAT= on a continuation record is not seen. Its
  // value is the run of digits after the sign, kept as written: 005 stays 005, 12AB gives 12, and
  // X5 gives a bare CREATE.
  const testing::ControlCase cases[] = {
      {"DSD and CREATE without FD",
       " DSD OUTPUT=(OUT),DDNAME=OUT\n CREATE QUANTITY=10\n",
       {"DSD DDNAME=OUT", "CREATE"},
       "IEBDG: generates test data (0 field(s))"},
      {"field names in text order, twice is twice",
       " FD NAME=KEY,LENGTH=8\n FD NAME=AMT,LENGTH=4\n FD NAME=KEY\n",
       {"FD fields: KEY, AMT, KEY"},
       "IEBDG: generates test data (3 field(s))"},
      {"DSD without DDNAME=", " DSD OUTPUT=(OUT)\n", {}, "IEBDG with no recognised control statements"},
      {"REPEAT= forms",
       " CREATE REPEAT=005\n CREATE REPEAT=X5\n CREATE XREPEAT=7\n CREATE REPEAT=12AB\n",
       {"CREATE REPEAT=005", "CREATE", "CREATE", "CREATE REPEAT=12"},
       "IEBDG: generates test data (0 field(s))"},
      {"the last NAME= of an FD line, DDNAME= included",
       " FD NAME=A,INDEX=1,DDNAME=B\n",
       {"FD fields: B"},
       "IEBDG: generates test data (1 field(s))"},
      {"lower case",
       " dsd output=(o),ddname=outdd\n fd name=fld1\n create repeat=2\n",
       {"DSD DDNAME=outdd", "FD fields: fld1", "CREATE REPEAT=2"},
       "IEBDG: generates test data (1 field(s))"},
      {"notes in a fixed order",
       " CREATE\n FD NAME=F\n DSD DDNAME=D\n",
       {"DSD DDNAME=D", "FD fields: F", "CREATE"},
       "IEBDG: generates test data (1 field(s))"},
      {"REPEAT= on a continuation record",
       " CREATE QUANTITY=5,                    X\n               REPEAT=3\n",
       {"CREATE"},
       "IEBDG: generates test data (0 field(s))"},
      {"names end at other characters",
       " FD NAME=AB.CD\n DSD DDNAME=X-Y\n",
       {"DSD DDNAME=X", "FD fields: AB"},
       "IEBDG: generates test data (1 field(s))"},
      {"a byte that is not UTF-8 on the line",
       " DSD OUTPUT=(OUT),\xa7" "DDNAME=OUT\n FD NAME=F1,PICTURE=4,'\xe9\xe9\xe9\xe9'\n CREATE\xa0REPEAT=5\n",
       {"DSD DDNAME=OUT", "FD fields: F1", "CREATE REPEAT=5"},
       "IEBDG: generates test data (1 field(s))"},
  };
  testing::expect_control_cases(IEBDGProfile{}, "IEBDG", cases);
}

TEST(IEBDGProfile, StepWithoutSysin) {
  EXPECT_EQ(IEBDGProfile{}.analyze(*testing::make_step("G")),
            (ProgramAnalysis{
                .program = "IEBDG", .step_name = "G", .summary = "IEBDG with no recognised control statements"}));
}

}  // namespace
}  // namespace corvane
