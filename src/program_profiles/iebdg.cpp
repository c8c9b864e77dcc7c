// IEBDG profile.
#include "corvane/program_profiles/iebdg.hpp"

#include <fmt/format.h>

#include <array>

#include "program_profiles/profile_support.hpp"

namespace corvane {

namespace {

using profiles::Hit;
using profiles::Pattern;

// Reads DSD, FD and CREATE statements from SYSIN with one pattern each and reports them as notes.
// Each pattern makes its own pass over the text, so notes are grouped by statement kind, not in
// text order.
struct Patterns {
  Pattern DSD{R"(^\s*DSD\b[^\n]*DDNAME=([A-Za-z0-9$#@]+))", profiles::kStatementFlags};
  Pattern FD{R"(^\s*FD\b[^\n]*NAME=([A-Za-z0-9$#@]+))", profiles::kStatementFlags};
  // The REPEAT part is optional, so a bare CREATE still matches, with group 1 unset.
  Pattern CREATE{R"(^\s*CREATE\b(?:[^\n]*\bREPEAT=(\d+))?)", profiles::kStatementFlags};
};

}  // namespace

ProgramAnalysis IEBDGProfile::analyze(const Step& step) const {
  const auto& re = profiles::built_once<Patterns>();
  const std::string text = profiles::control_text(step, "SYSIN");
  std::vector<std::string> notes;
  re.DSD.for_each(text, [&](const Hit& hit) { notes.push_back("DSD DDNAME=" + std::string(hit.text(1))); });
  std::vector<std::string> fields;
  re.FD.for_each(text, [&](const Hit& hit) { fields.emplace_back(hit.text(1)); });
  // All fields share one note, while DSD and CREATE statements get one each.
  if (!fields.empty()) notes.push_back("FD fields: " + profiles::join(fields, ", "));
  re.CREATE.for_each(text, [&](const Hit& hit) {
    const auto repeat = hit.group(1);
    notes.push_back(repeat ? "CREATE REPEAT=" + std::string(*repeat) : std::string("CREATE"));
  });
  // The test is on notes, not fields: a lone CREATE still reads as generating test data, with 0
  // field(s).
  std::string summary =
      profiles::summarize("IEBDG", !notes.empty(), fmt::format("generates test data ({} field(s))", fields.size()),
                          "with no recognised control statements");
  return profiles::make_analysis("IEBDG", step, std::move(summary), std::move(notes), {}, text);
}

}  // namespace corvane
