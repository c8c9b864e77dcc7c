// ADRDSSU profile.
#include "corvane/program_profiles/adrdssu.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "corvane/base/text.hpp"
#include "program_profiles/profile_support.hpp"

namespace corvane {

namespace {

using profiles::Pattern;

constexpr std::array<std::string_view, 8> COMMANDS{"DUMP",     "RESTORE", "COPY",     "RELEASE",
                                                   "COMPRESS", "DEFRAG",  "CONVERTV", "PRINT"};

bool is_command(std::string_view upper) {
  return std::find(COMMANDS.begin(), COMMANDS.end(), upper) != COMMANDS.end();
}

struct Patterns {
  Pattern DATASET_INCLUDE{R"(DATASET\s*\(\s*INCLUDE\s*\(\s*([^)]*)\))", profiles::kIgnoreCase};
};

}  // namespace

ProgramAnalysis ADRDSSUProfile::analyze(const Step& step) const {
  const auto& re = profiles::built_once<Patterns>();
  const std::string_view text = _sysin_text(step);
  const profiles::Encoding encoding = profiles::encoding_of(text);
  // A record that continues a command is never a command of its own, whatever
  // its first word (COMPRESS is also an operand of DUMP).
  const std::vector<profiles::Command> commands = profiles::commands_of(text, encoding, is_command);
  std::vector<std::string> notes;
  for (const auto& command : commands) {
    std::string note = text::upper_ascii(command.word);
    if (const auto list = re.DATASET_INCLUDE.search(text, encoding, command.operands, command.end)) {
      note += fmt::format(" DATASET(INCLUDE({}))", profiles::shown(profiles::join_words(list->text(1), encoding)));
    }
    notes.push_back(std::move(note));
  }
  std::string summary = profiles::count_summary("ADRDSSU", notes.size(), "command(s)", "with no recognised commands");
  return profiles::make_analysis("ADRDSSU", step, std::move(summary), std::move(notes), {}, text);
}

}  // namespace corvane
