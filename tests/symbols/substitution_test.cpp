// Symbol scope and &NAME substitution of the explosion module.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <stdexcept>

#include <spdlog/sinks/ostream_sink.h>

#include "corvane/base/errors.hpp"
#include "corvane/symbols/substitution.hpp"
#include "base/logging.hpp"
#include "symbols/substitution_pass.hpp"
#include "corvane/values/parameter_ast.hpp"
#include "corvane/reading/statement_parser.hpp"
#include "support/fixtures.hpp"
#include "support/log_capture.hpp"

namespace corvane {
namespace {

using Strings = std::vector<std::string>;
using Opt = std::optional<std::string>;
using testing::RecordingProvider;

// Fails on every call, so a test can tell whether a lookup got as far as the provider and what
// becomes of its exception.
class ThrowingProvider : public SystemSymbolProvider {
 public:
  std::optional<std::string> get_symbol(std::string_view) const override {
    throw std::runtime_error("provider down");
  }
};

// One source per precedence level, with names that show where a value came from.
SymbolScope make_scope(std::shared_ptr<SystemSymbolProvider> provider = nullptr) {
  // Neighbouring sources overlap on purpose: PREC is in the EXEC overrides and the procedure
  // defaults, SETP in the defaults and the SET symbols, SETSYS in the SET symbols and the system
  // table. A lookup that took the sources in another order would return a different word.
  SymbolScope s;
  s.exec_overrides = {{"PREC", std::string("EXEC")},
                      {"UNITS", Strings{"SYSDA", "2"}},
                      {"EMPTY", std::string("")}};
  s.proc_params = {{"PREC", std::string("PROC")}, {"PPONLY", std::string("PP")}, {"SETP", std::string("FROMPROC")}};
  // AMP holds text that looks like a reference, to show that inserted values are not scanned
  // again. The key "lower" cannot be reached: resolve looks names up in upper case, and a
  // reference in a text has to begin with a character valid in an upper-case name.
  s.set_symbols = {{"VAR", "X"},        {"A", "VA"},         {"HLQ", "PROD"}, {"SETP", "FROMSET"},
                   {"SETSYS", "FROMSET"}, {"AMP", "&VAR"},     {"1", "ONE"},    {"@X", "AT"},
                   {"lower", "NEVER"}};
  // Without an argument the scope still gets a provider, a new one on each call. A test that needs
  // a scope with no provider has to build a SymbolScope itself.
  s.system_provider = provider ? std::move(provider)
                               : std::make_shared<RecordingProvider>(OrderedMap<std::string>{
                                     {"SYSUID", "TESTUSER"}, {"SETSYS", "FROMSYS"}, {"SYSEMPTY", ""}});
  return s;
}

// A table of texts with the options, result and warnings each must give. The rows share one scope,
// so they also rely on substitution leaving the scope as it was.
TEST(SubstituteSymbols, Cases) {
  struct Case {
    const char* text;
    SubstitutionOptions flags;  // `warnings` is supplied by the loop
    std::string expected;
    Strings warnings;
  };
  const SubstitutionOptions keep{.collapse_double_amp = false};
  const SubstitutionOptions allow{.allow_undefined = true};
  // Both flags together show that allow_undefined outranks strict: LIB(&MEM) comes back as written
  // where strict alone would throw.
  const SubstitutionOptions allow_strict{.strict = true, .allow_undefined = true};
  // Pairs of ampersands are taken from the left before any name is read. In &&&A the first two
  // become one literal ampersand and the third starts the reference &A, giving &VA. In &Var the
  // name is only V, because the lower-case "a" cannot belong to it, so V is blanked and "ar"
  // stays. An undefined reference that is kept also keeps its closing period, as in &MEM..X.
  const Case cases[] = {
      // Names and the closing period.
      {"&VAR", {}, "X", {}},
      {"&VAR.SUFFIX", {}, "XSUFFIX", {}},
      {"&VAR..SUFFIX", {}, "X.SUFFIX", {}},
      {"&HLQ..LOAD.&VAR.&VAR", {}, "PROD.LOAD.XX", {}},
      {"A&VAR.B", {}, "AXB", {}},
      {"&1", {}, "ONE", {}},
      {"&@X", {}, "AT", {}},
      {"\xC3\xA9&VAR\xC3\xA9", {}, "\xC3\xA9X\xC3\xA9", {}},
      // "&&" is never a reference.
      {"&&NAME", {}, "&NAME", {}},
      {"&&NAME", keep, "&&NAME", {}},
      {"&&VAR", {}, "&VAR", {}},  // the collapsed "&VAR" is not substituted again
      {"&&&A", {}, "&VA", {}},
      {"&&&A", keep, "&&VA", {}},
      {"&&&&", {}, "&&", {}},
      {"&&&&", keep, "&&&&", {}},
      // Not references: left exactly as written.
      {"&mem", {}, "&mem", {}},
      {"&lower", {}, "&lower", {}},
      {"A&", {}, "A&", {}},
      {"A & B", {}, "A & B", {}},
      {"&-X,&(X),&.X", {}, "&-X,&(X),&.X", {}},
      {"NO SYMBOLS HERE", {}, "NO SYMBOLS HERE", {}},
      {"", {}, "", {}},
      // A name ends at the first character that cannot be part of it.
      {"&Var", {}, "ar", {"unresolved symbol &V in '&Var' resolved to empty string"}},
      {"&VAR-1", {}, "X-1", {}},
      // Precedence: EXEC overrides, procedure defaults, SET symbols, system symbols.
      {"&PREC", {}, "EXEC", {}},
      {"&PPONLY", {}, "PP", {}},
      {"&SETP", {}, "FROMPROC", {}},
      {"&SETSYS", {}, "FROMSET", {}},
      {"&SYSUID", {}, "TESTUSER", {}},
      // An empty value is a value: replaced by nothing, no warning, never strict.
      {"A&EMPTY.B", {}, "AB", {}},
      {"A&SYSEMPTY.B", {.strict = true}, "AB", {}},
      // Values are inserted literally; a list goes in as JCL text.
      {"&AMP", {}, "&VAR", {}},
      {"UNIT=&UNITS", {}, "UNIT=(SYSDA,2)", {}},
      // Undefined references.
      {"LIB(&MEM)", {}, "LIB()", {"unresolved symbol &MEM in 'LIB(&MEM)' resolved to empty string"}},
      {"&U1..&U2.X", {},
       ".X",
       {"unresolved symbol &U1 in '&U1..&U2.X' resolved to empty string",
        "unresolved symbol &U2 in '&U1..&U2.X' resolved to empty string"}},
      {"LIB(&MEM.)", allow, "LIB(&MEM.)", {}},
      {"LIB(&MEM)", allow_strict, "LIB(&MEM)", {}},
      {"&&T.&MEM..X", allow, "&T.&MEM..X", {}},
  };
  const auto scope = make_scope();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Strings warnings;
    // The rows are const and hold no warning list, so each run works on a copy of the flags that
    // points at this iteration's list.
    SubstitutionOptions options = c.flags;
    options.warnings = &warnings;
    EXPECT_EQ(substitute_symbols(c.text, scope, options), c.expected);
    EXPECT_EQ(warnings, c.warnings);
    // Without a list the same text gives the same result, silently.
    options.warnings = nullptr;
    EXPECT_EQ(substitute_symbols(c.text, scope, options), c.expected);
  }
}

// A caller may collect the messages of many texts in one list, so a call must not clear what is
// already there.
TEST(SubstituteSymbols, WarningsAreOnlyAppended) {
  Strings warnings{"earlier"};
  EXPECT_EQ(substitute_symbols("&NOPE", make_scope(), {.warnings = &warnings}), "");
  EXPECT_EQ(warnings, (Strings{"earlier", "unresolved symbol &NOPE in '&NOPE' resolved to empty string"}));
}

// The limit is 20 messages for a text. With 23 undefined names, U0 to U19 get their own message
// and the last three share a count, so the list ends with 21 entries. The references are still all
// blanked, and only the X of &VAR remains.
TEST(SubstituteSymbols, CountsUndefinedReferencesPastTheLimitInOneMessage) {
  std::string text;
  // No separator is needed between the references, since the next ampersand ends the name before
  // it. The whole text stays under 200 characters, so the messages quote it uncut.
  for (int i = 0; i < 23; ++i) text += "&U" + std::to_string(i);
  Strings warnings;
  EXPECT_EQ(substitute_symbols(text + "&VAR", make_scope(), {.warnings = &warnings}), "X");
  ASSERT_EQ(warnings.size(), MAX_UNRESOLVED_SYMBOL_WARNINGS + 1);
  EXPECT_EQ(warnings[19], "unresolved symbol &U19 in '" + text + "&VAR' resolved to empty string");
  EXPECT_EQ(warnings[20], "3 more unresolved symbol(s) in '" + text + "&VAR' resolved to empty string");
}

// UNDEF1 stops the work, so UNDEF2 is never reported. The exception carries the name and the full
// text separately from its message, and the warning list stays empty because the error takes the
// place of a warning.
TEST(SubstituteSymbols, StrictThrowsAtTheFirstUndefinedReference) {
  Strings warnings;
  try {
    substitute_symbols("A(&UNDEF1)&UNDEF2", make_scope(), {.strict = true, .warnings = &warnings});
    // Reached only when nothing was thrown; without it the test would pass silently in that case.
    FAIL() << "no exception";
  } catch (const UndefinedSymbolError& e) {
    EXPECT_EQ(e.symbol_name(), "UNDEF1");
    EXPECT_EQ(e.source_text(), Opt("A(&UNDEF1)&UNDEF2"));
    EXPECT_STREQ(e.what(), "Undefined symbol &UNDEF1 in 'A(&UNDEF1)&UNDEF2'");
  }
  EXPECT_TRUE(warnings.empty());
}

// The provider is the last source. SETSYS and PREC are found earlier and &mem is not a reference,
// so only SYSUID and NOPE reach it. NOPE is asked for and then blanked, which leaves the trailing
// space in the result.
TEST(SubstituteSymbols, ProviderIsAskedOnlyWhenNoOtherSourceHoldsTheName) {
  auto provider = std::make_shared<RecordingProvider>(OrderedMap<std::string>{{"SYSUID", "U"}});
  const auto scope = make_scope(provider);
  EXPECT_EQ(substitute_symbols("&SETSYS &PREC &SYSUID &mem &NOPE", scope), "FROMSET EXEC U &mem ");
  EXPECT_EQ(provider->asked, (Strings{"SYSUID", "NOPE"}));
}

// A default-built scope has no provider and no values, and the lookup must cope with that: a
// system symbol is then treated like any other undefined name.
TEST(SubstituteSymbols, WithoutProviderSystemSymbolsAreUndefined) {
  SymbolScope scope;
  Strings warnings;
  EXPECT_EQ(substitute_symbols("&SYSUID", scope, {.warnings = &warnings}), "");
  EXPECT_EQ(warnings, (Strings{"unresolved symbol &SYSUID in '&SYSUID' resolved to empty string"}));
}

// VAR is a SET symbol, so the failing provider is not reached and X comes back. SYSUID does reach
// it, and the exception must leave substitute_symbols as it is rather than count as "undefined".
TEST(SubstituteSymbols, ProviderErrorsPassThrough) {
  const auto scope = make_scope(std::make_shared<ThrowingProvider>());
  EXPECT_EQ(substitute_symbols("&VAR", scope), "X");
  EXPECT_THROW(substitute_symbols("&SYSUID", scope), std::runtime_error);
}

// Direct lookup ignores case, unlike a scan of text: "prec" finds PREC here, while &mem in a text
// is not even a reference. An empty value is returned as an empty string and a missing one as
// nothing, so the two stay distinct. A list comes back as JCL text.
TEST(SymbolScope, ResolvePrecedenceAndStrictness) {
  auto provider = std::make_shared<RecordingProvider>(OrderedMap<std::string>{{"SYSUID", "U"}});
  const auto scope = make_scope(provider);
  struct Case { const char* name; Opt value; };
  const Case cases[] = {
      {"PREC", "EXEC"}, {"prec", "EXEC"}, {"PPONLY", "PP"}, {"SETP", "FROMPROC"}, {"SETSYS", "FROMSET"},
      {"sysuid", "U"},  {"EMPTY", ""},    {"UNITS", "(SYSDA,2)"}, {"lower", std::nullopt}, {"NOPE", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scope.resolve(c.name), c.value);
  }
  // The provider gets the upper-cased name; the error carries the name as passed.
  EXPECT_EQ(provider->asked, (Strings{"SYSUID", "LOWER", "NOPE"}));
  try {
    // The second argument asks for an exception in place of an empty result. Since resolve sees a
    // name and no surrounding text, the error has no source text and its message ends after the
    // name.
    scope.resolve("nope", true);
    FAIL() << "no exception";
  } catch (const UndefinedSymbolError& e) {
    EXPECT_EQ(e.symbol_name(), "nope");
    EXPECT_EQ(e.source_text(), std::nullopt);
    EXPECT_STREQ(e.what(), "Undefined symbol &nope");
  }
  // EMPTY is defined, though its value has no characters, so strict lookup accepts it.
  EXPECT_EQ(scope.resolve("EMPTY", true), "");
}

// Two scopes built alike are equal when they share a provider. The default call makes a provider
// of its own, which is enough to make the scopes differ, as is a single changed SET value.
TEST(SymbolScope, EqualityIsFieldWise) {
  auto provider = std::make_shared<RecordingProvider>();
  EXPECT_EQ(make_scope(provider), make_scope(provider));
  EXPECT_NE(make_scope(provider), make_scope());
  auto other = make_scope(provider);
  other.set_symbols.set("VAR", std::string("Y"));
  EXPECT_NE(other, make_scope(provider));
}

// The items of a parenthesised list as the operand splitter reads them back,
// with the apostrophes of a quoted item removed and doubled ones undoubled.
Strings read_back_list(const std::string& text) {
  // A text that is not a list comes back as one marker item, so the comparison in the caller fails
  // and shows the text instead of failing with no hint.
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return {"<not a list: " + text + ">"};
  Strings items;
  // The outer parentheses are cut off first, so the splitter sees the items and the commas between
  // them, and parentheses inside an item remain its own.
  for (auto& part : ParameterParser()._split_parameters(std::string_view(text).substr(1, text.size() - 2))) {
    if (part.size() >= 2 && part.front() == '\'' && part.back() == '\'') {
      std::string unquoted;
      // The walk starts after the opening apostrophe and stops before the closing one. At a
      // doubled apostrophe it adds one and steps over the other, so 'IT''S' gives IT'S. Reading
      // part[i + 1] stays in range because of the loop condition.
      for (std::size_t i = 1; i + 1 < part.size(); ++i) {
        unquoted += part[i];
        if (part[i] == '\'' && part[i + 1] == '\'') ++i;
      }
      part = unquoted;
    }
    items.push_back(part);
  }
  return items;
}

// An item is quoted when it would not read back as itself: one with a blank, a comma outside
// parentheses, an apostrophe or an unmatched parenthesis. A balanced item such as (10,5) goes in
// bare, and so does (')'), whose inner parenthesis is already quoted. The item 'X' needs quoting
// again as '''X''', or its own apostrophes would be lost.
TEST(SubstituteSymbols, ListValuesBecomeJclTextThatReadsBackAsTheList) {
  struct Case { Strings list; std::string text; };
  const Case cases[] = {
      {{"SYSDA", "2"}, "(SYSDA,2)"},
      {{"CYL", "(10,5)", "RLSE"}, "(CYL,(10,5),RLSE)"},
      {{"", "CATLG", "DELETE"}, "(,CATLG,DELETE)"},
      {{"NEW", "", "DELETE"}, "(NEW,,DELETE)"},
      {{"ONE"}, "(ONE)"},
      {{"A B", "IT'S", "X,Y", "(P", "Q)"}, "('A B','IT''S','X,Y','(P','Q)')"},
      {{"'X'", " A", "()"}, "('''X''',' A',())"},
      {{"(A,'B C')", "(')')", "D"}, "((A,'B C'),(')'),D)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SymbolScope scope;
    scope.exec_overrides.set("L", c.list);
    const std::string out = substitute_symbols("&L", scope);
    EXPECT_EQ(out, c.text);
    // Two readers check the text, because the operand splitter and the statement reader both have
    // to agree with the way lists are written.
    EXPECT_EQ(read_back_list(out), c.list);
    // The statement reader's own operand tokenizer gives back the same list.
    const ParamDict reread = _parse_parameters("L=" + out);
    // Stops the test before the next line follows a null pointer.
    ASSERT_NE(reread.find("L"), nullptr);
    EXPECT_EQ(*reread.find("L"), ParamValue(c.list));
  }
  SymbolScope scope;
  // A list among the procedure defaults is written the same way as one from an EXEC override. The
  // period after &L closes the name and disappears, and the comma after it stays.
  scope.proc_params.set("L", Strings{"SYSDA", "2"});
  EXPECT_EQ(substitute_symbols("UNIT=&L.,X", scope), "UNIT=(SYSDA,2),X");
}

// A list override written into a statement must parse back, through the
// statement parser itself, as the very list it came from.
TEST(SubstituteSymbols, ListOverridesParseBackAsTheSameList) {
  struct Case {
    const char* text;    // operand field that names &L
    Strings list;        // the value of &L
    ParamDict expected;  // the parameters read back
  };
  // Items that would fall apart if written bare or split at each comma: unmatched parentheses, a
  // leading blank, a lone apostrophe, two groups side by side, and a comma that is both quoted and
  // nested.
  const Strings odd = {"X,Y", "(P", "Q)", " LEAD", "'", "(A)(B)", "(A,'B,C')"};
  // The one-item and empty lists matter as much as the odd ones: they must come back as lists of
  // one and of none, not as a plain text.
  const Case cases[] = {
      {"UNIT=&L", {"SYSDA", "2"}, {{"UNIT", Strings{"SYSDA", "2"}}}},
      {"DCB=&L", {"A B", "IT'S", "", "X"}, {{"DCB", Strings{"A B", "IT'S", "", "X"}}}},
      {"SPACE=&L.,UNIT=SYSDA", {"CYL", "(10,5)", "RLSE"},
       {{"SPACE", Strings{"CYL", "(10,5)", "RLSE"}}, {"UNIT", "SYSDA"}}},
      {"DISP=&L", {"", "CATLG", "DELETE"}, {{"DISP", Strings{"", "CATLG", "DELETE"}}}},
      {"VOL=&L", odd, {{"VOL", odd}}},
      {"X=&L", {"ONE"}, {{"X", Strings{"ONE"}}}},
      {"X=&L", {}, {{"X", Strings{}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SymbolScope scope;
    scope.exec_overrides.set("L", c.list);
    // The operand is placed in a whole DD statement before substitution, so the inserted text
    // meets the parser's own rules for where the operand field ends. A bare blank inside an item
    // would end it early.
    const std::string line = substitute_symbols(std::string("//S DD ") + c.text, scope);
    EXPECT_EQ(parse_statement(line, 3), testing::make_statement("DD", "S", c.expected, 3)) << line;
  }
}

// List items are substituted one by one and the list keeps its shape, empty items included, while
// a Flag passes through. Apostrophes do not protect a reference: '&UNDEF' becomes two apostrophes.
// The message puts its own quotes around the text, hence the doubled ones in the expected warning.
TEST(SubstituteParametersDict, SubstitutesTextsAndListItemsInOrder) {
  const ParamDict input{{"PGM", std::string("&HLQ..PGM")},
                        {"_pos0", std::string("&mem")},
                        {"SPACE", Strings{"&VAR", "", "(&VAR,1)"}},
                        {"*", Flag{}},
                        {"PARM", std::string("'&UNDEF'")}};
  // A copy to compare with afterwards, since the function must build a new dictionary and leave
  // its argument untouched.
  const ParamDict before = input;
  Strings warnings;
  const ParamDict out = substitute_parameters_dict(input, make_scope(), {.warnings = &warnings});
  const ParamDict expected{{"PGM", std::string("PROD.PGM")},
                           {"_pos0", std::string("&mem")},
                           {"SPACE", Strings{"X", "", "(X,1)"}},
                           {"*", Flag{}},
                           {"PARM", std::string("''")}};
  EXPECT_EQ(out, expected);
  EXPECT_EQ(input, before);
  EXPECT_EQ(warnings, (Strings{"unresolved symbol &UNDEF in ''&UNDEF'' resolved to empty string"}));
  EXPECT_TRUE(substitute_parameters_dict({}, make_scope()).empty());
}

// A comes before B and could be substituted, yet after B throws the input still holds &VAR under
// A. No half-done result reaches the caller.
TEST(SubstituteParametersDict, StrictErrorLeavesTheInputAlone) {
  const ParamDict input{{"A", std::string("&VAR")}, {"B", Strings{"&NOPE"}}};
  const ParamDict before = input;
  EXPECT_THROW(substitute_parameters_dict(input, make_scope(), {.strict = true}), UndefinedSymbolError);
  EXPECT_EQ(input, before);
  // With allow_undefined set as well, the same input gives a result: A is replaced and the unknown
  // name in B stays.
  EXPECT_EQ(substitute_parameters_dict(input, make_scope(), {.strict = true, .allow_undefined = true}),
            (ParamDict{{"A", std::string("X")}, {"B", Strings{"&NOPE"}}}));
}

// Builds a DD by hand. The line number and the name matter to the tests because both appear in
// warnings, and a dataset name of nothing means the DD has none, which differs from an empty one.
DDStatement make_dd(std::string name, int line, Opt dsn, std::optional<ParamValue> disp = std::nullopt,
                    ParamDict params = {}) {
  DDStatement dd;
  dd.name = std::move(name);
  dd.line_number = line;
  dd.dataset_name = std::move(dsn);
  dd.disposition = std::move(disp);
  dd.parameters = std::move(params);
  return dd;
}

// An empty member at the end of a dataset name is dropped after substitution, so LIB(&MEM) becomes
// LIB() and then LIB. Only a closing group that is empty or blank goes: A(B)C() keeps its (B), and
// GDG(+1) is unchanged. When the reference is kept, the member is not empty and stays.
TEST(SubstituteDDStatement, DatasetNames) {
  struct Case { Opt dsn; SubstitutionOptions flags; Opt expected; };
  const SubstitutionOptions keep{.collapse_double_amp = false};
  const Case cases[] = {
      {"LIB(&MEM)", {}, "LIB"},
      {"LIB(&MEM)", {.allow_undefined = true}, "LIB(&MEM)"},
      {"&HLQ..DATA(&MEM)", {}, "PROD.DATA"},
      {"LIB(MEMBER)", {}, "LIB(MEMBER)"},
      {"GDG(+1)", {}, "GDG(+1)"},
      {"LIB()", {}, "LIB"},
      {"LIB( )", {}, "LIB"},
      {"()", {}, ""},
      {"A(B)C()", {}, "A(B)C"},
      {"ABC)", {}, "ABC)"},
      {"&&TEMP", {}, "&&TEMP"},  // a temporary dataset stays one
      {"&&TEMP", keep, "&&TEMP"},
      {"", {}, ""},
      {std::nullopt, {}, std::nullopt},
  };
  const auto scope = make_scope();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dsn.value_or("<absent>"));
    auto dd = make_dd("SYSUT1", 12, c.dsn);
    // The DD is changed in place, which is why each row builds a new one.
    substitute_dd_statement(dd, scope, c.flags);
    EXPECT_EQ(dd.dataset_name, c.expected);
  }
}

// Messages from a DD get a prefix with its line and name, and one without a name is called
// "(unnamed)". Entries already in the list must not get that prefix, as "earlier" shows.
TEST(SubstituteDDStatement, WarningsNameTheLineAndTheDD) {
  const auto scope = make_scope();
  const std::string tail = ": unresolved symbol &MEM in 'LIB(&MEM)' resolved to empty string";
  for (const auto& [name, label] : {std::pair{"SYSUT1", "DD SYSUT1"}, std::pair{"", "DD (unnamed)"}}) {
    Strings warnings{"earlier"};
    auto dd = make_dd(name, 12, "LIB(&MEM)");
    substitute_dd_statement(dd, scope, {.warnings = &warnings});
    EXPECT_EQ(warnings, (Strings{"earlier", "Line 12: " + std::string(label) + tail}));
  }
  Strings warnings;
  auto dd = make_dd("SYSUT1", 12, "LIB(&MEM)");
  // A reference left as written is no loss of text, so it gives no warning.
  substitute_dd_statement(dd, scope, {.allow_undefined = true, .warnings = &warnings});
  EXPECT_TRUE(warnings.empty());
}

// The dataset name is handled first, then the disposition, then the parameters, and the messages
// follow that order. In &U1..&HLQ..&U2 each first period closes a name and each second one stays,
// so blanking U1 and U2 leaves .PROD. as the name.
TEST(SubstituteDDStatement, AllFieldsWithMessagesInFieldOrder) {
  auto dd = make_dd("OUT", 7, "&U1..&HLQ..&U2", Strings{"NEW", "", "&U3"},
                    ParamDict{{"UNIT", std::string("&UNITS")}, {"VOL", std::string("&U4")}, {"X", Flag{}}});
  Strings warnings;
  substitute_dd_statement(dd, make_scope(), {.warnings = &warnings});
  EXPECT_EQ(dd.dataset_name, Opt(".PROD."));
  EXPECT_EQ(dd.disposition, std::optional<ParamValue>(Strings{"NEW", "", ""}));
  EXPECT_EQ(dd.parameters,
            (ParamDict{{"UNIT", std::string("(SYSDA,2)")}, {"VOL", std::string("")}, {"X", Flag{}}}));
  // Parameters are blanked without a message.
  EXPECT_EQ(warnings, (Strings{
                          "Line 7: DD OUT: unresolved symbol &U1 in '&U1..&HLQ..&U2' resolved to empty string",
                          "Line 7: DD OUT: unresolved symbol &U2 in '&U1..&HLQ..&U2' resolved to empty string",
                          "Line 7: DD OUT: unresolved symbol &U3 in '&U3' resolved to empty string",
                      }));

  // Without a list the same blanking happens and nothing is recorded.
  auto quiet = make_dd("OUT", 7, "LIB(&U1)", std::string("(&U2,KEEP)"));
  substitute_dd_statement(quiet, make_scope());
  EXPECT_EQ(quiet.dataset_name, Opt("LIB"));
  EXPECT_EQ(quiet.disposition, std::optional<ParamValue>(std::string("(,KEEP)")));
}

// The kind of value survives: a text stays a text, a list a list even when empty, a Flag a Flag,
// and an absent disposition stays absent.
TEST(SubstituteDDStatement, DispositionShapes) {
  struct Case { std::optional<ParamValue> disp; std::optional<ParamValue> expected; };
  const Case cases[] = {
      {std::string("(&VAR,CATLG)"), std::string("(X,CATLG)")},
      {Strings{"&VAR", "", "DELETE"}, Strings{"X", "", "DELETE"}},
      {Strings{}, Strings{}},
      {std::string(""), std::string("")},
      {Flag{}, Flag{}},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto dd = make_dd("D", 1, std::nullopt, c.disp);
    substitute_dd_statement(dd, make_scope());
    EXPECT_EQ(dd.disposition, c.expected);
  }
}

// Each field is stored as soon as it is finished, so a strict error leaves the DD partly
// substituted. Here the name is already PROD.LIB, the disposition that failed keeps &NOPE, and the
// parameters were not reached. A caller that needs the original DD after an error has to keep its
// own copy.
TEST(SubstituteDDStatement, StrictErrorKeepsFieldsNotYetDone) {
  const ParamDict params{{"UNIT", std::string("&VAR")}};
  auto dd = make_dd("D", 3, "&HLQ..LIB()", Strings{"&NOPE"}, params);
  Strings warnings;
  EXPECT_THROW(substitute_dd_statement(dd, make_scope(), {.strict = true, .warnings = &warnings}),
               UndefinedSymbolError);
  EXPECT_EQ(dd.dataset_name, Opt("PROD.LIB"));
  EXPECT_EQ(dd.disposition, std::optional<ParamValue>(Strings{"&NOPE"}));
  EXPECT_EQ(dd.parameters, params);
  EXPECT_TRUE(warnings.empty());

  // Here the failure comes in the last field, so the name and the disposition have both been
  // replaced by then and only the parameters are as they were.
  auto late = make_dd("D", 3, "&HLQ", std::string("&VAR"), ParamDict{{"VOL", std::string("&NOPE")}});
  EXPECT_THROW(substitute_dd_statement(late, make_scope(), {.strict = true}), UndefinedSymbolError);
  EXPECT_EQ(late.dataset_name, Opt("PROD"));
  EXPECT_EQ(late.disposition, std::optional<ParamValue>(std::string("X")));
  EXPECT_EQ(late.parameters, (ParamDict{{"VOL", std::string("&NOPE")}}));
}

// A double ampersand marks a temporary dataset, so it is kept wherever a dataset name stands: in
// the name field and in the DSN and DSNAME parameters. Other references there are still replaced,
// so &&T&VAR gives &&TX, and &&&VAR gives &&X: the pair first, then the value.
TEST(SubstituteDDStatement, TemporaryDatasetNamesKeepTheirDoubleAmpersand) {
  auto dd = make_dd("T", 1, "&&TEMP", std::string("&&X"),
                    ParamDict{{"DSN", std::string("&&T&VAR")},
                              {"DSNAME", Strings{"&&T", "&&&VAR"}},
                              {"DCB", std::string("&&REF")}});
  substitute_dd_statement(dd, make_scope());
  EXPECT_EQ(dd.dataset_name, Opt("&&TEMP"));
  // Elsewhere "&&" collapses as before.
  EXPECT_EQ(dd.disposition, std::optional<ParamValue>(std::string("&X")));
  EXPECT_EQ(dd.parameters, (ParamDict{{"DSN", std::string("&&TX")},
                                      {"DSNAME", Strings{"&&T", "&&X"}},
                                      {"DCB", std::string("&REF")}}));
}

TEST(SubstituteSymbols, WarningsQuoteAtMostTwoHundredCharacters) {
  // Characters, not bytes: the excerpt never cuts a character in two.
  const std::string head = "\xC3\xA9" + std::string(198, 'A') + "&";
  const std::string text = head + "NOPE" + std::string(5000, '-');
  Strings warnings;
  // The limit concerns the message alone: the result still has all 5000 hyphens, with only &NOPE
  // taken out.
  EXPECT_EQ(substitute_symbols(text, make_scope(), {.warnings = &warnings}), head.substr(0, head.size() - 1) +
                                                                                 std::string(5000, '-'));
  EXPECT_EQ(warnings, (Strings{"unresolved symbol &NOPE in '" + head + "...' resolved to empty string"}));

  const std::string exact = std::string(196, 'A') + "&NOP";  // 200 characters: quoted whole
  warnings.clear();
  substitute_symbols(exact, make_scope(), {.warnings = &warnings});
  EXPECT_EQ(warnings, (Strings{"unresolved symbol &NOP in '" + exact + "' resolved to empty string"}));
}

TEST(SubstitutionBudget, ValuesPastTheBoundLeaveTheirReferencesAsWritten) {
  // The first number is how many bytes of values may be inserted, the second how many more each
  // byte of a text with references adds. Zero keeps the bound fixed at 10.
  SubstitutionBudget budget(10, 0);
  // The options point at the budget, so what one call spends is missing in the next. The counts
  // below depend on the order of the calls.
  const SubstitutionOptions options{.strict = true, .budget = &budget};
  EXPECT_EQ(substitute_symbols("&VAR&A&HLQ", make_scope(), options), "XVAPROD");  // 7 of 10 bytes
  EXPECT_FALSE(budget.exhausted());
  // "PROD" does not fit in the 3 bytes left; nothing fits after that, not even
  // "X", and nothing raises under strict.
  EXPECT_EQ(substitute_symbols("&VAR.&HLQ-&VAR.", make_scope(), options), "X&HLQ-&VAR.");
  EXPECT_TRUE(budget.exhausted());
  EXPECT_EQ(budget.limit(), 10u);

  // Each text holding a reference adds `factor` bytes per byte; others add nothing.
  SubstitutionBudget growing(4, 16);
  substitute_symbols("NO REFERENCE", make_scope(), {.budget = &growing});
  EXPECT_EQ(growing.limit(), 4u);
  substitute_symbols("&VAR", make_scope(), {.budget = &growing});
  // The text &VAR is 4 bytes long, so it adds 16 times 4 and the bound goes from 4 to 68.
  EXPECT_EQ(growing.limit(), 4u + 16 * 4);
  // Empty values always fit.
  SubstitutionBudget none(0, 0);
  EXPECT_EQ(substitute_symbols("&EMPTY&VAR", make_scope(), {.budget = &none}), "&VAR");
  // The bound saturates instead of wrapping.
  SubstitutionBudget huge(SIZE_MAX - 1, SIZE_MAX);
  // Both the product and the sum would overflow here. A wrapped value could turn a huge allowance
  // into a tiny one and stop substitution for no reason.
  huge.grant_for(SIZE_MAX);
  EXPECT_EQ(huge.limit(), SIZE_MAX);
}

// The logger is shared by name across the tests, so its level and sinks are saved first and put
// back afterwards. The pattern leaves only the message, which keeps time and level out of the
// comparison.
TEST(SubstituteSymbols, LogsEachResolvedReferenceAtDebug) {
  auto log = get_logger("corvane.explosion");
  std::ostringstream captured;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(captured);
  sink->set_pattern("%v");
  const auto old_level = log->level();
  const auto old_sinks = log->sinks();
  log->sinks() = {sink};
  log->set_level(spdlog::level::debug);
  substitute_symbols("&VAR.&EMPTY&NOPE", make_scope());
  // Restored before the check, because the sink writes to a stream that is local to this test and
  // must not outlive it inside the logger.
  log->set_level(old_level);
  log->sinks() = old_sinks;
  // An undefined reference leaves no log record.
  EXPECT_EQ(captured.str(), "resolved &VAR -> X\nresolved &EMPTY -> \n");
}

// The text has 60,000 references and ampersand runs to handle, so rescanning from the start after
// each would show as a very slow test. In each round &VAR. gives X, &AMP gives the literal &VAR,
// and three ampersands become two: a pair collapses to one and the lone one stays.
TEST(SubstituteSymbols, LongTextsStayLinear) {
  // Many references and many lone ampersands: one pass, nothing rescanned.
  std::string text;
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    text += "&VAR.&AMP&&& ";
    expected += "X&VAR&& ";
  }
  EXPECT_EQ(substitute_symbols(text, make_scope()), expected);
}

// DDs whose texts come back, as in a job that writes "&HLQ..LOAD" in every
// step: a text whose references do not all fit, a text too long to be
// remembered, undefined references, "&&" pairs, list values and empty values.
std::vector<DDStatement> recurring_dds() {
  const std::string long_text = std::string(300, 'A') + "&HLQ";
  std::vector<DDStatement> dds;
  // Three rounds of the same five DDs, so texts seen in the first round come back later. Some also
  // come back within a round: &HLQ..LOAD stands in the name and DSN of one DD and in the DSN of
  // another.
  for (int round = 0; round < 3; ++round) {
    dds.push_back(make_dd("LOAD", 1, "&HLQ..LOAD", Strings{"&E", "CATLG"},
                          ParamDict{{"DSN", std::string("&HLQ..LOAD")}, {"UNIT", std::string("&UNITS")}}));
    // The values here take 40, 40 and 7 bytes, so a bound below 87 can run out between two
    // references of one text and leave it partly replaced.
    dds.push_back(make_dd("BIG", 2, "&LONG.&LONG.&HLQ", std::nullopt,
                          ParamDict{{"DSNAME", std::string("&LONG.&LONG.&HLQ")}, {"VOL", std::string("&LONG")}}));
    dds.push_back(make_dd("MEM", 3, "LIB(&NOPE)", std::string("(&E.SHR)"),
                          ParamDict{{"DSN", std::string("&HLQ..LOAD")}, {"X", std::string("&&T&NOPE")}}));
    // A double ampersand is kept under DSN but collapses in LIST, so a remembered result must not
    // pass from one kind of field to the other.
    dds.push_back(make_dd("TMP", 4, "&&TEMP", std::nullopt,
                          ParamDict{{"DSN", std::string("&&TEMP")}, {"LIST", Strings{"&HLQ", "&&&E", "B"}}}));
    dds.push_back(make_dd("LONG", 5, long_text, std::nullopt, ParamDict{{"DSN", long_text}}));
  }
  return dds;
}

// Runs the same DDs side by side, once plainly and once with a memo, and requires equal results
// after each DD. A remembered text may save work but must not change the output or the spending.
TEST(SubstitutionMemo, RememberedTextsGiveWhatSubstitutingThemGivesUnderEveryBudget) {
  // The memo is for a scope whose values never change: no provider.
  SymbolScope scope;
  scope.set_symbols = {{"HLQ", "PROD.P1"}, {"LONG", std::string(40, 'L')}, {"E", ""}};
  scope.proc_params = {{"UNITS", Strings{"SYSDA", "2"}}};
  const SubstitutionOptions shapes[] = {
      {.allow_undefined = true, .collapse_double_amp = false},  // the SET symbols of a job
      {},                                                       // undefined references blanked
      {.strict = true, .allow_undefined = true},
  };
  // Bounds from nothing to all the values of the DDs, with and without an
  // allowance per text, so that the budget runs out at every reference.
  for (const auto& shape : shapes) {
    for (const std::size_t factor : {0u, 1u}) {
      // Steps of 7 give 215 bounds from 0 to 1498 when the bound is fixed. With an allowance per
      // text the bound grows during the run, and 25 coarser steps are used.
      for (std::size_t limit = 0; limit <= 1500; limit += factor == 0 ? 7 : 61) {
        SCOPED_TRACE(::testing::Message() << "collapse " << shape.collapse_double_amp << " factor " << factor
                                        << " limit " << limit);
        // Each side needs its own budget, since a shared one would let the first run use up what
        // the second should have.
        SubstitutionBudget plain_budget(limit, factor);
        SubstitutionBudget memo_budget(limit, factor);
        SubstitutionOptions plain = shape;
        plain.budget = &plain_budget;
        SubstitutionOptions remembered = shape;
        remembered.budget = &memo_budget;
        auto expected = recurring_dds();
        auto got = recurring_dds();
        // A new memo for each bound, kept across all the DDs of that run, so that results
        // remembered under one budget cannot influence another.
        detail::SubstitutionMemo memo;
        for (std::size_t i = 0; i < got.size(); ++i) {
          substitute_dd_statement(expected[i], scope, plain);
          detail::substitute_dd_statement(got[i], scope, remembered, &memo);
          ASSERT_EQ(got[i].dataset_name, expected[i].dataset_name) << i;
          // The written name is compared too, so a dataset name taken from the memo must leave the
          // same record in the DD as one worked out afresh.
          ASSERT_EQ(got[i].written_dataset_name, expected[i].written_dataset_name) << i;
          ASSERT_EQ(got[i].disposition, expected[i].disposition) << i;
          ASSERT_EQ(got[i].parameters, expected[i].parameters) << i;
          // Using a remembered text has to cost as many bytes as substituting it again. Otherwise
          // the budget would run out at a different reference later on.
          ASSERT_EQ(memo_budget.used(), plain_budget.used()) << i;
          ASSERT_EQ(memo_budget.limit(), plain_budget.limit()) << i;
          ASSERT_EQ(memo_budget.exhausted(), plain_budget.exhausted()) << i;
          // EXEC parameters go through the same memo.
          ParamDict expected_parameters = expected[i].parameters;
          // These copies start from parameters already substituted once, so they hold what that
          // pass left behind, such as references that did not fit, and texts made by collapsing a
          // pair.
          ParamDict got_parameters = got[i].parameters;
          substitute_parameters_in_place(expected_parameters, scope, plain);
          detail::substitute_parameters_in_place(got_parameters, scope, remembered, &memo);
          ASSERT_EQ(got_parameters, expected_parameters) << i;
          ASSERT_EQ(memo_budget.used(), plain_budget.used()) << i;
        }
      }
    }
  }
}

// A text that was met before must still report its undefined names and log its resolved ones. The
// memo may shorten the work, but not drop what the user is told.
TEST(SubstitutionMemo, WarningsAndDebugLinesComeForEveryText) {
  const auto scope = make_scope(std::make_shared<RecordingProvider>(OrderedMap<std::string>{}));
  detail::SubstitutionMemo memo;
  Strings warnings;
  for (int i = 0; i < 2; ++i) {
    // The same text is also given as the DSN parameter, where it is blanked without a message. Two
    // DDs therefore give two warnings, not four.
    auto dd = make_dd("D", 5, "LIB(&NOPE)", std::nullopt, ParamDict{{"DSN", std::string("LIB(&NOPE)")}});
    detail::substitute_dd_statement(dd, scope, {.warnings = &warnings}, &memo);
    EXPECT_EQ(dd.dataset_name, Opt("LIB"));
  }
  const std::string warning = "Line 5: DD D: unresolved symbol &NOPE in 'LIB(&NOPE)' resolved to empty string";
  EXPECT_EQ(warnings, (Strings{warning, warning}));

  // Created only now, so that nothing from the first half is captured. Its pattern puts the level
  // before the message, which shows that the lines come at debug level.
  const test::LogCapture log("corvane.explosion");
  // A separate memo, so the first DD below is new to it and the second repeats a known text. Both
  // must log one line.
  detail::SubstitutionMemo logged;
  for (int i = 0; i < 2; ++i) {
    auto dd = make_dd("D", 5, "&VAR..LIB");
    detail::substitute_dd_statement(dd, scope, {}, &logged);
  }
  EXPECT_EQ(log.text(), "debug resolved &VAR -> X\ndebug resolved &VAR -> X\n");
}

}  // namespace
}  // namespace corvane
