// TSO batch profile.
#include "corvane/program_profiles/ikjeft01.hpp"

#include <utility>

#include "corvane/base/text.hpp"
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

}  // namespace

ProgramAnalysis IKJEFT01Profile::analyze(const Step& step) const {
  const auto& re = profiles::built_once<Patterns>();
  const std::string control = collect_control_text(step);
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
