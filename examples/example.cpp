// corvane example: parses a JCL file and prints what the library finds in it.
//
//   corvane_example examples/sample/PAYROLL.jcl
//
// The file is handed to the library as a std::filesystem::path: a std::string
// (or a string literal) given to parse_jcl is JCL text itself, not a file name.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include <corvane/corvane.hpp>

#include "feasibility.hpp"
#include "job_checks.hpp"
#include "program_analyses.hpp"
#include "value_checks.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: corvane_example FILE.jcl\n";
    return 2;
  }
  const std::filesystem::path path = argv[1];
  try {
    // The sample's libraries sit beside it: PROD.PROCLIB holds PAYDEFS (an
    // INCLUDE member, spliced in) and PAYPOST (the procedure that step POST calls).
    const auto job = corvane::parse_jcl(path, {.proc_base_path = path.parent_path()});

    const corvane::FileType type = corvane::detect_file_type(path);
    std::cout << "== file\n"
              << "  " << path.filename().string() << " holds a "
              << (type == corvane::FileType::JCL ? "job" : type == corvane::FileType::PROC ? "procedure" : "nothing")
              << " (" << corvane::to_string(type) << ")\n";
    if (job->jcllib_order) {
      std::cout << "  procedure libraries (JCLLIB ORDER):";
      for (const auto& library : *job->jcllib_order) std::cout << ' ' << library;
      std::cout << "\n";
    }
    for (const auto& include : job->includes) {
      std::cout << "  INCLUDE MEMBER=" << include.member << " at line " << include.line_number
                << " (kept as written, not read in)\n";
    }
    if (!job->procedures.empty()) {
      std::cout << "\n== procedures\n";
      for (const auto& proc : job->procedures) {
        std::cout << "  " << proc->name << (proc->is_external ? " (from a procedure library)" : " (inline)") << ", "
                  << proc->steps.size() << " step(s)\n";
      }
    }

    // One line per statement, indented by nesting, SET symbols substituted.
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

    std::cout << "\n== value checks of the DD statements (DSN, DISP, SPACE, DCB)\n";
    print_value_checks(std::cout, *job);

    // Procedure calls expanded through the sample's own procedure library.
    const auto loader = corvane::create_default_loader(job->procedures, {.base_path = path.parent_path()});
    const auto exploded = corvane::explode_job(*job, {.proc_loader = loader});
    std::cout << "\n== exploded job\n";
    for (const auto& step : corvane::iter_execution_steps(exploded->steps)) {
      std::cout << "  " << step->name << " PGM=" << step->program.value_or("") << " (line " << step->line_number;
      if (step->is_exploded) std::cout << ", called by " << step->original_proc_call.value_or("");
      std::cout << ")\n";
      // A procedure's DDs as the call's overrides leave them: what z/OS runs.
      for (const auto& dd : step->is_exploded ? step->dd_statements : decltype(step->dd_statements){}) {
        std::cout << "    DD " << (dd->name.empty() ? "(concatenated)" : dd->name) << " "
                  << corvane::dump_parameters(dd->parameters) << "\n";
      }
    }
    for (const auto& record : exploded->explosion_audit) std::cout << "  audit " << record->to_dict().dump() << "\n";

    // Branches that no return code of the steps before them can take.
    print_feasibility(std::cout, *job);

    // Dataset lifecycle, SQL detection and lint over the parsed job.
    print_job_checks(std::cout, *job);

    // What each utility or driver step does, read from its control statements and DDs.
    print_program_analyses(std::cout, *job);
  } catch (const corvane::JCLError& e) {
    std::cerr << path.string() << ": " << e.what() << "\n";
    return EXIT_FAILURE;
  } catch (const std::filesystem::filesystem_error& e) {
    std::cerr << e.what() << "\n";
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
