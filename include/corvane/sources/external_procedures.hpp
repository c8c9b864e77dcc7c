// corvane external procedure loading: the pass of parse_jcl that attaches the
// procedures a job calls from its JCLLIB ORDER libraries and the system library.
//
//   auto job = corvane::parse_jcl(text, {.proc_base_path = "/proclibs"});   // runs the pass
//   corvane::load_external_procedures(*job, /*strict_mode=*/true, "/proclibs",
//                                     /*enable_external_procs=*/true);     // or by hand
//   job->get_procedure("PAYPOST");   // the library member, now one of the job's procedures
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvane/model/model.hpp"
#include "corvane/model/procedure_loader.hpp"

namespace corvane {

/// When `enable_external_procs` is set and the job has a JCLLIB ORDER or
/// `system_libraries` is not empty: builds the default loader chain (the job's
/// own procedures, the libraries under `proc_base_path`: the JCLLIB order, then
/// `system_libraries`, then the built-in templates), stores it as
/// `job._proc_loader`, and adds to the job every procedure that an executed
/// step calls (in either branch of an IF, at any depth) and that the job does
/// not already hold; each is loaded once. Otherwise loads nothing. In strict
/// mode a called procedure that is not found throws JCLSyntaxError with the
/// calling step's line: "Procedure 'P' not found. Searched in: inline=N
/// procedures, libraries=['A', 'SYS1.PROCLIB']" (the libraries searched), or
/// without loading "Procedure 'P' not found (no JCLLIB ORDER specified).
/// Searched in: inline=N procedures" ("external PROC loading is disabled" when
/// `enable_external_procs` is off). `proc_base_path` nothing: JCL_PROCLIB_PATH,
/// else the current directory.
void load_external_procedures(Job& job, bool strict_mode, const std::optional<std::filesystem::path>& proc_base_path,
                              bool enable_external_procs,
                              const std::vector<std::string>& system_libraries = {
                                  std::string(SYSTEM_PROCEDURE_LIBRARY)});

}  // namespace corvane
