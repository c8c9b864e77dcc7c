/*
 * Checks the analysis of TSO terminal monitor steps, whose commands come from SYSTSIN followed by
 * SYSIN as one text. From that text come the notes, the invoked programs and the stored control
 * text, and the summary counts the notes. When the text runs FTP, its login records are masked in
 * the stored text, and the notes and programs must not reveal them either. The tests cover plain
 * commands, program name handling, the joining of the two DDs, and masking.
 */
#include "corvane/program_profiles/ikjeft01.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/profile_steps.hpp"

namespace corvane {
namespace {

using testing::add_dd;
using testing::make_step;

// One SYSTSIN text with the results it must give. The field invoked lists program names alone,
// while notes also say how each program was started.
struct TsoCase {
  const char* what;
  std::string systsin;
  std::vector<std::string> notes;
  std::string summary;
  std::vector<std::string> invoked;
};

TEST(IKJEFT01Profile, SystsinCommands) {
  // Notes have a fixed order: DSN, one BIND note, RUN programs, CALL programs, then one SQL line.
  // That is why PAYRPT precedes PAYCALC although its RUN comes later in the text. SQL is
  // recognised by the first word of a line: in the REBIND case the SQL line comes from REBIND, and
  // the BIND note comes from the two binds that follow an X.
  const TsoCase cases[] = {
      {"DSN and RUN PROGRAM",
       "  DSN SYSTEM(db2p)\n  RUN PROGRAM(PGMA) PLAN(PLANA)\n  END\n",
       {"DSN SYSTEM(DB2P)", "RUN PROGRAM(PGMA)"},
       "IKJEFT01: 2 TSO/DSN commands",
       {"PGMA"}},
      {"a BIND at a line start is SQL too",
       "BIND PACKAGE(COLL) MEMBER(PAY)\n",
       {"BIND PACKAGE/PLAN", "embedded SQL: UTILITY"},
       "IKJEFT01: 2 TSO/DSN commands",
       {}},
      {"BIND after other text is no SQL", "DSN SYSTEM(DB2T) ; BIND PLAN(P)\n",
       {"DSN SYSTEM(DB2T)", "BIND PACKAGE/PLAN"}, "IKJEFT01: 2 TSO/DSN commands", {}},
      {"two binds give one note; REBIND gives none",
       "  REBIND PACKAGE(C.P)\n  X BIND PLAN(A)\n  X BIND PACKAGE(B)\n",
       {"BIND PACKAGE/PLAN", "embedded SQL: UTILITY"},
       "IKJEFT01: 2 TSO/DSN commands",
       {}},
      {"the same DSN twice", "DSN SYSTEM(DB2P)\nDSN SYSTEM(DB2P)\n", {"DSN SYSTEM(DB2P)", "DSN SYSTEM(DB2P)"},
       "IKJEFT01: 2 TSO/DSN commands", {}},
      {"subsystem names of letters and digits only", "DSN SYSTEM(DB@P)\nDSN SYSTEM( d2 )\n", {"DSN SYSTEM(D2)"},
       "IKJEFT01: 1 TSO/DSN commands", {}},
      {"order: DSN, BIND, programs, SQL",
       "CALL 'PAY.LOAD(PAYCALC)'\nSELECT 1\nRUN PROGRAM(PAYRPT)\nX BIND PLAN(P)\nDSN SYSTEM(DB2P)\n",
       {"DSN SYSTEM(DB2P)", "BIND PACKAGE/PLAN", "RUN PROGRAM(PAYRPT)", "CALL(PAYCALC)", "embedded SQL: DML"},
       "IKJEFT01: 5 TSO/DSN commands",
       {"PAYRPT", "PAYCALC"}},
      {"nothing recognised", "  PROFILE NOPREFIX\n  LISTCAT\n", {}, "IKJEFT01 with no recognised TSO commands", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto step = make_step("REPORT", "IKJEFT01");
    add_dd(*step, {.name = "SYSTSIN", .data = c.systsin});
    const auto a = IKJEFT01Profile{}.analyze(*step);
    EXPECT_EQ(a.notes, c.notes);
    EXPECT_EQ(a.summary, c.summary);
    EXPECT_EQ(a.invoked_programs, c.invoked);
    // The text is stored unchanged even when nothing in it is recognised.
    EXPECT_EQ(a.raw_control, c.systsin);
    EXPECT_EQ(a.program, "IKJEFT01");
    EXPECT_EQ(a.step_name, "REPORT");
    EXPECT_TRUE(a.dataset_events.empty());
  }
}

TEST(IKJEFT01Profile, ProgramNameAndStepWithoutInstreamData) {
  // The program name is reported as the step spells it, lower case included. SYSTSIN points at a
  // dataset here, so there are no commands to read.
  auto step = make_step("", "ikjeft1b");
  add_dd(*step, {.name = "SYSTSIN", .dsn = "PAY.CNTL(DSN)"});
  EXPECT_EQ(IKJEFT01Profile{}.analyze(*step),
            (ProgramAnalysis{.program = "ikjeft1b", .summary = "ikjeft1b with no recognised TSO commands"}));

  // Without a program name on the step the analysis falls back to IKJEFT01. SYSIN is read even
  // though there is no SYSTSIN.
  auto unnamed = make_step("S");
  add_dd(*unnamed, {.name = "SYSIN", .data = "RUN PROGRAM(P1)"});
  const auto a = IKJEFT01Profile{}.analyze(*unnamed);
  EXPECT_EQ(a.program, "IKJEFT01");
  EXPECT_EQ(a.summary, "IKJEFT01: 1 TSO/DSN commands");
}

TEST(IKJEFT01Profile, ReadsSystsinThenSysin) {
  auto step = make_step("S", "IKJEFT1A");
  // This text has no final line end, so a line end is put between the two DDs. It keeps DELETE at
  // the start of a line, which it needs to be noted as SQL.
  add_dd(*step, {.name = "SYSTSIN", .data = "DSN SYSTEM(DB2P)\nRUN PROGRAM(DSNTEP2)\nEND"});
  add_dd(*step, {.name = "SYSIN", .data = "DELETE FROM PAY.T;"});
  const auto a = IKJEFT01Profile{}.analyze(*step);
  EXPECT_EQ(a.notes, (std::vector<std::string>{"DSN SYSTEM(DB2P)", "RUN PROGRAM(DSNTEP2)", "embedded SQL: DML"}));
  EXPECT_EQ(a.raw_control, "DSN SYSTEM(DB2P)\nRUN PROGRAM(DSNTEP2)\nEND\nDELETE FROM PAY.T;");
  EXPECT_EQ(a.summary, "IKJEFT1A: 3 TSO/DSN commands");
}

TEST(IKJEFT01Profile, FtpRunFromTsoKeepsItsPasswordsMasked) {
  // The field secrets lists strings that must not turn up in the summary, notes or program names.
  // Masking depends on where a record stands after FTP, not on how it looks, so a password record
  // that reads like a CALL or an open command is still hidden. It has to take effect before
  // programs are extracted, or such a CALL would be listed as one. QUIT ends the session, and the
  // DSN after it is recognised again.
  const struct {
    const char* what;
    std::string systsin;
    std::string sysin;
    std::string raw_control;
    std::vector<std::string> notes;
    std::vector<std::string> secrets;
  } cases[] = {
      {"login on the records after FTP host",
       "PROFILE NOPREFIX\nFTP ftp.example.com\nbob\nsystem\nPUT 'PAY.X' x.dat\nQUIT\nDSN SYSTEM(DB2P)\n", "",
       "PROFILE NOPREFIX\nFTP ftp.example.com\nbob\n********\nPUT 'PAY.X' x.dat\nQUIT\nDSN SYSTEM(DB2P)\n",
       {"DSN SYSTEM(DB2P)"}, {"system"}},
      {"a password that looks like a CALL", "ftp h\nbob\ncall Sesame23\nQUIT\n", "",
       "ftp h\nbob\n********\nQUIT\n", {}, {"Sesame23"}},
      {"user id and password on one record, then USER and PASS", "FTP h 21\nbob pw1\nUSER ann\nPASS pw2\nQUIT\n", "",
       "FTP h 21\nbob ********\nUSER ann\n********\nQUIT\n", {}, {"pw1", "pw2"}},
      {"FTP without a host: the first record is the host", "FTP (EXIT\nh.example.com\nbob\nstatus\n", "",
       "FTP (EXIT\nh.example.com\n********\n********\n", {}, {"status"}},
      {"login in SYSIN", "FTP h\n", "bob\npw3\nGET a b\n", "FTP h\n\nbob\n********\nGET a b\n", {}, {"pw3"}},
      {"two FTP sessions", "FTP h1\nbob pw4\nQUIT\nFTP h2\nann\nopen pw5\nQUIT\n", "",
       "FTP h1\nbob ********\nQUIT\nFTP h2\nann\n********\nQUIT\n", {}, {"pw4", "pw5"}},
      {"no FTP: nothing masked", "  PROFILE NOPREFIX\n  USER X Y\n", "", "  PROFILE NOPREFIX\n  USER X Y\n", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto step = make_step("XFER", "IKJEFT1B");
    add_dd(*step, {.name = "SYSTSIN", .data = c.systsin});
    // Adds SYSIN only where a case uses it. In the case that does, SYSTSIN already ends its line,
    // so the join leaves a blank line, and that line must not be taken for the user id.
    if (!c.sysin.empty()) add_dd(*step, {.name = "SYSIN", .data = c.sysin});
    const auto a = IKJEFT01Profile{}.analyze(*step);
    EXPECT_EQ(a.raw_control, c.raw_control);
    EXPECT_EQ(a.notes, c.notes);
    // The summary and the program names are not compared with exact values in this test, so this
    // search is what guards them.
    for (const auto& secret : c.secrets) {
      EXPECT_EQ(a.summary.find(secret), std::string::npos) << secret;
      for (const auto& note : a.notes) EXPECT_EQ(note.find(secret), std::string::npos) << secret;
      for (const auto& name : a.invoked_programs) EXPECT_EQ(name.find(secret), std::string::npos) << secret;
    }
  }
}

}  // namespace
}  // namespace corvane
