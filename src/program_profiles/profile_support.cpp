// The shared pieces of the program profiles.
#include "program_profiles/profile_support.hpp"

#include <fmt/format.h>
#include <re2/re2.h>

#include <stdexcept>
#include <utility>

#include "corvane/base/text.hpp"

namespace corvane::profiles {

namespace {

// The library's 29 white-space characters as the inside of an RE2 class.
constexpr std::string_view kSpaceClass =
    R"(\x{9}-\x{d}\x{1c}-\x{20}\x{85}\x{a0}\x{1680}\x{2000}-\x{200a}\x{2028}\x{2029}\x{202f}\x{205f}\x{3000})";

// Rewrites the escapes whose meaning differs between the profiles' pattern
// language and RE2: "\s"/"\S" become the library's white space (RE2's own
// "\s" knows six ASCII characters), "\d" any decimal digit.
std::string to_re2_syntax(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size() + 64);
  bool in_class = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      const char e = pattern[++i];
      if (e == 's') {
        out += in_class ? std::string(kSpaceClass) : fmt::format("[{}]", kSpaceClass);
      } else if (e == 'S') {
        if (in_class) throw std::invalid_argument("\\S inside a character class is not supported");
        out += fmt::format("[^{}]", kSpaceClass);
      } else if (e == 'd') {
        out += "\\p{Nd}";
      } else {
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
      if (i + 1 < pattern.size() && pattern[i + 1] == ']') out += pattern[++i];
      continue;
    }
    if (c == ']' && in_class) in_class = false;
    out += c;
  }
  return out;
}

re2::StringPiece piece(std::string_view s) noexcept { return {s.data(), s.size()}; }

}  // namespace

Pattern::Pattern(std::string_view pattern, PatternFlags flags) {
  std::string prefix;
  if (flags & kIgnoreCase) prefix += 'i';
  if (flags & kMultiLine) prefix += 'm';
  std::string source = to_re2_syntax(pattern);
  if (!prefix.empty()) source = fmt::format("(?{}){}", prefix, source);
  RE2::Options options;
  options.set_log_errors(false);
  re_ = std::make_unique<re2::RE2>(source, options);
  if (!re_->ok()) throw std::invalid_argument(fmt::format("bad pattern {}: {}", pattern, re_->error()));
  groups_ = re_->NumberOfCapturingGroups();
  if (groups_ > Hit::kMaxGroups) throw std::invalid_argument(fmt::format("too many groups in {}", pattern));
}

Pattern::~Pattern() = default;

std::optional<Hit> Pattern::search(std::string_view text, std::size_t from, std::size_t to) const {
  if (to > text.size()) to = text.size();
  if (from > to) return std::nullopt;
  std::array<re2::StringPiece, Hit::kMaxGroups + 1> sub;
  if (!re_->Match(piece(text), from, to, RE2::UNANCHORED, sub.data(), groups_ + 1)) return std::nullopt;
  Hit hit;
  hit.start_ = static_cast<std::size_t>(sub[0].data() - text.data());
  hit.end_ = hit.start_ + sub[0].size();
  for (int i = 0; i <= groups_; ++i) {
    hit.matched_[i] = sub[i].data() != nullptr;
    if (hit.matched_[i]) hit.groups_[i] = std::string_view(sub[i].data(), sub[i].size());
  }
  return hit;
}

bool Pattern::found_in(std::string_view text) const {
  return re_->Match(piece(text), 0, text.size(), RE2::UNANCHORED, nullptr, 0);
}

std::vector<Hit> Pattern::find_all(std::string_view text) const {
  std::vector<Hit> hits;
  for_each(text, [&](const Hit& hit) { hits.push_back(hit); });
  return hits;
}

std::size_t Pattern::next_position(std::string_view text, const Hit& hit) noexcept {
  if (hit.end() > hit.start()) return hit.end();
  return hit.end() < text.size() ? hit.end() + text::char_len_at(text, hit.end()) : text.size() + 1;
}

// ---- steps and DDs ---------------------------------------------------------

