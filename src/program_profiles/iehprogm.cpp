// IEHPROGM profile.
#include "corvane/program_profiles/iehprogm.hpp"

#include <fmt/format.h>

#include <array>

#include "program_profiles/profile_support.hpp"

namespace corvane {

namespace {

using profiles::Hit;
using profiles::Pattern;

struct Patterns {
  Pattern SCRATCH{R"(^\s*SCRATCH\b[^\n]*DSNAME=([A-Za-z0-9.$#@]+))", profiles::kStatementFlags};
  Pattern RENAME{R"(^\s*RENAME\b[^\n]*DSNAME=([A-Za-z0-9.$#@]+))", profiles::kStatementFlags};
  Pattern CATLG{R"(^\s*CATLG\b[^\n]*DSNAME=([A-Za-z0-9.$#@]+))", profiles::kStatementFlags};
  Pattern UNCATLG{R"(^\s*UNCATLG\b[^\n]*DSNAME=([A-Za-z0-9.$#@]+))", profiles::kStatementFlags};
  Pattern BLDG{R"(^\s*BLDG\b)", profiles::kStatementFlags};
  Pattern CONNECT{R"(^\s*CONNECT\b)", profiles::kStatementFlags};
};

}  // namespace

ProgramAnalysis IEHPROGMProfile::analyze(const Step& step) const {
  const auto& re = profiles::built_once<Patterns>();
  const std::string_view text = _sysin_text(step);
  std::vector<DatasetEvent> events;
  std::vector<std::string> notes;

  // A statement that changes the catalog: an event with its note.
  const auto catalog_change = [&](const Pattern& pattern, std::string_view word, const char* action, const char* status,
                                  const char* normal) {
    pattern.for_each(text, [&](const Hit& hit) {
      events.push_back(profiles::control_statement_event(step, action, status, normal));
      notes.push_back(fmt::format("{} {}", word, hit.text(1)));
    });
  };

  catalog_change(re.SCRATCH, "SCRATCH", "DELETE", "OLD", "DELETE");
  re.RENAME.for_each(text, [&](const Hit& hit) { notes.push_back(fmt::format("RENAME {}", hit.text(1))); });
  catalog_change(re.CATLG, "CATLG", "ALLOCATE", "NEW", "CATLG");
  catalog_change(re.UNCATLG, "UNCATLG", "UNCATALOG", "OLD", "UNCATLG");
  if (re.BLDG.found_in(text)) notes.emplace_back("BLDG (build generation data group index)");
  if (re.CONNECT.found_in(text)) notes.emplace_back("CONNECT (add user catalog connection)");

  std::string summary = profiles::mutations_summary("IEHPROGM", events.size(), notes.size());
  return profiles::make_analysis("IEHPROGM", step, std::move(summary), std::move(notes), std::move(events), text);
}

}  // namespace corvane
