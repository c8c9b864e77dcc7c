// corvane dataset lifecycle: each named dataset's actions across the steps of
// a job, and the cross-step checks over them.
//
//   auto log = corvane::analyze_dataset_lifecycle(*job);
//   for (const auto& [dataset, events] : log) {
//     for (const auto& e : events) print(dataset, e.step_name, e.action);   // "OPEN_SHARED"
//   }
//   for (const auto& finding : corvane::validate_dataset_lifecycle(*job)) {
//     report(finding.line_number, finding.message);
//   }
//
// The log keys events by the upper-cased dataset name; `DatasetEvent` itself
// holds no name, so the program profiles build events of their own with it and
// decode DISP values with `_parse_disp_tokens`.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/base/errors.hpp"
#include "corvane/base/ordered_map.hpp"
#include "corvane/model/model.hpp"

namespace corvane {

/// One dataset action of one DD statement in one step.
struct DatasetEvent {
  std::string step_name;      ///< the step holding the DD; "(unnamed)" in the lifecycle log for a step without a name
  std::string dd_name;        ///< the DD's name; "" when it has none
  std::string action;         ///< "ALLOCATE", "OPEN_EXCLUSIVE", "OPEN_SHARED", "EXTEND", "UNKNOWN" (profiles also use "DELETE", "UNCATALOG")
  /// first DISP position, upper-cased, as written (NEW, OLD, SHR, MOD or anything else); in the
  /// lifecycle log NEW where the DD omits it, as z/OS takes it
  std::string disp_status;
  std::string disp_normal{};  ///< second DISP position, upper-cased; "" when omitted
  std::string disp_abnormal{};  ///< third DISP position, upper-cased; "" when omitted
  int line_number = 0;        ///< line of the statement the event comes from
  /// Which JOB of a stream the step belongs to (Step::stream_job): nothing of
  /// one job's datasets carries to the next.
  std::size_t stream_job = 0;
  /// The INCLUDE member holding the statement (`line_number` is then its line
  /// there); empty for a statement of the job's own text.
  std::string include_member{};

  friend bool operator==(const DatasetEvent&, const DatasetEvent&) = default;
};

/// The three positions of a DISP value.
struct DispTokens {
  std::string status;    ///< NEW, OLD, SHR, MOD, ... or ""
  std::string normal;    ///< normal-termination disposition, or ""
  std::string abnormal;  ///< abnormal-termination disposition, or ""

  friend bool operator==(const DispTokens&, const DispTokens&) = default;
};

/// The event log: dataset key -> its events, keys in the order first met,
/// events in the order met. The key is the upper-cased dataset name; a
/// permanent name located on a volume its DD names (VOL=SER=), not through
/// the catalogue, has the serials after it: "SYS1.LINKLIB VOL=SER=NEWRES".
using DatasetEventLog = OrderedMap<std::vector<DatasetEvent>>;

/// Decodes a DD's raw DISP value (a text such as "(NEW,CATLG,DELETE)" or
/// "SHR", or the list of its positions) into its three positions, each
/// stripped and upper-cased (a-z only). One pair of outer parentheses is
/// removed; positions past the third are ignored; missing ones are "". An
/// absent or empty value gives three empty texts.
DispTokens _parse_disp_tokens(const std::optional<ParamValue>& disposition);

/// The action word of a DISP status, compared exactly (no case folding):
/// NEW "ALLOCATE", OLD "OPEN_EXCLUSIVE", SHR "OPEN_SHARED", MOD "EXTEND",
/// anything else "UNKNOWN".
std::string_view _action_from_disp(std::string_view status) noexcept;

/// True for the name of a temporary dataset as z/OS reads it: "&&NAME", or
/// "&NAME" (one ampersand and a simple name, which no symbol resolved), each
/// optionally followed by a parenthesised member name. A qualified name such
/// as "&HLQ..DATA" is an unresolved symbol reference, not a temporary name.
[[nodiscard]]
bool is_temporary_dataset_name(std::string_view dataset_name) noexcept;

/// The event log of `job`: for each step in execution order (IF/THEN/ELSE
/// branches flattened in) and each of its own DD statements that names a
/// dataset and codes a DISP, one event under the dataset's key (temporary
/// names, member names and relative generations stay part of it). An omitted
/// status is NEW, the default: DISP=(,CATLG) allocates. A backward reference
/// (DSN=*.DD, *.STEP.DD, *.STEP.PROCSTEP.DD) is the dataset of the DD it
/// names, the latest step of that name before it (in an exploded job, a
/// procedure step's reference names a step of the same call); a reference to
/// a DD that names no dataset, or that the job does not show, makes no event.
/// The same name on a volume of its own (VOL=SER=, not a temporary name or a
/// relative generation) is a dataset of its own.
/// A procedure call's qualified overrides and its procedure's DDs are not read.
[[nodiscard]]
DatasetEventLog analyze_dataset_lifecycle(const Job& job);

/// Cross-step lifecycle findings for the permanent datasets of `job`, each a
/// WARNING of type VALIDATION_ERROR on the line of the DD examined, in log
/// order: a new catalogued allocation of a dataset that a step has catalogued
/// and none has since uncatalogued or deleted; an open (OLD, SHR, MOD) of a
/// dataset whose last catalogue change was an uncatalogue or a delete; and an
/// OLD or SHR open before the dataset's first allocation when a later event
/// allocates it ("... before it is allocated in a later step", or "... while
/// the same step allocates it (DD name)" when that event is another DD of the
/// same step). Each dataset's catalogue state is followed in step order along
/// every path the job can take: the THEN or the ELSE steps of each IF block
/// (THEN or neither for a block without ELSE), so the two branches of one block
/// never count against each other; a finding holds when one path leads to it.
/// Temporary datasets (see is_temporary_dataset_name) are left out. The work
/// grows with the events and with what each IF branch touches, not with the
/// number of blocks times the datasets of the job.
[[nodiscard]]
std::vector<ValidationError> validate_dataset_lifecycle(const Job& job);

/// The same findings for a caller who has the job's event log already
/// (`log` is analyze_dataset_lifecycle(job)) and wants both: the log is read,
/// not built again; the job gives the IF blocks the paths follow. A log of
/// another job gives findings of no meaning, never a fault.
[[nodiscard]] std::vector<ValidationError> validate_dataset_lifecycle(const Job& job, const DatasetEventLog& log);

}  // namespace corvane
