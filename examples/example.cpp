// corvane example: parses a JCL file and prints what the library finds in it.
//
//   corvane_example examples/sample/PAYROLL.jcl
//
// The file is handed to the library as a std::filesystem::path: a std::string
// (or a string literal) given to parse_jcl is JCL text itself, not a file name.
// Procedure libraries are looked for beside the file: one directory per
// library (PROD.PROCLIB/, SYS1.PROCLIB/), one file per member.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include <corvane/corvane.hpp>
#include <corvane/explosion/audit.hpp>

#include "feasibility.hpp"
#include "job_checks.hpp"
#include "program_analyses.hpp"
#include "value_checks.hpp"

namespace {

// A JES statement as it is written in the job stream.
std::string jes_text(const corvane::JESControlStatement& jes) {
  if (dynamic_cast<const corvane::Jes3RouteXeqStatement*>(&jes)) return "//*" + jes.raw;
  return "/*" + jes.name + (jes.raw.empty() ? "" : " " + jes.raw);
}

// The JES statements of a job in line order: those the library types and those it keeps generic.
void print_jes_statements(std::ostream& os, const corvane::Job& job) {
  std::vector<std::pair<int, std::string>> lines;
  for (const auto& jes : job.jes_typed_statements) {
    if (!jes) continue;
    lines.emplace_back(jes->line_number, jes_text(*jes));
    const auto* xmit = dynamic_cast<const corvane::XmitStatement*>(jes.get());
    if (xmit && xmit->data) lines.emplace_back(jes->line_number, *xmit->data);
  }
  for (const auto& stmt : job.jes_statements) {
    const auto* raw = stmt.parameters.find("_raw");
    // Appended piece by piece: g++ 12 at -O3 reports a false -Wrestrict on
    // "/*" + name + (...) (an rvalue string inserted into by operator+).
    std::string text = "/*";
    text += stmt.name;
    if (raw) {
      text += ' ';
      text += corvane::to_jcl_text(*raw);
    }
    lines.emplace_back(stmt.line_number, std::move(text));
  }
  if (lines.empty()) return;
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  os << "\n== JES control statements\n";
  for (const auto& [line, text] : lines) os << "  line " << line << ": " << text << "\n";
}

// Each step of an exploded job with the datasets its DD statements name.
void print_exploded_steps(std::ostream& os, const corvane::Job& exploded) {
  for (const auto& step : corvane::iter_execution_steps(exploded.steps)) {
    os << "  " << step->name << " PGM=" << step->program.value_or("") << " ("
       << corvane::source_line_label(step->line_number, step->include_member);
    if (step->is_exploded) os << ", called by " << step->original_proc_call.value_or("");
    os << ")\n";
    for (const auto& dd : step->dd_statements) {
      if (!dd || !dd->dataset_name) continue;
      os << "    " << dd->name << " DSN=" << *dd->dataset_name;
      if (dd->disposition) os << " DISP=" << corvane::to_jcl_text(*dd->disposition);
      os << "\n";
    }
  }
}

// The checks of one job: its DD values, IF branches, datasets, SQL, lint and programs.
void print_checks(std::ostream& os, const corvane::Job& job) {
  os << "\n== value checks of the DD statements (DSN, DISP, SPACE, DCB)\n";
  print_value_checks(os, job);
  print_feasibility(os, job);      // branches no return code of the steps before them can take
  print_job_checks(os, job);       // dataset lifecycle, SQL detection and lint
  print_program_analyses(os, job); // what each utility or driver step does
}

// Everything the library finds in one job of the file.
void print_job(const corvane::Job& job) {
  if (job.jcllib_order) {
    std::cout << "  procedure libraries (JCLLIB ORDER):";
    for (const auto& library : *job.jcllib_order) std::cout << ' ' << library;
    std::cout << "\n";
  }
  for (const auto& include : job.includes) {
    std::cout << "  INCLUDE MEMBER=" << include.member << " at line " << include.line_number;
    if (!include.include_member.empty()) std::cout << " of member " << include.include_member;
    std::cout << " (kept as written, not read in)\n";
  }
  if (!job.procedures.empty()) {
    std::cout << "\n== procedures\n";
    for (const auto& proc : job.procedures) {
      std::cout << "  " << proc->name
                << (proc->is_external ? " (from a procedure library or a built-in template)" : " (inline)") << ", "
                << proc->steps.size() << " step(s)\n";
    }
  }

  // One line per statement, indented by nesting, SET symbols substituted.
  std::cout << "\n== job structure\n" << corvane::dump_job(job);

  print_jes_statements(std::cout, job);
  // In-stream data as written, but never an FTP login in the clear,
  // whichever DD (INPUT, SYSIN, SYSTSIN) holds it.
  for (const auto& step : corvane::iter_execution_steps(job.steps)) {
    for (const auto& dd : step->dd_statements) {
      if (!dd->inline_data) continue;
      // A DD read from an INCLUDE member is told by its line in the member.
      std::cout << "\n== in-stream data of " << step->name << "." << dd->name << " (line " << dd->line_number;
      if (!dd->include_member.empty()) std::cout << " of member " << dd->include_member;
      std::cout << ")\n" << corvane::mask_ftp_logins(*step, dd->name, *dd->inline_data) << "\n";
    }
  }
  if (!job.warnings.empty()) {
    std::cout << "\n== warnings\n";
    for (const auto& w : job.warnings) std::cout << "  " << w << "\n";
  }

  // Procedure calls expanded through the libraries the parse used.
  const auto exploded = corvane::explode_job(job);
  std::cout << "\n== exploded job (procedure steps in place of their calls)\n";
  print_exploded_steps(std::cout, *exploded);
  for (const auto& record : exploded->explosion_audit) std::cout << "  audit " << record->to_dict().dump() << "\n";
  // The exploded job keeps the parse's warnings and adds those of the substitution.
  for (std::size_t i = job.warnings.size(); i < exploded->warnings.size(); ++i) {
    std::cout << "  warning: " << exploded->warnings[i] << "\n";
  }

  // The checks twice: on the job as written (procedure calls as calls), then
  // on the exploded job, where they see the steps inside the procedures.
  std::cout << "\n\n######## checks of the job as written\n";
  print_checks(std::cout, job);
  std::cout << "\n\n######## checks of the exploded job\n";
  print_checks(std::cout, *exploded);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: corvane_example FILE.jcl\n";
    return 2;
  }
  const std::filesystem::path path = argv[1];
  try {
    // The sample's libraries sit beside it: PROD.PROCLIB holds PAYDEFS (an
    // INCLUDE member, spliced in) and PAYPOST (the procedure that step POST
    // calls). SYS1.PROCLIB there, when it exists, is searched after the
    // JCLLIB order, as z/OS searches its system procedure library.
    // Each JOB of the file is a job of its own, as z/OS runs it.
    const auto jobs = corvane::parse_jobs(path, {.proc_base_path = path.parent_path()});

    const corvane::FileType type = corvane::detect_file_type(path);
    std::cout << "== file\n"
              << "  " << path.filename().string() << " holds a "
              << (type == corvane::FileType::JCL ? "job" : type == corvane::FileType::PROC ? "procedure" : "nothing")
              << " (" << corvane::to_string(type) << ")\n";
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      if (jobs.size() > 1) {
        std::cout << "\n\n######## job " << (i + 1) << " of " << jobs.size() << ": " << jobs[i]->name << "\n";
      }
      print_job(*jobs[i]);
    }
  } catch (const corvane::JCLError& e) {
    std::cerr << path.string() << ": " << e.what() << "\n";
    return EXIT_FAILURE;
  } catch (const std::filesystem::filesystem_error& e) {
    std::cerr << e.what() << "\n";
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
