// corvane explosion audit records: one per procedure expansion, with their
// dictionary (JSON) form.
//
//   #include <corvane/explosion/audit.hpp>
//   auto exploded = corvane::explode_job(*job);
//   for (const auto& record : exploded->explosion_audit)
//     std::cout << record->proc_name << " " << record->to_dict().dump() << "\n";
//
// The records' header of its own, so that only the callers that read the
// records pay for the JSON library: <corvane/corvane.hpp> leaves it out.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvane/base/ordered_map.hpp"
#include "corvane/model/model.hpp"

namespace corvane {

/// A local date and time to the microsecond, without a time zone.
using LocalTimestamp = std::chrono::local_time<std::chrono::microseconds>;

/// The ISO 8601 form of `timestamp`: "2025-01-31T14:05:09.123456", without the
/// fraction when the microseconds are zero ("2025-01-31T14:05:09").
std::string format_timestamp(LocalTimestamp timestamp);

/// Audit record of one procedure expansion.
struct ExplosionRecord {
  std::string step_name{};  ///< the calling step's name, "UNNAMED" for an unnamed step
  std::string proc_name{};  ///< the procedure's name as the call wrote it
  ParamDict parameters{};   ///< the EXEC parameters of the call, symbols resolved
  int depth = 0;            ///< 0 for a call among the job's own steps, +1 per nesting level
  LocalTimestamp timestamp{};  ///< when the expansion was made, on the local clock
  std::vector<std::string> expanded_steps{};  ///< names of the steps it produced (not inside IF blocks)

  /// The record as a JSON object with the keys "step_name", "proc_name",
  /// "parameters", "depth", "timestamp" (format_timestamp) and
  /// "expanded_steps", in that order. Lists become arrays and DD * style
  /// flags become true. Texts are held as UTF-8: a byte that is not part of
  /// well-formed UTF-8 becomes the Latin-1 character of its value, so the
  /// object always serialises.
  nlohmann::ordered_json to_dict() const;

  friend bool operator==(const ExplosionRecord&, const ExplosionRecord&) = default;
};

}  // namespace corvane
