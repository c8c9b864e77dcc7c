// ADRDSSU profile.
#include "corvane/program_profiles/adrdssu.hpp"

#include <fmt/format.h>

#include <array>

#include "corvane/base/text.hpp"
#include "program_profiles/profile_support.hpp"

namespace corvane {

namespace {

using profiles::Hit;
using profiles::Pattern;

constexpr std::array<std::string_view, 8> COMMANDS{"DUMP",     "RESTORE", "COPY",     "RELEASE",
                                                   "COMPRESS", "DEFRAG",  "CONVERTV", "PRINT"};

struct Patterns {
  Pattern COMMAND{fmt::format(R"(^\s*({})\b)", fmt::join(COMMANDS, "|")), profiles::kStatementFlags};
  Pattern DATASET_INCLUDE{R"(DATASET\s*\(\s*INCLUDE\s*\(\s*([^)]*)\))", profiles::kIgnoreCase};
};

}  // namespace

ProgramAnalysis ADRDSSUProfile::analyze(const Step& step) const {
  const auto& re = profiles::built_once<Patterns>();
  const std::string_view text = _sysin_text(step);
  const std::vector<Hit> commands = re.COMMAND.find_all(text);
  std::vector<std::string> notes;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    // A command's operands run to the start of the next command.
    const std::size_t segment_end = i + 1 < commands.size() ? commands[i + 1].start() : text.size();
    std::string note = text::upper_ascii(commands[i].text(1));
    if (const auto list = re.DATASET_INCLUDE.search(text, commands[i].end(), segment_end)) {
      note += fmt::format(" DATASET(INCLUDE({}))", fmt::join(text::split_ws(list->text(1)), " "));
    }
    notes.push_back(std::move(note));
  }
  std::string summary = profiles::count_summary("ADRDSSU", notes.size(), "command(s)", "with no recognised commands");
  return profiles::make_analysis("ADRDSSU", step, std::move(summary), std::move(notes), {}, text);
}

}  // namespace corvane
