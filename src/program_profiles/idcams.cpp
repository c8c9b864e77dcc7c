// IDCAMS profile.
#include "corvane/program_profiles/idcams.hpp"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "corvane/base/text.hpp"
#include "program_profiles/profile_support.hpp"

namespace corvane {

namespace {

using profiles::Command;
using profiles::kIgnoreCase;
using profiles::Pattern;

struct Patterns {
  Pattern NAME_PARAM{R"(NAME\s*\(\s*([A-Z0-9.@#$\-']+)\s*\))", kIgnoreCase};
};

enum class Verb { kDelete, kDefine, kRepro, kPrint, kAlter, kListcat, kNone };

// The commands the profile reads, under every name IDCAMS accepts for them.
constexpr std::array<std::pair<std::string_view, Verb>, 10> VERBS{{{"DELETE", Verb::kDelete},
                                                                  {"DEL", Verb::kDelete},
                                                                  {"DEFINE", Verb::kDefine},
                                                                  {"DEF", Verb::kDefine},
                                                                  {"REPRO", Verb::kRepro},
                                                                  {"PRINT", Verb::kPrint},
                                                                  {"ALTER", Verb::kAlter},
                                                                  {"ALT", Verb::kAlter},
                                                                  {"LISTCAT", Verb::kListcat},
                                                                  {"LISTC", Verb::kListcat}}};

// The objects a DEFINE makes that the profile reads, under every name IDCAMS
// accepts, with the word a note gives each.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> DEFINE_KINDS{{
    {"CLUSTER", "CLUSTER"},
    {"CL", "CLUSTER"},
    {"GDG", "GDG"},
    {"GENERATIONDATAGROUP", "GDG"},
    {"AIX", "AIX"},
    {"ALTERNATEINDEX", "AIX"},
    {"PATH", "PATH"},
    {"NONVSAM", "NONVSAM"},
    {"NVSAM", "NONVSAM"},
    {"USERCATALOG", "USERCATALOG"},
    {"UCAT", "USERCATALOG"},
}};

Verb verb_of(std::string_view upper) {
  for (const auto& [word, verb] : VERBS) {
    if (word == upper) return verb;
  }
  return Verb::kNone;
}

// An object name without its one pair of enclosing apostrophes, if it has them.
std::string _strip_quotes(std::string_view s) {
  s = text::strip(s);
  if (!s.empty() && s.front() == '\'' && s.back() == '\'') s = s.size() >= 2 ? s.substr(1, s.size() - 2) : "";
  return std::string(s);
}

// A character of an object name as the profile reads one: a letter, a digit,
// ".", "@", "#", "$", "-" or an apostrophe.
bool is_name_byte(char c) noexcept {
  if (c == '_') return false;
  return profiles::is_word_byte(c) || c == '.' || c == '@' || c == '#' || c == '$' || c == '-' || c == '\'';
}

// Reads a command's operands (continuation marks already blanked) one piece at
// a time.
class OperandReader {
 public:
  explicit OperandReader(std::string_view operands) : text_(operands) {}

  void skip_space() { pos_ = text::skip_space(text_, pos_); }
  bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  void advance() { ++pos_; }

  // An object name: its name characters, then a member in parentheses, which
  // goes to `member` when it is given.
  std::string_view name(std::string_view* member = nullptr) {
    const std::size_t begin = pos_;
    while (pos_ < text_.size() && is_name_byte(text_[pos_])) ++pos_;
    const std::string_view found = text_.substr(begin, pos_ - begin);
    if (!found.empty() && at('(')) {
      const std::size_t close = text_.find(')', pos_);
      const std::size_t end = close == std::string_view::npos ? text_.size() : close;
      if (member) *member = text::strip(text_.substr(pos_ + 1, end - pos_ - 1));
      pos_ = close == std::string_view::npos ? text_.size() : close + 1;
    }
    return found;
  }

  // A word of letters, digits and "_".
  std::string_view word() {
    const std::size_t begin = pos_;
    while (pos_ < text_.size() && profiles::is_word_byte(text_[pos_])) ++pos_;
    return text_.substr(begin, pos_ - begin);
  }

