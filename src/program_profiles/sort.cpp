// Sort profile.
#include "corvane/program_profiles/sort.hpp"

#include <fmt/format.h>

#include <utility>

#include "program_profiles/profile_support.hpp"

namespace corvane {

namespace {

using profiles::kIgnoreCase;
using profiles::Pattern;

// Presence tests anywhere in the text, not only at a line start: OUTFIL
// operands (INCLUDE=, OUTREC=) count as well.
struct Patterns {
  // Needs white space after SORT and allows it before the equals sign, so "SORT FIELDS=(1,8,CH,A)"
  // and "sort fields = copy" both match, while SORT alone does not.
  Pattern SORT_FIELDS{R"(\bSORT\s+FIELDS\s*=)", kIgnoreCase};
  Pattern MERGE{R"(\bMERGE\s+FIELDS\s*=)", kIgnoreCase};
  Pattern INCLUDE{R"(\bINCLUDE\b)", kIgnoreCase};
  Pattern OMIT{R"(\bOMIT\b)", kIgnoreCase};
  Pattern INREC{R"(\bINREC\b)", kIgnoreCase};
  Pattern OUTREC{R"(\bOUTREC\b)", kIgnoreCase};
};

}  // namespace

// Reads only the SYSIN control text and the SORTIN and SORTOUT dataset names. The two datasets
// appear as notes; the event list handed to make_analysis is empty.
ProgramAnalysis SortProfile::analyze(const Step& step) const {
  const auto& re = profiles::built_once<Patterns>();
  const std::string control = profiles::control_text(step, "SYSIN");

  std::vector<std::string> notes;
  // The order of this table fixes the order of the notes, whatever order the clauses have in the
  // control text. A clause that occurs several times still gives one note.
  const std::pair<const Pattern*, const char*> clauses[] = {
      {&re.SORT_FIELDS, "SORT FIELDS"}, {&re.MERGE, "MERGE FIELDS"},  {&re.INCLUDE, "INCLUDE filter"},
      {&re.OMIT, "OMIT filter"},        {&re.INREC, "INREC reformat"}, {&re.OUTREC, "OUTREC reformat"}};
  for (const auto& [pattern, note] : clauses) {
    if (pattern->found_in(control)) notes.emplace_back(note);
  }
  const std::string_view input = profiles::dd_dataset_name(step, "SORTIN");
  const std::string_view output = profiles::dd_dataset_name(step, "SORTOUT");
  if (!input.empty()) notes.push_back("input: " + std::string(input));
  if (!output.empty()) notes.push_back("output: " + std::string(output));

  std::string program = profiles::program_or(step, "SORT");
  std::string summary =
      profiles::summarize(program, !notes.empty(), fmt::format("sort/merge with {} control clauses", notes.size()),
                          "with no recognised control statements");
  // The moves come last because the summary above still reads the program name and the notes.
  return profiles::make_analysis(std::move(program), step, std::move(summary), std::move(notes), {}, control);
}

}  // namespace corvane
