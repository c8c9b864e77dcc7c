// Operand splitting and the DCB and SPACE parameter values.
#include "corvane/values/parameter_ast.hpp"

#include <algorithm>
#include <array>
#include <ostream>
#include <typeinfo>
#include <utility>

#include <fmt/format.h>
#include <gmpxx.h>

#include "base/logging.hpp"
#include "corvane/base/text.hpp"

namespace corvane {
namespace {

// Turns the operand text of DCB and SPACE parameters into named subparameters, from which typed
// values and messages are read later. Parsing drops one outer pair of parentheses, cuts the rest
// at its top-level commas and stores texts or flags in a map, without judging them. The getters
// convert the stored text at each call and give nothing when it does not read as the wanted type;
// the validate methods report values that were read but break a rule. Numbers are kept as
// canonical decimal text of any length, so a huge operand can still be compared and shown in a
// message.
const std::shared_ptr<spdlog::logger>& module_logger() {
  static const auto logger = get_logger("corvane.parameter_ast");
  return logger;
}

// Does not depend on the locale and, unlike std::isdigit, is defined for negative char values.
bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// The empty text needs its own test, because all_of is true for an empty range.
bool all_ascii_digits(std::string_view s) noexcept {
  return !s.empty() && std::all_of(s.begin(), s.end(), is_ascii_digit);
}

// Needed only for division and for the int64 range check; comparisons work on the decimal text
// itself.
mpz_class to_mpz(const BigInt& value) { return mpz_class(value.to_string(), 10); }

// Exact, case-sensitive membership; both tables are sorted.
constexpr std::array<std::string_view, 13> VALID_RECFM = {
    "D", "DB", "F", "FB", "FBA", "FBM", "FBS", "U", "V", "VB", "VBA", "VBM", "VBS"};
constexpr std::array<std::string_view, 5> VALID_DSORG = {"DA", "IS", "PO", "PS", "VS"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& table, std::string_view value) {
  // A binary search relies on the ascending order of the table: an entry added out of place could
  // be missed without any error.
  return std::binary_search(table.begin(), table.end(), value);
}

// Null for a missing key and also for one that holds a flag, so the text getters treat both alike.
// The pointer leads into the map and is good only while the entry stays there.
const std::string* text_at(const Subparameters& subparameters, std::string_view key) {
  const SubparameterValue* value = subparameters.find(key);
  return value == nullptr ? nullptr : std::get_if<std::string>(value);
}

std::optional<std::string> plain(const Subparameters& subparameters, std::string_view key) {
  if (const std::string* text = text_at(subparameters, key)) return *text;
  return std::nullopt;
}

// Only the digits 0-9: a sign, a blank or a decimal point gives nothing.
std::optional<BigInt> digits_only(const Subparameters& subparameters, std::string_view key) {
  const std::string* text = text_at(subparameters, key);
  // "32K" or an empty value therefore gives nothing, the same as a missing key.
  if (text == nullptr || !all_ascii_digits(*text)) return std::nullopt;
  return BigInt::from_decimal(*text);
}

// A signed decimal integer as a dynamic language's int() reads text: white
// space around it, one sign, single underscores between digits.
std::optional<BigInt> signed_integer(const Subparameters& subparameters, std::string_view key) {
  const std::string* text = text_at(subparameters, key);
  if (text == nullptr || text->empty()) return std::nullopt;
  std::string_view s = text::strip(*text);
  std::string digits;
  std::size_t i = 0;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    // Only a minus is kept, so "+5" is collected as "5".
    if (s[0] == '-') digits.push_back('-');
    i = 1;
  }
  bool any_digit = false;
  for (; i < s.size(); ++i) {
    if (is_ascii_digit(s[i])) {
      digits.push_back(s[i]);
      any_digit = true;
    } else if (s[i] == '_' && any_digit && i + 1 < s.size() && is_ascii_digit(s[i + 1])) {
      // The underscore is dropped only between two digits: "1_000" is collected as "1000", while
      // "_1", "1_" and "1__0" give nothing.
      continue;
    } else {
      return std::nullopt;
    }
  }
  // Catches a text of blanks only and a sign with nothing after it.
  if (!any_digit) return std::nullopt;
  return BigInt::from_decimal(digits);
}

// A value stored as text counts as set when it is not empty, whatever it says; parse_space itself
// stores true.
bool flag(const Subparameters& subparameters, std::string_view key) {
  const SubparameterValue* value = subparameters.find(key);
  if (value == nullptr) return false;
  if (const bool* b = std::get_if<bool>(value)) return *b;
  return !std::get<std::string>(*value).empty();
}

// Mapping equality: the same keys with equal values, whatever their order.
bool same_mapping(const Subparameters& a, const Subparameters& b) {
  // With equal sizes, looking up the keys of one side is enough: keys are unique, so the other
  // side can have none left over.
  if (a.size() != b.size()) return false;
  return std::all_of(a.begin(), a.end(), [&b](const auto& entry) {
    const SubparameterValue* other = b.find(entry.first);
    return other != nullptr && *other == entry.second;
  });
}

// The value text without one enclosing pair of parentheses, which need not
// belong together: "(A=1)(B=2)" loses only its first and last character.
std::string_view drop_outer_parens(std::string_view s) {
  // The size is tested first because front() and back() are undefined on an empty view.
  if (s.size() >= 2 && s.front() == '(' && s.back() == ')') return s.substr(1, s.size() - 2);
  return s;
}

}  // namespace

