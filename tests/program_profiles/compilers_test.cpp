/*
 * Checks that CompilerProfile describes a compile step from its DDs alone, without reading the
 * source as control text. A table builds steps from DD lists and compares notes, summary and the
 * fields that must stay empty. The program name picks the language label, and a separate test pins
 * the list of known names and the result for a step without one.
 */
#include "corvane/program_profiles/compilers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/profile_steps.hpp"

namespace corvane {
namespace {

using testing::add_dd;
using testing::DDSpec;
using testing::make_step;

// Notes come in the order source, library, SYSLIN, SYSPUNCH, not in DD order: the first row adds
// SYSLIN first and still expects its note last. The number in the summary equals the number of
// notes.
TEST(CompilerProfile, SourceLibraryAndObjectDDs) {
  const struct {
    const char* what;
    std::string program;
    // For SYSIN a dataset name beats in-stream text, which is why the text "ignored" leaves no
    // trace. Empty in-stream text is no source, and the other DDs give a note only when they have
    // a dataset name.
    std::vector<DDSpec> dds;
    std::vector<std::string> notes;
    std::string summary;
  } cases[] = {
      {"in-stream source, copybooks, temporary object",
       "IGYCRCTL",
       {{.name = "SYSLIN", .dsn = "&&LOADSET"}, {.name = "SYSIN", .data = " IDENTIFICATION DIVISION."},
        {.name = "SYSLIB", .dsn = "PAY.COPYLIB"}},
       {"source: in-stream SYSIN", "copy/include library: PAY.COPYLIB", "object output (SYSLIN): &&LOADSET"},
       "COBOL compile (IGYCRCTL): 3 relevant DD(s)"},
      {"all four named",
       "IBMZPLI",
       {{.name = "SYSPUNCH", .dsn = "PAY.OBJ(+1)"}, {.name = "SYSLIN", .dsn = "PAY.OBJ(MAIN)"},
        {.name = "SYSLIB", .dsn = "PAY.INCL"}, {.name = "SYSIN", .dsn = "PAY.SRC(MAIN)", .data = "ignored"}},
       {"source: PAY.SRC(MAIN)", "copy/include library: PAY.INCL", "object output (SYSLIN): PAY.OBJ(MAIN)",
        "object output (SYSPUNCH): PAY.OBJ(+1)"},
       "PL/I compile (IBMZPLI): 4 relevant DD(s)"},
      {"SYSPUNCH alone", "IEL1CL", {{.name = "SYSPUNCH", .dsn = "P.OBJ"}}, {"object output (SYSPUNCH): P.OBJ"},
       "PL/I compile (IEL1CL): 1 relevant DD(s)"},
      {"DDs without dataset names",
       "ASMA90",
       {{.name = "SYSIN", .data = ""}, {.name = "SYSLIB", .data = "X"}, {.name = "SYSLIN"}, {.name = "SYSPUNCH"}},
       {},
       "Assembler compile (ASMA90) with no recognised SYSIN/SYSLIB/SYSLIN DDs"},
      {"lower-case program", "igycrctl", {}, {}, "COBOL compile (igycrctl) with no recognised SYSIN/SYSLIB/SYSLIN DDs"},
      {"unknown program", "MYCOMP", {{.name = "SYSIN", .dsn = "S"}}, {"source: S"}, "compile (MYCOMP): 1 relevant DD(s)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto step = make_step("COB", c.program);
    for (const auto& dd : c.dds) add_dd(*step, dd);
    const auto a = CompilerProfile{}.analyze(*step);
    EXPECT_EQ(a.notes, c.notes);
    EXPECT_EQ(a.summary, c.summary);
    // The name is reported as the step wrote it, so igycrctl stays in lower case although it is
    // matched to the COBOL label.
    EXPECT_EQ(a.program, c.program);
    EXPECT_EQ(a.step_name, "COB");
    // In-stream source is not kept as control text, even in the first row, where SYSIN holds some.
    EXPECT_FALSE(a.raw_control);
    EXPECT_TRUE(a.invoked_programs.empty());
  }
}

TEST(CompilerProfile, NamesComeFromTheLabelTable) {
  // Both sides become vectors so that the check covers order and number as well as the names.
  EXPECT_EQ(std::vector<std::string_view>(CompilerProfile::PROGRAM_NAMES.begin(), CompilerProfile::PROGRAM_NAMES.end()),
            (std::vector<std::string_view>{"IGYCRCTL", "IEL1CL", "IBMZPLI", "ASMA90"}));
  // Only the program field falls back to COMPILER; the summary shows the name as given, here empty
  // parentheses.
  EXPECT_EQ(CompilerProfile{}.analyze(*make_step("")),
            (ProgramAnalysis{.program = "COMPILER",
                             .summary = "compile () with no recognised SYSIN/SYSLIB/SYSLIN DDs"}));
}

}  // namespace
}  // namespace corvane
