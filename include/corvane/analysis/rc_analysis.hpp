// corvane return-code feasibility: IF/THEN/ELSE branches that no return code can take.
//
//   auto job = corvane::parse_jcl(text);
//   corvane::FeasibilityReport report = corvane::compute_feasible_paths(*job);
//   for (const auto& name : report.unreachable_steps) std::cout << "never runs: " << name << "\n";
//   for (const auto& name : report.always_skipped) std::cout << "always skipped: " << name << "\n";
//   for (const auto& [text, why] : report.contradictory_conditions) std::cout << text << ": " << why << "\n";
//   for (const auto& [line, text] : report.duplicate_if_branches)
//     std::cout << "line " << line << ": IF " << text << " repeats an enclosing condition\n";
//
//   // Other return codes, abends left out:
//   report = corvane::compute_feasible_paths(*job, {.rc_domain = {0, 4, 20}, .include_abends = false});
//
// Each IF block's condition tree is tried against every combination of return
// codes (and abend flags) of a window of steps: every step the condition names,
// and the last few named steps before the block that it does not name, which an
// RC or ABEND test without a step name reads (the highest return code, any
// abend). The steps before a block are the named steps before it in its own
// list of steps; a block that none precede there sees every named step of the
// job. Only what the condition can observe is enumerated, and the search
// stops as soon as both answers have been seen, so the results equal those of
// trying every combination while the work stays small. The analysis is
// conservative: a block is judged only on definite answers, and only IF
// blocks are looked at (not the COND parameter). The job is only read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "corvane/base/limits.hpp"
#include "corvane/model/model.hpp"

namespace corvane {

/// The return codes tried for each step by default.
inline constexpr std::array<int, 5> DEFAULT_RC_DOMAIN{0, 4, 8, 12, 16};

/// The text paired with a condition that no combination makes true.
inline constexpr const char* NEVER_TRUE_OVER_RC_DOMAIN = "never true over RC domain";

/// Options of compute_feasible_paths. By default the return codes of
/// DEFAULT_RC_DOMAIN and those each condition can tell apart are tried (see
/// `rc_domain`), with both abend flags, and at most 100,000,000 combinations
/// per block.
struct FeasibilityOptions {
  /// The return codes tried for each step. Left at DEFAULT_RC_DOMAIN (these
  /// five values in this order), each block also tries c - 1, c and c + 1 for
  /// every number c its condition compares a return code with, kept within
  /// 0..4095, so that every outcome of the condition is tried. Any other
  /// domain is used as given; empty: no block is judged.
  std::vector<int> rc_domain{DEFAULT_RC_DOMAIN.begin(), DEFAULT_RC_DOMAIN.end()};
  /// Try both abend flags (false, true) for each step; false tries only false.
  bool include_abends = true;
  /// Most combinations of what a condition observes tried for one block (a
  /// branch the search skips as holding nothing new counts as one). A block
  /// whose answer needs more is listed in `undecided_conditions` and judged no
  /// further. The default covers every block that trying all combinations of
  /// eight steps over DEFAULT_RC_DOMAIN, abends included, could judge.
  std::uint64_t max_combinations = DEFAULT_MAX_COMBINATIONS;
  /// Work the blocks of the whole job may do together, in steps of the
  /// search weighted by the length of the condition walked (a block costs at
  /// least its window of steps). The default is a few seconds' work on a
  /// current machine. A block whose answer needs more than is left, and every
  /// block met after that, is listed in `undecided_conditions`; 0 judges no block.
  std::uint64_t max_job_work = DEFAULT_MAX_JOB_WORK;
};

/// What the analysis found. Entries stand in the order the walk met them and
/// are never merged: a step inside a reported block nested in a reported
/// branch is listed twice. Step names are reported as the model holds them.
struct FeasibilityReport {
  /// Steps of a THEN branch whose condition is never true, nested blocks included.
  std::vector<std::string> unreachable_steps{};
  /// Steps of an ELSE branch whose condition is never false, nested blocks included.
  std::vector<std::string> always_skipped{};
  /// (condition text, NEVER_TRUE_OVER_RC_DOMAIN) for each condition never true.
  std::vector<std::pair<std::string, std::string>> contradictory_conditions{};
  /// (line of the IF, condition text) for each IF whose text equals the
  /// condition of an enclosing THEN branch, or "NOT(" + it + ")" of an
  /// enclosing ELSE branch (exact comparison), when nothing the condition
  /// reads can have changed since that test: no step ran in between, or the
  /// condition names steps only and none of them (nor, for "STEP.PROCSTEP",
  /// their calling step) ran in between. RC, ABEND and RUN without a step
  /// name read every step.
  std::vector<std::pair<int, std::string>> duplicate_if_branches{};
  /// (line of the IF, condition text) for each block left unjudged because
  /// its answer needed more than `max_combinations` combinations, or more
  /// work than was left of `max_job_work`. Not a finding.
  std::vector<std::pair<int, std::string>> undecided_conditions{};

  /// True when none of the four kinds of finding has an entry (the undecided
  /// blocks are not findings and do not count).
  bool is_empty() const noexcept;

  friend bool operator==(const FeasibilityReport&, const FeasibilityReport&) = default;
};

/// Finds the THEN steps that no combination of return codes reaches, the ELSE
/// steps always skipped, the conditions never true and the IF blocks that
/// repeat an enclosing branch's condition. A block whose condition did not
/// parse is not judged, but the blocks inside it are. A condition that gives no
/// definite answer for any combination gives no finding. Throws
/// std::invalid_argument when `options.max_combinations` is 0; an exception
/// from a caller's own condition node passes through.
[[nodiscard]]
FeasibilityReport compute_feasible_paths(const Job& job, const FeasibilityOptions& options = {});

}  // namespace corvane
