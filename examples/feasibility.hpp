// Example helper: which IF/THEN/ELSE branches of a job no return code can take.
#pragma once

#include <ostream>

#include <corvane/corvane.hpp>

// Runs the path analysis once over the job, then prints its report one kind of finding after
// another, a line per entry. The job is only read, and a kind with no entries prints nothing.
inline void print_feasibility(std::ostream& out, const corvane::Job& job) {
  const corvane::FeasibilityReport report = corvane::compute_feasible_paths(job);
  out << "\n== IF/THEN/ELSE feasibility over the default return codes and abends\n";
  // Undecided conditions are tested as well as is_empty(), so the all-clear never appears above a
  // condition that could not be judged.
  if (report.is_empty() && report.undecided_conditions.empty()) out << "  every branch can be taken\n";
  for (const auto& name : report.unreachable_steps) out << "  never runs: " << name << "\n";
  for (const auto& name : report.always_skipped) out << "  always skipped: " << name << "\n";
  for (const auto& [text, why] : report.contradictory_conditions) out << "  IF " << text << ": " << why << "\n";
  for (const auto& [line, text] : report.duplicate_if_branches)
    out << "  line " << line << ": IF " << text << " repeats the condition of an enclosing branch\n";
  for (const auto& [line, text] : report.undecided_conditions)
    out << "  line " << line << ": IF " << text << " needs too many combinations to judge\n";
}
