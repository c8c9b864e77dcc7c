/*
 * Checks how DFSRRC00Profile splits the PARM of an IMS region step into region type, application
 * program and PSB. The table runs from a full PARM down to none and compares the notes, the
 * summary and the control text kept. A second test covers the program name shown in the summary,
 * including the default for a step without one.
 */
#include "corvane/program_profiles/dfsrrc00.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/profile_steps.hpp"

namespace corvane {
namespace {

using testing::make_step;

// The values are positional, so an empty one still holds its place: "BMP,,MYPSB" has no program,
// and MYPSB is still the PSB. Notes are trimmed and in upper case, while the control text keeps
// the PARM as written.
TEST(DFSRRC00Profile, RegionTypeProgramAndPsb) {
  const struct {
    const char* what;
    // A parenthesised PARM arrives as a list and is joined with commas, empty items included,
    // giving "DLI,PAYLOAD,PAYPSB,7,,0". Items after the third add no notes.
    std::optional<ParamValue> parm;
    std::vector<std::string> notes;
    std::string summary;
    std::optional<std::string> raw_control;
  } cases[] = {
      {"all three", ParamValue{"BMP,MYPROG,MYPGMSB"},
       {"IMS region type: BMP", "application program: MYPROG", "PSB: MYPGMSB"}, "IMS BMP step running MYPROG",
       "BMP,MYPROG,MYPGMSB"},
      {"case and blanks", ParamValue{" dli , payupd ,psb1"},
       {"IMS region type: DLI", "application program: PAYUPD", "PSB: PSB1"}, "IMS DLI step running PAYUPD",
       " dli , payupd ,psb1"},
      {"region type only", ParamValue{"DLI"}, {"IMS region type: DLI"},
       "IMS DLI region (DFSRRC00) with no application program in PARM", "DLI"},
      {"no program", ParamValue{"BMP,,MYPSB"}, {"IMS region type: BMP", "PSB: MYPSB"},
       "IMS BMP region (DFSRRC00) with no application program in PARM", "BMP,,MYPSB"},
      {"no region type", ParamValue{",MYPROG"}, {"application program: MYPROG"}, "IMS  step running MYPROG",
       ",MYPROG"},
      {"no PARM", std::nullopt, {}, "IMS region controller (DFSRRC00) with unparseable PARM", std::nullopt},
      {"commas and blanks", ParamValue{" , ,"}, {}, "IMS region controller (DFSRRC00) with unparseable PARM", " , ,"},
      {"parenthesised, with region options",
       ParamValue{std::vector<std::string>{"DLI", "PAYLOAD", "PAYPSB", "7", "", "0"}},
       {"IMS region type: DLI", "application program: PAYLOAD", "PSB: PAYPSB"}, "IMS DLI step running PAYLOAD",
       "DLI,PAYLOAD,PAYPSB,7,,0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto step = make_step("IMS", "DFSRRC00");
    // The row without a PARM leaves the parameter unset instead of empty. Its control text is then
    // absent, whereas " , ," gives the same summary but is kept as text.
    if (c.parm) step->parameters.set("PARM", *c.parm);
    const auto a = DFSRRC00Profile{}.analyze(*step);
    EXPECT_EQ(a.notes, c.notes);
    EXPECT_EQ(a.summary, c.summary);
    EXPECT_EQ(a.raw_control, c.raw_control);
    EXPECT_EQ(a.program, "DFSRRC00");
    EXPECT_EQ(a.step_name, "IMS");
    // The application program appears in the notes and summary only, so code that follows
    // invoked_programs does not see it.
    EXPECT_TRUE(a.invoked_programs.empty());
    EXPECT_TRUE(a.dataset_events.empty());
  }
}

TEST(DFSRRC00Profile, ProgramName) {
  auto step = make_step("", "DFSRRC02");
  step->parameters.set("PARM", ParamValue{"MPP"});
  // The summary takes the name from the step, so DFSRRC02 must not show up as DFSRRC00.
  EXPECT_EQ(DFSRRC00Profile{}.analyze(*step).summary, "IMS MPP region (DFSRRC02) with no application program in PARM");
  EXPECT_EQ(DFSRRC00Profile{}.analyze(*make_step("")),
            (ProgramAnalysis{.program = "DFSRRC00", .summary = "IMS region controller (DFSRRC00) with unparseable PARM"}));
}

}  // namespace
}  // namespace corvane
