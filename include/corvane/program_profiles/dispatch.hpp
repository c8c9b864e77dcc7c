// corvane profile dispatch: the profile for a step's program, over one step or a whole job.
//
//   auto job = corvane::explode_job(*corvane::parse_jcl(path));
//   for (const auto& [step, analysis] : corvane::analyze_job(*job)) {
//     std::cout << step->name << ": " << analysis.summary << "\n";
//     for (const auto& note : analysis.notes) std::cout << "    " << note << "\n";
//   }
//   if (auto a = corvane::analyze_step(*step)) ...   // nothing for a program without a profile
//
// Program names are matched upper-cased, so PGM=idcams reaches the IDCAMS
// profile. A step that calls a procedure names no program: run the dispatch on
// an exploded job to reach the steps of the procedures a job calls.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/model/model.hpp"
#include "corvane/program_profiles/base.hpp"

namespace corvane {

/// Profiles by program name. Immutable once built, so one registry serves any
/// number of threads.
class ProfileRegistry {
 public:
  /// Indexes `profiles` by their program names. Throws std::invalid_argument
  /// for a null profile, a program name that is empty or not upper-case, and a
  /// program name that two profiles claim.
  explicit ProfileRegistry(std::vector<std::shared_ptr<const ProgramProfile>> profiles);

  /// The profile for `program` (compared upper-cased), or nullptr.
  const ProgramProfile* profile_for(std::string_view program) const;

  /// The profiles, in the order they were given.
  const std::vector<std::shared_ptr<const ProgramProfile>>& profiles() const noexcept { return profiles_; }

 private:
  std::vector<std::shared_ptr<const ProgramProfile>> profiles_;
  std::map<std::string, const ProgramProfile*, std::less<>> by_name_;
};

/// The registry of every built-in profile, built on first use.
const ProfileRegistry& builtin_profiles();

/// One step of a job with what its program's profile found.
struct StepAnalysis {
  std::shared_ptr<Step> step;  ///< the job's own step, not a copy
  ProgramAnalysis analysis;
};

/// What the profile of the step's program finds in it, or nothing when the
/// step names no program or no profile answers for its program.
[[nodiscard]]
std::optional<ProgramAnalysis> analyze_step(const Step& step, const ProfileRegistry& registry = builtin_profiles());

/// analyze_step over every execution step of `job` in execution order, the
/// steps of both branches of every IF included; steps without a profile are
/// left out.
[[nodiscard]]
std::vector<StepAnalysis> analyze_job(const Job& job, const ProfileRegistry& registry = builtin_profiles());

}  // namespace corvane
