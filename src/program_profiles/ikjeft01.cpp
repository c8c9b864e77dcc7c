// TSO batch profile.
#include "corvane/program_profiles/ikjeft01.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvane/base/text.hpp"
#include "corvane/program_profiles/invoked.hpp"
#include "program_profiles/profile_support.hpp"

namespace corvane {

namespace {

using profiles::Hit;
using profiles::kIgnoreCase;
using profiles::Pattern;

struct Patterns {
  Pattern DSN{R"(\bDSN\s+SYSTEM\s*\(\s*([A-Z0-9]+)\s*\))", kIgnoreCase};
  Pattern BIND{R"(\bBIND\s+(?:PACKAGE|PLAN)\b)", kIgnoreCase};
};

// True when `operands` of a TSO FTP command name the host: then the input
// that follows begins with the user id.
bool names_host(std::string_view operands) {
  const auto [word, rest] = text::split_once_ws(operands);
  return !word.empty() && word.front() != '(' && word.front() != '-';
}

// SYSTSIN with the FTP client's input masked: from each FTP command on, the
// records that follow it are FTP input. Sets `host_given` from the first FTP
// command; returns nothing when SYSTSIN runs no FTP.
std::optional<std::string> masked_systsin(std::string_view systsin, bool& host_given) {
  std::optional<std::string> out;
  std::size_t segment = std::string_view::npos;  // where the current FTP input begins
  bool segment_host = false;
  const auto flush = [&](std::size_t end) {
    if (segment == std::string_view::npos) return;
    out->append(profiles::mask_ftp_input(systsin.substr(segment, end - segment), segment_host));
  };
  for (std::size_t begin = 0; begin <= systsin.size();) {
    std::size_t end = systsin.find('\n', begin);
    const std::size_t next = end == std::string_view::npos ? systsin.size() + 1 : end + 1;
    if (end == std::string_view::npos) end = systsin.size();
    const auto [word, operands] = text::split_once_ws(systsin.substr(begin, end - begin));
    if (text::iequals(word, "FTP")) {
      if (!out) {
        out.emplace(systsin.substr(0, begin));
        host_given = names_host(operands);
      } else {
        flush(begin);
      }
      out->append(systsin.substr(begin, std::min(next, systsin.size()) - begin));
      segment = std::min(next, systsin.size());
      segment_host = names_host(operands);
    }
    begin = next;
  }
  flush(systsin.size());
  return out;
}

// The control text of the step, as collect_control_text joins it, with any
// FTP password masked: an FTP command in SYSTSIN reads its input from the
// records after it, or from the step's INPUT or SYSIN DD.
std::string tso_control_text(const Step& step) {
  const std::string_view systsin = profiles::dd_inline_data(step, "SYSTSIN");
  bool host_given = false;
  const auto masked = masked_systsin(systsin, host_given);
  if (!masked) return collect_control_text(step);
  std::vector<std::string> parts;
  if (!masked->empty()) parts.push_back(*masked);
  if (const std::string_view sysin = profiles::dd_inline_data(step, "SYSIN"); !sysin.empty()) {
    parts.push_back(profiles::mask_ftp_input(sysin, host_given));
  }
  return profiles::join(parts, "\n");
}

}  // namespace

ProgramAnalysis IKJEFT01Profile::analyze(const Step& step) const {
  const auto& re = profiles::built_once<Patterns>();
  // Read from the masked text, so that no password becomes a note.
  const std::string control = tso_control_text(step);
  std::vector<std::string> notes;
  re.DSN.for_each(control, [&](const Hit& hit) {
    notes.push_back("DSN SYSTEM(" + text::upper_ascii(hit.text(1)) + ")");
  });
  if (re.BIND.found_in(control)) notes.emplace_back("BIND PACKAGE/PLAN");
  auto [programs, invoked_notes] = invoked_and_sql_notes(control);
  notes.insert(notes.end(), invoked_notes.begin(), invoked_notes.end());

  std::string program = profiles::program_or(step, "IKJEFT01");
  std::string summary =
      profiles::count_summary(program, notes.size(), "TSO/DSN commands", "with no recognised TSO commands");
  auto analysis = profiles::make_analysis(std::move(program), step, std::move(summary), std::move(notes), {}, control);
  analysis.invoked_programs = profiles::program_names_of(programs);
  return analysis;
}

}  // namespace corvane
