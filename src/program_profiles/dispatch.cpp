// Profile dispatch: one explicit list of the built-in profiles, indexed once.
#include "corvane/program_profiles/dispatch.hpp"

#include <fmt/format.h>

#include <stdexcept>
#include <utility>

#include "corvane/base/text.hpp"
#include "corvane/program_profiles/adrdssu.hpp"
#include "corvane/program_profiles/idcams.hpp"
#include "corvane/program_profiles/iebdg.hpp"
#include "corvane/program_profiles/iebgener.hpp"
#include "corvane/program_profiles/iebptpch.hpp"
#include "corvane/program_profiles/iebupdte.hpp"
#include "corvane/program_profiles/iehlist.hpp"
#include "corvane/program_profiles/iehprogm.hpp"

namespace corvane {

ProfileRegistry::ProfileRegistry(std::vector<std::shared_ptr<const ProgramProfile>> profiles)
    : profiles_(std::move(profiles)) {
  for (const auto& profile : profiles_) {
    if (!profile) throw std::invalid_argument("null program profile");
    for (const std::string_view name : profile->program_names()) {
      if (name.empty() || text::upper_ascii(name) != name) {
        throw std::invalid_argument(fmt::format("program name {} is not an upper-case name", text::repr(name)));
      }
      if (!by_name_.emplace(std::string(name), profile.get()).second) {
        throw std::invalid_argument(fmt::format("program name {} belongs to two profiles", name));
      }
    }
  }
}

const ProgramProfile* ProfileRegistry::profile_for(std::string_view program) const {
  const auto it = by_name_.find(text::upper_ascii(program));
  return it == by_name_.end() ? nullptr : it->second;
}

namespace {

// One line per profile, in the order of the first program name of each.
std::vector<std::shared_ptr<const ProgramProfile>> builtin_profile_list() {
  return {
      std::make_shared<ADRDSSUProfile>(),  std::make_shared<ICEGENERProfile>(), std::make_shared<IDCAMSProfile>(),
      std::make_shared<IEBCOPYProfile>(),  std::make_shared<IEBDGProfile>(),    std::make_shared<IEBGENERProfile>(),
      std::make_shared<IEBPTPCHProfile>(), std::make_shared<IEBUPDTEProfile>(), std::make_shared<IEHLISTProfile>(),
      std::make_shared<IEHPROGMProfile>(),
  };
}

}  // namespace

const ProfileRegistry& builtin_profiles() {
  static const ProfileRegistry registry{builtin_profile_list()};
  return registry;
}

std::optional<ProgramAnalysis> analyze_step(const Step& step, const ProfileRegistry& registry) {
  if (!step.program || step.program->empty()) return std::nullopt;
  const ProgramProfile* profile = registry.profile_for(*step.program);
  if (!profile) return std::nullopt;
  return profile->analyze(step);
}

std::vector<StepAnalysis> analyze_job(const Job& job, const ProfileRegistry& registry) {
  std::vector<StepAnalysis> results;
  for (const auto& step : iter_execution_steps(job.steps)) {
    if (auto analysis = analyze_step(*step, registry)) results.push_back({step, std::move(*analysis)});
  }
  return results;
}

}  // namespace corvane
