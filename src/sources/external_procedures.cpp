// External procedure loading after a job is assembled.
#include "corvane/sources/external_procedures.hpp"

#include <string>
#include <unordered_set>

#include <fmt/format.h>

#include "base/logging.hpp"
#include "corvane/base/errors.hpp"
#include "corvane/base/text.hpp"
#include "corvane/sources/proc_loader.hpp"
#include "model/step_cursor.hpp"
#include "sources/library_call.hpp"
#include "sources/library_paths.hpp"

namespace corvane {
namespace {

const std::shared_ptr<spdlog::logger>& logger() {
  static const auto log = get_logger("corvane._post_parse");
  return log;
}

// Visits, in execution order, each step that calls a procedure the job does
// not hold at that moment (so a procedure added for one step serves the later
// ones). Every step counts, those inside IF/THEN/ELSE branches included.
template <typename Visit>
void for_each_unresolved_call(Job& job, Visit&& visit) {
  // Walked in place: a stream of many jobs asks this of each one.
  detail::StepCursor cursor(job.steps);
  while (const std::shared_ptr<Step>* step = cursor.next()) {
    if ((*step)->is_procedure() && !job.get_procedure(*(*step)->procedure)) visit(**step);
  }
}

}  // namespace

void load_external_procedures(Job& job, bool strict_mode, const std::optional<std::filesystem::path>& proc_base_path,
                              bool enable_external_procs, const std::vector<std::string>& system_libraries) {
  // A job that calls no procedure it lacks (most jobs of a long stream)
  // needs no loader chain.
  const bool has_order = job.jcllib_order && !job.jcllib_order->empty();
  const bool can_load = enable_external_procs && (has_order || !system_libraries.empty());
  if (!can_load && !strict_mode) return;
  bool calls = false;
  for_each_unresolved_call(job, [&calls](const Step&) { calls = true; });
  if (!calls) return;
  if (!can_load) {
    const char* reason = enable_external_procs ? "no JCLLIB ORDER specified" : "external PROC loading is disabled";
    for_each_unresolved_call(job, [&](const Step& step) {
      throw JCLSyntaxError(fmt::format("Procedure '{}' not found ({}). Searched in: inline={} procedures",
                                       *step.procedure, reason, job.procedures.size()),
                           step.line_number);
    });
    return;
  }

  const LibraryList order = has_order ? job.jcllib_order : std::nullopt;
  const std::vector<std::string> searched = detail::search_order(order, system_libraries);
  logger()->debug("loading external PROCs via libraries: {}", text::repr(searched));
  const auto loader = create_default_loader(
      job.procedures,
      {.base_path = proc_base_path, .include_jcllib = true, .system_libraries = system_libraries});
  job._proc_loader = loader;
  // A name not found once is not found again in this pass (the loaders and the
  // order stay as they are): a job that calls it from many steps, as INCLUDE
  // splicing can make, searches the libraries once.
  std::unordered_set<std::string> missing;
  for_each_unresolved_call(job, [&](const Step& step) {
    const std::string key = text::upper_ascii(*step.procedure);
    if (!strict_mode && missing.contains(key)) return;
    // Once the call's library lookups are spent only the sources that need no
    // library can still answer: the order is not handed on (it may be long,
    // and each loader of the chain takes a copy).
    const detail::LibraryCall* call = detail::active_library_call();
    if (auto proc = loader->load_procedure(*step.procedure, call && call->lookups_spent() ? std::nullopt : order)) {
      // The chain is this job's own, and so is what it gives.
      proc->stream_job = step.stream_job;
      job.add_procedure(std::move(proc));
    } else if (!strict_mode) {
      missing.insert(key);
    } else {
      throw JCLSyntaxError(fmt::format("Procedure '{}' not found. Searched in: inline={} procedures, libraries={}",
                                       *step.procedure, job.procedures.size(), text::repr(searched)),
                           step.line_number);
    }
  });
}

}  // namespace corvane
