// The wording of profile results.
#include "program_profiles/summaries.hpp"

#include <fmt/format.h>

#include <utility>

namespace corvane::profiles {

// Empty items keep their place: "A", "" and "B" joined with "," give "A,,B". No items give an
// empty string.
std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

// Only the found form puts a colon after the program name. Callers build both details beforehand,
// whichever one is used.
std::string summarize(std::string_view program, bool found, std::string_view found_detail,
                      std::string_view none_detail) {
  return found ? fmt::format("{}: {}", program, found_detail) : fmt::format("{} {}", program, none_detail);
}

std::string count_summary(std::string_view program, std::size_t count, std::string_view counted,
                          std::string_view none_detail) {
  return summarize(program, count > 0, fmt::format("{} {}", count, counted), none_detail);
}

std::string mutations_summary(std::string_view program, std::size_t events, std::size_t notes) {
  // Either count is enough for the found form: 0 events and 3 notes give "0 dataset mutations, 3
  // commands" after the program name.
  return summarize(program, events > 0 || notes > 0, fmt::format("{} dataset mutations, {} commands", events, notes),
                   "with no recognised commands");
}

// The strings and lists are taken by value and moved into the result, so a caller that moves them
// in must not read them afterwards. The control text comes as a view and is copied.
ProgramAnalysis make_analysis(std::string program, const Step& step, std::string summary,
                              std::vector<std::string> notes, std::vector<DatasetEvent> events,
                              std::string_view control_text) {
  ProgramAnalysis a;
  a.program = std::move(program);
  a.step_name = step.name;
  a.summary = std::move(summary);
  a.dataset_events = std::move(events);
  a.notes = std::move(notes);
  // With empty control text the field keeps its default.
  if (!control_text.empty()) a.raw_control = std::string(control_text);
  return a;
}

// Duplicates stay, so the result has one name for each program.
std::vector<std::string> program_names_of(const std::vector<InvokedProgram>& programs) {
  std::vector<std::string> names;
  names.reserve(programs.size());
  for (const auto& program : programs) names.push_back(program.name);
  return names;
}

}  // namespace corvane::profiles
