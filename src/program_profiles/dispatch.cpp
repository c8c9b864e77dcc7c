// Profile dispatch: one explicit list of the built-in profiles, indexed once.
#include "corvane/program_profiles/dispatch.hpp"

#include <fmt/format.h>

#include <stdexcept>
#include <utility>

#include "corvane/base/text.hpp"
#include "corvane/program_profiles/adrdssu.hpp"
#include "corvane/program_profiles/binder.hpp"
#include "corvane/program_profiles/compilers.hpp"
#include "corvane/program_profiles/db2_batch.hpp"
#include "corvane/program_profiles/dfsrrc00.hpp"
#include "corvane/program_profiles/ftp.hpp"
#include "corvane/program_profiles/icetool.hpp"
#include "corvane/program_profiles/idcams.hpp"
#include "corvane/program_profiles/iebdg.hpp"
#include "corvane/program_profiles/iebgener.hpp"
#include "corvane/program_profiles/iebptpch.hpp"
#include "corvane/program_profiles/iebupdte.hpp"
#include "corvane/program_profiles/iehlist.hpp"
#include "corvane/program_profiles/iehprogm.hpp"
#include "corvane/program_profiles/ikjeft01.hpp"
#include "corvane/program_profiles/irxjcl.hpp"
#include "corvane/program_profiles/sort.hpp"

namespace corvane {

// Finds the profile for a step's program name and runs it, for one step or for a whole job. The
// registry constructor checks every name and indexes it; analyze_job then goes through
// analyze_step and profile_for to the profile's own analyze. The index holds plain pointers, which
// stay valid because the registry also keeps the shared pointers that own the profiles.
ProfileRegistry::ProfileRegistry(std::vector<std::shared_ptr<const ProgramProfile>> profiles)
    : profiles_(std::move(profiles)) {
  for (const auto& profile : profiles_) {
    if (!profile) throw std::invalid_argument("null program profile");
    for (const std::string_view name : profile->program_names()) {
      // Lookups upper-case the requested name, so a key such as "Sort" could never be found; it is
      // rejected here, as is an empty name.
      if (name.empty() || text::upper_ascii(name) != name) {
        throw std::invalid_argument(fmt::format("program name {} is not an upper-case name", text::repr(name)));
      }
      // emplace keeps an existing entry and reports false, so a repeated name stops construction
      // instead of leaving the winner to list order.
      if (!by_name_.emplace(std::string(name), profile.get()).second) {
        throw std::invalid_argument(fmt::format("program name {} belongs to two profiles", name));
      }
    }
  }
}

// The result is not owned by the caller and lives only as long as the registry; an unknown name
// gives nullptr.
const ProgramProfile* ProfileRegistry::profile_for(std::string_view program) const {
  const auto it = by_name_.find(text::upper_ascii(program));
  return it == by_name_.end() ? nullptr : it->second;
}

namespace {

// One line per profile, in the order of the first program name of each.
std::vector<std::shared_ptr<const ProgramProfile>> builtin_profile_list() {
  // The trailing comments are for readers only: the index is filled from program_names(). A new
  // built-in profile must be added here to be found, and a name it shares with another entry makes
  // the registry constructor throw.
  return {
      std::make_shared<ADRDSSUProfile>(),   // ADRDSSU
      std::make_shared<DFSRRC00Profile>(),  // DFSRRC00, DFSRRC02
      std::make_shared<DB2BatchProfile>(),  // DSNTEP2, DSNTEP4, DSNTIAD
      std::make_shared<FTPProfile>(),       // FTP
      std::make_shared<ICEGENERProfile>(),  // ICEGENER
      std::make_shared<ICETOOLProfile>(),   // ICETOOL
      std::make_shared<IDCAMSProfile>(),    // IDCAMS
      std::make_shared<IEBCOPYProfile>(),   // IEBCOPY
      std::make_shared<IEBDGProfile>(),     // IEBDG
      std::make_shared<IEBGENERProfile>(),  // IEBGENER
      std::make_shared<IEBPTPCHProfile>(),  // IEBPTPCH
      std::make_shared<IEBUPDTEProfile>(),  // IEBUPDTE
      std::make_shared<IEHLISTProfile>(),   // IEHLIST
      std::make_shared<IEHPROGMProfile>(),  // IEHPROGM
      std::make_shared<BinderProfile>(),    // IEWL, HEWL
      std::make_shared<CompilerProfile>(),  // IGYCRCTL, IEL1CL, IBMZPLI, ASMA90
      std::make_shared<IKJEFT01Profile>(),  // IKJEFT01, IKJEFT1A, IKJEFT1B
      std::make_shared<IRXJCLProfile>(),    // IRXJCL
      std::make_shared<SortProfile>(),      // SORT, DFSORT, ICEMAN, SORTD
  };
}

}  // namespace

const ProfileRegistry& builtin_profiles() {
  // Built on the first call and shared by later ones; the language makes this initialisation
  // thread-safe. If the constructor throws, the next call tries again.
  static const ProfileRegistry registry{builtin_profile_list()};
  return registry;
}

std::optional<ProgramAnalysis> analyze_step(const Step& step, const ProfileRegistry& registry) {
  // The presence test must come first, as the second operand dereferences the optional.
  if (!step.program || step.program->empty()) return std::nullopt;
  const ProgramProfile* profile = registry.profile_for(*step.program);
  if (!profile) return std::nullopt;
  return profile->analyze(step);
}

std::vector<StepAnalysis> analyze_job(const Job& job, const ProfileRegistry& registry) {
  std::vector<StepAnalysis> results;
  for (const auto& step : iter_execution_steps(job.steps)) {
    // A step with no program or no matching profile is left out, so results can be shorter than
    // the list of steps and must not be paired with it by index.
    if (auto analysis = analyze_step(*step, registry)) results.push_back({step, std::move(*analysis)});
  }
  return results;
}

}  // namespace corvane
