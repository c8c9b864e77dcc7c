// The shared pieces of the program profiles.
#include "program_profiles/profile_support.hpp"

#include <fmt/format.h>
#include <re2/re2.h>

#include <stdexcept>
#include <tuple>
#include <utility>

#include "corvane/base/text.hpp"
#include "corvane/base/utils.hpp"

namespace corvane::profiles {

namespace {

// The library's 29 white-space characters as the inside of an RE2 class.
constexpr std::string_view kSpaceClass =
    R"(\x{9}-\x{d}\x{1c}-\x{20}\x{85}\x{a0}\x{1680}\x{2000}-\x{200a}\x{2028}\x{2029}\x{202f}\x{205f}\x{3000})";

// The same set as RE2 takes it over Latin-1 bytes: its members up to U+00FF.
constexpr std::string_view kLatin1SpaceClass = R"(\x{9}-\x{d}\x{1c}-\x{20}\x{85}\x{a0})";

// Rewrites the escapes whose meaning differs between the profiles' pattern
// language and RE2: "\s"/"\S" become the library's white space (RE2's own
// "\s" knows six ASCII characters), "\d" any decimal digit.
std::string to_re2_syntax(std::string_view pattern, std::string_view space_class) {
  std::string out;
  out.reserve(pattern.size() + 64);
  // The same escape needs two spellings: outside a class "\s" becomes a bracketed set, while in
  // "[\s,]" the ranges join the class that is already open.
  bool in_class = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      // The index moves past the escaped character, so an escaped bracket does not change
      // in_class.
      const char e = pattern[++i];
      if (e == 's') {
        out += in_class ? std::string(space_class) : fmt::format("[{}]", space_class);
      } else if (e == 'S') {
        // A negated set has no spelling as plain members of another class, so the pattern is
        // refused instead of being given another meaning.
        if (in_class) throw std::invalid_argument("\\S inside a character class is not supported");
        out += fmt::format("[^{}]", space_class);
      } else if (e == 'd') {
        // RE2 accepts this form inside and outside a class, so no case split is needed.
        out += "\\p{Nd}";
      } else {
        // Other escapes, such as "\b" or "\.", go to RE2 unchanged.
        out += c;
        out += e;
      }
      continue;
    }
    if (c == '[' && !in_class) {
      in_class = true;
      out += c;
      // A "]" or "^]" right after the opening bracket is a member, not the end.
      if (i + 1 < pattern.size() && pattern[i + 1] == '^') out += pattern[++i];
      // Without this, the "]" in "[]A]" would end the class at once and a later "\s" would be
      // expanded in the wrong form.
      if (i + 1 < pattern.size() && pattern[i + 1] == ']') out += pattern[++i];
      continue;
    }
    if (c == ']' && in_class) in_class = false;
    out += c;
  }
  return out;
}

re2::StringPiece piece(std::string_view s) noexcept { return {s.data(), s.size()}; }

// A byte of Latin-1 white space: the ASCII members, NEL (0x85) and NBSP (0xA0),
// as the Latin-1 engine's class holds them (code points above 0xFF drop out).
bool is_latin1_space(unsigned char b) noexcept { return text::detail::is_ascii_space(b) || b == 0x85 || b == 0xA0; }

}  // namespace

Encoding encoding_of(std::string_view text) noexcept {
  // One invalid sequence anywhere makes the whole text Latin-1; encodings are not mixed within a
  // text.
  return text::is_valid_utf8(text) ? Encoding::kUtf8 : Encoding::kLatin1;
}

std::size_t space_len_at(std::string_view text, std::size_t pos, Encoding encoding) noexcept {
  // Zero means no white space, so the result serves both as a test and as a step width. The byte
  // is read unchecked: pos must be below the size.
  if (encoding == Encoding::kLatin1) return is_latin1_space(static_cast<unsigned char>(text[pos])) ? 1 : 0;
  return text::space_len_at(text, pos);
}

namespace {

// The byte length of the character at `pos` (< size) read in `encoding`.
std::size_t char_len(std::string_view text, std::size_t pos, Encoding encoding) noexcept {
  return encoding == Encoding::kLatin1 ? 1 : text::char_len_at(text, pos);
}

}  // namespace

