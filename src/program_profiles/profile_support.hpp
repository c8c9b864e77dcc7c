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
//
// Control text kept from old members is not always UTF-8 (Latin-1 or code-page
// leftovers). Such a text is read byte by byte, as Latin-1, so that every byte
// is white space or not and no stray byte cuts a word or hides a statement; a
// valid UTF-8 text is read as UTF-8. `shown` renders a piece of either kind
// for a note.
#pragma once

#include <array>
#include <utility>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/analysis/dataset_lifecycle.hpp"
#include "corvane/base/text.hpp"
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

/// True for an ASCII letter, digit or "_": a character of a word for "\b".
constexpr bool is_word_byte(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

/// How a control text is read: as UTF-8, or byte by byte as Latin-1.
enum class Encoding {
  kUtf8,    ///< the text is valid UTF-8
  kLatin1,  ///< the text holds a byte sequence that is not UTF-8
};

/// kUtf8 for valid UTF-8, else kLatin1.
Encoding encoding_of(std::string_view text) noexcept;

/// The byte length of the white-space character at byte `pos` (< size) of
/// `text` read in `encoding`, or 0 when it is not white space. Read as Latin-1,
/// a byte is white space when its Latin-1 character is.
std::size_t space_len_at(std::string_view text, std::size_t pos, Encoding encoding) noexcept;

/// `piece` as a note shows it: unchanged when it is valid UTF-8, else with the
/// bytes that are not UTF-8 (and any non-printable character) escaped, so a
/// note never carries a raw byte.
std::string shown(std::string_view piece);

/// The words of `text` read in `encoding`, joined by one blank.
std::string join_words(std::string_view text, Encoding encoding);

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
  /// The text is read in its own encoding (encoding_of).
  std::optional<Hit> search(std::string_view text, std::size_t from = 0, std::size_t to = std::string_view::npos) const;

  /// As above, the text read in `encoding`: for a caller that searches one
  /// text many times and tells its encoding once.
  std::optional<Hit> search(std::string_view text, Encoding encoding, std::size_t from = 0,
                            std::size_t to = std::string_view::npos) const;

  /// True when the pattern has a hit anywhere in `text`.
  bool found_in(std::string_view text) const;

  /// Calls `fn(hit)` for every non-overlapping hit, left to right.
  template <class Fn>
  void for_each(std::string_view text, Fn&& fn) const {
    const Encoding encoding = encoding_of(text);
    std::size_t pos = 0;
    while (pos <= text.size()) {
      const auto hit = search(text, encoding, pos);
      if (!hit) return;
      fn(*hit);
      pos = next_position(text, *hit, encoding);
    }
  }

  /// Every non-overlapping hit, left to right.
  std::vector<Hit> find_all(std::string_view text) const;

 private:
  /// Where the scan goes on after `hit`: its end, or one character further for
  /// an empty hit, so that a scan always advances.
  static std::size_t next_position(std::string_view text, const Hit& hit, Encoding encoding) noexcept;

  std::unique_ptr<re2::RE2> re_;
  std::unique_ptr<re2::RE2> latin1_;  // the same pattern over bytes
  int groups_ = 0;
};

/// The one instance of `T`, built on first use: how a profile keeps its
/// patterns, compiled once and shared by every call and thread.
template <class T>
const T& built_once() {
  static const T instance;
  return instance;
}

// ---- commands continued over records ------------------------------------------

/// One command of a control text in the syntax of access method services
/// (IDCAMS, ADRDSSU): its word, and where it and its operands lie.
struct Command {
  std::string_view word;      ///< the command word as written
  std::size_t start = 0;      ///< byte offset of the word
  std::size_t operands = 0;   ///< byte offset just after the word
  std::size_t end = 0;        ///< byte offset where the next command starts, or the text's size
};

/// The commands of `text`: a record begins one when its first word (a run of
/// letters, digits and "_" after white space) is one `is_command` accepts for
/// its upper-cased form, and the record is not the continuation of the one
/// before. A record whose last non-blank character is "-" or "+" continues on
/// the next record, except after THEN, ELSE or DO, where the next record holds
/// a command. A command's operands run to the start of the next command.
template <class IsCommand>
std::vector<Command> commands_of(std::string_view text, Encoding encoding, IsCommand&& is_command);

/// The text of `segment` with the continuation mark that ends a record turned
/// into a blank: the operands as the program reads them, at the same offsets.
std::string without_continuations(std::string_view segment, Encoding encoding);

/// The records of `text` that are not continuations of the record before them,
/// as pairs of the byte offset of their first non-blank character and the
/// offset of their end (the "\n" or the text's size); blank records drop out.
std::vector<std::pair<std::size_t, std::size_t>> statement_records(std::string_view text, Encoding encoding);

template <class IsCommand>
std::vector<Command> commands_of(std::string_view text, Encoding encoding, IsCommand&& is_command) {
  std::vector<Command> commands;
  for (const auto& [first, record_end] : statement_records(text, encoding)) {
    std::size_t word_end = first;
    while (word_end < record_end && is_word_byte(text[word_end])) ++word_end;
    const std::string_view word = text.substr(first, word_end - first);
    if (word.empty() || !is_command(text::upper_ascii(word))) continue;
    if (!commands.empty()) commands.back().end = first;
    commands.push_back({word, first, word_end, text.size()});
  }
  return commands;
}

// ---- FTP input ---------------------------------------------------------------

/// `control`, input of the FTP client, with every password masked as
/// mask_ftp_passwords masks it. When `host_given` (the host came from the PARM
/// or a TSO FTP command) a login of bare records begins with the user id;
/// otherwise its first record may be the host or the user id.
std::string mask_ftp_input(std::string_view control, bool host_given);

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

/// What the step's DD `ddname` stands for in a note: its dataset name as
/// written, else "PATH=...", "SYSOUT=...", "DUMMY" or "in-stream data", else
/// "NAME DD without a dataset"; "no NAME DD" when the step has no such DD.
std::string dd_description(const Step& step, std::string_view ddname);

/// The event of a program reading the step's DD `ddname`: shared (its own DISP
/// status, "SHR" when it has none); nothing when the DD names no dataset.
std::optional<DatasetEvent> read_event(const Step& step, std::string_view ddname);

/// The event of a program writing the step's DD `ddname`: the action of its
/// DISP status (ALLOCATE for NEW or none, OPEN_EXCLUSIVE for OLD, OPEN_SHARED
/// for SHR, EXTEND for MOD); nothing when the DD names no dataset.
std::optional<DatasetEvent> write_event(const Step& step, std::string_view ddname);

/// The events of a copy from SYSUT1 to SYSUT2 (read_event, write_event). When
/// `notes` is given, "reads " and "writes " with each present DD's description
/// go with them.
std::vector<DatasetEvent> copy_flow_events(const Step& step, std::vector<std::string>* notes = nullptr);

}  // namespace corvane::profiles
