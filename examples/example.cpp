// corvane example: parses a JCL file and prints what the library finds in it.
//
//   corvane_example examples/sample/PAYROLL.jcl
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "corvane/model/dump.hpp"
#include "corvane/base/errors.hpp"
#include "corvane/reading/jcl_file_type.hpp"
#include "corvane/assembly/jes_statements.hpp"
#include "corvane/assembly/parser.hpp"
#include "corvane/reading/statement_parser.hpp"
#include "value_checks.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: corvane_example FILE.jcl\n";
    return 2;
  }
  const std::filesystem::path path = argv[1];
  try {
    const std::string text = corvane::read_source(path);
    std::cout << "file type: " << corvane::to_string(corvane::detect_file_type_from_content(text)) << "\n";
    if (corvane::_has_include_statement(text)) {
      std::cout << "INCLUDE statements present; JCLLIB ORDER:";
      for (const auto& lib : corvane::_extract_jcllib_order(text)) std::cout << ' ' << lib;
      std::cout << "\n";
    }

    const auto job = corvane::parse_jcl(text);
    std::cout << "\n== job structure\n" << corvane::dump_job(*job);

    if (!job->jes_typed_statements.empty()) {
      std::cout << "\n== JES control statements\n";
      for (const auto& jes : job->jes_typed_statements) std::cout << "  " << jes->repr() << "\n";
    }
    for (const auto& step : corvane::iter_execution_steps(job->steps)) {
      for (const auto& dd : step->dd_statements) {
        if (!dd->inline_data) continue;
        std::cout << "\n== in-stream data of " << step->name << "." << dd->name << " (line " << dd->line_number
                  << ")\n" << *dd->inline_data << "\n";
      }
    }
    if (!job->warnings.empty()) {
      std::cout << "\n== warnings\n";
      for (const auto& w : job->warnings) std::cout << "  " << w << "\n";
    }

    std::cout << "\n== value checks\n";
    print_value_checks(std::cout);
  } catch (const corvane::JCLError& e) {
    std::cerr << path.string() << ": " << e.what() << "\n";
    return EXIT_FAILURE;
  } catch (const std::filesystem::filesystem_error& e) {
    std::cerr << e.what() << "\n";
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
