// Invoked programs and embedded SQL of TSO and DSN control text.
#include "corvane/program_profiles/invoked.hpp"

#include <optional>
#include <set>
#include <unordered_set>
#include <utility>

#include "corvane/analysis/sql_detector.hpp"
#include "corvane/base/text.hpp"
#include "program_profiles/profile_support.hpp"

namespace corvane {

namespace {

using profiles::Hit;
using profiles::kIgnoreCase;
using profiles::kNoFlags;
using profiles::Pattern;

// Finds the programs that TSO and DSN control text starts, and the kinds of SQL embedded in it.
// RUN PROGRAM and CALL hits pass through one list without duplicates, where a CALL operand is
// first resolved to a program name. The same list is returned and also written out as notes,
// followed by one note for the SQL. Callers join the text of SYSTSIN and SYSIN beforehand.
struct Patterns {
  Pattern RUN_PROGRAM{R"(\bRUN\s+PROGRAM\s*\(\s*([A-Za-z0-9@#$]+)\s*\))", kIgnoreCase};
  // Group 1 takes a quoted operand, blanks included; group 2 takes an unquoted one up to the first
  // white space.
  Pattern CALL{R"(\bCALL\s+(?:'([^']*)'|(\S+)))", kIgnoreCase};
  Pattern SIMPLE_NAME{R"(^[A-Za-z0-9@#$]+$)", kNoFlags};
  Pattern MEMBER{R"(\(([A-Za-z0-9@#$]+)\))", kNoFlags};
};

// The load module a CALL operand names, upper-cased, or nothing. Only the
// first comma-delimited part names the program (the rest are its parameters);
// parentheses mean a member only after a dataset name or "*", and otherwise
// NAME(PARMS) names NAME. A dotted name without a member cannot be told.
std::optional<std::string> _resolve_call_target(const Patterns& re, std::string_view raw) {
  std::string_view operand = text::strip(raw);
  // Without a comma find gives npos, and substr then keeps the whole operand.
  operand = text::strip(operand.substr(0, operand.find(',')));
  operand = text::strip(text::strip_chars(operand, "'"));
  if (operand.empty()) return std::nullopt;
  // "SYS1.LOAD(PAY1)" and "*(PAY1)" both give PAY1, while "PAY1(X)" gives PAY1 from the prefix. An
  // empty prefix, as in "(PAY1)", names nothing.
  if (const auto member = re.MEMBER.search(operand)) {
    const std::string_view prefix = operand.substr(0, member->start());
    if (prefix == "*" || prefix.find('.') != std::string_view::npos) return text::upper_ascii(member->text(1));
    if (re.SIMPLE_NAME.found_in(prefix)) return text::upper_ascii(prefix);
    return std::nullopt;
  }
  if (re.SIMPLE_NAME.found_in(operand)) return text::upper_ascii(operand);
  return std::nullopt;
}

}  // namespace

std::vector<InvokedProgram> extract_invoked_programs(std::string_view text) {
  std::vector<InvokedProgram> programs;
  if (text.empty()) return programs;
  const auto& re = profiles::built_once<Patterns>();
  std::unordered_set<std::string> seen;
  const auto add = [&](std::string_view name, const char* via) {
    if (name.empty()) return;
    std::string upper = text::upper_ascii(name);
    // The first mention wins, and names are compared upper-cased. As the RUN PROGRAM scan comes
    // first, a program that is both run and called is listed once, as "RUN PROGRAM".
    if (!seen.insert(upper).second) return;
    programs.push_back({std::move(upper), via});
  };
  re.RUN_PROGRAM.for_each(text, [&](const Hit& hit) { add(hit.text(1), "RUN PROGRAM"); });
  re.CALL.for_each(text, [&](const Hit& hit) {
    const auto quoted = hit.group(1);
    if (const auto name = _resolve_call_target(re, quoted ? *quoted : hit.text(2))) add(*name, "CALL");
  });
  return programs;
}

std::string collect_control_text(const Step& step) {
  std::vector<std::string> parts;
  for (const std::string_view ddname : {"SYSTSIN", "SYSIN"}) {
    std::string data = profiles::control_text(step, ddname);
    // An empty DD is left out, so that the join adds no stray line end.
    if (!data.empty()) parts.push_back(std::move(data));
  }
  return profiles::join(parts, "\n");
}

InvokedNotes invoked_and_sql_notes(std::string_view combined) {
  InvokedNotes result;
  result.programs = extract_invoked_programs(combined);
  for (const auto& program : result.programs) result.notes.push_back(program.via + "(" + program.name + ")");
  if (combined.empty()) return result;
  // The ordered set drops repeated categories and gives the note a stable, sorted order.
  std::set<std::string> categories;
  for (auto& finding : detect_sql_in_text(combined)) categories.insert(std::move(finding.category));
  if (!categories.empty()) {
    result.notes.push_back("embedded SQL: " +
                           profiles::join(std::vector<std::string>(categories.begin(), categories.end()), ", "));
  }
  return result;
}

}  // namespace corvane
