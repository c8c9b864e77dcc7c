// ICETOOL profile.
#include "corvane/program_profiles/icetool.hpp"

#include <array>
#include <string>
#include <utility>

#include "corvane/base/text.hpp"
#include "program_profiles/profile_support.hpp"

namespace corvane {

namespace {

using profiles::Hit;
using profiles::kIgnoreCase;
using profiles::Pattern;

// Turns ICETOOL operator lines into one note each, made of the operator and the DD names in its
// FROM and TO operands. The names listed here are joined into the line pattern, so adding one is
// enough to have it recognised. The analysis takes its text from TOOLIN or SYSIN, and the number
// of notes feeds the summary.
constexpr std::array<std::string_view, 19> OPERATORS{
    "COPY",    "SORT",    "MERGE",    "COUNT",    "STATS",    "SELECT", "SPLICE", "UNIQUE", "OCCUR", "DISPLAY",
    "DEFAULTS", "MODE",   "RESIZE",   "VERIFY",   "WHENSAME", "WHENDIFF", "DEDUP", "RANGE",  "CORR"};

std::string operator_line_pattern() {
  std::string alternatives;
  for (const std::string_view name : OPERATORS) {
    if (!alternatives.empty()) alternatives += '|';
    alternatives += name;
  }
  // Group 1 is the operator and group 2 what follows it. The \b makes the operator a whole word,
  // so SORTX does not match as SORT.
  return R"(^\s*()" + alternatives + R"()\b(.*)$)";
}

struct Patterns {
  Pattern OPERATOR_LINE{operator_line_pattern(), profiles::kStatementFlags};
  Pattern FROM{R"(\bFROM\s*\(\s*([A-Za-z0-9$#@]+)\s*\))", kIgnoreCase};
  // The leading \b keeps a longer word ending in TO, such as INTO(X), from matching.
  Pattern TO{R"(\bTO\s*\(\s*([A-Za-z0-9$#@]+)\s*\))", kIgnoreCase};
};

// ICETOOL's operators: TOOLIN's in-stream data, else SYSIN's.
std::string _toolin_text(const Step& step) {
  std::string toolin = profiles::control_text(step, "TOOLIN");
  return toolin.empty() ? profiles::control_text(step, "SYSIN") : toolin;
}

// "FROM(a,b)" of the names `pattern` finds in `tail`, or "" when it finds none.
std::string operand_part(const Pattern& pattern, std::string_view keyword, std::string_view tail) {
  std::vector<std::string> names;
  // Repeated operands are merged: `TO(A) TO(B)` becomes `TO(A,B)`.
  pattern.for_each(tail, [&](const Hit& hit) { names.emplace_back(hit.text(1)); });
  if (names.empty()) return {};
  return std::string(keyword) + "(" + profiles::join(names, ",") + ")";
}

}  // namespace

ProgramAnalysis ICETOOLProfile::analyze(const Step& step) const {
  const auto& re = profiles::built_once<Patterns>();
  const std::string control = _toolin_text(step);

  std::vector<std::string> notes;
  re.OPERATOR_LINE.for_each(control, [&](const Hit& hit) {
    std::string note = text::upper_ascii(hit.text(1));
    // FROM is put before TO however the line orders them: `copy to(OUT1) from(IN1)` gives the note
    // `COPY FROM(IN1) TO(OUT1)`.
    for (const auto& part : {operand_part(re.FROM, "FROM", hit.text(2)), operand_part(re.TO, "TO", hit.text(2))}) {
      if (!part.empty()) note += " " + part;
    }
    notes.push_back(std::move(note));
  });

  std::string summary =
      profiles::count_summary("ICETOOL", notes.size(), "operator(s)", "with no recognised TOOLIN operators");
  return profiles::make_analysis("ICETOOL", step, std::move(summary), std::move(notes), {}, control);
}

}  // namespace corvane
