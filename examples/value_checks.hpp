// corvane example: single-value checks (DCB, SPACE, DISP, dataset name) on values of the sample job.
//
//   #include "value_checks.hpp"
//   print_value_checks(std::cout);
//
// The values are those written in examples/sample/PAYROLL.jcl, each paired
// with a spoiled copy so that every check shows a finding.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/values/parameter_ast.hpp"
#include "corvane/values/parameter_validators.hpp"

namespace value_checks_detail {

inline void print_messages(std::ostream& os, std::string_view label, const std::vector<std::string>& messages) {
  os << "  " << label << (messages.empty() ? ": ok\n" : ":\n");
  for (const auto& message : messages) os << "      " << message << '\n';
}

inline void print_result(std::ostream& os, std::string_view label, const corvane::ValidationResult& result) {
  os << "  " << label << ": " << (result.is_valid ? "valid" : "invalid") << '\n';
  for (const auto& error : result.errors) os << "      error: " << error << '\n';
  for (const auto& warning : result.warnings) os << "      warning: " << warning << '\n';
}

}  // namespace value_checks_detail

/// Prints the findings of a DCB, SPACE, DISP and dataset-name check on values
/// from the sample job, and on one spoiled value of each.
inline void print_value_checks(std::ostream& os) {
  using value_checks_detail::print_messages;
  using value_checks_detail::print_result;
  const corvane::ParameterParser parser;

  os << "Value checks\n";
  for (const char* dcb : {"(RECFM=FB,LRECL=200,BLKSIZE=27800)", "(RECFM=FB,LRECL=200,BLKSIZE=27900,DSORG=XX)"}) {
    print_messages(os, std::string("DCB=") + dcb, parser.parse_dcb(dcb).validate());
  }
  for (const char* space : {"(CYL,(10,5),RLSE)", "(BLK,(0,-5),RLSE)"}) {
    print_messages(os, std::string("SPACE=") + space, parser.parse_space(space).validate());
  }
  for (const char* disp : {"(NEW,CATLG,DELETE)", "(NEW,PASS,PASS)"}) {
    print_result(os, std::string("DISP=") + disp, corvane::DISPValidator::validate(disp));
  }
  for (const char* dsn : {"PROD.PAY.SORTED(+1)", "PROD.PAY.2024SORTED(+1)"}) {
    print_result(os, std::string("DSN=") + dsn, corvane::DatasetNameValidator::validate(dsn));
  }
}
