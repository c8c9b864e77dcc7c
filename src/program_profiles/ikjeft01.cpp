// TSO batch profile.
#include "corvane/program_profiles/ikjeft01.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvane/base/text.hpp"
#include "corvane/model/ftp_input.hpp"
#include "corvane/program_profiles/invoked.hpp"
#include "program_profiles/profile_support.hpp"

namespace corvane {

namespace {

using profiles::Hit;
using profiles::kIgnoreCase;
using profiles::Pattern;

struct Patterns {
  Pattern DSN{R"(\bDSN\s+SYSTEM\s*\(\s*([A-Z0-9]+)\s*\))", kIgnoreCase};
  Pattern BIND{R"(\bBIND\s+(?:PACKAGE|PLAN)\b)", kIgnoreCase};
};

// The control text of the step, as collect_control_text joins it, each DD's
// text with any FTP login masked: an FTP command in SYSTSIN reads its input
// from the records after it, or from the step's INPUT or SYSIN DD.
std::string tso_control_text(const Step& step) {
  std::vector<std::string> parts;
  for (const std::string_view ddname : {"SYSTSIN", "SYSIN"}) {
    std::string data = profiles::control_text(step, ddname);
    if (!data.empty()) parts.push_back(mask_ftp_logins(step, ddname, data, IKJEFT01Profile::PROGRAM_NAMES[0]));
  }
  return profiles::join(parts, "\n");
}

}  // namespace

ProgramAnalysis IKJEFT01Profile::analyze(const Step& step) const {
  const auto& re = profiles::built_once<Patterns>();
  // Read from the masked text, so that no password becomes a note.
  const std::string control = tso_control_text(step);
  std::vector<std::string> notes;
  re.DSN.for_each(control, [&](const Hit& hit) {
    notes.push_back("DSN SYSTEM(" + text::upper_ascii(hit.text(1)) + ")");
  });
  if (re.BIND.found_in(control)) notes.emplace_back("BIND PACKAGE/PLAN");
  auto [programs, invoked_notes] = invoked_and_sql_notes(control);
  notes.insert(notes.end(), invoked_notes.begin(), invoked_notes.end());

  std::string program = profiles::program_or(step, "IKJEFT01");
  std::string summary =
      profiles::count_summary(program, notes.size(), "TSO/DSN commands", "with no recognised TSO commands");
  auto analysis = profiles::make_analysis(std::move(program), step, std::move(summary), std::move(notes), {}, control);
  analysis.invoked_programs = profiles::program_names_of(programs);
  return analysis;
}

}  // namespace corvane
