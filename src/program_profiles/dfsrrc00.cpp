// IMS region controller profile.
#include "corvane/program_profiles/dfsrrc00.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

#include "corvane/base/text.hpp"
#include "program_profiles/profile_support.hpp"

namespace corvane {

// Splits the PARM text at commas into three trimmed, upper-cased fields, turns the non-empty ones
// into notes, and words the summary by which of them are present.
ProgramAnalysis DFSRRC00Profile::analyze(const Step& step) const {
  const std::string parm = profiles::parm_text(step, ",");

  // Region type, application program, PSB: the first three sub-parameters.
  std::array<std::string, 3> fields;
  std::string_view rest = parm;
  for (auto& field : fields) {
    const std::size_t comma = rest.find(',');
    // When no comma is left, substr(0, npos) takes the whole remainder. `BMP, payrl` gives BMP,
    // PAYRL and an empty PSB; anything past a third comma is ignored.
    field = text::upper_ascii(text::strip(rest.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  const auto& [region_type, app_program, psb_name] = fields;

  std::vector<std::string> notes;
  if (!region_type.empty()) notes.push_back("IMS region type: " + region_type);
  if (!app_program.empty()) notes.push_back("application program: " + app_program);
  if (!psb_name.empty()) notes.push_back("PSB: " + psb_name);

  std::string program = profiles::program_or(step, "DFSRRC00");
  std::string summary;
  if (!app_program.empty()) {
    summary = fmt::format("IMS {} step running {}", region_type, app_program);
  } else if (!region_type.empty()) {
    summary = fmt::format("IMS {} region ({}) with no application program in PARM", region_type, program);
  } else {
    // An empty `parm` ends here: the first pass stores an empty field and breaks, leaving the
    // other two empty as well.
    summary = fmt::format("IMS region controller ({}) with unparseable PARM", program);
  }
  return profiles::make_analysis(std::move(program), step, std::move(summary), std::move(notes), {}, parm);
}

}  // namespace corvane