BigInt::BigInt(long long value) : text_(std::to_string(value)) {}

// Builds the canonical form that the comparison relies on: at most a leading minus and no leading
// zeros, so "-007" becomes "-7" and "+0" becomes zero. Anything but digits after the one optional
// sign gives nothing.
std::optional<BigInt> BigInt::from_decimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (!all_ascii_digits(text)) return std::nullopt;
  // For a text of zeros only the search gives npos, which min brings down to the size, the mark
  // for zero tested next.
  const std::size_t first = std::min(text.find_first_not_of('0'), text.size());
  BigInt out;
  if (first == text.size()) return out;  // zero has no sign
  out.text_.clear();
  if (negative) out.text_.push_back('-');
  out.text_.append(text.substr(first));
  return out;
}

// Gives nothing when the number does not fit, rather than wrapping: 9223372036854775807 is
// converted, one more is not.
std::optional<std::int64_t> BigInt::to_int64() const {
  const mpz_class value = to_mpz(*this);
  if (!mpz_fits_slong_p(value.get_mpz_t())) return std::nullopt;
  // GMP hands the number over as a long, so the build must stop on platforms where long has 32
  // bits.
  static_assert(sizeof(long) == sizeof(std::int64_t), "mpz_get_si must cover int64");
  return static_cast<std::int64_t>(mpz_get_si(value.get_mpz_t()));
}

std::strong_ordering operator<=>(const BigInt& a, const BigInt& b) noexcept {
  // Canonical texts order like their numbers: sign, then length, then digits.
  const bool an = a.is_negative();
  const bool bn = b.is_negative();
  if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
  // Without leading zeros the longer text is the larger magnitude: "12" beats "9" although "1"
  // sorts before "9". Equal lengths are decided digit by digit.
  std::strong_ordering magnitude = a.text_.size() <=> b.text_.size();
  if (magnitude == 0) magnitude = a.text_.compare(b.text_) <=> 0;
  // Reverses the order for two negatives: "-12" is longer than "-5" and therefore less.
  if (an) return 0 <=> magnitude;
  return magnitude;
}

std::ostream& operator<<(std::ostream& os, const BigInt& value) { return os << value.to_string(); }

ParameterNode::ParameterNode(std::string raw_value, int line_number)
    : raw_value(std::move(raw_value)), line_number(line_number) {}

// The exact types must match before the fields are compared, because same_fields of a derived type
// casts its argument without a check. A DCB value thus never equals a SPACE value, even with the
// same fields.
bool operator==(const ParameterNode& a, const ParameterNode& b) {
  return typeid(a) == typeid(b) && a.same_fields(b);
}

// The line counts as well, so the same text read from two lines gives unequal nodes.
bool ParameterNode::same_fields(const ParameterNode& other) const {
  return raw_value == other.raw_value && line_number == other.line_number;
}

NestedParameter::NestedParameter(std::string raw_value, int line_number, std::string key,
                                 Subparameters subparameters)
    : ParameterNode(std::move(raw_value), line_number),
      key(std::move(key)),
      subparameters(std::move(subparameters)) {}

bool NestedParameter::same_fields(const ParameterNode& other) const {
  // Relies on operator== having found both types equal.
  const auto& o = static_cast<const NestedParameter&>(other);
  return ParameterNode::same_fields(other) && key == o.key && same_mapping(subparameters, o.subparameters);
}

