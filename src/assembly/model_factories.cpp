// Statement factories and SET-value resolution; see model_factories.hpp for the contracts.
#include "corvane/assembly/model_factories.hpp"

#include <string_view>
#include <utility>

#include "corvane/base/text.hpp"
#include "corvane/base/utils.hpp"

namespace corvane {
namespace {

bool is_symbol_char(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@' || c == '#' || c == '$';
}

// One match of the symbol-reference scan: [begin, end) in the value, and the
// name ([name_begin, name_end)) when it is a reference rather than an "&&" pair.
struct SymbolMatch {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t name_begin = 0;
  std::size_t name_end = 0;
  bool is_pair() const noexcept { return name_begin == name_end; }
};

// Finds the next match at or after `pos`, trying "&&" before "&NAME" at each
// position and moving on by one character where neither fits, so ampersands
// pair up from the left. Returns false when no match remains.
bool next_symbol_match(std::string_view value, std::size_t pos, SymbolMatch& m) noexcept {
  while (true) {
    pos = value.find('&', pos);
    if (pos == std::string_view::npos) return false;
    const std::size_t after = pos + 1;
    if (after < value.size() && value[after] == '&') {
      m = {pos, pos + 2, 0, 0};
      return true;
    }
    std::size_t end = after;
    while (end < value.size() && is_symbol_char(value[end])) ++end;
    if (end > after) {
      m = {pos, end, after, end};
      if (end < value.size() && value[end] == '.') ++m.end;
      return true;
    }
    pos = after;
  }
}

// A stored operand as text: texts as they are, a parenthesised list written
// back as JCL so that nothing of it is lost.
std::string value_text(const ParamValue& v) {
  if (const auto* s = as_text(v)) return *s;
  return to_jcl_text(v);
}

// The key of the operand of position 0, formed once.
const std::string& first_positional_key() {
  static const std::string key = positional_key(0);
  return key;
}

}  // namespace

std::string _resolve_set_value(std::string_view value, const OrderedMap<std::string>& known_symbols) {
  SymbolMatch m;
  if (!next_symbol_match(value, 0, m)) return std::string(value);
  std::string out;
  out.reserve(value.size());
  std::size_t copied = 0;
  do {
    out.append(value.substr(copied, m.begin - copied));
    const std::string* replacement =
        m.is_pair() ? nullptr : known_symbols.find(value.substr(m.name_begin, m.name_end - m.name_begin));
    if (replacement) {
      out += *replacement;
    } else {
      out.append(value.substr(m.begin, m.end - m.begin));
    }
    copied = m.end;
  } while (next_symbol_match(value, copied, m));
  out.append(value.substr(copied));
  return out;
}

std::size_t _resolved_set_value_length(std::string_view value, const OrderedMap<std::string>& known_symbols) {
  std::size_t length = value.size();
  SymbolMatch m;
  std::size_t pos = 0;
  while (next_symbol_match(value, pos, m)) {
    if (!m.is_pair()) {
      if (const std::string* replacement = known_symbols.find(value.substr(m.name_begin, m.name_end - m.name_begin))) {
        length = length - (m.end - m.begin) + replacement->size();
      }
    }
    pos = m.end;
  }
  return length;
}

bool _has_unresolved_symbol_ref(std::string_view value) noexcept {
  SymbolMatch m;
  std::size_t pos = 0;
  while (next_symbol_match(value, pos, m)) {
    if (!m.is_pair()) return true;
    pos = m.end;
  }
  return false;
}

bool _exec_has_program_spec(const ParamDict& parameters) noexcept {
  if (parameters.contains("PGM") || parameters.contains("PROC")) return true;
  for (const auto& [key, value] : parameters) {
    if (is_positional_key(key)) return true;
  }
  return false;
}

std::shared_ptr<Job> _create_job_from_statement(const Statement& stmt) {
  auto job = std::make_shared<Job>();
  job->name = stmt.name;
  job->parameters = stmt.parameters;
  job->line_number = stmt.line_number;
  if (auto first = job->parameters.pop(first_positional_key())) {
    job->accounting_info = std::string(text::strip_chars(value_text(*first), "()"));
  }
  return job;
}

std::shared_ptr<Step> _create_step_from_statement(Statement& stmt) {
  auto step = std::make_shared<Step>();
  step->name = stmt.name;
  step->line_number = stmt.line_number;
  ParamDict& params = stmt.parameters;
  if (auto pgm = params.pop("PGM")) {
    step->program = value_text(*pgm);
  } else if (auto proc = params.pop("PROC")) {
    step->procedure = value_text(*proc);
  } else if (auto first = params.pop(first_positional_key())) {
    std::string operand = value_text(*first);
    if (operand.find_first_of("./") != std::string::npos) {
      step->program = std::move(operand);
    } else {
      step->procedure = std::move(operand);
    }
  }
  step->parameters = std::move(params);
  params.clear();
  return step;
}

std::shared_ptr<DDStatement> _create_dd_from_statement(Statement& stmt) {
  auto dd = std::make_shared<DDStatement>();
  dd->name = stmt.name;
  dd->line_number = stmt.line_number;
  const ParamValue* dsn = stmt.parameters.find("DSN");
  if (!dsn) dsn = stmt.parameters.find("DSNAME");
  if (dsn) dd->dataset_name = value_text(*dsn);
  if (const auto* disp = stmt.parameters.find("DISP")) dd->disposition = *disp;
  dd->parameters = std::move(stmt.parameters);
  stmt.parameters.clear();
  return dd;
}

}  // namespace corvane