  std::size_t position() const { return pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// One entry a DELETE names: a dataset, or a member of a library.
struct DeleteEntry {
  std::string name;
  std::string member;  ///< "" for a whole dataset
};

// The entries a DELETE names: one name, or each name of a parenthesised list.
std::vector<DeleteEntry> delete_entries(OperandReader& in) {
  std::vector<DeleteEntry> entries;
  const auto entry = [&] {
    std::string_view member;
    const std::string_view name = in.name(&member);
    if (!name.empty()) entries.push_back({_strip_quotes(name), _strip_quotes(member)});
    return !name.empty();
  };
  in.skip_space();
  if (!in.at('(')) {
    entry();
    return entries;
  }
  in.advance();
  while (true) {
    in.skip_space();
    if (in.at(',')) {
      in.advance();
      continue;
    }
    if (!entry()) break;  // ")" or anything that is not a name ends the list
  }
  return entries;
}

// What the DD of a file operand (INFILE(DD1/password ...)) names: its
// dataset (or what it stands for), "DD NAME" when the step has no such DD.
std::string file_dataset(const Step& step, std::string_view value) {
  const std::string ddname = text::upper_ascii(text::split_once_ws(value.substr(0, value.find('/'))).first);
  if (!step.get_dd(ddname)) return "DD " + ddname;
  return profiles::dd_description(step, ddname);
}

// The dataset a data-set operand (INDATASET(A.B/password ...)) names.
std::string dataset_operand(std::string_view value) {
  return _strip_quotes(text::split_once_ws(value.substr(0, value.find('/'))).first);
}

// The input and output a REPRO or PRINT names: INDATASET (IDS) or the
// dataset of the DD that INFILE (IFILE) names, and the same for OUTDATASET
// (ODS) and OUTFILE (OFILE); "" for one it does not name.
std::pair<std::string, std::string> copy_datasets(const Step& step, std::string_view operands) {
  std::string in;
  std::string out;
  profiles::OperandScan scan{operands};
  while (const auto keyword = scan.keyword()) {
    const auto value = scan.value();
    if (!value) continue;
    const std::string word = text::upper_ascii(*keyword);
    if (word == "INDATASET" || word == "IDS") in = dataset_operand(*value);
    if (word == "INFILE" || word == "IFILE") in = file_dataset(step, *value);
    if (word == "OUTDATASET" || word == "ODS") out = dataset_operand(*value);
    if (word == "OUTFILE" || word == "OFILE") out = file_dataset(step, *value);
  }
  return {std::move(in), std::move(out)};
}

}  // namespace

ProgramAnalysis IDCAMSProfile::analyze(const Step& step) const {
  const auto& re = profiles::built_once<Patterns>();
  const std::string text = profiles::control_text(step, "SYSIN");
  const std::vector<Command> commands =
      profiles::commands_of(text, [](std::string_view word) { return verb_of(word) != Verb::kNone; });

  std::vector<DeleteEntry> deletes;
  std::vector<std::string> defines;
  std::vector<std::string> copies;  // REPRO and PRINT, in text order
  std::vector<std::string> alters;
  bool listcat = false;
  for (const Command& command : commands) {
    // A command's operands run to the next command, over continued records.
    const std::string operands =
        profiles::without_continuations(std::string_view(text).substr(command.operands, command.end - command.operands));
    OperandReader in{operands};
    switch (verb_of(text::upper_ascii(command.word))) {
      case Verb::kDelete:
        for (auto& entry : delete_entries(in)) deletes.push_back(std::move(entry));
        break;
      case Verb::kDefine: {
        in.skip_space();
        const std::string kind = text::upper_ascii(in.word());
        for (const auto& [word, shown_kind] : DEFINE_KINDS) {
          if (word != kind) continue;
          const auto name_hit = re.NAME_PARAM.search(operands, in.position());
          defines.push_back(
              fmt::format("IDCAMS DEFINE {} {}", shown_kind, name_hit ? _strip_quotes(name_hit->text(1)) : "(unknown)"));
          break;
        }
        break;
      }
      case Verb::kAlter:
        in.skip_space();
        if (const std::string_view name = in.name(); !name.empty()) alters.push_back("IDCAMS ALTER " + _strip_quotes(name));
        break;
      case Verb::kRepro: {
        const auto [from, to] = copy_datasets(step, operands);
        copies.push_back(from.empty() && to.empty()
                             ? std::string("IDCAMS REPRO (copy INFILE -> OUTFILE)")
                             : fmt::format("IDCAMS REPRO {} -> {}", from.empty() ? "(unknown)" : from,
                                           to.empty() ? "(unknown)" : to));
        break;
      }
      case Verb::kPrint: {
        const std::string from = copy_datasets(step, operands).first;
        copies.push_back(from.empty() ? std::string("IDCAMS PRINT") : "IDCAMS PRINT " + from);
        break;
      }
      case Verb::kListcat:
        listcat = true;
        break;
      case Verb::kNone:
        break;
    }
  }

  std::vector<DatasetEvent> events;
  std::vector<std::string> notes;
  for (const auto& [name, member] : deletes) {
    // Deleting a member changes the library, not the catalog.
    if (!member.empty()) {
      notes.push_back(fmt::format("IDCAMS DELETE member {} of {}", member, name));
      continue;
    }
    events.push_back(profiles::control_statement_event(step, "DELETE", "OLD", "DELETE"));
    notes.push_back("IDCAMS DELETE " + name);
  }
  for (const auto& note : defines) {
    events.push_back(profiles::control_statement_event(step, "ALLOCATE", "NEW", "CATLG"));
    notes.push_back(note);
  }
  notes.insert(notes.end(), copies.begin(), copies.end());
  notes.insert(notes.end(), alters.begin(), alters.end());
  if (listcat) notes.emplace_back("IDCAMS LISTCAT");

  std::string summary = profiles::mutations_summary("IDCAMS", events.size(), notes.size());
  return profiles::make_analysis("IDCAMS", step, std::move(summary), std::move(notes), std::move(events), text);
}

}  // namespace corvane
