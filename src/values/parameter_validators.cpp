// DISP and dataset-name validation into ValidationResult records.
#include "corvane/values/parameter_validators.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <unicode/uchar.h>

#include "corvane/base/text.hpp"

namespace corvane {
namespace {

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& table, std::string_view value) {
  return std::find(table.begin(), table.end(), value) != table.end();
}

// Sorts a copy, since the table is const and its declared order must stay as it is. The valid
// values in a message therefore come out alphabetically, whatever order the table lists them in.
template <std::size_t N>
std::string join_sorted(const std::array<std::string_view, N>& table) {
  std::array<std::string_view, N> sorted = table;
  std::sort(sorted.begin(), sorted.end());
  return fmt::format("{}", fmt::join(sorted, ", "));
}

// Joined once, on first use, and shared by every later message.
const std::string& valid_status_str() {
  static const std::string joined = join_sorted(DISPValidator::VALID_STATUS);
  return joined;
}
const std::string& valid_normal_term_str() {
  static const std::string joined = join_sorted(DISPValidator::VALID_NORMAL_TERM);
  return joined;
}
const std::string& valid_abnormal_term_str() {
  static const std::string joined = join_sorted(DISPValidator::VALID_ABNORMAL_TERM);
  return joined;
}

bool is_upper_letter(char c) noexcept { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_national(char c) noexcept { return c == '$' || c == '#' || c == '@'; }

// The 40 characters a qualifier may hold: A-Z, 0-9, $, #, @ and the hyphen.
bool is_valid_qualifier_char(char32_t cp) noexcept {
  // Must come before the narrowing below: U+0141 cut down to a char would be 0x41, 'A', and pass
  // as a letter.
  if (cp >= 0x80) return false;
  const char c = static_cast<char>(cp);
  return is_upper_letter(c) || is_digit(c) || is_national(c) || c == '-';
}

// Whole-text match of QUALIFIER_PATTERN; a scan is plainer than a regex here.
bool matches_qualifier_pattern(std::string_view q) noexcept {
  // The size counts bytes. That is enough here, because a byte of 0x80 or above fails the
  // character tests below anyway.
  if (q.empty() || q.size() > 8) return false;
  // Digits and the hyphen are legal later in a qualifier but not first, so "A1" matches and "1A"
  // does not.
  if (!is_upper_letter(q[0]) && !is_national(q[0])) return false;
  return std::all_of(q.begin() + 1, q.end(), [](char c) { return is_valid_qualifier_char(static_cast<unsigned char>(c)); });
}

// Whole-text match of GDG_PATTERN with ASCII digits.
bool matches_gdg_pattern(std::string_view s) noexcept {
  // Three characters are the least that leave something between the parentheses, which keeps
  // inner.front() defined; "()" stops here.
  if (s.size() < 3 || s.front() != '(' || s.back() != ')') return false;
  std::string_view inner = s.substr(1, s.size() - 2);
  // At most one sign is dropped. "(+1)", "(0)" and "(-12)" match, "(+)" fails because nothing is
  // left, and "(+-1)" fails on the second sign.
  if (inner.front() == '+' || inner.front() == '-') inner.remove_prefix(1);
  return !inner.empty() && std::all_of(inner.begin(), inner.end(), is_digit);
}

// A letter in the Unicode sense, so that a qualifier opening with a letter
// outside A-Z is reported for its invalid characters rather than its start.
bool starts_acceptably(std::string_view q) noexcept {
  const auto [cp, len] = text::decode_at(q, 0);
  if (cp < 0x80 && is_national(static_cast<char>(cp))) return true;
  return u_isalpha(static_cast<UChar32>(cp)) != 0;
}

// The distinct invalid characters of `q` in ascending code-point order, each
// written as it appears in the text (an undecodable byte stays that byte).
std::string invalid_chars_of(std::string_view q) {
  // Keying by code point both sorts and removes duplicates, and emplace keeps the first spelling
  // found. "A*B%*" gives "%, *". The views point into `q`, so they are used up before returning.
  std::map<char32_t, std::string_view> invalid;
  for (std::size_t pos = 0; pos < q.size();) {
    const auto [cp, len] = text::decode_at(q, pos);
    if (!is_valid_qualifier_char(cp)) invalid.emplace(cp, q.substr(pos, len));
    pos += len;
  }
  std::string out;
  for (const auto& [cp, spelling] : invalid) {
    if (!out.empty()) out += ", ";
    out += spelling;
  }
  return out;
}

}  // namespace

ValidationResult ValidationResult::valid(std::vector<std::string> warnings) {
  return {true, {}, std::move(warnings)};
}

ValidationResult ValidationResult::invalid(std::vector<std::string> errors, std::vector<std::string> warnings) {
  return {false, std::move(errors), std::move(warnings)};
}

ValidationResult ValidationResult::from_errors(std::vector<std::string> errors, std::vector<std::string> warnings) {
  // Taken before `errors` is moved from, so the flag does not depend on the state of a moved-from
  // vector.
  const bool ok = errors.empty();
  return {ok, std::move(errors), std::move(warnings)};
}

// An absent or empty DISP is valid, and so is a blank one, which splits into a single empty part.
// Errors from the three positions are collected rather than stopping at the first, and warnings
// alone leave the result valid.
ValidationResult DISPValidator::validate(std::optional<std::string_view> disp_value) {
  if (!disp_value || disp_value->empty()) return ValidationResult::valid();
  std::string_view value = text::strip(*disp_value);
  // Removes one outer pair only, so "(NEW" keeps its parenthesis and is reported as an invalid
  // status. The size test also keeps front() and back() off text that stripping has emptied.
  if (value.size() >= 2 && value.front() == '(' && value.back() == ')') value = value.substr(1, value.size() - 2);

  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t comma = value.find(',', start);
    // At the last part `comma` is npos, and substr clamps the oversized count to the end of the
    // text. At least one part is pushed, so parts[0] exists, and "(,CATLG)" gives "" and "CATLG".
    parts.push_back(text::upper_ascii(text::strip(value.substr(start, comma - start))));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }

  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  const std::string& status = parts[0];
  if (!status.empty() && !contains(VALID_STATUS, status)) {
    errors.push_back(fmt::format("Invalid DISP status: {}. Valid values: {}", status, valid_status_str()));
  }
  if (parts.size() >= 2 && !parts[1].empty()) {
    if (!contains(VALID_NORMAL_TERM, parts[1])) {
      errors.push_back(
          fmt::format("Invalid DISP normal termination: {}. Valid values: {}", parts[1], valid_normal_term_str()));
    }
    if (status == "NEW" && parts[1] == "PASS") {
      warnings.emplace_back("DISP=(NEW,PASS) - consider using CATLG or KEEP for permanent datasets");
    }
  }
  if (parts.size() >= 3 && !parts[2].empty() && !contains(VALID_ABNORMAL_TERM, parts[2])) {
    errors.push_back(fmt::format("Invalid DISP abnormal termination: {}. Valid values: {}", parts[2],
                                 valid_abnormal_term_str()));
  }
  // Empty positions count too: "(NEW,,,)" has four parts. Those after the third are not checked.
  if (parts.size() > 3) {
    warnings.push_back(
        fmt::format("DISP has {} parameters, expected 1-3. Extra parameters will be ignored.", parts.size()));
  }
  return ValidationResult::from_errors(std::move(errors), std::move(warnings));
}

