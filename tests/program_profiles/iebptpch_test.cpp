/*
 * Checks how print and punch control text in SYSIN, together with the SYSUT1 DD, turns into the
 * notes and summary of a step analysis. A table pairs control text with the notes and summary line
 * it must give, and the later tests build steps by hand to bring in DDs. Notes come out in a fixed
 * order, mode first, then members, title and record selection, whatever order the statements have.
 */
#include "corvane/program_profiles/iebptpch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/profile_steps.hpp"

namespace corvane {
namespace {

using testing::add_dd;
using testing::sysin_step;

TEST(IEBPTPCHProfile, ControlClauses) {
  // The count in a summary is the number of notes, not of statements read. Two TITLE statements
  // share one note while two equal MEMBER statements keep one each, so PRINT, M, M and TITLE make
  // 4.
  const testing::ControlCase cases[] = {
      {"lower case",
       " print typorg=po\n member name=pay01\n",
       {"PRINT", "MEMBER pay01"},
       "IEBPTPCH: 2 control clause(s)"},
      {"only the first mode counts", " PUNCH\n PRINT\n", {"PUNCH"}, "IEBPTPCH: 1 control clause(s)"},
      {"one TITLE note, every member",
       " PRINT\n TITLE ITEM=('A',10)\n TITLE ITEM=('B',10)\n MEMBER NAME=M\n MEMBER NAME=M\n",
       {"PRINT", "MEMBER M", "MEMBER M", "TITLE"},
       "IEBPTPCH: 4 control clause(s)"},
      {"notes in a fixed order",
       " RECORD FIELD=(8)\n MEMBER NAME=A\n TITLE ITEM=('X')\n PRINT\n",
       {"PRINT", "MEMBER A", "TITLE", "RECORD (field selection)"},
       "IEBPTPCH: 4 control clause(s)"},
      {"labels and longer words do not match",
       "LBL PRINT\n PRINTALL\n TITLES\n",
       {},
       "IEBPTPCH with no recognised control statements"},
      {"member name ends at a comma; a parenthesis gives none",
       " MEMBER NAME=AB,X\n MEMBER NAME=(A,B)\n",
       {"MEMBER AB"},
       "IEBPTPCH: 1 control clause(s)"},
      {"MEMBER and NAME= across a line end", " MEMBER\n NAME=LATE\n", {"MEMBER LATE"}, "IEBPTPCH: 1 control clause(s)"},
      {"bytes that are not UTF-8 as white space and in a title",
       " PRINT\xa0TYPORG=PO\n TITLE ITEM=('R\xc9SUM\xc9',10)\n MEMBER\xa0NAME=PAYA\n",
       {"PRINT", "MEMBER PAYA", "TITLE"},
       "IEBPTPCH: 3 control clause(s)"},
  };
  testing::expect_control_cases(IEBPTPCHProfile{}, "IEBPTPCH", cases);
}

// The input dataset is a note like the others, so a step with SYSUT1 and no control text still
// reports 1 clause instead of the "no recognised" summary.
TEST(IEBPTPCHProfile, InputDatasetCountsAsAClause) {
  auto step = testing::make_step("P", "IEBPTPCH");
  add_dd(*step, {.name = "SYSUT1", .dsn = "&&LIST"});
  EXPECT_EQ(IEBPTPCHProfile{}.analyze(*step), (ProgramAnalysis{.program = "IEBPTPCH",
                                                               .step_name = "P",
                                                               .summary = "IEBPTPCH: 1 control clause(s)",
                                                               .notes = {"reads &&LIST"}}));

  auto with_sysin = sysin_step(" PRINT\n");
  add_dd(*with_sysin, {.name = "SYSUT1", .dsn = "A.B(+1)"});
  // SYSUT2 is present to show that the output dataset adds no note.
  add_dd(*with_sysin, {.name = "SYSUT2", .dsn = "OUT.DS"});
  EXPECT_EQ(IEBPTPCHProfile{}.analyze(*with_sysin).notes, (std::vector<std::string>{"PRINT", "reads A.B(+1)"}));
}

TEST(IEBPTPCHProfile, NothingToReport) {
  auto step = testing::make_step("");
  // An empty dataset name has to count as no input, or the step would report 1 clause for a
  // "reads" note that names nothing.
  add_dd(*step, {.name = "SYSUT1", .dsn = ""});
  EXPECT_EQ(IEBPTPCHProfile{}.analyze(*step),
            (ProgramAnalysis{.program = "IEBPTPCH", .summary = "IEBPTPCH with no recognised control statements"}));
}

}  // namespace
}  // namespace corvane
