// IEBUPDTE profile.
#include "corvane/program_profiles/iebupdte.hpp"

#include <fmt/format.h>

#include <array>

#include "corvane/base/text.hpp"
#include "program_profiles/profile_support.hpp"

namespace corvane {

namespace {

using profiles::Hit;
using profiles::Pattern;

// Reads the "./" statements of SYSIN into notes, one for each hit in text order, and takes dataset
// events from the SYSUT1 and SYSUT2 DDs. Notes, events and a summary then go into one analysis.
// The events do not depend on the statements, so they arise even when none is recognised.
struct Patterns {
  // The name is optional and must stand on the same record: "./ ADD NAME=PAY1,LIST=ALL" gives the
  // note "ADD NAME=PAY1".
  Pattern CTL{R"(^\./\s*(ADD|CHANGE|REPL|NUMBER)\b(?:[^\n]*\bNAME=([A-Za-z0-9$#@]+))?)", profiles::kStatementFlags};
};

}  // namespace

ProgramAnalysis IEBUPDTEProfile::analyze(const Step& step) const {
  const std::string text = profiles::control_text(step, "SYSIN");
  std::vector<std::string> notes;
  profiles::built_once<Patterns>().CTL.for_each(text, [&](const Hit& hit) {
    std::string note = text::upper_ascii(hit.text(1));
    if (const auto member = hit.group(2)) note += fmt::format(" NAME={}", *member);
    notes.push_back(std::move(note));
  });
  std::vector<DatasetEvent> events = profiles::copy_flow_events(step);
  std::string summary =
      profiles::count_summary("IEBUPDTE", notes.size(), "member operation(s)", "with no recognised control statements");
  return profiles::make_analysis("IEBUPDTE", step, std::move(summary), std::move(notes), std::move(events), text);
}

}  // namespace corvane
