/*
 * Checks that passwords in FTP client input give way to asterisks while the text around them stays
 * as written. The first tests hand mask_ftp_logins a step, a DD name and that DD's text, and show
 * how the step's program, its SYSTSIN and the DD name decide what is masked. A shared table of
 * login forms then drives mask_ftp_input directly. When both program macros are defined, the same
 * table is also written into a job on disk and run through two executables, whose output is
 * searched for the secrets.
 */
#include "corvane/model/ftp_input.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corvane/base/text.hpp"
#include "program_profiles/ftp_logins.hpp"
#include "support/profile_steps.hpp"
#include "support/temp_dir.hpp"

namespace corvane {
namespace {

using testing::add_dd;
using testing::make_step;

// The same two records are masked or kept purely because of the step around them. For FTP the DD
// name makes no difference, as NETRC shows, and the program name matches in lower case too. For
// TSO batch the SYSTSIN text must hold an FTP command, so LISTCAT leaves "USER bob pw1" as it is.
TEST(MaskFtpLogins, EveryDdTheClientReadsWhateverItsName) {
  const std::string login = "USER bob pw1\nPUT a\n";
  const std::string masked = "USER bob ********\nPUT a\n";
  const struct {
    const char* what;
    const char* program;
    const char* systsin;  // nullptr: none
    const char* ddname;
    std::string expected;
  } cases[] = {
      {"FTP reads INPUT", "FTP", nullptr, "INPUT", masked},
      {"FTP's SYSIN", "ftp", nullptr, "SYSIN", masked},
      {"any DD of an FTP step", "FTP", nullptr, "NETRC", masked},
      {"TSO batch that runs FTP: SYSIN", "IKJEFT01", "FTP host (EXIT\n", "SYSIN", masked},
      {"TSO batch that runs FTP: INPUT", "IKJEFT1B", "  ftp host\n", "INPUT", masked},
      {"TSO batch that runs no FTP", "IKJEFT01", "LISTCAT\n", "SYSIN", login},
      {"another program", "IDCAMS", nullptr, "SYSIN", login},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto step = make_step("S", c.program);
    // SYSTSIN has to be in the step before the call, since its text is not an argument of
    // mask_ftp_logins.
    if (c.systsin) add_dd(*step, {.name = "SYSTSIN", .data = c.systsin});
    add_dd(*step, {.name = c.ddname, .data = login});
    EXPECT_EQ(mask_ftp_logins(*step, c.ddname, login), c.expected);
  }
}

TEST(MaskFtpLogins, SystsinFromEachFtpCommandOn) {
  auto step = make_step("S", "IKJEFT01");
  // "USER x" comes before the first FTP command and is kept. "FTP h1" names the host, so "bob" is
  // the user and the record "pw1" is hidden. The second FTP command names no host: "h2" stays, and
  // "ann pw2" is hidden whole, user name included.
  const std::string systsin = "PROFILE NOPREFIX\nUSER x\nFTP h1\nbob\npw1\nQUIT\nFTP (EXIT\nh2\nann pw2\n";
  EXPECT_EQ(mask_ftp_logins(*step, "SYSTSIN", systsin),
            "PROFILE NOPREFIX\nUSER x\nFTP h1\nbob\n********\nQUIT\nFTP (EXIT\nh2\n********\n");
}

TEST(MaskFtpLogins, AProcedureCallsDdsAreReadByAProgramItDoesNotShow) {
  // This step has a procedure but no program, so the DD name and the text itself must decide.
  auto call = make_step("RUN");
  call->procedure = "XFER";
  EXPECT_EQ(mask_ftp_logins(*call, "FTP.INPUT", "USER bob pw1"), "USER bob ********");
  EXPECT_EQ(mask_ftp_logins(*call, "SYSIN", "OPEN h\nbob pw2"), "OPEN h\nbob ********");
  // Only the word after "pass" is replaced; the leading blank and the double blanks survive.
  EXPECT_EQ(mask_ftp_logins(*call, "SYSIN", " quote  pass pw6"), " quote  pass ********");
  // Other control text keeps its records.
  EXPECT_EQ(mask_ftp_logins(*call, "SYSIN", "  CONTEXT CMAS1\n  DEFINE REGION R1"), "  CONTEXT CMAS1\n  DEFINE REGION R1");
  EXPECT_EQ(mask_ftp_logins(*call, "TSO.SYSTSIN", "FTP h (EXIT\nbob pw3"), "FTP h (EXIT\nbob ********");
  // "bob pw4" has the shape of a login, yet stays under SYSUT1: shape alone does not cause
  // masking.
  EXPECT_EQ(mask_ftp_logins(*call, "S.SYSUT1", "bob pw4"), "bob pw4");
  // A profile that knows what it reads says so.
  EXPECT_EQ(mask_ftp_logins(*call, "SYSIN", "bob pw5", "IDCAMS"), "bob pw5");
}

TEST(MaskFtpLogins, TheFtpInputDd) {
  // The checks build on one step, so their order matters. With neither DD the answer falls back to
  // SYSIN; once INPUT is added it wins, although SYSIN stands earlier and INPUT names a data set
  // instead of holding data.
  auto step = make_step("S", "FTP");
  EXPECT_EQ(ftp_input_ddname(*step), "SYSIN");
  add_dd(*step, {.name = "SYSIN", .data = "x"});
  EXPECT_EQ(ftp_input_ddname(*step), "SYSIN");
  add_dd(*step, {.name = "INPUT", .dsn = "FTP.CMDS"});
  EXPECT_EQ(ftp_input_ddname(*step), "INPUT");
}

TEST(MaskFtpLogins, EveryLoginFormOfTheTable) {
  for (const auto& c : testing::ftp_logins()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(mask_ftp_input(c.control, false), c.masked);
  }
}

#if defined(CORVANE_EXAMPLE_PROGRAM) && defined(CORVANE_CORPUS_PROGRAM)

// Everything `command` writes to its standard output.
std::string output_of(const std::string& command) {
  std::string out;
  // The command goes through the shell, which is why callers quote their paths. A pipe that cannot
  // be opened gives an empty string, just like a command that prints nothing.
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buffer{};
  for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

std::string contents_of(const std::filesystem::path& path) {
  // A file that cannot be opened yields an empty string, which the caller's search for "DD INPUT"
  // turns into a failure.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A job that holds `records` as the input of the FTP client, the host not
// given, in every DD the client reads it from: INPUT and SYSIN of PGM=FTP,
// SYSTSIN and SYSIN of TSO batch, and an override of a procedure call; and
// the login of a TSO step whose FTP command names the host.
std::string job_with_login(const std::string& records) {
  return "//J        JOB\n"
         "//XFER     PROC\n"
         "//FTP      EXEC PGM=FTP\n"
         "//         PEND\n"
         "//BYINPUT  EXEC PGM=FTP,PARM='(EXIT'\n"
         "//INPUT    DD *\n" + records + "/*\n"
         "//BYSYSIN  EXEC PGM=FTP\n"
         "//SYSIN    DD *\n" + records + "/*\n"
         "//TSO      EXEC PGM=IKJEFT01\n"
         "//SYSTSIN  DD *\n"
         "FTP (EXIT\n" + records + "/*\n"
         "//TSOSYSIN EXEC PGM=IKJEFT1B\n"
         "//SYSTSIN  DD *\n"
         "FTP (EXIT\n"
         "/*\n"
         "//SYSIN    DD *\n" + records + "/*\n"
         "//CALL     EXEC XFER\n"
         "//FTP.INPUT DD *\n" + records + "/*\n"
         "//TSOHOST  EXEC PGM=IKJEFT01\n"
         "//SYSTSIN  DD *\n"
         "FTP host.example.com (EXIT\n"
         "/*\n"
         "//SYSIN    DD *\n"
         "clerk Quartz77\n"
         "/*\n";
}

TEST(Printers, NoneShowsAnFtpPassword) {
  for (const auto& c : testing::ftp_logins()) {
    // A record of JCL ends at a line end: a CR of the login form would end it.
    if (c.control.find('\r') != std::string::npos || c.secrets.empty()) continue;
    SCOPED_TRACE(c.what);
    const testing::TempDir dir;
    const std::string records = c.control.ends_with('\n') ? c.control : c.control + "\n";
    const auto jcl = dir.write("jobs/J.jcl", job_with_login(records));
    const std::string example = output_of(std::string("'") + CORVANE_EXAMPLE_PROGRAM + "' '" + jcl.string() + "'");
    // These two finds prove that the example really printed the job; empty output would otherwise
    // pass the search for secrets.
    EXPECT_NE(example.find("== in-stream data of BYINPUT.INPUT"), std::string::npos);
    EXPECT_NE(example.find("checks of the exploded job"), std::string::npos);
    // The printed text is ignored here, as the result to search is the dump file read next.
    output_of(std::string("'") + CORVANE_CORPUS_PROGRAM + "' --dump '" + (dir.path() / "dump").string() + "' '" +
              (dir.path() / "jobs").string() + "'");
    const std::string dump = contents_of(dir.path() / "dump" / "J.jcl.dump");
    EXPECT_NE(dump.find("DD INPUT"), std::string::npos);
    std::vector<std::string> secrets = c.secrets;
    // This password belongs to the fixed TSOHOST step of the job, not to the table, so it is added
    // for each case.
    secrets.emplace_back("Quartz77");
    for (const auto& secret : secrets) {
      for (const std::string* printed : {&example, &dump}) {
        EXPECT_EQ(printed->find(secret), std::string::npos)
            << secret << " printed by the " << (printed == &example ? "example" : "corpus runner");
        // A printer may convert Latin-1 to UTF-8, which turns byte E9 into C3 A9, so a secret with
        // such a byte is searched for in both spellings.
        EXPECT_EQ(printed->find(text::latin1_to_utf8(secret)), std::string::npos) << secret;
      }
    }
  }
}

#endif

}  // namespace
}  // namespace corvane
