// ADRDSSU profile.
#include "corvane/program_profiles/adrdssu.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>

#include "corvane/base/text.hpp"
#include "program_profiles/profile_support.hpp"

namespace corvane {

namespace {

constexpr std::array<std::string_view, 9> COMMANDS{"DUMP",   "RESTORE",  "COPY",     "COPYDUMP", "RELEASE",
                                                   "COMPRESS", "DEFRAG", "CONVERTV", "PRINT"};

bool is_command(std::string_view upper) {
  return std::find(COMMANDS.begin(), COMMANDS.end(), upper) != COMMANDS.end();
}

bool is_one_of(std::string_view word, std::initializer_list<std::string_view> spellings) {
  return std::any_of(spellings.begin(), spellings.end(), [&](std::string_view s) { return text::iequals(word, s); });
}

// The dataset filter keyword in every spelling DFSMSdss accepts.
bool is_dataset_keyword(std::string_view word) { return is_one_of(word, {"DATASET", "DATAS", "DS"}); }

// The names of a filter list: separated by blanks or commas, joined by one blank.
std::string names_of(std::string_view list) {
  std::string spaced(list);
  std::replace(spaced.begin(), spaced.end(), ',', ' ');
  return profiles::join_words(spaced);
}

// The dataset filter of a command's operands as a note shows it:
// "DATASET(INCLUDE(A.B C.D) EXCLUDE(X.**) BY(...))", its filters in written
// order, or nothing when the command has none (or it is not closed).
std::optional<std::string> dataset_filter(std::string_view operands) {
  profiles::OperandScan scan{operands};
  while (const auto word = scan.keyword()) {
    const auto value = scan.value();
    if (!is_dataset_keyword(*word)) continue;
    if (!value) return std::nullopt;
    std::vector<std::string> filters;
    profiles::OperandScan inner{*value};
    while (const auto filter = inner.keyword()) {
      const auto list = inner.value();
      if (!list) break;
      if (is_one_of(*filter, {"INCLUDE", "INCL", "INC"})) {
        filters.push_back(fmt::format("INCLUDE({})", names_of(*list)));
      } else if (is_one_of(*filter, {"EXCLUDE", "EXCL", "EXC"})) {
        filters.push_back(fmt::format("EXCLUDE({})", names_of(*list)));
      } else if (text::iequals(*filter, "BY")) {
        filters.push_back(fmt::format("BY({})", profiles::join_words(*list)));
      }
    }
    return fmt::format("DATASET({})", profiles::join(filters, " "));
  }
  return std::nullopt;
}

}  // namespace

ProgramAnalysis ADRDSSUProfile::analyze(const Step& step) const {
  const std::string text = profiles::control_text(step, "SYSIN");
  // A record that continues a command is never a command of its own, whatever
  // its first word (COMPRESS is also an operand of DUMP).
  const std::vector<profiles::Command> commands = profiles::commands_of(text, is_command);
  std::vector<std::string> notes;
  for (const auto& command : commands) {
    std::string note = text::upper_ascii(command.word);
    const std::string operands =
        profiles::without_continuations(std::string_view(text).substr(command.operands, command.end - command.operands));
    if (const auto filter = dataset_filter(operands)) note += " " + *filter;
    notes.push_back(std::move(note));
  }
  std::string summary = profiles::count_summary("ADRDSSU", notes.size(), "command(s)", "with no recognised commands");
  return profiles::make_analysis("ADRDSSU", step, std::move(summary), std::move(notes), {}, text);
}

}  // namespace corvane