std::string join_words(std::string_view text, Encoding encoding) {
  std::string out;
  bool gap = false;
  for (std::size_t pos = 0; pos < text.size();) {
    if (const std::size_t space = space_len_at(text, pos, encoding)) {
      // Remembers a gap without writing it. The blank is written only when another word follows,
      // which drops white space at both ends and shrinks longer runs to one blank.
      gap = !out.empty();
      pos += space;
      continue;
    }
    const std::size_t len = char_len(text, pos, encoding);
    if (gap) out += ' ';
    gap = false;
    out.append(text.substr(pos, len));
    pos += len;
  }
  return out;
}

std::string shown(std::string_view piece) {
  // Valid UTF-8 comes back unchanged; other bytes go through text::excerpt.
  if (text::is_valid_utf8(piece)) return std::string(piece);
  return text::excerpt(piece, piece.size());
}

namespace {

// The offset of the last character of [begin, end) that is not white space,
// or `end` when there is none.
std::size_t last_non_space(std::string_view text, std::size_t begin, std::size_t end, Encoding encoding) {
  // Starting at end gives the "none" answer for a blank range, which callers test with last < end.
  // The walk goes forward by whole characters, so that it does not test a byte in the middle of
  // one. For "AB - " the result is 3.
  std::size_t last = end;
  for (std::size_t pos = begin; pos < end;) {
    const std::size_t space = space_len_at(text, pos, encoding);
    if (space == 0) last = pos;
    pos += space > 0 ? space : char_len(text, pos, encoding);
  }
  return last;
}

bool is_continuation_mark(char c) noexcept { return c == '-' || c == '+'; }

// True when the record [begin, last) ends with THEN, ELSE or DO: after these
// words of IDCAMS's modal commands the continued record holds a command.
bool ends_with_modal_word(std::string_view text, std::size_t begin, std::size_t last, Encoding encoding) {
  // The record's continuation mark sits at last and is left out. For "IF LASTCC = 0 THEN -" the
  // trailing blanks are skipped next and the word found is THEN.
  std::size_t end = last;
  while (end > begin && space_len_at(text, end - 1, encoding) > 0) --end;
  std::size_t start = end;
  while (start > begin && is_word_byte(text[start - 1])) --start;
  // The word must follow white space or open the record, so "X.DO -" does not count. A record that
  // ends in punctuation before the mark also leaves here, with an empty word.
  if (start > begin && space_len_at(text, start - 1, encoding) == 0) return false;
  const std::string_view word = text.substr(start, end - start);
  return text::iequals(word, "THEN") || text::iequals(word, "ELSE") || text::iequals(word, "DO");
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> statement_records(std::string_view text, Encoding encoding) {
  // Holds, for each statement, the offset of its first non-blank character and the end of its
  // first record, line end excluded. Continuation records are skipped, not merged: "DELETE A -\n
  // PURGE\nLISTCAT" gives {0, 10} and {19, 26}.
  std::vector<std::pair<std::size_t, std::size_t>> records;
  bool continued = false;
  // With "<=" a text that ends in a line end gives one more, empty record, which the blank test
  // skips. The last record sets begin past the size and ends the loop.
  for (std::size_t begin = 0; begin <= text.size();) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    const std::size_t last = last_non_space(text, begin, end, encoding);
    // A blank record neither starts a statement nor changes continued, so a continuation carries
    // on across it.
    if (last < end) {
      if (!continued) {
        // The loop below needs no bound: a non-blank character is known to exist before end.
        std::size_t first = begin;
        while (const std::size_t n = space_len_at(text, first, encoding)) first += n;
        records.emplace_back(first, end);
      }
      // After a modal word the next record is reported as a statement of its own, although a mark
      // joins the two.
      continued = is_continuation_mark(text[last]) && !ends_with_modal_word(text, begin, last, encoding);
    }
    begin = end + 1;
  }
  return records;
}

std::string without_continuations(std::string_view segment, Encoding encoding) {
  // Works on a copy of the same length. A mark is one byte and becomes one blank, so offsets into
  // the segment also hold in the result, and line ends stay.
  std::string out(segment);
  for (std::size_t begin = 0; begin <= segment.size();) {
    std::size_t end = segment.find('\n', begin);
    if (end == std::string_view::npos) end = segment.size();
    const std::size_t last = last_non_space(segment, begin, end, encoding);
    // Only the last non-blank character of a record can be a mark: "A-B -" loses its final hyphen
    // and keeps the one inside the name.
    if (last < end && is_continuation_mark(segment[last])) out[last] = ' ';
    begin = end + 1;
  }
  return out;
}

namespace {

std::unique_ptr<re2::RE2> compile(const std::string& source, std::string_view pattern, RE2::Options::Encoding encoding) {
  RE2::Options options;
  // Failure is reported by the exception below, which quotes the pattern as written, not the
  // rewritten source.
  options.set_log_errors(false);
  options.set_encoding(encoding);
  auto re = std::make_unique<re2::RE2>(source, options);
  if (!re->ok()) throw std::invalid_argument(fmt::format("bad pattern {}: {}", pattern, re->error()));
  return re;
}

}  // namespace

Pattern::Pattern(std::string_view pattern, PatternFlags flags) {
  std::string prefix;
  if (flags & kIgnoreCase) prefix += 'i';
  if (flags & kMultiLine) prefix += 'm';
  if (!prefix.empty()) prefix = fmt::format("(?{})", prefix);
  // Each pattern is compiled twice, once per encoding, so that search can choose by the text at
  // hand. The two differ only in encoding and white-space set, so the group count of one holds for
  // both.
  re_ = compile(prefix + to_re2_syntax(pattern, kSpaceClass), pattern, RE2::Options::EncodingUTF8);
  latin1_ = compile(prefix + to_re2_syntax(pattern, kLatin1SpaceClass), pattern, RE2::Options::EncodingLatin1);
  groups_ = re_->NumberOfCapturingGroups();
  // Hit stores its groups in arrays of kMaxGroups + 1 slots; this check is what keeps the writes
  // in search within them.
  if (groups_ > Hit::kMaxGroups) throw std::invalid_argument(fmt::format("too many groups in {}", pattern));
}

Pattern::~Pattern() = default;

std::optional<Hit> Pattern::search(std::string_view text, std::size_t from, std::size_t to) const {
  // Finding the encoding reads the text from its start on each call. The overload below takes a
  // known encoding and avoids that for repeated searches of one text.
  return search(text, encoding_of(text), from, to);
}

std::optional<Hit> Pattern::search(std::string_view text, Encoding encoding, std::size_t from, std::size_t to) const {
  if (to > text.size()) to = text.size();
  // A start beyond the text is no error; it simply finds nothing.
  if (from > to) return std::nullopt;
  std::array<re2::StringPiece, Hit::kMaxGroups + 1> sub;
  const re2::RE2& re = encoding == Encoding::kLatin1 ? *latin1_ : *re_;
  // RE2 gets the whole text with bounds, not a cut-out piece, so offsets stay relative to the
  // text. Slot 0 receives the full hit, hence one more than the group count.
  if (!re.Match(piece(text), from, to, RE2::UNANCHORED, sub.data(), groups_ + 1)) return std::nullopt;
  Hit hit;
  // The pieces point into the caller's text, which must outlive the hit.
  hit.start_ = static_cast<std::size_t>(sub[0].data() - text.data());
  hit.end_ = hit.start_ + sub[0].size();
  for (int i = 0; i <= groups_; ++i) {
    // A null pointer means the group took no part, as with the untaken side of an alternative. An
    // empty match has a pointer, and Hit::group keeps the two apart.
    hit.matched_[i] = sub[i].data() != nullptr;
    if (hit.matched_[i]) hit.groups_[i] = std::string_view(sub[i].data(), sub[i].size());
  }
  return hit;
}

bool Pattern::found_in(std::string_view text) const {
  const re2::RE2& re = encoding_of(text) == Encoding::kLatin1 ? *latin1_ : *re_;
  return re.Match(piece(text), 0, text.size(), RE2::UNANCHORED, nullptr, 0);
}

std::vector<Hit> Pattern::find_all(std::string_view text) const {
  std::vector<Hit> hits;
  // The collected hits hold views, not copies, of the text.
  for_each(text, [&](const Hit& hit) { hits.push_back(hit); });
  return hits;
}

std::size_t Pattern::next_position(std::string_view text, const Hit& hit, Encoding encoding) noexcept {
  if (hit.end() > hit.start()) return hit.end();
  // For an empty hit at the end this gives an offset that search refuses, which stops a scan from
  // finding the same hit again.
  if (hit.end() >= text.size()) return text.size() + 1;
  // After an empty hit the scan moves on by one character in the text's encoding: a single byte in
  // Latin-1, possibly several in UTF-8.
  return hit.end() + char_len(text, hit.end(), encoding);
}

// ---- steps and DDs ---------------------------------------------------------

std::string_view dd_dataset_name(const Step& step, std::string_view ddname) {
  const auto dd = step.get_dd(ddname);
  // A missing DD and a DD without a dataset name look the same to the caller: both give an empty
  // view.
  if (!dd || !dd->dataset_name) return {};
  return *dd->dataset_name;
}

std::string_view dd_inline_data(const Step& step, std::string_view ddname) {
  const auto dd = step.get_dd(ddname);
  // An absent DD and one without in-stream data both give an empty view.
  if (!dd || !dd->inline_data) return {};
  return *dd->inline_data;
}

std::string program_or(const Step& step, std::string_view fallback) {
  // A name that is present but empty also yields the fallback.
  if (step.program && !step.program->empty()) return *step.program;
  return std::string(fallback);
}

// Null when the step has no PARM; parm_text relies on that.
const ParamValue* exec_parm(const Step& step) { return step.parameters.find("PARM"); }

std::string parm_text(const Step& step, std::string_view list_separator) {
  const ParamValue* parm = exec_parm(step);
  if (!parm) return {};
  // With a blank as separator, the list A, B becomes "A B", which IRXJCLProfile can split like a
  // plain string. A value that is neither list nor text gives "".
  if (const auto* list = as_list(*parm)) return join(*list, list_separator);
  if (const auto* text = as_text(*parm)) return *text;
  return {};
}

// ---- notes, summaries and results -------------------------------------------

std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Empty items still get their separator, so callers that want none must leave such items out
    // first.
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

std::string summarize(std::string_view program, bool found, std::string_view found_detail,
                      std::string_view none_detail) {
  // The colon belongs to the found form alone: "IEHLIST: 2 listing command(s)", but "IEHLIST with
  // no recognised commands".
  return found ? fmt::format("{}: {}", program, found_detail) : fmt::format("{} {}", program, none_detail);
}

std::string count_summary(std::string_view program, std::size_t count, std::string_view counted,
                          std::string_view none_detail) {
  return summarize(program, count > 0, fmt::format("{} {}", count, counted), none_detail);
}

std::string mutations_summary(std::string_view program, std::size_t events, std::size_t notes) {
  // The two counts overlap: a SCRATCH of a whole dataset adds an event and a note, and reads as "1
  // dataset mutations, 1 commands". Either count above zero is enough for the found form.
  return summarize(program, events > 0 || notes > 0, fmt::format("{} dataset mutations, {} commands", events, notes),
                   "with no recognised commands");
}

ProgramAnalysis make_analysis(std::string program, const Step& step, std::string summary,
                              std::vector<std::string> notes, std::vector<DatasetEvent> events,
                              std::string_view control_text) {
  // Strings and vectors are taken by value and moved in, so callers must work out counts and
  // summaries before they hand over their vectors.
  ProgramAnalysis a;
  a.program = std::move(program);
  a.step_name = step.name;
  a.summary = std::move(summary);
  a.dataset_events = std::move(events);
  a.notes = std::move(notes);
  // Empty control text leaves raw_control at its default.
  if (!control_text.empty()) a.raw_control = std::string(control_text);
  return a;
}

std::vector<std::string> program_names_of(const std::vector<InvokedProgram>& programs) {
  std::vector<std::string> names;
  names.reserve(programs.size());
  // Keeps the order of the list and drops how each program was invoked.
  for (const auto& program : programs) names.push_back(program.name);
  return names;
}

// ---- dataset events -----------------------------------------------------------

DatasetEvent control_statement_event(const Step& step, std::string action, std::string disp_status,
                                     std::string disp_normal) {
  // The event is tied to SYSIN and to the line of the step, not to the line of the control
  // statement that caused it.
  return DatasetEvent{.step_name = step.name,
                      .dd_name = "SYSIN",
                      .action = std::move(action),
                      .disp_status = std::move(disp_status),
                      .disp_normal = std::move(disp_normal),
                      .line_number = step.line_number};
}

std::string dd_description(const Step& step, std::string_view ddname) {
  const auto dd = step.get_dd(ddname);
  if (!dd) return fmt::format("no {} DD", ddname);
  // The checks run from most to least specific, and the first that applies wins: dataset name,
  // PATH, SYSOUT, DUMMY, in-stream data. An empty dataset name counts as none.
  if (dd->dataset_name && !dd->dataset_name->empty()) return *dd->dataset_name;
  for (const std::string_view key : {"PATH", "SYSOUT"}) {
    const ParamValue* value = dd->parameters.find(key);
    if (!value) continue;
    // A list is shown in its parenthesised form, such as "SYSOUT=(A,INTRDR)". A value that is
    // neither list nor text is passed over and the next key tried.
    if (const auto* list = as_list(*value)) return fmt::format("{}=({})", key, join(*list, ","));
    if (const auto* text = as_text(*value)) return fmt::format("{}={}", key, *text);
  }
  // DUMMY is a positional operand with no keyword to look up, so the parameters are searched for
  // its value.
  for (const auto& [key, value] : dd->parameters) {
    const auto* text = as_text(value);
    if (is_positional_key(key) && text && text::iequals(*text, "DUMMY")) return "DUMMY";
  }
  if (dd->inline_data) return "in-stream data";
  return fmt::format("{} DD without a dataset", ddname);
}

std::optional<DatasetEvent> read_event(const Step& step, std::string_view ddname) {
  const auto dd = step.get_dd(ddname);
  // Without a dataset name there is nothing to report, so DUMMY, SYSOUT and in-stream DDs give no
  // event.
  if (!dd || !dd->dataset_name || dd->dataset_name->empty()) return std::nullopt;
  std::string status = _parse_disp_tokens(dd->disposition).status;
  // An omitted status counts as SHR for an input, where write_event falls back to NEW.
  if (status.empty()) status = "SHR";
  return DatasetEvent{.step_name = step.name,
                      .dd_name = std::string(ddname),
                      .action = "OPEN_SHARED",
                      .disp_status = std::move(status),
                      .line_number = dd->line_number};
}

std::optional<DatasetEvent> write_event(const Step& step, std::string_view ddname) {
  const auto dd = step.get_dd(ddname);
  if (!dd || !dd->dataset_name || dd->dataset_name->empty()) return std::nullopt;
  // An omitted status is NEW, as z/OS takes it; OLD, SHR and MOD write into a
  // dataset that already exists.
  std::string status = _parse_disp_tokens(dd->disposition).status;
  if (status.empty()) status = "NEW";
  // The action is worked out and stored before status is moved into the event below.
  std::string action(_action_from_disp(status));
  return DatasetEvent{.step_name = step.name,
                      .dd_name = std::string(ddname),
                      .action = std::move(action),
                      .disp_status = std::move(status),
                      .line_number = dd->line_number};
}

std::vector<DatasetEvent> copy_flow_events(const Step& step, std::vector<std::string>* notes) {
  std::vector<DatasetEvent> events;
  // Both events are built before the loop starts, and the read comes before the write in the
  // result.
  for (const auto& [ddname, verb, event] : {std::tuple{"SYSUT1", "reads ", read_event(step, "SYSUT1")},
                                            std::tuple{"SYSUT2", "writes ", write_event(step, "SYSUT2")}}) {
    if (event) events.push_back(*event);
    // Notes are optional and do not depend on the event: a SYSUT2 coded as DUMMY gives the note
    // "writes DUMMY" but no event. A DD that is absent gives neither.
    if (notes && step.get_dd(ddname)) notes->push_back(verb + dd_description(step, ddname));
  }
  return events;
}

}  // namespace corvane::profiles
