// IEHPROGM profile.
#include "corvane/program_profiles/iehprogm.hpp"

#include <fmt/format.h>

#include <array>

#include "corvane/base/text.hpp"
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
  Pattern MEMBER{R"(\bMEMBER=([A-Za-z0-9$#@]+))", profiles::kIgnoreCase};
};

// The end of the statement whose record holds byte `pos`: a record with a
// character in column 72 goes on on the next record.
std::size_t statement_end(std::string_view text, std::size_t pos) {
  std::size_t begin = text.rfind('\n', pos);
  begin = begin == std::string_view::npos ? 0 : begin + 1;
  while (true) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) return text.size();
    const bool continued = end - begin > 71 && !text::space_len_at(text, begin + 71);
    if (!continued) return end;
    begin = end + 1;
  }
}

// The member the statement of `hit` names with MEMBER=, on its record or the
// records that continue it; "" when it names none (the whole dataset).
std::string_view member_of(const Patterns& re, std::string_view text, const Hit& hit) {
  const auto member = re.MEMBER.search(text, hit.start(), statement_end(text, hit.end() - 1));
  return member ? member->text(1) : std::string_view();
}

}  // namespace

ProgramAnalysis IEHPROGMProfile::analyze(const Step& step) const {
  const auto& re = profiles::built_once<Patterns>();
  const std::string text = profiles::control_text(step, "SYSIN");
  std::vector<DatasetEvent> events;
  std::vector<std::string> notes;

  // A statement that changes the catalog: an event with its note. With
  // MEMBER= it acts on that member of the library alone.
  const auto catalog_change = [&](const Pattern& pattern, std::string_view word, const char* action, const char* status,
                                  const char* normal) {
    pattern.for_each(text, [&](const Hit& hit) {
      if (const std::string_view member = member_of(re, text, hit); !member.empty()) {
        notes.push_back(fmt::format("{} member {} of {}", word, member, hit.text(1)));
        return;
      }
      events.push_back(profiles::control_statement_event(step, action, status, normal));
      notes.push_back(fmt::format("{} {}", word, hit.text(1)));
    });
  };

  catalog_change(re.SCRATCH, "SCRATCH", "DELETE", "OLD", "DELETE");
  re.RENAME.for_each(text, [&](const Hit& hit) {
    const std::string_view member = member_of(re, text, hit);
    notes.push_back(member.empty() ? fmt::format("RENAME {}", hit.text(1))
                                   : fmt::format("RENAME member {} of {}", member, hit.text(1)));
  });
  catalog_change(re.CATLG, "CATLG", "ALLOCATE", "NEW", "CATLG");
  catalog_change(re.UNCATLG, "UNCATLG", "UNCATALOG", "OLD", "UNCATLG");
  if (re.BLDG.found_in(text)) notes.emplace_back("BLDG (build generation data group index)");
  if (re.CONNECT.found_in(text)) notes.emplace_back("CONNECT (add user catalog connection)");

  std::string summary = profiles::mutations_summary("IEHPROGM", events.size(), notes.size());
  return profiles::make_analysis("IEHPROGM", step, std::move(summary), std::move(notes), std::move(events), text);
}

}  // namespace corvane
