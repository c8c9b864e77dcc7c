// corvane program profiles: what every profile shares.
//
//   const corvane::IDCAMSProfile idcams;
//   corvane::ProgramAnalysis a = idcams.analyze(*step);
//   std::cout << a.summary << "\n";                  // "IDCAMS: 1 dataset mutations, 2 commands"
//   for (const auto& note : a.notes) std::cout << "  " << note << "\n";
//
// A profile reads the control statements and DDs of one step that runs a known
// program and says what the program does with them. It keeps nothing between
// calls and changes nothing in the step, so one profile object serves any
// number of steps, from any number of threads. analyze_step and analyze_job
// (program_profiles/dispatch.hpp) pick the profile by the step's program name.
//
// Control text that is not valid UTF-8 (Latin-1 or code-page leftovers in old
// members) is read byte by byte, as Latin-1, so every byte is white space or
// not; a note shows such bytes escaped ("\xe9").
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/analysis/dataset_lifecycle.hpp"
#include "corvane/model/model.hpp"

namespace corvane {

/// What one profile found in one step.
struct ProgramAnalysis {
  std::string program{};                        ///< the profile's program name (or the step's, for a family)
  std::string step_name{};                      ///< the step's name; "" when it has none
  std::string summary{};                        ///< one line
  std::vector<DatasetEvent> dataset_events{};   ///< catalog changes and copies the step makes
  std::vector<std::string> notes{};             ///< one line per recognised item, in the profile's order
  std::optional<std::string> raw_control{};     ///< the control text read, when non-empty
  std::vector<std::string> invoked_programs{};  ///< upper-case names of programs the step runs

  friend bool operator==(const ProgramAnalysis&, const ProgramAnalysis&) = default;
};

/// Base of every program profile: a stateless object that answers for a fixed
/// set of program names.
class ProgramProfile {
 public:
  virtual ~ProgramProfile() = default;

  /// The upper-case EXEC PGM= names this profile handles.
  virtual std::span<const std::string_view> program_names() const noexcept = 0;

  /// What the program of `step` does, read from the step alone. Raises nothing
  /// of its own for any control text.
  [[nodiscard]]
  virtual ProgramAnalysis analyze(const Step& step) const = 0;

 protected:
  ProgramProfile() = default;
  ProgramProfile(const ProgramProfile&) = default;
  ProgramProfile& operator=(const ProgramProfile&) = default;
};

/// The in-stream data of the step's SYSIN DD, or "" when the step has no SYSIN
/// DD or it carries no in-stream data. The view lives as long as the DD.
std::string_view _sysin_text(const Step& step);

}  // namespace corvane