// A fault in the overall shape returns at once with a single error, while the length and qualifier
// checks gather all they find. Messages about the whole name quote the caller's own spelling;
// those about a qualifier quote the upper-cased text.
ValidationResult DatasetNameValidator::validate(std::optional<std::string_view> dsn, bool allow_temporary,
                                                bool allow_gdg) {
  if (!dsn || dsn->empty()) return ValidationResult::invalid({"Dataset name is empty"});
  const std::string_view as_passed = *dsn;
  std::string name = text::upper_ascii(text::strip(as_passed));

  // Kept in a flag because the prefix is erased below, and the single-level warning at the end
  // still needs to know.
  const bool is_temporary = name.starts_with("&&");
  if (is_temporary) {
    if (!allow_temporary) {
      return ValidationResult::invalid({fmt::format("Temporary datasets (&&) not allowed: {}", as_passed)});
    }
    name.erase(0, 2);
  }

  // The suffix runs from the last '(' to the end, so "PROD.GDG(+1)" splits into "PROD.GDG" and
  // "(+1)", and any text after the ')' makes the pattern fail.
  if (const std::size_t paren = name.rfind('('); paren != std::string::npos) {
    const std::string gdg_suffix = name.substr(paren);
    if (!matches_gdg_pattern(gdg_suffix)) {
      // Any other parenthesised tail, a member name included, is not a generation.
      return ValidationResult::invalid({"Invalid GDG generation: " + gdg_suffix});
    }
    if (!allow_gdg) return ValidationResult::invalid({fmt::format("GDG datasets not allowed: {}", as_passed)});
    name.erase(paren);
  }

  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  // Measured after the && prefix and the generation are gone, so neither uses up any of the 44
  // characters.
  if (const std::size_t length = text::char_length(name); length > 44) {
    errors.push_back(fmt::format("Dataset name too long: {} characters (max 44)", length));
  }
  // Reached by blank text, by "&&" alone and by a bare generation such as "(0)".
  if (name.empty()) return ValidationResult::invalid({"Dataset name has no qualifiers"});

  std::vector<std::string_view> qualifiers;
  // The qualifiers are views into `name`, which must not change from here on.
  const std::string_view working(name);
  for (std::size_t start = 0;;) {
    const std::size_t dot = working.find('.', start);
    qualifiers.push_back(working.substr(start, dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }

  for (std::size_t i = 0; i < qualifiers.size(); ++i) {
    const std::string_view q = qualifiers[i];
    if (q.empty()) {
      errors.push_back(fmt::format("Empty qualifier at position {}", i + 1));
      continue;
    }
    // Does not skip the checks below, so "1TOOLONGX", with nine characters, is reported both for
    // its length and for its first character.
    if (const std::size_t length = text::char_length(q); length > 8) {
      errors.push_back(fmt::format("Qualifier '{}' too long: {} characters (max 8)", q, length));
    }
    if (matches_qualifier_pattern(q)) continue;
    if (!starts_acceptably(q)) {
      errors.push_back(fmt::format("Qualifier '{}' must start with A-Z, $, #, or @", q));
      continue;
    }
    // The list is empty for a qualifier whose only fault is its length, such as "ABCDEFGHI", which
    // has already been reported.
    if (std::string invalid = invalid_chars_of(q); !invalid.empty()) {
      errors.push_back(fmt::format("Qualifier '{}' contains invalid characters: {}", q, invalid));
    }
  }

  if (qualifiers.size() == 1 && !is_temporary) {
    warnings.push_back(
        fmt::format("Single-level dataset name: {}. Consider using multi-level names.", as_passed));
  }
  // Twenty-three one-character qualifiers with their dots take 45 characters, so this warning
  // comes along with a length error or with errors for empty qualifiers.
  if (qualifiers.size() > 22) {
    warnings.push_back(
        fmt::format("Dataset has {} qualifiers. This is unusual (typical: 2-5).", qualifiers.size()));
  }
  return ValidationResult::from_errors(std::move(errors), std::move(warnings));
}

}  // namespace corvane
