/*
 * Checks the DISP and dataset name validators by comparing whole results: the validity flag, the
 * errors and the warnings, with exact wording and order. Each validator has a table of inputs and
 * expected results that one loop runs through, so a new rule usually means a new row. The expected
 * results come from two small helpers, and a custom printer makes a mismatch readable. Warnings
 * leave a result valid; errors do not.
 */
#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane/values/parameter_validators.hpp"

namespace corvane {

// Readable failure output for whole-result comparisons.
void PrintTo(const ValidationResult& result, std::ostream* os) {
  // GoogleTest finds PrintTo through argument-dependent lookup, so it has to stay in the namespace
  // of ValidationResult; moved into the unnamed namespace below, it would no longer be picked up.
  auto list = [os](const std::vector<std::string>& items) {
    *os << "[";
    // Quotes around each item keep empty texts and stray spaces visible: two items print as ["a",
    // "b"], an empty list as [].
    for (std::size_t i = 0; i < items.size(); ++i) *os << (i ? ", " : "") << '"' << items[i] << '"';
    *os << "]";
  };
  *os << "{is_valid=" << (result.is_valid ? "true" : "false") << ", errors=";
  list(result.errors);
  *os << ", warnings=";
  list(result.warnings);
  *os << "}";
}

namespace {

using Texts = std::vector<std::string>;

// Both helpers fill the fields directly instead of calling valid() or invalid(), so the validator
// tests do not depend on the constructors tested next.
ValidationResult ok(Texts warnings = {}) { return {true, {}, std::move(warnings)}; }
ValidationResult bad(Texts errors, Texts warnings = {}) { return {false, std::move(errors), std::move(warnings)}; }

TEST(ValidationResult, ClassLevelConstructors) {
  EXPECT_EQ(ValidationResult::valid(), (ValidationResult{true, {}, {}}));
  EXPECT_EQ(ValidationResult::valid({}), (ValidationResult{true, {}, {}}));
  EXPECT_EQ(ValidationResult::valid({"w"}), (ValidationResult{true, {}, {"w"}}));
  // An explicit invalid result stays invalid even without errors, whereas from_errors takes its
  // validity from whether the error list is empty.
  EXPECT_EQ(ValidationResult::invalid({}), (ValidationResult{false, {}, {}}));
  EXPECT_EQ(ValidationResult::invalid({"e"}, {"w"}), (ValidationResult{false, {"e"}, {"w"}}));
  EXPECT_EQ(ValidationResult::from_errors({}), (ValidationResult{true, {}, {}}));
  EXPECT_EQ(ValidationResult::from_errors({}, {"w"}), (ValidationResult{true, {}, {"w"}}));
  EXPECT_EQ(ValidationResult::from_errors({"e1", "e2"}), (ValidationResult{false, {"e1", "e2"}, {}}));
  // These two show that equality looks at the warnings and at the flag itself, which the table
  // tests below rely on.
  EXPECT_NE(ValidationResult::valid({"w"}), ValidationResult::valid({"x"}));
  EXPECT_NE(ValidationResult::invalid({}), ValidationResult::valid());
}

TEST(DISPValidator, TablesAreSortedAndPassIsNotAbnormal) {
  EXPECT_TRUE(std::is_sorted(DISPValidator::VALID_STATUS.begin(), DISPValidator::VALID_STATUS.end()));
  EXPECT_TRUE(std::is_sorted(DISPValidator::VALID_NORMAL_TERM.begin(), DISPValidator::VALID_NORMAL_TERM.end()));
  EXPECT_TRUE(
      std::is_sorted(DISPValidator::VALID_ABNORMAL_TERM.begin(), DISPValidator::VALID_ABNORMAL_TERM.end()));
  // PASS is accepted as a normal termination only: in "OLD,PASS,PASS" the second field is fine and
  // the third is an error.
  EXPECT_EQ(std::count(DISPValidator::VALID_ABNORMAL_TERM.begin(), DISPValidator::VALID_ABNORMAL_TERM.end(), "PASS"),
            0);
}

TEST(DISPValidator, Validate) {
  // The allowed values are spelled out here rather than read from the validator's tables, so a
  // wrong table entry cannot quietly change the expectation too.
  const std::string status_err = ". Valid values: MOD, NEW, OLD, SHR";
  const std::string normal_err = ". Valid values: CATLG, DELETE, KEEP, PASS, UNCATLG";
  const std::string abnormal_err = ". Valid values: CATLG, DELETE, KEEP, UNCATLG";
  // Given only for NEW with PASS as the normal termination, in either letter case; "MOD,PASS" gets
  // no warning. It comes before the warning about extra parameters.
  const std::string new_pass = "DISP=(NEW,PASS) - consider using CATLG or KEEP for permanent datasets";
  struct Case { std::optional<std::string> disp; ValidationResult expected; };
  // One outer pair of parentheses is removed, and only when both are there: "((OLD))" is checked
  // as "(OLD)", while "(SHR" keeps its bracket and fails. Fields are trimmed and upper-cased, and
  // an empty one is skipped without moving the others, so "NEW,,PASS" fails on its third field.
  // Fields past the third are counted but not checked. Trailing empty fields count as well:
  // "NEW,PASS,," has 4.
  const std::vector<Case> cases = {
      {std::nullopt, ok()},
      {"", ok()},
      {"   ", ok()},
      {"()", ok()},
      {"( shr )", ok()},
      {"NEW,CATLG,DELETE", ok()},
      {"(NEW,CATLG,DELETE)", ok()},
      {"(mod,uncatlg,keep)", ok()},
      {",DELETE", ok()},
      {",,", ok()},
      {"new , pass", ok({new_pass})},
      {"MOD,PASS", ok()},
      {"xyz", bad({"Invalid DISP status: XYZ" + status_err})},
      {"(SHR", bad({"Invalid DISP status: (SHR" + status_err})},
      {"SHR)", bad({"Invalid DISP status: SHR)" + status_err})},
      {"((OLD))", bad({"Invalid DISP status: (OLD)" + status_err})},
      {"OLD,PASS,PASS", bad({"Invalid DISP abnormal termination: PASS" + abnormal_err})},
      {"NEW,,PASS", bad({"Invalid DISP abnormal termination: PASS" + abnormal_err})},
      {"OLD,KEPT", bad({"Invalid DISP normal termination: KEPT" + normal_err})},
      {"NEW,'PASS'", bad({"Invalid DISP normal termination: 'PASS'" + normal_err})},
      {"SHR,KEEP,KEEP,X,Y", ok({"DISP has 5 parameters, expected 1-3. Extra parameters will be ignored."})},
      {"NEW,PASS,,", ok({new_pass, "DISP has 4 parameters, expected 1-3. Extra parameters will be ignored."})},
      {"BAD,WORSE,WORST,EXTRA",
       bad({"Invalid DISP status: BAD" + status_err, "Invalid DISP normal termination: WORSE" + normal_err,
            "Invalid DISP abnormal termination: WORST" + abnormal_err},
           {"DISP has 4 parameters, expected 1-3. Extra parameters will be ignored."})},
      {"NEW,PASS,PASS,X",
       bad({"Invalid DISP abnormal termination: PASS" + abnormal_err},
           {new_pass, "DISP has 4 parameters, expected 1-3. Extra parameters will be ignored."})},
  };
  for (const auto& c : cases) {
    // The view points into the string held by the case, which outlives the call. A missing value
    // stays distinct from an empty string.
    const auto in = c.disp ? std::optional<std::string_view>(*c.disp) : std::nullopt;
    EXPECT_EQ(DISPValidator::validate(in), c.expected) << c.disp.value_or("(nothing)");
  }
}

// The separator goes before every item but the first, so "A" three times with "." gives "A.A.A"; a
// count of zero gives an empty string.
std::string repeat_joined(const std::string& item, int count, const std::string& sep) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? sep : "") + item;
  return out;
}

