// IEBUPDTE profile.
#include "corvane/program_profiles/iebupdte.hpp"

#include <array>

#include <fmt/format.h>

#include "corvane/base/text.hpp"
#include "program_profiles/profile_support.hpp"

namespace corvane {

namespace {

using profiles::Hit;
using profiles::Pattern;

const Pattern& re_ctl() {
  static const Pattern p{R"(^\./\s*(ADD|CHANGE|REPL|NUMBER)\b(?:[^\n]*\bNAME=([A-Za-z0-9$#@]+))?)",
                         profiles::kIgnoreCase | profiles::kMultiLine};
  return p;
}

}  // namespace

std::span<const std::string_view> IEBUPDTEProfile::program_names() const noexcept {
  static constexpr std::array<std::string_view, 1> names{"IEBUPDTE"};
  return names;
}

ProgramAnalysis IEBUPDTEProfile::analyze(const Step& step) const {
  const std::string_view text = _sysin_text(step);
  std::vector<std::string> notes;
  re_ctl().for_each(text, [&](const Hit& hit) {
    std::string note = text::upper_ascii(hit.text(1));
    if (const auto member = hit.group(2)) note += fmt::format(" NAME={}", *member);
    notes.push_back(std::move(note));
  });
  std::vector<DatasetEvent> events = profiles::copy_flow_events(step);
  std::string summary = profiles::count_summary("IEBUPDTE", notes.size(), "member operation(s)",
                                                "with no recognised control statements");
  return profiles::make_analysis("IEBUPDTE", step, std::move(summary), std::move(notes), std::move(events), text);
}

}  // namespace corvane
