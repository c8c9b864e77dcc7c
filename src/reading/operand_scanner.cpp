// The operand field of a statement: cut at its top-level commas, checked for
// balanced apostrophes and parentheses, and read into a parameter dictionary.
//
// Every statement's operands pass through here, so the scans work on
// string_views, find the apostrophes, parentheses and commas of sixteen bytes
// at once (text::operand_stop_masks) and allocate only the strings the
// dictionary keeps. No regular expressions.
#include "corvane/reading/operand_scanner.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "base/byte_scan.hpp"
#include "base/logging.hpp"
#include "corvane/base/errors.hpp"
#include "corvane/base/text.hpp"
#include "corvane/base/utils.hpp"
#include "reading/field_scan.hpp"

namespace corvane {

namespace {

using detail::trim;
using detail::view_of;

constexpr auto npos = std::string_view::npos;

spdlog::logger& logger() {
  static const std::shared_ptr<spdlog::logger> instance = get_logger("corvane._statement_parser");
  return *instance;
}

bool is_quoted(std::string_view s) noexcept { return !s.empty() && s.front() == '\'' && s.back() == '\''; }

// Writes `s` to `out`, unquoted when it is quoted: the enclosing apostrophes
// dropped and the inner ones undoubled. A lone "'" unquotes to the empty text.
void unquote_into(std::string& out, std::string_view s) {
  if (!is_quoted(s)) {
    text::assign_text(out, s);
    return;
  }
  s = s.size() >= 2 ? view_of(s, 1, s.size() - 2) : std::string_view{};
  out.clear();
  out.reserve(s.size());
  // Each run up to an apostrophe is copied with it; an apostrophe right after
  // it is the second of a pair and is dropped.
  for (;;) {
    const std::size_t q = s.find('\'');
    if (q == npos) {
      out.append(s);
      return;
    }
    out.append(s.data(), q + 1);
    s.remove_prefix(q + 1);
    if (!s.empty() && s.front() == '\'') s.remove_prefix(1);
  }
}

// True when unquoting `s` gives the empty text: unquoting drops the outer
// apostrophes and undoubles the inner ones, so only "", "'" and "''" give it.
bool unquoted_empty(std::string_view s) noexcept { return s.empty() || s == "'" || s == "''"; }

// The text of `value`, emptied, for a new text to be written in place: a
// value of another shape becomes a text.
std::string& text_slot(ParamValue& value) {
  if (auto* text = std::get_if<std::string>(&value)) {
    text->clear();
    return *text;
  }
  return value.emplace<std::string>();
}

// The list of `value`, emptied, as text_slot gives the text.
std::vector<std::string>& list_slot(ParamValue& value) {
  if (auto* list = std::get_if<std::vector<std::string>>(&value)) {
    list->clear();
    return *list;
  }
  return value.emplace<std::vector<std::string>>();
}

int column_of(std::string_view s, std::size_t byte_index) noexcept {
  return static_cast<int>(text::char_length(s.substr(0, byte_index))) + 1;
}

// Byte offset of the keyword "=" of `part` (see _find_keyword_eq), with every
// character decoded: the general form, for an "=" after a byte >= 0x80.
std::optional<std::size_t> keyword_eq_offset_decoded(std::string_view part, std::u32string_view operator_prefixes) {
  char32_t previous = 0;
  for (std::size_t i = 0; i < part.size();) {
    const auto b = static_cast<unsigned char>(part[i]);
    if (b == '=' && (i == 0 || operator_prefixes.find(previous) == std::u32string_view::npos)) return i;
    if (b < 0x80) {
      previous = b;
      ++i;
    } else {
      const auto [cp, len] = text::decode_at(part, i);
      previous = cp;
      i += len;
    }
  }
  return std::nullopt;
}

// Byte offset of the keyword "=" of `part`. An "=" or an ASCII byte is always
// a character of its own (a multi-byte sequence holds bytes >= 0x80 only), so
// the "=" signs are found byte by byte and the character before one is its
// previous byte, unless that byte is >= 0x80: only then is the operand
// decoded from its start.
// `is_ascii_prefix` answers for an ASCII byte what operator_prefixes.find
// answers, so that the usual set is tested by a table.
template <typename IsAsciiPrefix>
std::optional<std::size_t> keyword_eq_offset(std::string_view part, std::u32string_view operator_prefixes,
                                             IsAsciiPrefix is_ascii_prefix) {
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (part[i] != '=') continue;
    if (i == 0) return i;
    const auto before = static_cast<unsigned char>(part[i - 1]);
    if (before >= 0x80) return keyword_eq_offset_decoded(part, operator_prefixes);
    if (!is_ascii_prefix(before)) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> keyword_eq_offset(std::string_view part, std::u32string_view operator_prefixes) {
  return keyword_eq_offset(part, operator_prefixes, [operator_prefixes](unsigned char b) {
    return operator_prefixes.find(b) != std::u32string_view::npos;
  });
}

// The ASCII members of detail::OPERATOR_PREFIXES.
constexpr auto kAsciiOperatorPrefixes = [] {
  std::array<bool, 128> members{};
  for (const char32_t c : detail::OPERATOR_PREFIXES) {
    if (c < 128) members[c] = true;
  }
  return members;
}();

std::optional<std::size_t> keyword_eq_offset(std::string_view part) {
  return keyword_eq_offset(part, detail::OPERATOR_PREFIXES, [](unsigned char b) { return kAsciiOperatorPrefixes[b]; });
}

// Calls on_stop(i, c) for each "(", ")" and "," of `s` outside apostrophes,
// in order; inside them a doubled apostrophe stands for one. Returns whether
// an apostrophe is left open at the end, and where the last one opened.
// The stops of each block of sixteen bytes are found at once, as bits; each
// apostrophe narrows the rest of the block to what counts after it.
template <typename OnStop>
[[gnu::always_inline]] inline std::pair<bool, std::size_t> for_each_operand_stop(std::string_view s,
                                                                                OnStop&& on_stop) {
  bool in_quotes = false;
  std::size_t quote_open = 0;
  bool skip_first = false;  // the block starts with the second apostrophe of a pair
  for (std::size_t base = 0; base < s.size(); base += 16) {
    const text::StopMasks m =
        text::operand_stop_masks(s.data() + base, std::min<std::size_t>(16, s.size() - base));
    unsigned pending = (in_quotes ? m.quotes : m.quotes | m.others) & ~static_cast<unsigned>(skip_first);
    skip_first = false;
    while (pending != 0) {
      const auto bit = static_cast<unsigned>(__builtin_ctz(pending));
      const unsigned after = ~0U << bit << 1;  // the bits past this one
      const std::size_t i = base + bit;
      pending &= after;
      const char c = s[i];
      if (c != '\'') {
        on_stop(i, c);
      } else if (!in_quotes) {
        in_quotes = true;
        quote_open = i;
        pending = m.quotes & after;
      } else if (i + 1 < s.size() && s[i + 1] == '\'') {
        // The pair stands for one apostrophe, and the string goes on.
        if (bit == 15) {
          skip_first = true;
        } else {
          pending &= ~(1U << (bit + 1));
        }
      } else {
        in_quotes = false;
        pending = (m.quotes | m.others) & after;
      }
    }
  }
  return {in_quotes, quote_open};
}

// One pass that checks the balance of an operand field and, when `parts` is
// given, cuts it at its top-level commas exactly as
// ParameterParser::_split_parameters does. Both follow apostrophes, doubled
// apostrophes and parentheses alike, so on a balanced field their states agree
// at every character; on an unbalanced one the error ends the call, and the
// first surplus ")" is reported before anything left open at the end.
void scan_operands(std::string_view field, int line_number, std::vector<std::string_view>* parts) {
  std::size_t outer_paren_open = 0;  // only the outermost open "(" is ever reported
  long paren_depth = 0;
  std::size_t start = 0;
  const auto [in_quotes, quote_open] = for_each_operand_stop(field, [&](std::size_t i, char c) {
    if (c == '(') {
      if (paren_depth++ == 0) outer_paren_open = i;
    } else if (c == ')') {
      if (--paren_depth < 0) {
        throw JCLSyntaxError("Unmatched parentheses in parameter: " + text::excerpt(field), line_number,
                             column_of(field, i));
      }
    } else if (paren_depth == 0 && parts != nullptr) {
      parts->push_back(trim(view_of(field, start, i - start)));
      start = i + 1;
    }
  });
  if (in_quotes) {
    throw JCLSyntaxError("Unclosed quote in parameter: " + text::excerpt(field), line_number,
                         column_of(field, quote_open));
  }
  if (paren_depth > 0) {
    throw JCLSyntaxError("Unmatched parentheses in parameter: " + text::excerpt(field) +
                             " (statement may have been truncated at column 71 \u2014 use JCL continuation "
                             "lines to break long statements across multiple records)",
                         line_number, column_of(field, outer_paren_open));
  }
  if (parts == nullptr) return;
  parts->push_back(trim(view_of(field, start)));
  while (!parts->empty() && parts->back().empty()) parts->pop_back();
}

// Views cut from a text: the first few on the stack, any more in a vector,
// so that the usual short list costs neither an allocation nor a search of
// thread-local storage.
class Pieces {
 public:
  void push(std::string_view piece) {
    if (size_ < kShort) {
      short_[size_] = {piece.data(), piece.size()};
    } else {
      more_.push_back(piece);
    }
    ++size_;
  }
  std::size_t size() const noexcept { return size_; }
  std::string_view operator[](std::size_t i) const noexcept {
    return i < kShort ? std::string_view(short_[i].data, short_[i].size) : more_[i - kShort];
  }

 private:
  static constexpr std::size_t kShort = 16;
  // A trivial type, so that the slots not used are never written.
  struct Span {
    const char* data;
    std::size_t size;
  };
  std::size_t size_ = 0;
  Span short_[kShort];
  std::vector<std::string_view> more_;
};

// The items of a list value (see _parse_list_parameter) into `items`, which
// is empty.
void parse_list_into(std::vector<std::string>& items, std::string_view list_content) {
  // The items are cut as views first, so that the list is allocated once at
  // its size rather than grown item by item.
  Pieces pieces;
  long paren_depth = 0;
  std::size_t start = 0;
  for_each_operand_stop(list_content, [&](std::size_t i, char c) {
    if (c == '(') {
      ++paren_depth;
    } else if (c == ')') {
      --paren_depth;
    } else if (paren_depth == 0) {
      pieces.push(trim(view_of(list_content, start, i - start)));
      start = i + 1;
    }
  });
  pieces.push(trim(view_of(list_content, start)));
  // Trailing items that unquote to nothing are dropped.
  std::size_t kept = pieces.size();
  while (kept > 0 && unquoted_empty(pieces[kept - 1])) --kept;
  items.reserve(kept);
  for (std::size_t k = 0; k < kept; ++k) {
    const std::string_view piece = pieces[k];
    if (is_quoted(piece)) {
      unquote_into(items.emplace_back(), piece);
    } else {
      items.emplace_back(piece);
    }
  }
}

// Upper-cases `key` (at most 16 bytes, inside `text`) into `out`. When 16
// bytes of `text` stand from the key's start they are converted at once: the
// bytes past the key are written to `out` but never read as the key.
[[gnu::always_inline]] inline void upper_short_key(char (&out)[16], std::string_view key,
                                                   std::string_view text) noexcept {
  text::upper_ascii_short(out, key.data(), key.size(),
                          static_cast<std::size_t>(text.data() + text.size() - key.data()));
}

}  // namespace

namespace detail {

void rethrow_in(const JCLSyntaxError& e, std::string_view line, std::string_view field) {
  if (!e.column_number()) throw e;
  const auto before = static_cast<std::size_t>(field.data() - line.data());
  throw JCLSyntaxError(e.message(), e.line_number(),
                       *e.column_number() + static_cast<int>(text::char_length(line.substr(0, before))));
}

void parse_parameters_into(ParamDict& parameters, std::string_view param_string, int line_number,
                           std::vector<std::string>* warnings) {
  const std::string_view whole = param_string;  // error columns count in it
  const std::string_view trimmed = trim(param_string);
  if (trimmed.empty()) return;
  if (trimmed == "*") {
    parameters.set("*", Flag{});
    return;
  }
  // "DATA" alone or before a comma: the length and the byte after the word
  // are tested first, which spares the comparison on nearly every field.
  if ((trimmed.size() == 4 || (trimmed.size() > 4 && trimmed[4] == ',')) &&
      text::iequals(view_of(trimmed, 0, 4), "DATA")) {
    parameters.set("DATA", Flag{});
    const auto comma = param_string.find(',');
    if (comma == npos) return;
    // Operand indexes count in the text after DATA.
    param_string = param_string.substr(comma + 1);
  }

  // Views into the caller's text; the buffer is reused so that a statement
  // costs no allocation for its operand list.
  thread_local std::vector<std::string_view> operands;
  thread_local std::string key_buffer;
  operands.clear();
  try {
    scan_operands(param_string, line_number, &operands);
  } catch (const JCLSyntaxError& e) {
    rethrow_in(e, whole, param_string);  // after DATA, columns still count from the field's start
  }
  parameters.reserve(parameters.size() + operands.size());
  // A keyword written a million times must not give a million warnings.
  std::size_t duplicates = 0;
  for (std::size_t i = 0; i < operands.size(); ++i) {
    const std::string_view operand = operands[i];
    const auto eq = keyword_eq_offset(operand);
    // An operand in parentheses or apostrophes is positional: a keyword is a
    // name, so an "=" inside them ('A=B' as a programmer name) is text.
    if (!eq || operand.starts_with('(') || operand.starts_with('\'')) {
      const std::string* common = detail::common_positional_key(i);
      std::string_view key;
      if (common != nullptr) {
        key = *common;
      } else {
        key_buffer = positional_key(i);
        key = key_buffer;
      }
      unquote_into(text_slot(*detail::MapSlots::find_or_add(parameters, key, common).first), operand);
      continue;
    }
    // The operand is trimmed already: its keyword ends, and its value starts,
    // at the "=". The keyword is upper-cased in a buffer of its own: on the
    // stack when it is short, as every shared key is; the map makes the one
    // string it keeps.
    const std::string_view written_key = trim(view_of(operand, 0, *eq));
    char short_key[16];
    std::string_view key;
    if (written_key.size() <= sizeof short_key) {
      upper_short_key(short_key, written_key, param_string);
      key = {short_key, written_key.size()};
    } else {
      key_buffer.resize(written_key.size());
      std::transform(written_key.begin(), written_key.end(), key_buffer.begin(),
                     [](char c) { return text::upper_ascii(c); });
      key = key_buffer;
    }
    const std::string_view value = trim(view_of(operand, *eq + 1));
    // One search finds the earlier value of a repeated keyword, which the
    // warning quotes, and the place of the new one.
    const auto [slot, added] = detail::MapSlots::find_or_add(parameters, key, detail::common_map_key(key));
    if (!added && warnings != nullptr && ++duplicates <= MAX_DUPLICATE_PARAMETER_WARNINGS) {
      warnings->push_back(fmt::format("Line {}: duplicate parameter '{}' (previous value {} overwritten by '{}')",
                                      line_number, text::excerpt(key), text::excerpt(repr(*slot)),
                                      text::excerpt(value)));
    }
    if (value.size() >= 2 && value.front() == '(' && value.back() == ')') {
      parse_list_into(list_slot(*slot), view_of(value, 1, value.size() - 2));
    } else {
      unquote_into(text_slot(*slot), value);
    }
  }

  if (duplicates > MAX_DUPLICATE_PARAMETER_WARNINGS) {
    warnings->push_back(fmt::format("Line {}: {} more duplicate parameter(s) overwritten", line_number,
                                    duplicates - MAX_DUPLICATE_PARAMETER_WARNINGS));
  }
  // Asked first: a call that keeps no message costs more than the question.
  if (spdlog::logger& log = logger(); log.should_log(spdlog::level::debug) || log.should_backtrace()) {
    log.debug("parsed {} parameter(s) at line {}", parameters.size(), line_number);
  }
}

}  // namespace detail

ParamDict _parse_parameters(std::string_view param_string, int line_number, std::vector<std::string>* warnings) {
  ParamDict parameters;
  detail::parse_parameters_into(parameters, param_string, line_number, warnings);
  return parameters;
}

void _check_param_balance(std::string_view param_string, int line_number) {
  scan_operands(param_string, line_number, nullptr);
}

std::optional<std::size_t> _find_keyword_eq(std::string_view part, std::u32string_view operator_prefixes) {
  const auto eq = keyword_eq_offset(part, operator_prefixes);
  if (!eq) return std::nullopt;
  return text::char_length(part.substr(0, *eq));
}

std::vector<std::string> _parse_list_parameter(std::string_view list_content) {
  std::vector<std::string> items;
  parse_list_into(items, list_content);
  return items;
}

}  // namespace corvane
