// Symbol scope and substitution of &NAME references.
#include "corvane/symbols/substitution.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "corvane/base/errors.hpp"
#include "base/logging.hpp"
#include "corvane/base/text.hpp"
#include "corvane/base/utils.hpp"
#include "corvane/reading/operand_scanner.hpp"
#include "base/byte_scan.hpp"
#include "symbols/substitution_pass.hpp"
#include "symbols/symbol_scan.hpp"

namespace corvane {
namespace {

const std::shared_ptr<spdlog::logger>& logger() {
  static const std::shared_ptr<spdlog::logger> log = get_logger("corvane.explosion");
  return log;
}

// Looks `key` (already upper-case) up in the scope's sources in precedence
// order. A text value is returned in place; anything else is built in `owned`.
const std::string* find_value(const SymbolScope& scope, std::string_view key, std::string& owned) {
  for (const ParamDict* source : {&scope.exec_overrides, &scope.proc_params}) {
    if (const ParamValue* value = source->find(key)) {
      if (const auto* s = as_text(*value)) return s;
      // A list (an override such as UNITS=(SYSDA,2)) goes back into JCL as JCL text.
      owned = to_jcl_text(*value);
      return &owned;
    }
  }
  if (const std::string* value = scope.set_symbols.find(key)) return value;
  if (scope.system_provider) {
    if (auto value = scope.system_provider->get_symbol(key)) {
      owned = std::move(*value);
      return &owned;
    }
  }
  return nullptr;
}

// Appends the replacement of the reference to `name` (its whole match is
// `match`) to `out`. Returns true when the reference was undefined and blanked.
bool replace_reference(std::string_view name, std::string_view match, std::string_view source_text,
                       const SymbolScope& scope, const SubstitutionOptions& options, std::string& out) {
  std::string owned;
  if (const std::string* value = find_value(scope, name, owned)) {
    if (options.budget && !options.budget->take(value->size())) {
      out += match;
      return false;
    }
    logger()->debug("resolved &{} -> {}", name, *value);
    out += *value;
    return false;
  }
  if (options.allow_undefined) {
    out += match;
    return false;
  }
  if (options.strict) throw UndefinedSymbolError(std::string(name), std::string(source_text));
  return true;
}

bool holds_ampersand(const std::string& text) noexcept { return text.find('&') != std::string::npos; }

// Only a text holding "&" can change (substitute_symbols leaves any other as
// it is and counts nothing against a budget), so the others are not copied.
bool holds_ampersand(const ParamValue& value) noexcept {
  if (const auto* s = as_text(value)) return holds_ampersand(*s);
  if (const auto* list = as_list(value)) {
    for (const auto& item : *list) {
      if (holds_ampersand(item)) return true;
    }
  }
  return false;
}

std::vector<std::string> substitute_list(const std::vector<std::string>& items, const SymbolScope& scope,
                                         const SubstitutionOptions& options) {
  std::vector<std::string> out;
  out.reserve(items.size());
  for (const auto& item : items) out.push_back(holds_ampersand(item) ? substitute_symbols(item, scope, options) : item);
  return out;
}

// The substituted form of a value that holds "&".
ParamValue substitute_value(const ParamValue& value, const SymbolScope& scope, const SubstitutionOptions& options) {
  if (const auto* s = as_text(value)) return substitute_symbols(*s, scope, options);
  if (const auto* list = as_list(value)) return substitute_list(*list, scope, options);
  return value;
}

bool is_dataset_name_key(std::string_view key) {
  return text::equals_bytes(key, "DSN") || text::equals_bytes(key, "DSNAME");
}

// True when substitution under `options` may throw at an undefined reference.
bool may_throw(const SubstitutionOptions& options) noexcept { return options.strict && !options.allow_undefined; }

// A text already substituted under the dataset-name options: `source` as it
// was, `result` what it gave (handed out once), and the bytes its references
// counted against the budget (all of them fitted).
struct DoneText {
  std::string_view source;
  std::string result;
  std::size_t taken = 0;
  bool handed_out = false;
};

std::string substitute_from(std::string_view text, std::size_t first, const SymbolScope& scope,
                            const SubstitutionOptions& options);
std::string substitute_granted(std::string_view text, std::size_t first, const SymbolScope& scope,
                               const SubstitutionOptions& options);

// For a text substituted before in the same scope, whose references counted
// `taken` bytes against the budget then: grants the text its allowance and
// charges those bytes as substituting it again would, since its references
// give the same values. The result made before is the result again when every
// value fits now as it did then (one take of their sum fits exactly when each
// take in turn does); false, with the allowance granted and nothing charged,
// when they do not all fit.
bool charge_again(std::string_view text, std::size_t taken, const SubstitutionOptions& options) noexcept {
  SubstitutionBudget* budget = options.budget;
  if (!budget) return true;
  budget->grant_for(text.size());
  if (budget->exhausted() || taken > budget->limit() - budget->used()) return false;
  budget->take(taken);
  return true;
}

// substitute_from, through `memo` when there is one: a text it holds gives its
// result again. Not with a warnings list, which would have to receive the
// messages again.
std::string substitute_remembered(std::string_view text, std::size_t first, const SymbolScope& scope,
                                  const SubstitutionOptions& options, detail::SubstitutionMemo* memo) {
  detail::SubstitutionMemo::Entry* entry = memo && !options.warnings ? memo->slot(text) : nullptr;
  if (!entry) return substitute_from(text, first, scope, options);
  if (entry->filled && entry->collapse_double_amp == options.collapse_double_amp && entry->text == text) {
    entry->uses = std::min(entry->uses + 1, detail::SubstitutionMemo::kMaxUses);
    if (charge_again(text, entry->taken, options)) return entry->result;
    return substitute_granted(text, first, scope, options);
  }
  // A text met once (a step's own PARM) does not push out one met again and
  // again: an entry in use is only worn down, and taken once it is unused.
  const bool keep = entry->filled && entry->uses > 0;
  if (keep) --entry->uses;
  const std::size_t used = options.budget ? options.budget->used() : 0;
  std::string result = substitute_from(text, first, scope, options);
  // A result cut short by the budget is not what the text gives.
  if (!keep && result.size() <= detail::SubstitutionMemo::kMaxBytes &&
      !(options.budget && options.budget->exhausted())) {
    text::assign_text(entry->text, text);
    text::assign_text(entry->result, result);
    entry->taken = options.budget ? options.budget->used() - used : 0;
    entry->collapse_double_amp = options.collapse_double_amp;
    entry->filled = true;
  }
  return result;
}

// For a dataset name "&NAME" or "&NAME(MEMBER)" whose NAME has no value in
// `scope`, the length of "&NAME"; 0 for any other. A single ampersand before
// a name that is not assigned a value names a temporary dataset.
std::size_t unvalued_temporary_name(std::string_view dataset_name, const SymbolScope& scope) {
  // Such a name starts with its "&" and holds no period (a period would end
  // the reference or stand in the member part): most names are ruled out
  // here without a symbol scan.
  if (dataset_name.empty() || dataset_name.front() != '&' || dataset_name.find('.') != dataset_name.npos) return 0;
  SymbolMatch m;
  if (!next_symbol_match(dataset_name, 0, m) || m.begin != 0 || m.is_pair() || m.end != m.name_end) return 0;
  const std::string_view rest = dataset_name.substr(m.end);
  if (!rest.empty() && !(rest.front() == '(' && rest.back() == ')' && rest.find('.') == rest.npos)) return 0;
  std::string owned;
  return find_value(scope, m.name(dataset_name), owned) == nullptr ? m.end : 0;
}

// substitute_remembered of a dataset name; the name of a temporary dataset
// (unvalued_temporary_name) stays as written, its member substituted.
std::string substitute_dataset_name(std::string_view text, std::size_t first, const SymbolScope& scope,
                                    const SubstitutionOptions& options, detail::SubstitutionMemo* memo) {
  const std::size_t temporary = unvalued_temporary_name(text, scope);
  if (temporary == 0) return substitute_remembered(text, first, scope, options, memo);
  // Not through the memo: the same text elsewhere than a dataset name is no temporary name.
  return std::string(text.substr(0, temporary)) + substitute_symbols(text.substr(temporary), scope, options);
}

// The substitution of the dataset name `text`, which holds no "&" before
// `first`: the one made before when `text` is `done->source`.
std::string substitute_done(std::string_view text, std::size_t first, DoneText* done, const SymbolScope& scope,
                            const SubstitutionOptions& options, detail::SubstitutionMemo* memo) {
  if (done == nullptr || done->handed_out || text != done->source) {
    return substitute_dataset_name(text, first, scope, options, memo);
  }
  if (!charge_again(text, done->taken, options)) return substitute_granted(text, first, scope, options);
  done->handed_out = true;
  return std::move(done->result);
}

// Substitutes the values of `parameters` that hold "&", the dataset-name keys
// with `dataset_name_options` when given (of the same strictness). When a
// reference may throw, the new values are put in place only once all are
// made, so that a throw leaves the dictionary as it was.
// With `holders`, only the values at the positions it names are looked at.
void substitute_values(ParamDict& parameters, const SymbolScope& scope, const SubstitutionOptions& options,
                       const SubstitutionOptions* dataset_name_options, DoneText* done = nullptr,
                       detail::SubstitutionMemo* memo = nullptr, const std::uint64_t* holders = nullptr) {
  const bool staging = may_throw(options);
  std::vector<std::pair<ParamValue*, ParamValue>> staged;
  std::size_t position = 0;
  for (auto&& [key, value] : parameters) {
    const std::size_t index = position++;
    if (holders && index < detail::ReferenceHolders::kParameterBits && ((*holders >> index) & 1) == 0) continue;
    // A text is scanned for its first "&" once, and substituted from there;
    // one that `holders` names is known to hold one, and is not scanned here.
    const bool held = holders && index < detail::ReferenceHolders::kParameterBits;
    std::string* text = std::get_if<std::string>(&value);
    const std::size_t first = held ? 0 : text ? text->find('&') : std::string::npos;
    if (!held && (text ? first == std::string::npos : !holds_ampersand(value))) continue;
    const bool dataset_name = dataset_name_options && is_dataset_name_key(key);
    const SubstitutionOptions& value_options = dataset_name ? *dataset_name_options : options;
    if (!text) {
      ParamValue substituted = substitute_value(value, scope, value_options);
      if (staging) {
        staged.emplace_back(&value, std::move(substituted));
      } else {
        value = std::move(substituted);
      }
      continue;
    }
    std::string substituted = dataset_name ? substitute_done(*text, first, done, scope, value_options, memo)
                                           : substitute_remembered(*text, first, scope, value_options, memo);
    if (staging) {
      staged.emplace_back(&value, std::move(substituted));
    } else {
      *text = std::move(substituted);
    }
  }
  for (auto& [slot, value] : staged) *slot = std::move(value);
}

// A temporary dataset name keeps its "&&": collapsed to "&" it would read as a
// symbol reference and no longer as a temporary dataset.
SubstitutionOptions keeping_double_amp(SubstitutionOptions options) {
  options.collapse_double_amp = false;
  return options;
}

// "LIB()" is what DSN=LIB(&MEM) becomes when &MEM is blanked: drop the empty
// member part. "LIB(MEMBER)" and "GDG(+1)" are left alone.
void strip_empty_member(std::string& dataset_name) {
  if (dataset_name.empty() || dataset_name.back() != ')') return;
  const std::size_t open = dataset_name.rfind('(');
  if (open == std::string::npos) return;
  const std::string_view inside = std::string_view(dataset_name).substr(open + 1, dataset_name.size() - open - 2);
  if (text::strip(inside).empty()) dataset_name.resize(open);
}

// True when `text` holds "=" or "," outside apostrophes and parentheses: it
// is more than one positional operand.
bool holds_operands(std::string_view text) noexcept {
  int depth = 0;
  bool quoted = false;
  for (const char c : text) {
    if (c == '\'') {
      quoted = !quoted;
    } else if (quoted) {
      continue;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (depth == 0 && (c == '=' || c == ',')) {
      return true;
    }
  }
  return false;
}

// The places of the positional operands of `parameters` that hold "&".
std::vector<std::size_t> positional_references(const ParamDict& parameters) {
  std::vector<std::size_t> places;
  std::size_t place = 0;
  for (const auto& [key, value] : parameters) {
    const auto* text = as_text(value);
    if (text && is_positional_key(key) && holds_ampersand(*text)) places.push_back(place);
    ++place;
  }
  return places;
}

// A symbol whose value is whole operands (`//WK DD UNIT=SYSDA,&SP` with
// SP='SPACE=(TRK,1)') gives those operands, not one positional operand:
// the positional operands at `places` that substitution made so are read
// as operands, in their place, and the positional keys renumbered. A
// dataset name or disposition they code becomes the DD's when it has none.
void spread_operands(DDStatement& dd, const std::vector<std::size_t>& places) {
  std::vector<std::pair<std::size_t, ParamDict>> spread;
  std::size_t place = 0;
  auto next = places.begin();
  for (const auto& [key, value] : dd.parameters) {
    if (next != places.end() && *next == place) {
      ++next;
      const auto* text = as_text(value);
      if (text && holds_operands(*text)) {
        try {
          spread.emplace_back(place, _parse_parameters(*text, dd.line_number));
        } catch (const JCLSyntaxError&) {
          // Unbalanced: it stays the one operand it was.
        }
      }
    }
    ++place;
  }
  if (spread.empty()) return;
  ParamDict rebuilt;
  rebuilt.reserve(dd.parameters.size());
  std::size_t index = 0;
  const auto add = [&](const std::string& key, const ParamValue& value) {
    rebuilt.set(is_positional_key(key) ? positional_key(index) : key, value);
    ++index;
  };
  place = 0;
  auto part = spread.begin();
  for (const auto& [key, value] : dd.parameters) {
    if (part != spread.end() && part->first == place) {
      for (const auto& [spread_key, spread_value] : part->second) add(spread_key, spread_value);
      ++part;
    } else {
      add(key, value);
    }
    ++place;
  }
  dd.parameters = std::move(rebuilt);
  const ParamValue* dsn = dd.parameters.find("DSN");
  if (!dsn) dsn = dd.parameters.find("DSNAME");
  if (dsn && as_text(*dsn) && !dd.dataset_name) dd.dataset_name = *as_text(*dsn);
  if (const ParamValue* disp = dd.parameters.find("DISP"); disp && !dd.disposition) dd.disposition = *disp;
}

}  // namespace

std::optional<std::string> SymbolScope::resolve(std::string_view symbol_name, bool strict) const {
  std::string owned;
  if (const std::string* value = find_value(*this, text::upper_ascii(symbol_name), owned)) {
    return value == &owned ? std::move(owned) : *value;
  }
  if (strict) throw UndefinedSymbolError(std::string(symbol_name));
  return std::nullopt;
}

void SubstitutionBudget::grant_for(std::size_t text_bytes) noexcept {
  const std::size_t grant = text_bytes > SIZE_MAX / (factor_ ? factor_ : 1) ? SIZE_MAX : text_bytes * factor_;
  limit_ = grant > SIZE_MAX - limit_ ? SIZE_MAX : limit_ + grant;
}

bool SubstitutionBudget::take(std::size_t bytes) noexcept {
  if (exhausted_ || bytes > limit_ - used_) {
    exhausted_ = true;
    return false;
  }
  used_ += bytes;
  return true;
}

std::string substitute_symbols(std::string_view text, const SymbolScope& scope, const SubstitutionOptions& options) {
  const std::size_t first = text.find('&');
  // Without "&" nothing changes and nothing counts against a budget.
  if (first == std::string_view::npos) return std::string(text);
  return substitute_from(text, first, scope, options);
}

namespace {

// substitute_symbols of a text that holds no "&" before `first` (its first
// one, or 0 when it was not looked for: a text given again by a memo is not
// scanned at all).
std::string substitute_from(std::string_view text, std::size_t first, const SymbolScope& scope,
                            const SubstitutionOptions& options) {
  if (options.budget) options.budget->grant_for(text.size());
  return substitute_granted(text, first, scope, options);
}

// substitute_from once the budget has granted the text its allowance.
std::string substitute_granted(std::string_view text, std::size_t first, const SymbolScope& scope,
                               const SubstitutionOptions& options) {
  std::size_t blanked = 0;  // undefined references replaced by nothing
  std::string result = rewrite_symbol_matches(text, [&](const SymbolMatch& m, std::string& out) {
    if (m.is_pair()) {
      out += options.collapse_double_amp ? "&" : "&&";
    } else if (replace_reference(m.name(text), m.written(text), text, scope, options, out) && options.warnings &&
               ++blanked <= MAX_UNRESOLVED_SYMBOL_WARNINGS) {
      // A text of a million references must not give a million messages.
      options.warnings->push_back(
          fmt::format("unresolved symbol &{} in '{}' resolved to empty string", m.name(text), text::excerpt(text)));
    }
  }, first);
  if (blanked > MAX_UNRESOLVED_SYMBOL_WARNINGS) {
    options.warnings->push_back(fmt::format("{} more unresolved symbol(s) in '{}' resolved to empty string",
                                            blanked - MAX_UNRESOLVED_SYMBOL_WARNINGS, text::excerpt(text)));
  }
  return result;
}

}  // namespace

ParamDict substitute_parameters_dict(const ParamDict& parameters, const SymbolScope& scope,
                                     const SubstitutionOptions& options) {
  ParamDict out = parameters;
  substitute_values(out, scope, options, nullptr);
  return out;
}

void substitute_parameters_in_place(ParamDict& parameters, const SymbolScope& scope,
                                    const SubstitutionOptions& options) {
  detail::substitute_parameters_in_place(parameters, scope, options, nullptr);
}

void substitute_dd_statement(DDStatement& dd, const SymbolScope& scope, const SubstitutionOptions& options) {
  detail::substitute_dd_statement(dd, scope, options, nullptr);
}

// A debug log would miss the lines of the references a remembered text holds.
detail::SubstitutionMemo::SubstitutionMemo() : enabled_(!logger()->should_log(spdlog::level::debug)) {}

detail::SubstitutionMemo::Entry* detail::SubstitutionMemo::slot(std::string_view text) noexcept {
  if (!enabled_ || text.size() > kMaxBytes) return nullptr;
  // The texts met again differ mostly in their last bytes ("&HLQ..LOADLIB",
  // "&HLQ..LEDGER(+1)"): the length and up to eight last bytes pick the entry,
  // and the whole text is compared before an entry is used.
  std::uint64_t tail = 0;
  if (text.size() >= sizeof tail) {
    std::memcpy(&tail, text.data() + text.size() - sizeof tail, sizeof tail);
  } else {
    for (const char c : text) tail = tail << 8 | static_cast<unsigned char>(c);
  }
  const std::uint64_t hash = (tail ^ text.size()) * 0x9E3779B97F4A7C15u;
  return &entries_[hash >> (64 - kSlotBits)];
}

void detail::substitute_parameters_in_place(ParamDict& parameters, const SymbolScope& scope,
                                            const SubstitutionOptions& options, SubstitutionMemo* memo) {
  substitute_values(parameters, scope, options, nullptr, nullptr, memo);
}

void detail::substitute_dd_statement(DDStatement& dd, const SymbolScope& scope, const SubstitutionOptions& options,
                                     SubstitutionMemo* memo, const ReferenceHolders* holders) {
  std::vector<std::string> collected;
  SubstitutionOptions field_options = options;
  field_options.warnings = options.warnings ? &collected : nullptr;

  // The DSN operand mostly holds the dataset name's own text: substituted
  // once, under the same options but for the warnings, which only the
  // dataset name gives.
  std::string before;  // the dataset name before, when it holds a reference
  std::optional<DoneText> done;
  if (dd.dataset_name && !dd.dataset_name->empty()) {
    // npos when the name holds no "&"; 0 when `holders` says it does, and where is left to the substitution.
    const std::size_t first =
        !holders ? dd.dataset_name->find('&') : holders->dataset_name ? 0 : std::string::npos;
    if (first != std::string::npos) {
      const std::size_t used = options.budget ? options.budget->used() : 0;
      std::string result = substitute_dataset_name(*dd.dataset_name, first, scope, keeping_double_amp(field_options), memo);
      before = std::move(*dd.dataset_name);
      *dd.dataset_name = std::move(result);
      if (!options.budget || !options.budget->exhausted()) {
        done.emplace();
        done->result = *dd.dataset_name;
        done->taken = options.budget ? options.budget->used() - used : 0;
      }
    }
    strip_empty_member(*dd.dataset_name);
    // Checks that ask how the author wrote the name (symbolic or literal)
    // need it once the symbols are gone; the first form is the written one.
    const std::string* source = &before;
    if (first != std::string::npos && !dd.written_dataset_name && before != *dd.dataset_name) {
      source = &dd.written_dataset_name.emplace(std::move(before));
    }
    if (done) done->source = *source;
  }
  if (dd.disposition && (holders ? holders->disposition : holds_ampersand(*dd.disposition))) {
    dd.disposition = substitute_value(*dd.disposition, scope, field_options);
  }
  SubstitutionOptions parameter_options = options;
  parameter_options.warnings = nullptr;
  const SubstitutionOptions dataset_name_options = keeping_double_amp(parameter_options);
  const bool any_reference = !holders || holders->parameters != 0 || dd.parameters.size() > ReferenceHolders::kParameterBits;
  const std::vector<std::size_t> spread_at = any_reference ? positional_references(dd.parameters)
                                                           : std::vector<std::size_t>{};
  substitute_values(dd.parameters, scope, parameter_options, &dataset_name_options, done ? &*done : nullptr, memo,
                    holders ? &holders->parameters : nullptr);
  if (!spread_at.empty()) spread_operands(dd, spread_at);

  if (options.warnings) {
    const std::string_view name = dd.name.empty() ? std::string_view("(unnamed)") : std::string_view(dd.name);
    for (const auto& message : collected) {
      // A DD of an INCLUDE member is told by its line there ("Line 3 of member M").
      options.warnings->push_back(
          fmt::format("{}: DD {}: {}", source_line_label(dd.line_number, dd.include_member), name, message));
    }
  }
}

}  // namespace corvane
