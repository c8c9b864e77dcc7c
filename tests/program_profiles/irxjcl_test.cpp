/*
 * Checks how the PARM of a batch REXX step is split into an exec and its arguments, and how the
 * SYSEXEC DD is noted. The first word of PARM, in upper case, becomes the exec note, the summary
 * and the single invoked program, and what follows becomes the argument note. The PARM text is
 * also kept as the raw control text. SYSEXEC adds a note but has no part in naming the exec.
 */
#include "corvane/program_profiles/irxjcl.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/profile_steps.hpp"

namespace corvane {
namespace {

using testing::add_dd;
using testing::make_step;

TEST(IRXJCLProfile, ExecAndArgumentsOfParm) {
  // Only the blanks between the exec and its arguments are dropped, so "  EX1   A  B  " leaves "A
  // B  " with its inner and trailing blanks. A parenthesised PARM is joined with blanks first,
  // which is why an empty first position makes ARG1 the exec. The raw text is absent without a
  // PARM but present when PARM is just blanks.
  const struct {
    const char* what;
    std::optional<ParamValue> parm;
    std::vector<std::string> notes;
    std::string summary;
    std::optional<std::string> raw_control;
  } cases[] = {
      {"exec alone", ParamValue{"MYEXEC"}, {"exec: MYEXEC"}, "IRXJCL: runs REXX exec MYEXEC", "MYEXEC"},
      {"case: the exec upper-cased, the arguments as written", ParamValue{"payChk Run Full"},
       {"exec: PAYCHK", "args: Run Full"}, "IRXJCL: runs REXX exec PAYCHK", "payChk Run Full"},
      {"blanks", ParamValue{"  EX1   A  B  "}, {"exec: EX1", "args: A  B  "}, "IRXJCL: runs REXX exec EX1",
       "  EX1   A  B  "},
      {"blanks only", ParamValue{"   "}, {}, "IRXJCL with no exec name in PARM", "   "},
      {"parenthesised", ParamValue{std::vector<std::string>{"MYEXEC", "ARG1"}}, {"exec: MYEXEC", "args: ARG1"},
       "IRXJCL: runs REXX exec MYEXEC", "MYEXEC ARG1"},
      {"parenthesised, first position empty", ParamValue{std::vector<std::string>{"", "ARG1"}}, {"exec: ARG1"},
       "IRXJCL: runs REXX exec ARG1", " ARG1"},
      {"no PARM", std::nullopt, {}, "IRXJCL with no exec name in PARM", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The lower-case program name shows that the analysis reports IRXJCL whatever the case on the
    // step.
    auto step = make_step("REXX", "irxjcl");
    if (c.parm) step->parameters.set("PARM", *c.parm);
    const auto a = IRXJCLProfile{}.analyze(*step);
    EXPECT_EQ(a.notes, c.notes);
    EXPECT_EQ(a.summary, c.summary);
    EXPECT_EQ(a.raw_control, c.raw_control);
    EXPECT_EQ(a.program, "IRXJCL");
    EXPECT_EQ(a.step_name, "REXX");
    // These steps have no SYSEXEC, so if there are notes the first one is the exec.
    const bool has_exec = !c.notes.empty();
    // Skips the 6 characters of "exec: " to get the bare name.
    EXPECT_EQ(a.invoked_programs, has_exec ? std::vector<std::string>{c.notes[0].substr(6)} : std::vector<std::string>{});
  }
}

TEST(IRXJCLProfile, SysexecLibrary) {
  auto step = make_step("");
  // The dataset name is noted as written, with its parentheses and ampersands. Its member is not
  // taken for the exec, so the summary still finds no exec name.
  add_dd(*step, {.name = "SYSEXEC", .dsn = "PROD.REXX(&&X)"});
  EXPECT_EQ(IRXJCLProfile{}.analyze(*step),
            (ProgramAnalysis{.program = "IRXJCL",
                             .summary = "IRXJCL with no exec name in PARM",
                             .notes = {"SYSEXEC library: PROD.REXX(&&X)"}}));

  auto no_name = make_step("S");
  // An empty dataset name gives no library note.
  add_dd(*no_name, {.name = "SYSEXEC", .dsn = ""});
  EXPECT_TRUE(IRXJCLProfile{}.analyze(*no_name).notes.empty());
}

}  // namespace
}  // namespace corvane