std::optional<std::string> DCBParameter::recfm() const { return plain(subparameters, "RECFM"); }
std::optional<BigInt> DCBParameter::lrecl() const { return digits_only(subparameters, "LRECL"); }
std::optional<BigInt> DCBParameter::blksize() const { return digits_only(subparameters, "BLKSIZE"); }
std::optional<BigInt> DCBParameter::bufno() const { return digits_only(subparameters, "BUFNO"); }
std::optional<std::string> DCBParameter::dsorg() const { return plain(subparameters, "DSORG"); }

// Collects all messages instead of stopping at the first. A value that is missing or that its
// getter cannot read gives no message here: "LRECL=ABC" counts as no record length.
std::vector<std::string> DCBParameter::validate() const {
  std::vector<std::string> messages;
  const auto record_format = recfm();
  const auto record_length = lrecl();
  const auto block_size = blksize();
  const auto organisation = dsorg();

  if (record_format && !record_format->empty() && !contains(VALID_RECFM, *record_format)) {
    messages.push_back("Invalid RECFM value: " + *record_format);
  }
  if (record_length && (*record_length < 1 || *record_length > 32760)) {
    messages.push_back("LRECL out of range (1-32760): " + record_length->to_string());
  }
  if (block_size) {
    if (*block_size < 1 || *block_size > 32760) {
      messages.push_back("BLKSIZE out of range (1-32760): " + block_size->to_string());
    }
    // A zero record length was reported above and must not reach the division.
    if (record_length && !record_length->is_zero() && record_format && !record_format->empty() &&
        record_format->front() == 'F' && to_mpz(*block_size) % to_mpz(*record_length) != 0) {
      // Reached for a RECFM that starts with "F": LRECL 80 with BLKSIZE 27920 divides evenly (349
      // records), with 27900 it leaves 60 and is reported. A block size out of range is tested
      // too, so 40001 with LRECL 80 gives two messages.
      messages.push_back(fmt::format("BLKSIZE ({}) should be multiple of LRECL ({}) for fixed-length records",
                                     block_size->to_string(), record_length->to_string()));
    }
  }
  if (organisation && !organisation->empty() && !contains(VALID_DSORG, *organisation)) {
    messages.push_back("Invalid DSORG value: " + *organisation);
  }
  return messages;
}

std::optional<std::string> SPACEParameter::unit() const { return plain(subparameters, "_unit"); }
// Quantities are read with their sign, so that "-5" reaches validate() and is reported;
// digits_only would give nothing for it.
std::optional<BigInt> SPACEParameter::primary() const { return signed_integer(subparameters, "_primary"); }
std::optional<BigInt> SPACEParameter::secondary() const { return signed_integer(subparameters, "_secondary"); }
std::optional<BigInt> SPACEParameter::directory() const { return signed_integer(subparameters, "_directory"); }
bool SPACEParameter::rlse() const { return flag(subparameters, "RLSE"); }
bool SPACEParameter::contig() const { return flag(subparameters, "CONTIG"); }
bool SPACEParameter::round() const { return flag(subparameters, "ROUND"); }

std::vector<std::string> SPACEParameter::validate() const {
  std::vector<std::string> messages;
  // A unit made only of digits is accepted beside TRK and CYL, as in SPACE=(800,(10,5)), where it
  // is a block length.
  if (const auto u = unit(); u && !u->empty() && *u != "TRK" && *u != "CYL" && !all_ascii_digits(*u)) {
    messages.push_back("Invalid SPACE unit: " + *u);
  }
  // Zero is refused for the primary quantity but allowed for the secondary quantity and the
  // directory blocks.
  if (const auto p = primary(); p && *p < 1) {
    messages.push_back("Primary space must be > 0: " + p->to_string());
  }
  if (const auto s = secondary(); s && *s < 0) {
    messages.push_back("Secondary space cannot be negative: " + s->to_string());
  }
  if (const auto d = directory(); d && *d < 0) {
    messages.push_back("Directory blocks cannot be negative: " + d->to_string());
  }
  return messages;
}

