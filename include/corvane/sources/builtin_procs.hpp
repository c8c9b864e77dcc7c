// corvane built-in procedure templates: minimal definitions of ten common IBM
// procedures (IMS regions, DB2 utilities and program preparation, COBOL
// compile and link), for jobs whose procedure libraries are not at hand.
//
//   auto loader = corvane::create_builtin_proc_loader();
//   auto proc = loader->load_procedure("dsnuproc");   // the DSNUPROC template, parsed
//   for (const auto& [name, text] : corvane::builtin_utility_procs()) list(name);
//
// A template states a procedure's interface only: the program, the region type
// in PARM, the symbolic parameters with their defaults and the DD statements
// that matter to dataset analysis. The default loader chain asks the templates
// last, so an inline procedure or a library member of the same name wins.
#pragma once

#include <memory>
#include <string>

#include "corvane/base/ordered_map.hpp"
#include "corvane/model/procedure_loader.hpp"

namespace corvane {

/// Procedure name (upper case) -> template text, in this order: IMSBATCH,
/// DLIBATCH, DBBBATCH, IMSMSG, DFSMPR, DSNUPROC, DSNHICOB, IGYWCL, IGYWCLG,
/// COBUCL. Each text is JCL records each ending in a line feed, from the PROC
/// statement to "// PEND".
const OrderedMap<std::string>& builtin_utility_procs();

/// A new in-memory loader over the templates: each call gives a loader of its
/// own, which parses a template on its first lookup and keeps the procedure.
[[nodiscard]]
std::shared_ptr<ProcedureLoader> create_builtin_proc_loader();

}  // namespace corvane
