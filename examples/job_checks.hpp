// corvane example: the job checks of a parsed job: each dataset's lifecycle
// log and the findings over it, SQL detections, and the lint findings.
//
//   #include "job_checks.hpp"
//   print_job_checks(std::cout, *job);
#pragma once

#include <ostream>
#include <string>

#include "corvane/analysis/dataset_lifecycle.hpp"
#include "corvane/analysis/sql_detector.hpp"
#include "corvane/lint/runner.hpp"

inline void print_finding(std::ostream& os, const corvane::ValidationError& f) {
  // "Line 3", or "Line 3 of member DEFS" for a statement read from an INCLUDE member.
  os << "  " << corvane::source_line_label(f.line_number, f.include_member) << " " << corvane::to_string(f.severity);
  if (!f.code.empty()) os << " " << f.code;
  os << ": " << f.message << "\n";
}

inline void print_job_checks(std::ostream& os, const corvane::Job& job) {
  os << "\n== dataset lifecycle (per dataset, in execution order)\n";
  const auto log = corvane::analyze_dataset_lifecycle(job);
  for (const auto& [dataset, events] : log) {
    os << "  " << dataset << "\n";
    for (const auto& e : events) {
      os << "    " << corvane::source_line_label(e.line_number, e.include_member) << " " << e.step_name << "." << e.dd_name << " " << e.action << " DISP=("
         << e.disp_status << "," << e.disp_normal << "," << e.disp_abnormal << ")\n";
    }
  }
  const auto lifecycle = corvane::validate_dataset_lifecycle(job, log);
  os << "\n== dataset lifecycle findings" << (lifecycle.empty() ? ": none\n" : "\n");
  for (const auto& f : lifecycle) print_finding(os, f);

  const auto sql = corvane::detect_sql_in_job(job);
  os << "\n== SQL detection" << (sql.empty() ? ": none\n" : "\n");
  for (const auto& result : sql) {
    os << "  step " << result.step_name << " PGM=" << result.program.value_or("(procedure call)")
       << (result.is_db2_program ? " (DB2 program)" : "") << "\n";
    for (const auto& s : result.sql_statements) {
      os << "    " << s.keyword << " (" << s.category << ") in DD " << s.dd_name << "\n";
    }
  }

  // The sample's production datasets are the critical ones.
  const corvane::LintConfig config{.critical_dataset_patterns = {"PROD."}};
  const auto report = corvane::lint_job(job, config);
  os << "\n== lint" << (report.findings.empty() ? ": no findings\n" : "\n");
  for (const auto& f : report.findings) print_finding(os, f);
}
