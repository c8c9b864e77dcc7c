// IEHLIST profile.
#include "corvane/program_profiles/iehlist.hpp"

#include <array>

#include "program_profiles/profile_support.hpp"

namespace corvane {

namespace {

using profiles::Hit;
using profiles::Pattern;

// Finds listing commands in SYSIN and turns each hit into a note, with the volume or dataset it
// names where the pattern captures one. Notes come out grouped by command, not in the order of the
// text. The summary counts them, and the analysis carries no dataset events.
struct Patterns {
  // The optional "=" part keeps a device type together with its serial: "VOL=3390=WORK01" captures
  // "3390=WORK01".
  Pattern LISTVTOC{R"(^\s*LISTVTOC\b[^\n]*VOL=([A-Za-z0-9]+(?:=[A-Za-z0-9]+)?))", profiles::kStatementFlags};
  Pattern LISTPDS{R"(^\s*LISTPDS\b[^\n]*DSNAME=([A-Za-z0-9.$#@]+))", profiles::kStatementFlags};
  Pattern LISTDG{R"(^\s*LIST(?:I)?DG\b)", profiles::kStatementFlags};
};

}  // namespace

ProgramAnalysis IEHLISTProfile::analyze(const Step& step) const {
  const auto& re = profiles::built_once<Patterns>();
  const std::string text = profiles::control_text(step, "SYSIN");
  std::vector<std::string> notes;
  re.LISTVTOC.for_each(text, [&](const Hit& hit) { notes.push_back("LISTVTOC VOL=" + std::string(hit.text(1))); });
  re.LISTPDS.for_each(text, [&](const Hit& hit) { notes.push_back("LISTPDS DSNAME=" + std::string(hit.text(1))); });
  re.LISTDG.for_each(text, [&](const Hit&) { notes.emplace_back("LISTDG"); });
  std::string summary =
      profiles::count_summary("IEHLIST", notes.size(), "listing command(s)", "with no recognised commands");
  return profiles::make_analysis("IEHLIST", step, std::move(summary), std::move(notes), {}, text);
}

}  // namespace corvane
