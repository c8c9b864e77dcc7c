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
using profiles::Encoding;
using profiles::kIgnoreCase;
using profiles::Pattern;

struct Patterns {
  Pattern NAME_PARAM{R"(NAME\s*\(\s*([A-Z0-9.@#$\-']+)\s*\))", kIgnoreCase};
};

enum class Verb { kDelete, kDefine, kRepro, kAlter, kListcat, kNone };

// The commands the profile reads, under every name IDCAMS accepts for them.
constexpr std::array<std::pair<std::string_view, Verb>, 9> VERBS{{{"DELETE", Verb::kDelete},
                                                                  {"DEL", Verb::kDelete},
                                                                  {"DEFINE", Verb::kDefine},
                                                                  {"DEF", Verb::kDefine},
                                                                  {"REPRO", Verb::kRepro},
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
  OperandReader(std::string_view operands, Encoding encoding) : text_(operands), encoding_(encoding) {}

  void skip_space() {
    while (pos_ < text_.size()) {
      const std::size_t n = profiles::space_len_at(text_, pos_, encoding_);
      if (n == 0) break;
      pos_ += n;
    }
  }
  bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  void advance() { ++pos_; }

  // An object name: its name characters, then a member in parentheses, which
  // is passed over.
  std::string_view name() {
    const std::size_t begin = pos_;
    while (pos_ < text_.size() && is_name_byte(text_[pos_])) ++pos_;
    const std::string_view found = text_.substr(begin, pos_ - begin);
    if (!found.empty() && at('(')) {
      const std::size_t close = text_.find(')', pos_);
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
  Encoding encoding_;
  std::size_t pos_ = 0;
};

// The entries a DELETE names: one name, or each name of a parenthesised list.
std::vector<std::string> delete_entries(OperandReader& in) {
  std::vector<std::string> names;
  in.skip_space();
  if (!in.at('(')) {
    if (const std::string_view name = in.name(); !name.empty()) names.push_back(_strip_quotes(name));
    return names;
  }
  in.advance();
  while (true) {
    in.skip_space();
    if (in.at(',')) {
      in.advance();
      continue;
    }
    const std::string_view name = in.name();
    if (name.empty()) break;  // ")" or anything that is not a name ends the list
    names.push_back(_strip_quotes(name));
  }
  return names;
}

}  // namespace

ProgramAnalysis IDCAMSProfile::analyze(const Step& step) const {
  const auto& re = profiles::built_once<Patterns>();
  const std::string_view text = _sysin_text(step);
  const Encoding encoding = profiles::encoding_of(text);
  const std::vector<Command> commands =
      profiles::commands_of(text, encoding, [](std::string_view word) { return verb_of(word) != Verb::kNone; });

  std::vector<std::string> deletes;
  std::vector<std::string> defines;
  std::vector<std::string> alters;
  bool repro = false;
  bool listcat = false;
  for (const Command& command : commands) {
    // A command's operands run to the next command, over continued records.
    const std::string operands =
        profiles::without_continuations(text.substr(command.operands, command.end - command.operands), encoding);
    OperandReader in{operands, encoding};
    switch (verb_of(text::upper_ascii(command.word))) {
      case Verb::kDelete:
        for (auto& name : delete_entries(in)) deletes.push_back(std::move(name));
        break;
      case Verb::kDefine: {
        in.skip_space();
        const std::string kind = text::upper_ascii(in.word());
        for (const auto& [word, shown_kind] : DEFINE_KINDS) {
          if (word != kind) continue;
          const auto name_hit = re.NAME_PARAM.search(operands, encoding, in.position());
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
      case Verb::kRepro:
        repro = true;
        break;
      case Verb::kListcat:
        listcat = true;
        break;
      case Verb::kNone:
        break;
    }
  }

  std::vector<DatasetEvent> events;
  std::vector<std::string> notes;
  for (const auto& name : deletes) {
    events.push_back(profiles::control_statement_event(step, "DELETE", "OLD", "DELETE"));
    notes.push_back("IDCAMS DELETE " + profiles::shown(name));
  }
  for (const auto& note : defines) {
    events.push_back(profiles::control_statement_event(step, "ALLOCATE", "NEW", "CATLG"));
    notes.push_back(profiles::shown(note));
  }
  if (repro) notes.emplace_back("IDCAMS REPRO (copy INFILE -> OUTFILE)");
  for (const auto& note : alters) notes.push_back(profiles::shown(note));
  if (listcat) notes.emplace_back("IDCAMS LISTCAT");

  std::string summary = profiles::mutations_summary("IDCAMS", events.size(), notes.size());
  return profiles::make_analysis("IDCAMS", step, std::move(summary), std::move(notes), std::move(events), text);
}

}  // namespace corvane
