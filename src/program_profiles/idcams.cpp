// IDCAMS profile.
#include "corvane/program_profiles/idcams.hpp"

#include <fmt/format.h>

#include <array>

#include "corvane/base/text.hpp"
#include "program_profiles/profile_support.hpp"

namespace corvane {

namespace {

using profiles::Hit;
using profiles::kIgnoreCase;
using profiles::Pattern;

struct Patterns {
  Pattern DELETE{R"(^\s*DELETE\s+([A-Z0-9.@#$\-']+))", profiles::kStatementFlags};
  Pattern DEFINE{R"(^\s*DEFINE\s+(CLUSTER|GDG|AIX|PATH|NONVSAM|USERCATALOG)\b)", profiles::kStatementFlags};
  Pattern NAME_PARAM{R"(NAME\s*\(\s*([A-Z0-9.@#$\-']+)\s*\))", kIgnoreCase};
  Pattern REPRO{R"(^\s*REPRO\b)", profiles::kStatementFlags};
  Pattern ALTER{R"(^\s*ALTER\s+([A-Z0-9.@#$\-']+))", profiles::kStatementFlags};
  Pattern LISTCAT{R"(^\s*LISTCAT\b)", profiles::kStatementFlags};
};

// An object name without its one pair of enclosing apostrophes, if it has them.
std::string _strip_quotes(std::string_view s) {
  s = text::strip(s);
  if (!s.empty() && s.front() == '\'' && s.back() == '\'') s = s.size() >= 2 ? s.substr(1, s.size() - 2) : "";
  return std::string(s);
}

// The first NAME( operand at or after each DEFINE, to the end of the text.
// Searching afresh for every DEFINE would cost the whole rest of the text each
// time; a hit found for an earlier DEFINE is still the first one for a later
// DEFINE that it follows (the pattern looks at nothing before its own start),
// and a search that found nothing finds nothing from further on either.
class NameFinder {
 public:
  NameFinder(const Pattern& pattern, std::string_view text) : pattern_(pattern), text_(text) {}

  const std::optional<Hit>& first_from(std::size_t pos) {
    if (!searched_ || (last_ && last_->start() < pos)) {
      last_ = pattern_.search(text_, pos);
      searched_ = true;
    }
    return last_;
  }

 private:
  const Pattern& pattern_;
  std::string_view text_;
  bool searched_ = false;
  std::optional<Hit> last_;
};

}  // namespace

ProgramAnalysis IDCAMSProfile::analyze(const Step& step) const {
  const auto& re = profiles::built_once<Patterns>();
  const std::string_view text = _sysin_text(step);
  std::vector<DatasetEvent> events;
  std::vector<std::string> notes;

  re.DELETE.for_each(text, [&](const Hit& hit) {
    events.push_back(profiles::control_statement_event(step, "DELETE", "OLD", "DELETE"));
    notes.push_back("IDCAMS DELETE " + _strip_quotes(hit.text(1)));
  });

  NameFinder names{re.NAME_PARAM, text};
  re.DEFINE.for_each(text, [&](const Hit& hit) {
    const auto& name_hit = names.first_from(hit.end());
    const std::string name = name_hit ? _strip_quotes(name_hit->text(1)) : "(unknown)";
    events.push_back(profiles::control_statement_event(step, "ALLOCATE", "NEW", "CATLG"));
    notes.push_back(fmt::format("IDCAMS DEFINE {} {}", text::upper_ascii(hit.text(1)), name));
  });

  if (re.REPRO.found_in(text)) notes.emplace_back("IDCAMS REPRO (copy INFILE -> OUTFILE)");
  re.ALTER.for_each(text, [&](const Hit& hit) { notes.push_back("IDCAMS ALTER " + _strip_quotes(hit.text(1))); });
  if (re.LISTCAT.found_in(text)) notes.emplace_back("IDCAMS LISTCAT");

  std::string summary = profiles::mutations_summary("IDCAMS", events.size(), notes.size());
  return profiles::make_analysis("IDCAMS", step, std::move(summary), std::move(notes), std::move(events), text);
}

}  // namespace corvane
