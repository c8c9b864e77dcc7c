// IEBDG profile.
#include "corvane/program_profiles/iebdg.hpp"

#include <array>

#include <fmt/format.h>

#include "program_profiles/profile_support.hpp"

namespace corvane {

namespace {

using profiles::Hit;
using profiles::Pattern;

constexpr auto kFlags = profiles::kIgnoreCase | profiles::kMultiLine;

struct Patterns {
  Pattern DSD{R"(^\s*DSD\b[^\n]*DDNAME=([A-Za-z0-9$#@]+))", kFlags};
  Pattern FD{R"(^\s*FD\b[^\n]*NAME=([A-Za-z0-9$#@]+))", kFlags};
  Pattern CREATE{R"(^\s*CREATE\b(?:[^\n]*\bREPEAT=(\d+))?)", kFlags};
};

const Patterns& patterns() {
  static const Patterns p;
  return p;
}

}  // namespace

std::span<const std::string_view> IEBDGProfile::program_names() const noexcept {
  static constexpr std::array<std::string_view, 1> names{"IEBDG"};
  return names;
}

ProgramAnalysis IEBDGProfile::analyze(const Step& step) const {
  const Patterns& re = patterns();
  const std::string_view text = _sysin_text(step);
  std::vector<std::string> notes;
  re.DSD.for_each(text, [&](const Hit& hit) { notes.push_back("DSD DDNAME=" + std::string(hit.text(1))); });
  std::vector<std::string> fields;
  re.FD.for_each(text, [&](const Hit& hit) { fields.emplace_back(hit.text(1)); });
  if (!fields.empty()) notes.push_back("FD fields: " + profiles::join(fields, ", "));
  re.CREATE.for_each(text, [&](const Hit& hit) {
    const auto repeat = hit.group(1);
    notes.push_back(repeat ? "CREATE REPEAT=" + std::string(*repeat) : std::string("CREATE"));
  });
  std::string summary = profiles::summarize("IEBDG", !notes.empty(),
                                            fmt::format("generates test data ({} field(s))", fields.size()),
                                            "with no recognised control statements");
  return profiles::make_analysis("IEBDG", step, std::move(summary), std::move(notes), {}, text);
}

}  // namespace corvane
