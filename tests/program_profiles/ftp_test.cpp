#include "corvane/program_profiles/ftp.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/profile_steps.hpp"

namespace corvane {
namespace {

using testing::sysin_step;
using namespace std::string_literals;

TEST(FTPProfile, Subcommands) {
  const struct {
    const char* what;
    std::string control;
    std::vector<std::string> notes;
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
  EXPECT_EQ(FTPProfile{}.analyze(*testing::make_step("")),
            (ProgramAnalysis{.program = "FTP", .summary = "FTP with no recognised SYSIN subcommands"}));
}

// Every login form: the masked control text, and the passwords that must not
// appear anywhere in the analysis.
struct LoginCase {
  const char* what;
  std::string control;
  std::string masked;
  std::vector<std::string> secrets;
};

const LoginCase kLogins[] = {
    {"USER with a password", "OPEN host\nUSER bob pw1\nPUT a\n", "OPEN host\nUSER bob ********\nPUT a\n", {"pw1"}},
    {"USER with a password and an account", "USER bob  pw2 acct9  \nQUIT", "USER bob  ********\nQUIT",
     {"pw2", "acct9"}},
    {"USER alone on its record, blank records before the password", "USER bob\n\n   \n pw3\nQUIT\n",
     "USER bob\n\n   \n********\nQUIT\n", {"pw3"}},
    {"USER with its user id on the next record", "USER\n\nbob\npw4\n", "USER\n\nbob\n********\n", {"pw4"}},
    {"two logins", "USER a pw5\nCLOSE\nOPEN h2\nUSER b\npw6\n", "USER a ********\nCLOSE\nOPEN h2\nUSER b\n********\n",
     {"pw5", "pw6"}},
    {"USER at the end of the text", "USER bob", "USER bob", {}},
    {"PASS with an operand", "OPEN h\nUSER bob\nPASS pw7\nPUT x\n", "OPEN h\nUSER bob\n********\nPUT x\n", {"pw7"}},
    {"PASS after a USER with a password", "USER bob pw8\npass pw9\n", "USER bob ********\npass ********\n",
     {"pw8", "pw9"}},
    {"PASS alone", "PASS\npw10\nQUIT\n", "PASS\n********\nQUIT\n", {"pw10"}},
    {"bare login after the host", "ftp.example.com\nbob\npw11\nPUT a\nQUIT\n",
     "ftp.example.com\n********\n********\nPUT a\nQUIT\n", {"pw11"}},
    {"bare login, host unknown: user id and password, or host and user id then the password",
     "bob\npw12\nPUT a\n", "bob\n********\n********\n", {"pw12"}},
    {"bare user id and password on one record", "  bob pw13\nascii\n", "  bob ********\nascii\n", {"pw13"}},
    {"bare login after OPEN", "OPEN host 21\n\nbob\n  pw14\nBINARY\nOPEN h2\nann pw15\nQUIT\n",
     "OPEN host 21\n\nbob\n********\nBINARY\nOPEN h2\nann ********\nQUIT\n", {"pw14", "pw15"}},
    {"a bare host before USER", "host\nUSER bob pw16\n", "host\nUSER bob ********\n", {"pw16"}},
    {"CRLF line ends stay", "USER bob pw17\r\nQUIT\r\n", "USER bob ********\r\nQUIT\r\n", {"pw17"}},
    {"no login", "CD /tmp\nQUIT\n", "CD /tmp\nQUIT\n", {}},
    {"a bare password that is a subcommand word", "ftp.example.com\nbob\nsystem\nPUT a\n",
     "ftp.example.com\n********\n********\nPUT a\n", {"system"}},
    {"a bare password that begins with a subcommand word", "ftp.example.com\nbob\nopen Sesame23\nPUT a\n",
     "ftp.example.com\n********\n********\nPUT a\n", {"Sesame23"}},
    {"a bare password after OPEN that is a subcommand word", "OPEN h\n  bob\nstatus\nQUIT\n",
     "OPEN h\n  bob\n********\nQUIT\n", {"status"}},
    {"a host with its port, then a user id alone", "h.example.com 21\nbob\nSTATUS\nBINARY\n",
     "h.example.com ********\n********\n********\nBINARY\n", {"STATUS"}},
    {"QUOTE PASS", "USER bob\nQUOTE PASS pw20\nquote pass pw21\n",
     "USER bob\n********\nquote pass ********\n", {"pw20", "pw21"}},
    {"QUOTE USER with a password", "OPEN h\nQUOTE USER bob pw22\nquote  user ann\npw23\nQUIT\n",
     "OPEN h\nQUOTE USER bob ********\nquote  user ann\n********\nQUIT\n", {"pw22", "pw23"}},
    {"a user id that begins with a byte that is not UTF-8", "USER \xe9" "bob pw24\nQUIT\n",
     "USER \xe9" "bob ********\nQUIT\n", {"pw24"}},
    {"lone CR line ends", "OPEN h\rUSER bob pw25\rPASS pw26\rQUIT\r",
     "OPEN h\rUSER bob ********\rPASS ********\rQUIT\r", {"pw25", "pw26"}},
    {"a NUL inside the user id", "USER b\0b pw27\nQUIT\n"s, "USER b\0b ********\nQUIT\n"s, {"pw27"}},
};

TEST(FTPProfile, PasswordsAreMasked) {
  for (const auto& c : kLogins) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(mask_ftp_passwords(c.control), c.masked);
    EXPECT_EQ(FTPProfile{}.analyze(*sysin_step(c.control)).raw_control, c.masked);
  }
}

TEST(FTPProfile, NoPasswordAppearsInTheAnalysis) {
  for (const auto& c : kLogins) {
    SCOPED_TRACE(c.what);
    const auto a = FTPProfile{}.analyze(*sysin_step(c.control));
    for (const auto& secret : c.secrets) {
      EXPECT_EQ(a.summary.find(secret), std::string::npos) << secret;
      EXPECT_EQ(a.raw_control.value_or("").find(secret), std::string::npos) << secret;
      for (const auto& note : a.notes) EXPECT_EQ(note.find(secret), std::string::npos) << secret;
      for (const auto& name : a.invoked_programs) EXPECT_EQ(name.find(secret), std::string::npos) << secret;
    }
  }
}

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

TEST(FTPProfile, NotesQuoteBytesThatAreNotUtf8) {
  const auto a = FTPProfile{}.analyze(*sysin_step("OPEN h\xe9te.com\nUSER \xe9mile pw\nPUT caf\xe9.txt\n"));
  EXPECT_EQ(a.notes, (std::vector<std::string>{"OPEN h\\xe9te.com", "USER \\xe9mile", "PUT caf\\xe9.txt"}));
  EXPECT_EQ(a.raw_control, "OPEN h\xe9te.com\nUSER \xe9mile ********\nPUT caf\xe9.txt\n");
  // Valid UTF-8 stays as written.
  EXPECT_EQ(FTPProfile{}.analyze(*sysin_step("OPEN h\u00e9te.com\n")).notes,
            (std::vector<std::string>{"OPEN h\u00e9te.com"}));
}

TEST(FTPProfile, OverlappingMasksBecomeOneRun) {
  // The first login masks the whole next record; the second masks its tail.
  EXPECT_EQ(mask_ftp_passwords("USER a\nUSER b pw\n"), "USER a\n********\n");
  EXPECT_EQ(mask_ftp_passwords(""), "");
}

}  // namespace
}  // namespace corvane
