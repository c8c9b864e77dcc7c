// Binder profile.
#include "corvane/program_profiles/binder.hpp"

#include <fmt/format.h>

#include <utility>

#include "program_profiles/profile_support.hpp"

namespace corvane {

namespace {

using profiles::Hit;
using profiles::Pattern;

// Each pattern captures the first operand up to a character outside its class, so "INCLUDE
// SYSLIB(MOD1)" yields SYSLIB. LIBRARY also admits commas and parentheses and takes a whole list
// written without blanks.
struct Patterns {
  Pattern INCLUDE{R"(^\s*INCLUDE\s+([A-Za-z0-9$#@]+))", profiles::kStatementFlags};
  Pattern ENTRY{R"(^\s*ENTRY\s+([A-Za-z0-9$#@]+))", profiles::kStatementFlags};
  Pattern NAME{R"(^\s*NAME\s+([A-Za-z0-9$#@]+))", profiles::kStatementFlags};
  Pattern LIBRARY{R"(^\s*LIBRARY\s+([A-Za-z0-9$#@,()]+))", profiles::kStatementFlags};
  Pattern ALIAS{R"(^\s*ALIAS\s+([A-Za-z0-9$#@]+))", profiles::kStatementFlags};
};

// The binder's control statements: SYSIN's in-stream data, else SYSLIN's
// (a link step often reads its statements behind the object on SYSLIN).
std::string _control_text(const Step& step) {
  std::string sysin = profiles::control_text(step, "SYSIN");
  // SYSLIN is read only when SYSIN yields no text; the two are never merged.
  return sysin.empty() ? profiles::control_text(step, "SYSLIN") : sysin;
}

}  // namespace

ProgramAnalysis BinderProfile::analyze(const Step& step) const {
  const auto& re = profiles::built_once<Patterns>();
  const std::string control = _control_text(step);

  std::vector<std::string> notes;
  std::vector<std::string> includes;
  re.INCLUDE.for_each(control, [&](const Hit& hit) { includes.emplace_back(hit.text(1)); });
  // All INCLUDE names share one note, while the statements below get one note each. The separate
  // vector also supplies the module count for the summary.
  if (!includes.empty()) notes.push_back("INCLUDE " + profiles::join(includes, ", "));
  const std::pair<const Pattern*, const char*> statements[] = {
      {&re.ENTRY, "ENTRY "}, {&re.NAME, "NAME "}, {&re.LIBRARY, "LIBRARY "}, {&re.ALIAS, "ALIAS "}};
  // A plain pair, not a structured binding: clang 14 cannot capture bindings in a lambda.
  for (const auto& statement : statements) {
    const char* keyword = statement.second;
    statement.first->for_each(control, [&](const Hit& hit) { notes.push_back(keyword + std::string(hit.text(1))); });
  }
  const std::string_view output = profiles::dd_dataset_name(step, "SYSLMOD");
  // This note counts too: a step with only a SYSLMOD dataset reaches summarize with notes present
  // and a module count of 0.
  if (!output.empty()) notes.push_back("output module: " + std::string(output));

  std::string program = profiles::program_or(step, "IEWL");
  std::string summary =
      profiles::summarize(program, !notes.empty(), fmt::format("link-edits {} object module(s)", includes.size()),
                          "with no recognised control statements");
  // The program name is moved away here, so the summary that reads it has to be built first.
  return profiles::make_analysis(std::move(program), step, std::move(summary), std::move(notes), {}, control);
}

}  // namespace corvane
