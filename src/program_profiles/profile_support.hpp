// What every program profile is built from: patterns over control text, the
// step and DD accessors, and the helpers that word notes, summaries and events.
//
//   const Pattern delete_re{R"(^\s*DELETE\s+([A-Z0-9.@#$\-']+))", kIgnoreCase | kMultiLine};
//   delete_re.for_each(text, [&](const Hit& hit) { names.emplace_back(hit.text(1)); });
//   if (delete_re.found_in(text)) ...
//
// Patterns are written as the profiles' documentation writes them and run on
// RE2, so no control text can make a scan slower than linear. "\s" means the
// library's white space (line ends included), "\d" any decimal digit; "^"
// under kMultiLine matches at the start of the text and after every "\n";
// "\b" is an ASCII word boundary, which is what JCL keywords need.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/analysis/dataset_lifecycle.hpp"
#include "corvane/model/model.hpp"
#include "corvane/program_profiles/base.hpp"
#include "corvane/program_profiles/invoked.hpp"

namespace re2 {
class RE2;
}

namespace corvane::profiles {

/// Pattern flags; combine with |.
enum PatternFlags : unsigned {
  kNoFlags = 0,
  kIgnoreCase = 1,  ///< letters match either case, character-class ranges included
  kMultiLine = 2,   ///< "^" also matches after every "\n"
};

constexpr PatternFlags operator|(PatternFlags a, PatternFlags b) noexcept {
  return static_cast<PatternFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

/// The flags of a pattern that finds statements in control text: a keyword in
/// either case, at the start of a line.
inline constexpr PatternFlags kStatementFlags = kIgnoreCase | kMultiLine;

/// One hit of a pattern: where it lies and what its groups took.
class Hit {
 public:
  static constexpr int kMaxGroups = 3;

  std::size_t start() const noexcept { return start_; }  ///< byte offset of the hit
  std::size_t end() const noexcept { return end_; }      ///< byte offset just after it

  /// Group `i` (1-based), or nothing when the group took no part in the hit.
  std::optional<std::string_view> group(int i) const noexcept {
    if (!matched_[i]) return std::nullopt;
    return groups_[i];
  }
  /// Group `i`, "" when it took no part in the hit.
  std::string_view text(int i) const noexcept { return groups_[i]; }

 private:
  friend class Pattern;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  std::array<std::string_view, kMaxGroups + 1> groups_{};
  std::array<bool, kMaxGroups + 1> matched_{};
};

/// A compiled pattern. Build it once (a function-local static) and share it:
/// it is immutable and safe to use from any number of threads.
class Pattern {
 public:
  /// Compiles `pattern`. Throws std::invalid_argument when it does not compile
  /// or has more than Hit::kMaxGroups groups (a fault of the profile, not of
  /// any input).
  Pattern(std::string_view pattern, PatternFlags flags);
  ~Pattern();
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  /// The first hit that begins at or after byte `from` and ends at or before
  /// byte `to` (the text's end by default), or nothing. The text before `from`
  /// still counts for "^" and "\b", as it does for a search that starts there.
  std::optional<Hit> search(std::string_view text, std::size_t from = 0, std::size_t to = std::string_view::npos) const;

  /// True when the pattern has a hit anywhere in `text`.
  bool found_in(std::string_view text) const;

  /// Calls `fn(hit)` for every non-overlapping hit, left to right.
  template <class Fn>
  void for_each(std::string_view text, Fn&& fn) const {
    std::size_t pos = 0;
    while (pos <= text.size()) {
      const auto hit = search(text, pos);
      if (!hit) return;
      fn(*hit);
      pos = next_position(text, *hit);
    }
  }

  /// Every non-overlapping hit, left to right.
  std::vector<Hit> find_all(std::string_view text) const;

 private:
  /// Where the scan goes on after `hit`: its end, or one character further for
  /// an empty hit, so that a scan always advances.
  static std::size_t next_position(std::string_view text, const Hit& hit) noexcept;

  std::unique_ptr<re2::RE2> re_;
  int groups_ = 0;
};

/// The one instance of `T`, built on first use: how a profile keeps its
/// patterns, compiled once and shared by every call and thread.
template <class T>
const T& built_once() {
  static const T instance;
  return instance;
}

// ---- steps and DDs ---------------------------------------------------------

/// The dataset name of the step's DD `ddname`, or "" when the step has no such
/// DD or it names no dataset.
std::string_view dd_dataset_name(const Step& step, std::string_view ddname);

/// The in-stream data of the step's DD `ddname`, or "" when it has none.
std::string_view dd_inline_data(const Step& step, std::string_view ddname);

/// The step's program name as written, or `fallback` when it has none.
std::string program_or(const Step& step, std::string_view fallback);

/// The EXEC PARM value of the step, or nullptr when it has none.
const ParamValue* exec_parm(const Step& step);

/// The EXEC PARM as one text: a parenthesised PARM's items joined with
/// `list_separator`, a plain PARM as written, "" when there is none.
std::string parm_text(const Step& step, std::string_view list_separator);

// ---- notes, summaries and results -------------------------------------------

/// `items` joined with `separator` between neighbours.
std::string join(const std::vector<std::string>& items, std::string_view separator);

/// "PROGRAM: detail" when the profile found something, else "PROGRAM none_detail".
std::string summarize(std::string_view program, bool found, std::string_view found_detail,
                      std::string_view none_detail);

/// "PROGRAM: COUNT COUNTED" when `count` is not 0, else "PROGRAM none_detail".
std::string count_summary(std::string_view program, std::size_t count, std::string_view counted,
                          std::string_view none_detail);

/// The summary of a profile of catalog-changing commands: "PROGRAM: E dataset
/// mutations, N commands" (plural words for a count of one too), or "PROGRAM
/// with no recognised commands" when it found neither.
std::string mutations_summary(std::string_view program, std::size_t events, std::size_t notes);

/// The analysis a profile returns: `step_name` from the step, `raw_control`
/// the control text when it is non-empty.
ProgramAnalysis make_analysis(std::string program, const Step& step, std::string summary,
                              std::vector<std::string> notes, std::vector<DatasetEvent> events = {},
                              std::string_view control_text = {});

/// The names of `programs`, in their order: a result's `invoked_programs`.
std::vector<std::string> program_names_of(const std::vector<InvokedProgram>& programs);

// ---- dataset events -----------------------------------------------------------

/// An event of a catalog change made by a control statement of SYSIN: it names
/// the SYSIN DD and the step's EXEC line, not the dataset.
DatasetEvent control_statement_event(const Step& step, std::string action, std::string disp_status,
                                     std::string disp_normal);

/// The events of a copy from SYSUT1 to SYSUT2: SYSUT1, when it names a dataset,
/// is read shared (its own DISP status, "SHR" when it has none); SYSUT2, when it
/// names a dataset, is allocated new, whatever its DISP. When `notes` is given,
/// "reads NAME" and "writes NAME" go with the events.
std::vector<DatasetEvent> copy_flow_events(const Step& step, std::vector<std::string>* notes = nullptr);

}  // namespace corvane::profiles
