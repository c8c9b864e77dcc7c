// IEBPTPCH profile.
#include "corvane/program_profiles/iebptpch.hpp"

#include <array>

#include "corvane/base/text.hpp"
#include "program_profiles/profile_support.hpp"

namespace corvane {

namespace {

using profiles::Hit;
using profiles::Pattern;

// Turns the SYSIN statements of a step into notes and a summary, and passes on no dataset events.
// The patterns are built on the first call and shared by later ones. Notes are grouped by kind,
// the mode first and the SYSUT1 dataset last, so their order need not be that of the control text.
struct Patterns {
  Pattern MODE{R"(^\s*(PRINT|PUNCH)\b)", profiles::kStatementFlags};
  Pattern MEMBER{R"(^\s*MEMBER\s+NAME=([A-Za-z0-9$#@]+))", profiles::kStatementFlags};
  Pattern TITLE{R"(^\s*TITLE\b)", profiles::kStatementFlags};
  Pattern RECORD{R"(^\s*RECORD\b)", profiles::kStatementFlags};
};

}  // namespace

ProgramAnalysis IEBPTPCHProfile::analyze(const Step& step) const {
  const auto& re = profiles::built_once<Patterns>();
  const std::string text = profiles::control_text(step, "SYSIN");
  std::vector<std::string> notes;
  // The first mode statement alone gives a note, upper-cased: "print typorg=ps" becomes "PRINT".
  if (const auto mode = re.MODE.search(text)) notes.push_back(text::upper_ascii(mode->text(1)));
  re.MEMBER.for_each(text, [&](const Hit& hit) { notes.push_back("MEMBER " + std::string(hit.text(1))); });
  if (re.TITLE.found_in(text)) notes.emplace_back("TITLE");
  if (re.RECORD.found_in(text)) notes.emplace_back("RECORD (field selection)");
  if (const std::string_view input = profiles::dd_dataset_name(step, "SYSUT1"); !input.empty()) {
    notes.push_back("reads " + std::string(input));
  }
  // The count has to be taken before notes is moved into the analysis.
  std::string summary =
      profiles::count_summary("IEBPTPCH", notes.size(), "control clause(s)", "with no recognised control statements");
  return profiles::make_analysis("IEBPTPCH", step, std::move(summary), std::move(notes), {}, text);
}

}  // namespace corvane
