// Compiler profile.
#include "corvane/program_profiles/compilers.hpp"

#include <fmt/format.h>

#include <utility>

#include "corvane/base/text.hpp"
#include "program_profiles/profile_support.hpp"

namespace corvane {

namespace {

// The language of `program` (compared upper-cased), or "".
std::string_view compiler_label(std::string_view program) {
  // Only the program name is upper-cased, so a table entry must be stored in upper case to match.
  const std::string upper = text::upper_ascii(program);
  for (const auto& [name, label] : detail::COMPILER_LABELS) {
    if (name == upper) return label;
  }
  return {};
}

}  // namespace

ProgramAnalysis CompilerProfile::analyze(const Step& step) const {
  // The empty default marks a step without a program name, which the last line then reports as
  // COMPILER.
  const std::string program = profiles::program_or(step, "");
  const std::string_view label = compiler_label(program);

  std::vector<std::string> notes;
  const std::string_view source = profiles::dd_dataset_name(step, "SYSIN");
  if (!source.empty()) {
    notes.push_back("source: " + std::string(source));
  } else if (!_sysin_text(step).empty()) {
    notes.emplace_back("source: in-stream SYSIN");
  }
  const std::string_view library = profiles::dd_dataset_name(step, "SYSLIB");
  if (!library.empty()) notes.push_back("copy/include library: " + std::string(library));
  // Both DDs are checked, so a step that names datasets on each gets two object notes.
  for (const std::string_view ddname : {"SYSLIN", "SYSPUNCH"}) {
    const std::string_view object = profiles::dd_dataset_name(step, ddname);
    if (!object.empty()) notes.push_back(fmt::format("object output ({}): {}", ddname, object));
  }

  const std::string head =
      label.empty() ? fmt::format("compile ({})", program) : fmt::format("{} compile ({})", label, program);
  // Each note stands for one DD, which lets the number of notes serve as the DD count: SYSIN,
  // SYSLIB and SYSLIN datasets give 3.
  std::string summary = notes.empty() ? head + " with no recognised SYSIN/SYSLIB/SYSLIN DDs"
                                      : fmt::format("{}: {} relevant DD(s)", head, notes.size());
  return profiles::make_analysis(program.empty() ? "COMPILER" : program, step, std::move(summary), std::move(notes));
}

}  // namespace corvane
