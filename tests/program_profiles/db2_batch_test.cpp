/*
 * Checks how DB2BatchProfile finds program runs, calls and embedded SQL in a step's control text.
 * The first test varies SYSIN alone and shows what counts as an operation. The second supplies
 * SYSTSIN as well, to fix the order in which the two texts are joined and read, and ends with a
 * step that has neither.
 */
#include "corvane/program_profiles/db2_batch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/profile_steps.hpp"

namespace corvane {
namespace {

using testing::add_dd;
using testing::make_step;

// SQL is reported by class in a single note, so a SELECT and a GRANT make one operation, not two.
// The classes are not in order of appearance: DCL is listed before DML although the SELECT comes
// first.
TEST(DB2BatchProfile, SysinContent) {
  const struct {
    const char* what;
    std::string sysin;
    std::vector<std::string> notes;
    std::string summary;
    std::vector<std::string> invoked;
  } cases[] = {
      {"SQL only", "  SELECT * FROM PAY.EMP;\n  GRANT SELECT ON PAY.EMP TO AUDIT;\n", {"embedded SQL: DCL, DML"},
       "DSNTIAD: 1 DB2 batch operations", {}},
      {"a program", "RUN PROGRAM(MYPROG)\n", {"RUN PROGRAM(MYPROG)"}, "DSNTIAD: 1 DB2 batch operations",
       {"MYPROG"}},
      {"nothing recognised", "  -- only a comment\n  COMMIT;\n", {}, "DSNTIAD with no recognised SYSIN content", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto step = make_step("DDL", "DSNTIAD");
    add_dd(*step, {.name = "SYSIN", .data = c.sysin});
    const auto a = DB2BatchProfile{}.analyze(*step);
    EXPECT_EQ(a.notes, c.notes);
    EXPECT_EQ(a.summary, c.summary);
    EXPECT_EQ(a.invoked_programs, c.invoked);
    // The control text is kept whole even when nothing in it is recognised, as in the row with
    // only a comment and a COMMIT.
    EXPECT_EQ(a.raw_control, c.sysin);
    EXPECT_EQ(a.program, "DSNTIAD");
    EXPECT_EQ(a.step_name, "DDL");
    EXPECT_TRUE(a.dataset_events.empty());
  }
}

TEST(DB2BatchProfile, BothDDsAndDefaults) {
  auto step = make_step("");
  add_dd(*step, {.name = "SYSTSIN", .data = "DSN SYSTEM(DB2P)\nRUN PROGRAM(DSNTEP2) PLAN(DSNTEP12)"});
  add_dd(*step, {.name = "SYSIN", .data = "CALL 'PAY.LOAD(PAYFIX)'\nUPDATE PAY.EMP SET X = 1;"});
  const auto a = DB2BatchProfile{}.analyze(*step);
  EXPECT_EQ(a.program, "DSNTEP2");
  EXPECT_EQ(a.step_name, "");
  // The summary counts these notes, so DSN SYSTEM(DB2P), which gives none, is left out of the 3.
  // From the quoted library in the CALL only the member PAYFIX is taken.
  EXPECT_EQ(a.notes, (std::vector<std::string>{"RUN PROGRAM(DSNTEP2)", "CALL(PAYFIX)", "embedded SQL: DML"}));
  EXPECT_EQ(a.summary, "DSNTEP2: 3 DB2 batch operations");
  EXPECT_EQ(a.invoked_programs, (std::vector<std::string>{"DSNTEP2", "PAYFIX"}));
  // SYSTSIN comes before SYSIN, joined by one line end that neither text has at that point.
  EXPECT_EQ(a.raw_control,
            "DSN SYSTEM(DB2P)\nRUN PROGRAM(DSNTEP2) PLAN(DSNTEP12)\nCALL 'PAY.LOAD(PAYFIX)'\nUPDATE PAY.EMP SET X = 1;");

  EXPECT_EQ(DB2BatchProfile{}.analyze(*make_step("S", "DSNTEP4")),
            (ProgramAnalysis{.program = "DSNTEP4", .step_name = "S", .summary = "DSNTEP4 with no recognised SYSIN content"}));
}

}  // namespace
}  // namespace corvane