TEST(DatasetNameValidator, Validate) {
  const std::string a45(45, 'A');
  const std::string name44 = repeat_joined("ABCDEFGH", 5, ".");  // five qualifiers of 8, four periods
  // 23 letters and 22 periods make 45 characters, so this name gets the length error along with
  // the warning about many qualifiers. With 22 letters and 21 periods the next one has 43
  // characters and gets neither.
  const std::string q23 = repeat_joined("A", 23, ".");
  const std::string q22 = repeat_joined("A", 22, ".");
  // Starts with the closing quote, so a row supplies only the opening quote and the qualifier.
  const std::string must_start = "' must start with A-Z, $, #, or @";
  struct Case {
    std::optional<std::string> dsn;
    // When this is false, a name starting with && is refused even after leading spaces, and the
    // message quotes the input untrimmed and in its own case.
    bool allow_temporary;
    // Applies only to a well-formed generation: "lib.pds(member)" reports an invalid generation
    // whether this is true or false.
    bool allow_gdg;
    ValidationResult expected;
  };
  // The generation runs from the last opening parenthesis to the end, so "A.B(1)(2)" leaves "B(1)"
  // as a qualifier. Neither it nor a leading && counts towards the 44 characters. Lengths are in
  // characters, not bytes, and only a-z is upper-cased. A bad first character replaces the check
  // for invalid characters, but not the one for length. Invalid characters are listed once each,
  // in code point order: "a%b%!" gives "!, %". The literal "\xFF" "A.B" is split because a hex
  // escape would otherwise take in the A.
  const std::vector<Case> cases = {
      {std::nullopt, true, true, bad({"Dataset name is empty"})},
      {"", true, true, bad({"Dataset name is empty"})},
      {"SYS1.PARMLIB", true, true, ok()},
      {"$#@.A-B", true, true, ok()},
      {" sys1.parmlib ", true, true, ok()},
      {"payroll", true, true, ok({"Single-level dataset name: payroll. Consider using multi-level names."})},
      {"&&TEMP", true, true, ok()},
      {"&&temp", false, true, bad({"Temporary datasets (&&) not allowed: &&temp"})},
      {"  &&temp ", false, true, bad({"Temporary datasets (&&) not allowed:   &&temp "})},
      {"&&", true, true, bad({"Dataset name has no qualifiers"})},
      {"   ", true, true, bad({"Dataset name has no qualifiers"})},
      {"MY.GDG(+1)", true, true, ok()},
      {"MY.GDG(0)", true, true, ok()},
      {"MY.GDG(-2)", true, true, ok()},
      {"MY.GDG(+1)", false, true, ok()},
      {"my.gdg(+1)", true, false, bad({"GDG datasets not allowed: my.gdg(+1)"})},
      {"lib.pds(member)", true, true, bad({"Invalid GDG generation: (MEMBER)"})},
      {"lib.pds(member)", true, false, bad({"Invalid GDG generation: (MEMBER)"})},
      {"A.B(", true, true, bad({"Invalid GDG generation: ("})},
      {"A.B()", true, true, bad({"Invalid GDG generation: ()"})},
      {"A.B(+)", true, true, bad({"Invalid GDG generation: (+)"})},
      {"A.B(+-1)", true, true, bad({"Invalid GDG generation: (+-1)"})},
      {"A(+1)B", true, true, bad({"Invalid GDG generation: (+1)B"})},
      {"A.B(1)(2)", true, true, bad({"Qualifier 'B(1)' contains invalid characters: (, )"})},
      {"(+1)", true, true, bad({"Dataset name has no qualifiers"})},
      {"&&TEMP(+1)", true, true, ok()},
      {"&&TEMP(+1)", true, false, bad({"GDG datasets not allowed: &&TEMP(+1)"})},
      {"&&TEMP(X)", true, true, bad({"Invalid GDG generation: (X)"})},
      {"A..B", true, true, bad({"Empty qualifier at position 2"})},
      {".", true, true, bad({"Empty qualifier at position 1", "Empty qualifier at position 2"})},
      {"A.B.", true, true, bad({"Empty qualifier at position 3"})},
      {"ABCDEFGHI.X", true, true, bad({"Qualifier 'ABCDEFGHI' too long: 9 characters (max 8)"})},
      {"9ABCDEFGHI.X", true, true,
       bad({"Qualifier '9ABCDEFGHI' too long: 10 characters (max 8)", "Qualifier '9ABCDEFGHI" + must_start})},
      {"-A.B", true, true, bad({"Qualifier '-A" + must_start})},
      {"&TEMP.B", true, true, bad({"Qualifier '&TEMP" + must_start})},
      {"A%B&C.X", true, true, bad({"Qualifier 'A%B&C' contains invalid characters: %, &"})},
      {"a%b%!.x", true, true, bad({"Qualifier 'A%B%!' contains invalid characters: !, %"})},
      {"A B.C", true, true, bad({"Qualifier 'A B' contains invalid characters:  "})},
      {"0.1.2", true, true,
       bad({"Qualifier '0" + must_start, "Qualifier '1" + must_start, "Qualifier '2" + must_start})},
      {a45, true, true,
       bad({"Dataset name too long: 45 characters (max 44)", "Qualifier '" + a45 + "' too long: 45 characters (max 8)"},
           {"Single-level dataset name: " + a45 + ". Consider using multi-level names."})},
      {q23, true, true,
       bad({"Dataset name too long: 45 characters (max 44)"},
           {"Dataset has 23 qualifiers. This is unusual (typical: 2-5)."})},
      {q22, true, true, ok()},
      {name44, true, true, ok()},
      {"&&" + name44, true, true, ok()},
      {name44 + "(+1)", true, true, ok()},
      {"&&" + name44 + "(-10)", true, true, ok()},
      {name44 + "X", true, true,
       bad({"Dataset name too long: 45 characters (max 44)",
            "Qualifier 'ABCDEFGHX' too long: 9 characters (max 8)"})},
      {"&&A..B", true, true, bad({"Empty qualifier at position 2"})},
      // A letter outside A-Z starts a qualifier acceptably and is then named as invalid.
      {"\u00C9A.B", true, true, bad({"Qualifier '\u00C9A' contains invalid characters: \u00C9"})},
      {"\u00E9a.b", true, true, bad({"Qualifier '\u00E9A' contains invalid characters: \u00E9"})},
      {"A\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9.B", true, true,
       bad({"Qualifier 'A\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9' too long: 9 characters (max 8)",
            "Qualifier 'A\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9' contains invalid characters: \u00C9"})},
      {"A\u00DF%\u00C9.B", true, true,
       bad({"Qualifier 'A\u00DF%\u00C9' contains invalid characters: %, \u00C9, \u00DF"})},
      {"\u20ACA.B", true, true, bad({"Qualifier '\u20ACA" + must_start})},
      {"\u0663A.B", true, true, bad({"Qualifier '\u0663A" + must_start})},
      {"A.B(+\u0663)", true, true, bad({"Invalid GDG generation: (+\u0663)"})},
      {"\xFF" "A.B", true, true, bad({"Qualifier '\xFF" "A" + must_start})},
      {"A\xFF.B", true, true, bad({"Qualifier 'A\xFF' contains invalid characters: \xFF"})},
  };
  for (const auto& c : cases) {
    const auto in = c.dsn ? std::optional<std::string_view>(*c.dsn) : std::nullopt;
    EXPECT_EQ(DatasetNameValidator::validate(in, c.allow_temporary, c.allow_gdg), c.expected)
        << c.dsn.value_or("(nothing)") << " allow_temporary=" << c.allow_temporary << " allow_gdg=" << c.allow_gdg;
  }
  // Confirms that the rows built on name44 sit exactly on the limit, so that adding one X really
  // gives 45.
  ASSERT_EQ(name44.size(), 44u);
  // Checks the default arguments: if temporary names were refused by default, the left side would
  // carry an error.
  EXPECT_EQ(DatasetNameValidator::validate("&&TEMP"), DatasetNameValidator::validate("&&TEMP", true, true));
}

}  // namespace
}  // namespace corvane
