// Every login form of the FTP client input that the profiles must mask: the
// control text, its masked form and the secrets that must appear nowhere.
#pragma once

#include <string>
#include <vector>

namespace corvane::testing {

// Every login form: the masked control text, and the passwords that must not
// appear anywhere in the analysis.
struct LoginCase {
  const char* what;
  // Held as a string and not as a character pointer, because some rows contain a NUL and a pointer
  // would lose everything after it.
  std::string control;
  // The mask is eight asterisks whatever the length of the secret, so it does not give the length
  // away. It runs to the end of the record, taking an account and trailing blanks with it: "USER
  // bob  pw2 acct9  " becomes "USER bob  ********". Line ends are kept as they were, CRLF and lone
  // CR included.
  std::string masked;
  // Lists passwords and accounts but not user ids, which may stay visible. It is empty for rows
  // without a password, where only the masked text is compared.
  std::vector<std::string> secrets;
};

// The rows pin down how one record affects the next. After a USER without a password the next
// record that is not blank is masked whole, even if it reads "PASS pw7"; after a USER with one,
// "pass pw9" keeps its first word. A bare login whose first word may be a host or a user id masks
// two records, so "bob", "pw12", "PUT a" loses "PUT a" too. A password that looks like a
// subcommand is still masked.
inline const std::vector<LoginCase>& ftp_logins() {
  using namespace std::string_literals;
  // Built once, on the first call, and then shared. Rows with a NUL need the s suffix on both
  // texts, since a plain literal would be cut at the NUL: "USER b\0b pw27" would shrink to "USER
  // b" and test nothing.
  static const std::vector<LoginCase> cases = {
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
    {"a NUL after the user id is a blank: what follows it is masked", "USER b\0b pw27\nQUIT\n"s,
     "USER b\0********\nQUIT\n"s, {"pw27"}},
    {"a NUL between the user id and the password", "USER clerk\0Quartz77\nQUIT\n"s,
     "USER clerk\0********\nQUIT\n"s, {"Quartz77"}},
    {"a tab between the user id and the password", "USER clerk\tQuartz78\nQUIT\n", "USER clerk\t********\nQUIT\n",
     {"Quartz78"}},
    {"control characters between the words of a bare login", "ftp.example.com\nbob\x01pw28\x7f\nQUIT\n",
     "ftp.example.com\n********\nQUIT\n", {"pw28"}},
  };
  return cases;
}

}  // namespace corvane::testing
