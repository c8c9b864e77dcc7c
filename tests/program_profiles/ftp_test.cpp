/*
 * Checks how FTPProfile turns a step's control text into notes, a summary and a masked
 * raw_control, and how mask_ftp_passwords hides passwords in such text. Most tests build a step by
 * hand, add DDs or a PARM, analyze it with a fresh profile and compare fields of the result. The
 * login cases come from testing::ftp_logins and serve two tests, so a row added there runs in
 * both. Notes are grouped by kind, while raw_control keeps the order of the text.
 */
#include "corvane/program_profiles/ftp.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "corvane/frontend/parser.hpp"
#include "program_profiles/ftp_logins.hpp"
#include "support/profile_steps.hpp"

namespace corvane {
namespace {

using testing::sysin_step;

// Notes carry only the first operand: the port after OPEN and the password after USER are dropped.
// The mode comes last, so BINARY follows GET in the first row although it stands before PUT in the
// text.
TEST(FTPProfile, Subcommands) {
  const struct {
    const char* what;
    std::string control;
    std::vector<std::string> notes;
    // The number counts notes, not lines of input. In the second row eight records give four
    // notes, because the second OPEN, the second USER and the later binary add nothing and asciiz
    // is no mode.
    std::string summary;
  } cases[] = {
      {"a session",
       "OPEN ftp.example.com 21\nUSER payops s3cret\nBINARY\nPUT 'PAY.EXTRACT' extract.dat\nGET in.dat 'PAY.IN'\nQUIT\n",
       {"OPEN ftp.example.com", "USER payops", "PUT 'PAY.EXTRACT'", "GET in.dat", "BINARY"},
       "FTP: 5 subcommand(s)"},
      {"grouped by kind, first OPEN, USER and mode only",
       " ascii\n mput *.txt\n open h2\n open h3\n user u1\n user u2\n binary\n asciiz\n",
       {"OPEN h2", "USER u1", "MPUT *.txt", "ASCII"},
       "FTP: 4 subcommand(s)"},
      {"a mode run on into more letters", " ASCIIX\n BINARYFILE\n", {}, "FTP with no recognised SYSIN subcommands"},
      {"a host as a bare record", "ftp.example.com\n", {}, "FTP with no recognised SYSIN subcommands"},
      {"PUT at the end of the text", "PUT", {}, "FTP with no recognised SYSIN subcommands"},
      {"PUT at a line end takes the next line's name", " PUT\n local.txt\n", {"PUT local.txt"}, "FTP: 1 subcommand(s)"},
      {"unrecognised subcommands", " CD /tmp\n QUIT\n", {}, "FTP with no recognised SYSIN subcommands"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto a = FTPProfile{}.analyze(*sysin_step(c.control));
    EXPECT_EQ(a.notes, c.notes);
    EXPECT_EQ(a.summary, c.summary);
    EXPECT_EQ(a.program, "FTP");
    EXPECT_EQ(a.step_name, "STEP1");
  }
  // A step with no name and no DDs still yields a result; the members not listed here, raw_control
  // among them, must keep their defaults.
  EXPECT_EQ(FTPProfile{}.analyze(*testing::make_step("")),
            (ProgramAnalysis{.program = "FTP", .summary = "FTP with no recognised SYSIN subcommands"}));
}

TEST(FTPProfile, PasswordsAreMasked) {
  for (const auto& c : testing::ftp_logins()) {
    SCOPED_TRACE(c.what);
    // The masking function is checked alone first, which separates a masking error from an error
    // in how the profile picks its text.
    EXPECT_EQ(mask_ftp_passwords(c.control), c.masked);
    // From a deck, and from a step built by hand, whose bytes are read as they are.
    EXPECT_EQ(FTPProfile{}.analyze(*sysin_step(testing::as_parsed(c.control))).raw_control,
              testing::as_parsed(c.masked));
    EXPECT_EQ(FTPProfile{}.analyze(*sysin_step(c.control)).raw_control, c.masked);
  }
}

TEST(FTPProfile, NoPasswordAppearsInTheAnalysis) {
  for (const auto& c : testing::ftp_logins()) {
    SCOPED_TRACE(c.what);
    const auto a = FTPProfile{}.analyze(*sysin_step(c.control));
    // This is a plain substring search, so a secret in ftp_logins must not also occur in a host, a
    // user id or the fixed words of a summary, or the test fails without a leak.
    for (const auto& secret : c.secrets) {
      EXPECT_EQ(a.summary.find(secret), std::string::npos) << secret;
      EXPECT_EQ(a.raw_control.value_or("").find(secret), std::string::npos) << secret;
      for (const auto& note : a.notes) EXPECT_EQ(note.find(secret), std::string::npos) << secret;
      for (const auto& name : a.invoked_programs) EXPECT_EQ(name.find(secret), std::string::npos) << secret;
    }
  }
}

// INPUT wins as soon as the DD exists. When it names a dataset, SYSIN is still not read, so the
// notes are empty and raw_control is nullopt rather than an empty string.
TEST(FTPProfile, ReadsInputAndSysinOnlyWithoutInput) {
  const struct {
    const char* what;
    std::vector<testing::DDSpec> dds;
    std::vector<std::string> notes;
    std::optional<std::string> raw_control;
  } cases[] = {
      {"INPUT alone",
       {{.name = "INPUT", .data = "OPEN h1\nUSER bob pw1\nPUT a\n"}},
       {"OPEN h1", "USER bob", "PUT a"},
       "OPEN h1\nUSER bob ********\nPUT a\n"},
      {"INPUT over SYSIN",
       {{.name = "SYSIN", .data = "OPEN h2\nGET b\n"}, {.name = "INPUT", .data = "OPEN h1\nann pw2\nPUT a\n"}},
       {"OPEN h1", "PUT a"},
       "OPEN h1\nann ********\nPUT a\n"},
      {"SYSIN without INPUT", {{.name = "SYSIN", .data = "OPEN h2\nGET b\n"}}, {"OPEN h2", "GET b"}, "OPEN h2\nGET b\n"},
      {"INPUT that is a dataset: nothing in-stream to read",
       {{.name = "SYSIN", .data = "OPEN h2\n"}, {.name = "INPUT", .dsn = "FTP.COMMANDS"}},
       {},
       std::nullopt},
      {"a concatenated INPUT",
       {{.name = "INPUT", .data = "OPEN h3\nbob\npw3"}, {.name = "", .data = "BINARY\nPUT c"}},
       {"OPEN h3", "PUT c", "BINARY"},
       "OPEN h3\nbob\n********\nBINARY\nPUT c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto step = testing::make_step("XFER", "FTP");
    // Order matters here: the DD with an empty name continues the one added before it. In the last
    // row the two texts are joined by a newline, which keeps pw3 and BINARY on separate records.
    for (const auto& dd : c.dds) testing::add_dd(*step, dd);
    const auto a = FTPProfile{}.analyze(*step);
    EXPECT_EQ(a.notes, c.notes);
    EXPECT_EQ(a.raw_control, c.raw_control);
  }
}

// A host in the PARM shifts the login up by one record: bob is the user id and the second record
// is masked, even when it reads system. With options only, h is the host and the two records after
// it are masked. With a leading flag either reading is possible, so records two and three are both
// masked, which also hides PUT a.
TEST(FTPProfile, HostInTheParmMakesTheFirstRecordTheUserId) {
  const struct {
    const char* what;
    const char* parm;
    std::string control;
    std::string masked;
  } cases[] = {
      {"host and options", "ftp.example.com (EXIT", "bob\npw12\nPUT a\n", "bob\n********\nPUT a\n"},
      {"host alone, password a subcommand word", "h 21", "bob\nsystem\nQUIT\n", "bob\n********\nQUIT\n"},
      {"options only: the host is the first record", "(EXIT", "h\nbob\nsystem\nPUT a\n",
       "h\n********\n********\nPUT a\n"},
      {"a flag first: the host cannot be told", "-v h", "bob\npw\nPUT a\n", "bob\n********\n********\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto step = sysin_step(c.control);
    step->parameters.set("PARM", ParamValue{std::string(c.parm)});
    const auto a = FTPProfile{}.analyze(*step);
    EXPECT_EQ(a.raw_control, c.masked);
  }
}

TEST(FTPProfile, BytesThatAreNotUtf8AreReadAsLatin1) {
  // The parse of a deck decodes them where it starts; the profile reads the text it holds.
  const auto job = parse_jcl(std::string("//J JOB\n//STEP1 EXEC PGM=FTP\n//SYSIN DD *\n"
                                         "OPEN h\xe9te.com\nUSER \xe9mile pw\nPUT caf\xe9.txt\n/*\n"));
  const auto a = FTPProfile{}.analyze(*iter_execution_steps(job->steps).at(0));
  EXPECT_EQ(a.notes, (std::vector<std::string>{"OPEN h\u00e9te.com", "USER \u00e9mile", "PUT caf\u00e9.txt"}));
  EXPECT_EQ(a.raw_control, "OPEN h\u00e9te.com\nUSER \u00e9mile ********\nPUT caf\u00e9.txt");
  // Valid UTF-8 stays as written.
  EXPECT_EQ(FTPProfile{}.analyze(*sysin_step("OPEN h\u00e9te.com\n")).notes,
            (std::vector<std::string>{"OPEN h\u00e9te.com"}));
  // A step built by hand is read as its bytes are: the password is still masked.
  EXPECT_EQ(FTPProfile{}.analyze(*sysin_step("OPEN h\xe9te.com\nUSER \xe9mile pw\n")).raw_control,
            "OPEN h\xe9te.com\nUSER \xe9mile ********\n");
}

// A mask is eight asterisks whatever the length it covers. USER a has no password on its record,
// so the nine characters of USER b pw are masked, and the inner mask for pw must not add a second
// run.
TEST(FTPProfile, OverlappingMasksBecomeOneRun) {
  // The first login masks the whole next record; the second masks its tail.
  EXPECT_EQ(mask_ftp_passwords("USER a\nUSER b pw\n"), "USER a\n********\n");
  EXPECT_EQ(mask_ftp_passwords(""), "");
}

}  // namespace
}  // namespace corvane