// Cuts at commas outside apostrophes and parentheses and trims each part: "A,(B,C),'D,E'" gives
// the three parts "A", "(B,C)" and "'D,E'". Quotes and parentheses stay in the parts.
std::vector<std::string> ParameterParser::_split_parameters(std::string_view param_string) const {
  std::vector<std::string> parts;
  // Only ASCII bytes steer the scan, so walking bytes is walking characters here.
  std::size_t start = 0;
  int paren_depth = 0;
  bool in_quotes = false;
  const std::size_t n = param_string.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = param_string[i];
    if (in_quotes) {
      if (c == '\'') {
        // Without this look ahead, the first apostrophe of a doubled pair would end the string,
        // and the second would open a new one.
        if (i + 1 < n && param_string[i + 1] == '\'') {
          ++i;  // a doubled apostrophe is one literal apostrophe of the string
        } else {
          in_quotes = false;
        }
      }
      // Parentheses and commas inside a quoted string must not reach the switch below.
      continue;
    }
    switch (c) {
      case '\'': in_quotes = true; break;
      case '(': ++paren_depth; break;
      case ')': --paren_depth; break;
      case ',':
        if (paren_depth == 0) {
          parts.emplace_back(text::strip(param_string.substr(start, i - start)));
          start = i + 1;
        }
        break;
      default: break;
    }
  }
  // No comma follows the last part, so it is added here. Empty parts are then dropped at the end
  // only: "TRK,,RLSE" keeps its empty middle, since positions carry meaning, and an empty text
  // gives no parts at all.
  parts.emplace_back(text::strip(param_string.substr(start)));
  while (!parts.empty() && parts.back().empty()) parts.pop_back();
  return parts;
}

DCBParameter ParameterParser::parse_dcb(std::string_view dcb_string, int line_number) const {
  // White space goes first, because the parentheses are looked for only at the very ends of the
  // text.
  const std::string_view value = drop_outer_parens(text::strip(dcb_string));
  Subparameters subparams;
  for (const std::string& part : _split_parameters(value)) {
    const std::size_t eq = part.find('=');
    // A positional subparameter (a model dataset, a backward reference) has no
    // keyword to file it under.
    if (eq == std::string::npos) continue;
    const std::string_view p(part);
    // The cut is at the first "=", so a later one stays in the value. Only the keyword is
    // upper-cased: "recfm=fb" is filed under RECFM as "fb", which validate() reports, its table
    // being case-sensitive.
    subparams.set(text::upper_ascii(text::strip(p.substr(0, eq))), std::string(text::strip(p.substr(eq + 1))));
  }
  module_logger()->debug("parsed DCB at line {} into {} subparameter(s)", line_number, subparams.size());
  // The raw text kept in the node is the one without the outer parentheses.
  return DCBParameter(std::string(value), line_number, "DCB", std::move(subparams));
}

SPACEParameter ParameterParser::parse_space(std::string_view space_string, int line_number) const {
  const std::string_view value = drop_outer_parens(text::strip(space_string));
  const std::vector<std::string> parts = _split_parameters(value);
  Subparameters subparams;
  // Keys that start with "_" hold what SPACE gives by position; the flags are filed under their
  // own names.
  if (!parts.empty()) subparams.set("_unit", text::upper_ascii(text::strip(parts[0])));
  if (parts.size() >= 2) {
    // A plain cut: quantities are numbers, so no quote or parenthesis protects a comma.
    const std::string_view quantities = drop_outer_parens(text::strip(parts[1]));
    static constexpr std::array<std::string_view, 3> keys = {"_primary", "_secondary", "_directory"};
    std::size_t start = 0;
    for (const std::string_view key : keys) {
      const std::size_t comma = quantities.find(',', start);
      // At the last quantity comma is npos, and substr limits the oversized count to the end of
      // the text. "(10,5)" sets "_primary" and "_secondary" only; "(10,,20)" stores an empty
      // "_secondary", which the getter reads as no value. Anything after a third comma is ignored.
      subparams.set(key, std::string(text::strip(quantities.substr(start, comma - start))));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  }
  // From the third part on, the order does not matter: "CYL,(5,1),RLSE,CONTIG" sets both flags.
  // Unknown words are stored the same way, without a message.
  for (std::size_t i = 2; i < parts.size(); ++i) subparams.set(text::upper_ascii(text::strip(parts[i])), true);
  module_logger()->debug("parsed SPACE at line {} into {} subparameter(s)", line_number, subparams.size());
  return SPACEParameter(std::string(value), line_number, "SPACE", std::move(subparams));
}

}  // namespace corvane
