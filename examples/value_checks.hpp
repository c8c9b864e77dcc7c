// corvane example: the DCB, SPACE, DISP and dataset-name checks on the values a parsed job holds.
//
//   #include "value_checks.hpp"
//   print_value_checks(std::cout, *job);
//
// Every DD statement of the job (JOBLIB/JOBCAT, then each step's DDs and
// procedure overrides in execution order) is shown with the findings of each
// of those values it carries, exactly as the parse left them (SET symbols
// already substituted).
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/model/model.hpp"
#include "corvane/values/parameter_ast.hpp"
#include "corvane/values/parameter_validators.hpp"

namespace value_checks_detail {

inline void print_messages(std::ostream& os, std::string_view label, const std::vector<std::string>& messages) {
  os << "    " << label << (messages.empty() ? ": ok\n" : ":\n");
  for (const auto& message : messages) os << "        " << message << '\n';
}

// `keep` tells which warnings apply to this DD statement.
template <typename Keep>
void print_result(std::ostream& os, std::string_view label, const corvane::ValidationResult& result, Keep keep) {
  os << "    " << label << ": " << (result.is_valid ? "valid" : "invalid") << '\n';
  for (const auto& error : result.errors) os << "        error: " << error << '\n';
  for (const auto& warning : result.warnings) {
    if (keep(warning)) os << "        warning: " << warning << '\n';
  }
}

inline void print_result(std::ostream& os, std::string_view label, const corvane::ValidationResult& result) {
  print_result(os, label, result, [](const std::string&) { return true; });
}

// A dataset that lives only for the job: a "&&" name, or no name at all.
inline bool is_temporary(const corvane::DDStatement& dd) { return !dd.dataset_name || dd.is_temporary(); }

// The checks of one DD statement; `where` names it ("STEP.DDNAME").
inline void print_dd_checks(std::ostream& os, const std::string& where, const corvane::DDStatement& dd) {
  const auto* dcb = dd.parameters.find("DCB");
  const auto* space = dd.parameters.find("SPACE");
  if (!dd.dataset_name && !dd.disposition && !dcb && !space) return;  // SYSOUT, DUMMY, in-stream data
  os << "  " << where << " (" << corvane::source_line_label(dd.line_number, dd.include_member) << ")\n";
  if (dd.dataset_name) {
    print_result(os, "DSN=" + *dd.dataset_name, corvane::DatasetNameValidator::validate(*dd.dataset_name));
  }
  if (dd.disposition) {
    const std::string disp = corvane::to_jcl_text(*dd.disposition);
    // The DISP check sees the value alone: its advice to catalogue or keep a
    // passed dataset is for permanent datasets, and a temporary one is passed
    // from step to step by design.
    const bool temporary = is_temporary(dd);
    print_result(os, "DISP=" + disp, corvane::DISPValidator::validate(disp), [temporary](const std::string& w) {
      return !(temporary && w.find("consider using CATLG or KEEP") != std::string::npos);
    });
  }
  const corvane::ParameterParser parser;
  if (space) {
    const std::string text = corvane::to_jcl_text(*space);
    print_messages(os, "SPACE=" + text, parser.parse_space(text, dd.line_number).validate());
  }
  if (dcb) {
    const std::string text = corvane::to_jcl_text(*dcb);
    print_messages(os, "DCB=" + text, parser.parse_dcb(text, dd.line_number).validate());
  }
}

}  // namespace value_checks_detail

/// Prints, for every DD statement of `job` that names a dataset or carries a
/// DISP, SPACE or DCB value, the findings of the library's check of each.
inline void print_value_checks(std::ostream& os, const corvane::Job& job) {
  using value_checks_detail::print_dd_checks;
  for (const auto& dd : job.joblib_dds) {
    if (dd) print_dd_checks(os, dd->name, *dd);
  }
  for (const auto& step : corvane::iter_execution_steps(job.steps)) {
    for (const auto& dd : step->dd_statements) {
      if (dd) print_dd_checks(os, step->name + "." + dd->name, *dd);
    }
    for (const auto& [qualified_name, dd] : step->dd_overrides) {
      if (dd) print_dd_checks(os, step->name + " override " + qualified_name, *dd);
    }
  }
}
