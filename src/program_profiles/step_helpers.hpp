// What a profile reads of a step: its DDs, its EXEC PARM, and the dataset
// events of the DDs it reads and writes.
//
//   const std::string_view input = dd_dataset_name(step, "SYSUT1");
//   if (auto event = write_event(step, "SYSUT2")) events.push_back(*event);
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/analysis/dataset_lifecycle.hpp"
#include "corvane/model/model.hpp"

namespace corvane::profiles {

/// The dataset name of the step's DD `ddname`, or "" when the step has no such
/// DD or it names no dataset.
std::string_view dd_dataset_name(const Step& step, std::string_view ddname);

/// The step's DD `ddname` and the unnamed DDs that follow it: the DDs of its
/// concatenation, in order; empty when the step has no such DD.
std::vector<const DDStatement*> concatenation(const Step& step, std::string_view ddname);

/// The in-stream data of the step's DD `ddname` as the program reads it: the
/// in_stream_text of every DD of its concatenation that has some, joined by
/// line ends; "" when there is none.
std::string control_text(const Step& step, std::string_view ddname);

/// The step's program name as written, or `fallback` when it has none.
std::string program_or(const Step& step, std::string_view fallback);

/// The EXEC PARM value of the step, or nullptr when it has none.
const ParamValue* exec_parm(const Step& step);

/// The EXEC PARM as one text: a parenthesised PARM's items joined with
/// `list_separator`, a plain PARM as written, "" when there is none.
std::string parm_text(const Step& step, std::string_view list_separator);
/// An event of a catalog change made by a control statement of SYSIN: it names
/// the SYSIN DD and the step's EXEC line, not the dataset.
DatasetEvent control_statement_event(const Step& step, std::string action, std::string disp_status,
                                     std::string disp_normal);

/// What the step's DD `ddname` stands for in a note: its dataset name as
/// written, else "PATH=...", "SYSOUT=...", "DUMMY" or "in-stream data", else
/// "NAME DD without a dataset"; "no NAME DD" when the step has no such DD.
std::string dd_description(const Step& step, std::string_view ddname);
/// The same for `dd`, a DD of the step's DD `ddname` (a member of its concatenation).
std::string dd_description(const DDStatement& dd, std::string_view ddname);

/// The event of a program reading the step's DD `ddname`: shared (its own DISP
/// status, "SHR" when it has none); nothing when the DD names no dataset.
std::optional<DatasetEvent> read_event(const Step& step, std::string_view ddname);
/// The same for `dd`, a DD of the step's DD `ddname` (a member of its concatenation).
std::optional<DatasetEvent> read_event(const Step& step, const DDStatement& dd, std::string_view ddname);

/// The event of a program writing the step's DD `ddname`: the action of its
/// DISP status (ALLOCATE for NEW or none, OPEN_EXCLUSIVE for OLD, OPEN_SHARED
/// for SHR, EXTEND for MOD); nothing when the DD names no dataset.
std::optional<DatasetEvent> write_event(const Step& step, std::string_view ddname);

/// The events of a copy from SYSUT1 to SYSUT2 (read_event of every DD of the
/// SYSUT1 concatenation, write_event). When `notes` is given, "reads " and
/// "writes " with each present DD's description go with them.
std::vector<DatasetEvent> copy_flow_events(const Step& step, std::vector<std::string>* notes = nullptr);

}  // namespace corvane::profiles
