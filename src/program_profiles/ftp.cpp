// FTP profile.
#include "corvane/program_profiles/ftp.hpp"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "corvane/base/text.hpp"
#include "corvane/model/ftp_input.hpp"
#include "program_profiles/profile_support.hpp"

namespace corvane {

namespace {

using profiles::Hit;
using profiles::Pattern;

struct Patterns {
  Pattern OPEN{R"(^\s*OPEN\s+(\S+))", profiles::kStatementFlags};
  Pattern USER{R"(^\s*USER\s+(\S+))", profiles::kStatementFlags};
  Pattern TRANSFER{R"(^\s*(PUT|GET|MPUT|MGET)\s+(\S+))", profiles::kStatementFlags};
  Pattern MODE{R"(^\s*(ASCII|BINARY)\b)", profiles::kStatementFlags};
};

}  // namespace

std::string mask_ftp_passwords(std::string_view control) { return mask_ftp_input(control, false); }

ProgramAnalysis FTPProfile::analyze(const Step& step) const {
  const auto& re = profiles::built_once<Patterns>();
  // The client reads INPUT, and SYSIN only when there is no INPUT. The notes
  // are read from the masked text, so a password record never becomes one,
  // whatever it says.
  const std::string_view ddname = ftp_input_ddname(step);
  const std::string control = mask_ftp_logins(step, ddname, profiles::control_text(step, ddname), PROGRAM_NAMES[0]);

  std::vector<std::string> notes;
  if (const auto hit = re.OPEN.search(control)) notes.push_back(fmt::format("OPEN {}", hit->text(1)));
  if (const auto hit = re.USER.search(control)) notes.push_back(fmt::format("USER {}", hit->text(1)));
  re.TRANSFER.for_each(control, [&](const Hit& hit) {
    notes.push_back(fmt::format("{} {}", text::upper_ascii(hit.text(1)), hit.text(2)));
  });
  if (const auto hit = re.MODE.search(control)) notes.push_back(text::upper_ascii(hit->text(1)));

  std::string summary =
      profiles::count_summary("FTP", notes.size(), "subcommand(s)", "with no recognised SYSIN subcommands");
  return profiles::make_analysis("FTP", step, std::move(summary), std::move(notes), {}, control);
}

}  // namespace corvane
