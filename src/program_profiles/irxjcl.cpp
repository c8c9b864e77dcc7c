// IRXJCL profile.
#include "corvane/program_profiles/irxjcl.hpp"

#include <utility>

#include "corvane/base/text.hpp"
#include "program_profiles/profile_support.hpp"

namespace corvane {

// Describes a REXX exec started through PARM: the first word is the exec, the rest its arguments.
// "MYEXEC A B" gives the notes "exec: MYEXEC" and "args: A B". The exec is also recorded as an
// invoked program, unless PARM is empty.
ProgramAnalysis IRXJCLProfile::analyze(const Step& step) const {
  // A parenthesised PARM is the exec and its arguments as separate items.
  const std::string parm = profiles::parm_text(step, " ");
  const auto [word, exec_args] = text::split_once_ws(parm);
  const std::string exec_name = text::upper_ascii(word);

  std::vector<std::string> notes;
  if (!exec_name.empty()) notes.push_back("exec: " + exec_name);
  if (!exec_args.empty()) notes.push_back("args: " + std::string(exec_args));
  const std::string_view library = profiles::dd_dataset_name(step, "SYSEXEC");
  if (!library.empty()) notes.push_back("SYSEXEC library: " + std::string(library));

  std::string summary =
      exec_name.empty() ? "IRXJCL with no exec name in PARM" : "IRXJCL: runs REXX exec " + exec_name;
  // PARM takes the place of control text here. make_analysis does not fill invoked_programs, so
  // the exec is added afterwards.
  auto analysis = profiles::make_analysis("IRXJCL", step, std::move(summary), std::move(notes), {}, parm);
  if (!exec_name.empty()) analysis.invoked_programs.push_back(exec_name);
  return analysis;
}

}  // namespace corvane