std::string_view dd_dataset_name(const Step& step, std::string_view ddname) {
  const auto dd = step.get_dd(ddname);
  if (!dd || !dd->dataset_name) return {};
  return *dd->dataset_name;
}

std::string_view dd_inline_data(const Step& step, std::string_view ddname) {
  const auto dd = step.get_dd(ddname);
  if (!dd || !dd->inline_data) return {};
  return *dd->inline_data;
}

std::string program_or(const Step& step, std::string_view fallback) {
  if (step.program && !step.program->empty()) return *step.program;
  return std::string(fallback);
}

const ParamValue* exec_parm(const Step& step) { return step.parameters.find("PARM"); }

std::string parm_text(const Step& step, std::string_view list_separator) {
  const ParamValue* parm = exec_parm(step);
  if (!parm) return {};
  if (const auto* list = as_list(*parm)) return join(*list, list_separator);
  if (const auto* text = as_text(*parm)) return *text;
  return {};
}

// ---- notes, summaries and results -------------------------------------------

std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

std::string summarize(std::string_view program, bool found, std::string_view found_detail,
                      std::string_view none_detail) {
  return found ? fmt::format("{}: {}", program, found_detail) : fmt::format("{} {}", program, none_detail);
}

std::string count_summary(std::string_view program, std::size_t count, std::string_view counted,
                          std::string_view none_detail) {
  return summarize(program, count > 0, fmt::format("{} {}", count, counted), none_detail);
}

std::string mutations_summary(std::string_view program, std::size_t events, std::size_t notes) {
  return summarize(program, events > 0 || notes > 0, fmt::format("{} dataset mutations, {} commands", events, notes),
                   "with no recognised commands");
}

ProgramAnalysis make_analysis(std::string program, const Step& step, std::string summary,
                              std::vector<std::string> notes, std::vector<DatasetEvent> events,
                              std::string_view control_text) {
  ProgramAnalysis a;
  a.program = std::move(program);
  a.step_name = step.name;
  a.summary = std::move(summary);
  a.dataset_events = std::move(events);
  a.notes = std::move(notes);
  if (!control_text.empty()) a.raw_control = std::string(control_text);
  return a;
}

std::vector<std::string> program_names_of(const std::vector<InvokedProgram>& programs) {
  std::vector<std::string> names;
  names.reserve(programs.size());
  for (const auto& program : programs) names.push_back(program.name);
  return names;
}

// ---- dataset events -----------------------------------------------------------

DatasetEvent control_statement_event(const Step& step, std::string action, std::string disp_status,
                                     std::string disp_normal) {
  return DatasetEvent{.step_name = step.name,
                      .dd_name = "SYSIN",
                      .action = std::move(action),
                      .disp_status = std::move(disp_status),
                      .disp_normal = std::move(disp_normal),
                      .line_number = step.line_number};
}

std::vector<DatasetEvent> copy_flow_events(const Step& step, std::vector<std::string>* notes) {
  std::vector<DatasetEvent> events;
  const auto input = step.get_dd("SYSUT1");
  const auto output = step.get_dd("SYSUT2");
  if (input && input->dataset_name && !input->dataset_name->empty()) {
    std::string status = _parse_disp_tokens(input->disposition).status;
    if (status.empty()) status = "SHR";
    events.push_back(DatasetEvent{.step_name = step.name,
                                  .dd_name = "SYSUT1",
                                  .action = "OPEN_SHARED",
                                  .disp_status = std::move(status),
                                  .line_number = input->line_number});
    if (notes) notes->push_back("reads " + *input->dataset_name);
  }
  if (output && output->dataset_name && !output->dataset_name->empty()) {
    events.push_back(DatasetEvent{.step_name = step.name,
                                  .dd_name = "SYSUT2",
                                  .action = "ALLOCATE",
                                  .disp_status = "NEW",
                                  .line_number = output->line_number});
    if (notes) notes->push_back("writes " + *output->dataset_name);
  }
  return events;
}

}  // namespace corvane::profiles
