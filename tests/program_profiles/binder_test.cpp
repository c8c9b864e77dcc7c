/*
 * Checks how BinderProfile reads link-edit statements and where it finds them. The first test
 * feeds control text through the shared table helper and expects notes grouped by kind of
 * statement, with a summary that counts included objects. The second builds steps by hand to
 * settle which DD supplies the text, how the output library is reported and what an empty step
 * gives.
 */
#include "corvane/program_profiles/binder.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/profile_steps.hpp"

namespace corvane {
namespace {

using testing::add_dd;
using testing::make_step;

// Notes follow a fixed order of kinds whatever the order of the input, and INCLUDE operands share
// one note. Duplicates are kept: two members of OBJLIB give "INCLUDE OBJLIB, OBJLIB" and a count
// of 2.
TEST(BinderProfile, ControlStatements) {
  // Operands that start with a quote or an asterisk are not taken as names, hence the count of 0
  // in the grouped row. Only the first ALIAS name is reported.
  const testing::ControlCase cases[] = {
      {"the documented link-edit",
       " INCLUDE OBJLIB(MAIN)\n INCLUDE OBJLIB(SUBR)\n ENTRY MAIN\n NAME PAYROLL(R)\n",
       {"INCLUDE OBJLIB, OBJLIB", "ENTRY MAIN", "NAME PAYROLL"},
       "IEWL: link-edits 2 object module(s)"},
      {"grouped by kind, in this order",
       " ALIAS ALT1,ALT2\n NAME PAY\n LIBRARY SYSLIB(MOD1,MOD2)\n ENTRY E1\n INCLUDE 'A.B'\n INCLUDE *X\n",
       {"ENTRY E1", "NAME PAY", "LIBRARY SYSLIB(MOD1,MOD2)", "ALIAS ALT1"},
       "IEWL: link-edits 0 object module(s)"},
      {"any case, names as written", " include sysLib(m1)\n  entry main\n", {"INCLUDE sysLib", "ENTRY main"},
       "IEWL: link-edits 1 object module(s)"},
      {"first word only; no run-on keywords", " X INCLUDE A\n INCLUDES B\n NAMED C\n", {},
       "IEWL with no recognised control statements"},
      {"a keyword at a line end takes the next line's first word", " ENTRY\n NAME PAYROLL\n",
       {"ENTRY NAME", "NAME PAYROLL"}, "IEWL: link-edits 0 object module(s)"},
      {"a byte that is not UTF-8 as white space", "\xa0INCLUDE\xa0OBJ1\n ENTRY PAY \xe9\n",
       {"INCLUDE OBJ1", "ENTRY PAY"}, "IEWL: link-edits 1 object module(s)"},
  };
  testing::expect_control_cases(BinderProfile{}, "IEWL", cases);
}

TEST(BinderProfile, ControlTextAndOutputLibrary) {
  // Object from an earlier compile on SYSLIN, nothing in-stream.
  auto from_compile = make_step("LKED", "HEWL");
  add_dd(*from_compile, {.name = "SYSLIN", .dsn = "&&LOADSET"});
  add_dd(*from_compile, {.name = "SYSLMOD", .dsn = "PAY.LOADLIB(PAYROLL)"});
  // The SYSLMOD note alone is enough for the link-edit summary with a count of 0. The other
  // wording needs a step with no notes at all, as in the last check of this test.
  EXPECT_EQ(BinderProfile{}.analyze(*from_compile),
            (ProgramAnalysis{.program = "HEWL",
                             .step_name = "LKED",
                             .summary = "HEWL: link-edits 0 object module(s)",
                             .notes = {"output module: PAY.LOADLIB(PAYROLL)"}}));

  auto syslin = make_step("LKED", "IEWL");
  // A SYSIN that only names a dataset holds no text to read, so the in-stream SYSLIN is used
  // instead.
  add_dd(*syslin, {.name = "SYSIN", .dsn = "PAY.CNTL(LINK)"});
  add_dd(*syslin, {.name = "SYSLIN", .data = " INCLUDE OBJ(A)\n"});
  EXPECT_EQ(BinderProfile{}.analyze(*syslin).raw_control, " INCLUDE OBJ(A)\n");

  auto both = make_step("LKED", "IEWL");
  add_dd(*both, {.name = "SYSIN", .data = " NAME B\n"});
  add_dd(*both, {.name = "SYSLIN", .data = " INCLUDE OBJ(A)\n"});
  // When both DDs hold text, SYSIN wins and SYSLIN is not merged in, so the INCLUDE leaves no
  // note.
  EXPECT_EQ(BinderProfile{}.analyze(*both).notes, std::vector<std::string>{"NAME B"});

  EXPECT_EQ(BinderProfile{}.analyze(*make_step("")),
            (ProgramAnalysis{.program = "IEWL", .summary = "IEWL with no recognised control statements"}));
}

}  // namespace
}  // namespace corvane
