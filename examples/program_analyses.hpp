// corvane example: what the program profiles find in each step of a job.
//
//   #include "program_analyses.hpp"
//   print_program_analyses(std::cout, *job);
#pragma once

#include <ostream>

#include "corvane/program_profiles/dispatch.hpp"

// Prints what analyze_job returns for the job: for each step and analysis pair a summary line,
// then its notes, dataset events and invoked programs, indented beneath. An empty result gets a
// line of its own, so the heading never stands alone.
inline void print_program_analyses(std::ostream& os, const corvane::Job& job) {
  os << "\n== program analyses (steps whose program has a profile, in execution order)\n";
  const auto results = corvane::analyze_job(job);
  if (results.empty()) os << "  (no step runs a program with a profile)\n";
  for (const auto& [step, a] : results) {
    os << "  " << (step->name.empty() ? "(unnamed)" : step->name) << " (line " << step->line_number << ", "
       << a.program << "): " << a.summary << "\n";
    for (const auto& note : a.notes) os << "    note: " << note << "\n";
    for (const auto& e : a.dataset_events) {
      os << "    event: line " << e.line_number << " " << e.dd_name << " " << e.action << " " << e.disp_status;
      // The comma comes only with a normal disposition: OLD and DELETE print as OLD,DELETE, while
      // SHR with none stays SHR.
      if (!e.disp_normal.empty()) os << "," << e.disp_normal;
      os << "\n";
    }
    for (const auto& program : a.invoked_programs) os << "    runs: " << program << "\n";
  }
}
