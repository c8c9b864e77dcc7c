// Copy-utility profiles: IEBGENER, IEBCOPY and ICEGENER.
#include "corvane/program_profiles/iebgener.hpp"

#include <fmt/format.h>

#include <set>
#include <utility>

#include "corvane/base/text.hpp"
#include "program_profiles/profile_support.hpp"

namespace corvane {

namespace {

using profiles::Hit;
using profiles::kIgnoreCase;
using profiles::Pattern;

// What the three copy utilities share: the copy from SYSUT1 to SYSUT2.
ProgramAnalysis _copy_utility_analysis(const Step& step, std::string_view program) {
  std::vector<std::string> notes;
  std::vector<DatasetEvent> events = profiles::copy_flow_events(step, &notes);
  const bool has_dds = step.get_dd("SYSUT1") || step.get_dd("SYSUT2");
  std::string summary = profiles::summarize(program, has_dds, "copy SYSUT1 -> SYSUT2", "(no SYSUT1/SYSUT2)");
  return profiles::make_analysis(std::string(program), step, std::move(summary), std::move(notes), std::move(events));
}

// IEBCOPY's operands that name DDs and members: OUTDD (O), INDD (I) and
// MEMBER (M), the last only on SELECT (S) and EXCLUDE (E) statements.
struct Patterns {
  Pattern DD_OPERAND{R"(\b(OUTDD|O|INDD|I)\s*=)", kIgnoreCase};
  Pattern MEMBER_LIST{R"(^\s*(?:[A-Z0-9@#$]+\s+)?(SELECT|S|EXCLUDE|E)\s+(?:MEMBER|M)\s*=)", profiles::kStatementFlags};
};

// Bytes past column 71 of a record: the continuation column and sequence
// numbers of a utility statement, never part of an operand.
std::string without_columns_72_on(std::string_view text) {
  std::string out(text);
  for (std::size_t begin = 0; begin <= out.size();) {
    std::size_t end = out.find('\n', begin);
    if (end == std::string::npos) end = out.size();
    for (std::size_t i = begin + 71; i < end; ++i) {
      if (out[i] != '\r') out[i] = ' ';
    }
    begin = end + 1;
  }
  return out;
}

bool is_name_char(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '@' || c == '#' ||
         c == '$';
}

// The names of an operand value at `pos`: one name, or the first name of each
// item of a parenthesised list, where an item may itself be a list such as
// (NAME,R) or (OLD,NEW,R).
std::vector<std::string> value_names(std::string_view text, std::size_t pos) {
  std::vector<std::string> names;
  const auto skip_blanks = [&] {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r')) ++pos;
  };
  const auto name = [&] {
    const std::size_t begin = pos;
    while (pos < text.size() && is_name_char(text[pos])) ++pos;
    return std::string(text.substr(begin, pos - begin));
  };
  skip_blanks();
  if (pos >= text.size() || text[pos] != '(') {
    if (std::string one = name(); !one.empty()) names.push_back(text::upper_ascii(one));
    return names;
  }
  ++pos;
  while (true) {
    skip_blanks();
    if (pos >= text.size() || text[pos] == ')') break;
    if (text[pos] == ',') {
      ++pos;
      continue;
    }
    if (text[pos] == '(') {
      ++pos;
      skip_blanks();
      if (std::string first = name(); !first.empty()) names.push_back(text::upper_ascii(first));
      // The rest of the item (a new name, R) up to its parenthesis.
      while (pos < text.size() && (is_name_char(text[pos]) || text[pos] == ',' || text[pos] == ' ')) ++pos;
      if (pos >= text.size() || text[pos] != ')') break;
      ++pos;
      continue;
    }
    std::string one = name();
    if (one.empty()) break;
    names.push_back(text::upper_ascii(one));
  }
  return names;
}

}  // namespace

ProgramAnalysis IEBGENERProfile::analyze(const Step& step) const {
  return _copy_utility_analysis(step, PROGRAM_NAMES[0]);
}

ProgramAnalysis IEBCOPYProfile::analyze(const Step& step) const {
  // IEBCOPY names its input and output DDs on its COPY statements; without
  // them it copies SYSUT1 to SYSUT2.
  const auto& re = profiles::built_once<Patterns>();
  const std::string control = without_columns_72_on(profiles::control_text(step, "SYSIN"));
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  std::set<std::pair<bool, std::string>> seen;  // each DD once on each side
  re.DD_OPERAND.for_each(control, [&](const Hit& hit) {
    const bool output = text::upper_ascii(hit.text(1)).front() == 'O';
    for (auto& name : value_names(control, hit.end())) {
      if (seen.emplace(output, name).second) (output ? outputs : inputs).push_back(std::move(name));
    }
  });
  if (inputs.empty() && outputs.empty()) return _copy_utility_analysis(step, PROGRAM_NAMES[0]);

  std::vector<DatasetEvent> events;
  std::vector<std::string> notes;
  for (const auto& ddname : inputs) {
    if (auto event = profiles::read_event(step, ddname)) events.push_back(std::move(*event));
    notes.push_back("reads " + profiles::dd_description(step, ddname));
  }
  for (const auto& ddname : outputs) {
    if (auto event = profiles::write_event(step, ddname)) events.push_back(std::move(*event));
    notes.push_back("writes " + profiles::dd_description(step, ddname));
  }
  re.MEMBER_LIST.for_each(control, [&](const Hit& hit) {
    const bool select = text::upper_ascii(hit.text(1)).front() == 'S';
    const auto members = value_names(control, hit.end());
    if (!members.empty()) notes.push_back(fmt::format("{} {}", select ? "selects" : "excludes", profiles::join(members, ", ")));
  });
  std::string summary = fmt::format("{}: copy {} -> {}", PROGRAM_NAMES[0], profiles::join(inputs, ","),
                                    profiles::join(outputs, ","));
  return profiles::make_analysis(std::string(PROGRAM_NAMES[0]), step, std::move(summary), std::move(notes),
                                 std::move(events));
}

ProgramAnalysis ICEGENERProfile::analyze(const Step& step) const {
  return _copy_utility_analysis(step, PROGRAM_NAMES[0]);
}

}  // namespace corvane
