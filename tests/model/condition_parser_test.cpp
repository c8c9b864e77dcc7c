/*
 * Checks the path from the text of an IF condition to a tree and from the tree to a three-valued
 * answer. Parser tests compare the printed form of the tree or the exact error message, while tree
 * tests build nodes by hand to reach shapes and values the parser does not produce. Evaluation
 * reads a set of step results and gives TRUE, FALSE or UNKNOWN, the last when the results cannot
 * decide. Very long and very deep inputs are included because parsing, evaluating, comparing,
 * printing and destroying must not use call stack in proportion to tree size.
 */
#include "corvane/model/condition_parser.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane {
namespace {

constexpr Tri T = Tri::TRUE_;
constexpr Tri F = Tri::FALSE_;
constexpr Tri U = Tri::UNKNOWN;

// Entries are set in the order given, and that order is significant: conditions on the most recent
// abend take it as the order in which the steps ran.
StepResults results(std::initializer_list<std::pair<std::string, StepResult>> entries) {
  StepResults r;
  for (const auto& [name, result] : entries) r.set(name, result);
  return r;
}

// A missing tree gets a text of its own, so a failed parse shows up as a normal mismatch instead
// of dereferencing null.
std::string dump(const ConditionPtr& tree) { return tree ? to_string(*tree) : std::string("no tree"); }

// Leaves with a fixed answer against results holding only step "A".
ConditionPtr leaf(Tri answer) {
  // Relies on how a named step without a result is treated: RUN answers FALSE, since the step did
  // not run, while ABEND answers UNKNOWN. The TRUE leaf needs step A in the results, so callers
  // that use it must supply A.
  switch (answer) {
    case Tri::TRUE_: return std::make_shared<RunCondition>("A");
    case Tri::FALSE_: return std::make_shared<RunCondition>("MISSING");
    case Tri::UNKNOWN: break;
  }
  return std::make_shared<AbendCondition>("MISSING");
}

// Tables pair a text with the printed tree, which shows grouping, operator and value at once. The
// preset error text proves that a successful parse leaves the caller's string alone.
TEST(ConditionParser, TextsAndTheirTrees) {
  struct Case {
    const char* text;
    const char* tree;
  };
  // The tree is a normal form: names are in upper case, each spelling of a comparison becomes one
  // of six words, and = FALSE becomes a NOT node. A number on the left mirrors the operator, so 4
  // LT RC becomes RC GT 4, and a bare 4 means RC EQ 4. NOT binds only to the next atom or group.
  // AND and OR have equal priority, so A OR B AND C groups as AND(OR(A, B), C). A closing
  // parenthesis missing at the end of the text is accepted.
  const Case cases[] = {
      {"STEP1.RC EQ 0 AND NOT STEP2.ABEND", "AND(RC(STEP1, EQ, 0), NOT(ABEND(STEP2)))"},
      {"step1.rc = 4", "RC(STEP1, EQ, 4)"},
      {"RC > 4", "RC(none, GT, 4)"},
      {"STEP1.PSTEP.RC GE 8", "RC(STEP1.PSTEP, GE, 8)"},
      {"  STEP1.RC = 0  ", "RC(STEP1, EQ, 0)"},
      {"STEP1.RC=004", "RC(STEP1, EQ, 4)"},
      {"STEP1.RC = 4095", "RC(STEP1, EQ, 4095)"},
      {"STEP1.RC\t=\u00A00", "RC(STEP1, EQ, 0)"},
      {"A.RUN &\u2003B.RUN", "AND(RUN(A), RUN(B))"},
      // Every written form of the six comparisons.
      {"A.RC NE 1", "RC(A, NE, 1)"},
      {"A.RC ¬= 1", "RC(A, NE, 1)"},
      {"A.RC ^= 1", "RC(A, NE, 1)"},
      {"A.RC ~= 1", "RC(A, NE, 1)"},
      {"A.RC != 1", "RC(A, NE, 1)"},
      {"A.RC <> 1", "RC(A, NE, 1)"},
      {"A.RC lt 1", "RC(A, LT, 1)"},
      {"A.RC < 1", "RC(A, LT, 1)"},
      {"A.RC Gt 1", "RC(A, GT, 1)"},
      {"A.RC>1", "RC(A, GT, 1)"},
      {"A.RC LE 1", "RC(A, LE, 1)"},
      {"A.RC <= 1", "RC(A, LE, 1)"},
      {"A.RC ¬> 1", "RC(A, LE, 1)"},
      {"A.RC ^> 1", "RC(A, LE, 1)"},
      {"A.RC ~> 1", "RC(A, LE, 1)"},
      {"A.RC !> 1", "RC(A, LE, 1)"},
      {"A.RC NG 1", "RC(A, LE, 1)"},
      {"A.RC GE 1", "RC(A, GE, 1)"},
      {"A.RC >= 1", "RC(A, GE, 1)"},
      {"A.RC ¬< 1", "RC(A, GE, 1)"},
      {"A.RC ^< 1", "RC(A, GE, 1)"},
      {"A.RC ~< 1", "RC(A, GE, 1)"},
      {"A.RC !< 1", "RC(A, GE, 1)"},
      {"A.RC nl 1", "RC(A, GE, 1)"},
      // The not sign, & and | are NOT, AND and OR.
      {"¬STEP1.ABEND", "NOT(ABEND(STEP1))"},
      {"¬(RC > 8)", "NOT(RC(none, GT, 8))"},
      {"¬RUN", "NOT(RUN(none))"},
      {"¬ABEND", "NOT(ABEND(none))"},
      // ^, ~ and ! render the not sign once a deck leaves EBCDIC.
      {"^STEP1.ABEND", "NOT(ABEND(STEP1))"},
      {"~ (RC > 8)", "NOT(RC(none, GT, 8))"},
      {"!RUN", "NOT(RUN(none))"},
      {"STEP1.RC = 0 & STEP2.RC = 0", "AND(RC(STEP1, EQ, 0), RC(STEP2, EQ, 0))"},
      {"A.RC=0&B.RC=0|C.RUN", "OR(AND(RC(A, EQ, 0), RC(B, EQ, 0)), RUN(C))"},
      {"NOT STEP1.RC = 0", "NOT(RC(STEP1, EQ, 0))"},
      {"NOT (NOT STEP1.ABEND)", "NOT(NOT(ABEND(STEP1)))"},
      // TRUE and FALSE tests of RUN and ABEND.
      {"STEP1.RUN = FALSE", "NOT(RUN(STEP1))"},
      {"STEP1.RUN = TRUE", "RUN(STEP1)"},
      {"STEP1.RUN EQ true", "RUN(STEP1)"},
      {"ABEND = FALSE", "NOT(ABEND(none))"},
      {"STEP1.PSTEP.ABEND = TRUE", "ABEND(STEP1.PSTEP)"},
      // Bare numbers compare as written.
      {"4 LT RC", "RC(none, GT, 4)"},
      {"4 <= rc", "RC(none, GE, 4)"},
      {"4 NE RC", "RC(none, NE, 4)"},
      {"4", "RC(none, EQ, 4)"},
      {"STEP1.4", "RC(STEP1, EQ, 4)"},
      {"STEP1.4 GT RC", "RC(STEP1, LT, 4)"},
      // AND and OR: equal priority, left to right; parentheses first.
      {"A.RUN OR B.RUN AND C.RUN", "AND(OR(RUN(A), RUN(B)), RUN(C))"},
      {"A.RUN AND B.RUN OR C.RUN", "OR(AND(RUN(A), RUN(B)), RUN(C))"},
      {"A.RUN AND B.RUN AND C.RUN", "AND(AND(RUN(A), RUN(B)), RUN(C))"},
      {"A.RUN | (B.RUN & C.RUN)", "OR(RUN(A), AND(RUN(B), RUN(C)))"},
      {"a.run or b.run", "OR(RUN(A), RUN(B))"},
      {"NOT A.RUN OR B.RUN", "OR(NOT(RUN(A)), RUN(B))"},
      {"(STEP1.RC = 0", "RC(STEP1, EQ, 0)"},
      {"((A.RUN))", "RUN(A)"},
      {"NOT.RC = 0 AND AND.RUN", "AND(RC(NOT, EQ, 0), RUN(AND))"},
      // ABENDCC: a system or user completion code, with or without a step.
      {"STEP1.ABENDCC = S0C4", "ABENDCC(STEP1, EQ, S0C4)"},
      {"step1.abendcc=s0c4", "ABENDCC(STEP1, EQ, S0C4)"},
      {"STEP1.PSTEP.ABENDCC = U0100", "ABENDCC(STEP1.PSTEP, EQ, U0100)"},
      {"ABENDCC = U4095", "ABENDCC(none, EQ, U4095)"},
      {"ABENDCC EQ SB37", "ABENDCC(none, EQ, SB37)"},
      {"S2.ABENDCC ¬= S806", "ABENDCC(S2, NE, S806)"},
      {"S2.ABENDCC NE S222", "ABENDCC(S2, NE, S222)"},
      {"¬S2.ABENDCC = S0C7", "NOT(ABENDCC(S2, EQ, S0C7))"},
      {"S1.ABENDCC = S0C4 | S1.RC > 4", "OR(ABENDCC(S1, EQ, S0C4), RC(S1, GT, 4))"},
      {"ST$P#1@.RC = 0", "RC(ST$P#1@, EQ, 0)"},
  };
  for (const auto& c : cases) {
    std::string error = "untouched";
    const ConditionPtr tree = parse_condition(c.text, &error);
    EXPECT_EQ(dump(tree), c.tree) << c.text << " (" << error << ")";
    EXPECT_EQ(error, "untouched") << c.text;
  }
}

// A condition that is only partly understood must give no tree at all, because evaluating the
// understood part could give a wrong answer.
TEST(ConditionParser, TextsNotWhollyUnderstoodGiveNoTree) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"", ""},
      {" \t ", ""},
      {"¬", "Unexpected end of condition expression"},
      {"&", "Unrecognised condition atom: '&'"},
      {"A.B.C.RC = 0", "Unrecognised condition atom: 'A.B.C.RC'"},
      {"A..RC = 0", "Unrecognised condition atom: 'A..RC'"},
      {"STEP1. RC = 0", "Unrecognised condition atom: 'STEP1.'"},
      // ABENDCC compares an abend code, S and three hexadecimal digits or U
      // and four decimal digits of a user code, for equality only.
      {"STEP1.ABENDCC = 0C4", "Expected an abend code Sxxx or Unnnn, found '0C4'"},
      {"STEP1.ABENDCC = S0C", "Expected an abend code Sxxx or Unnnn, found 'S0C'"},
      {"STEP1.ABENDCC = S0G4", "Expected an abend code Sxxx or Unnnn, found 'S0G4'"},
      {"STEP1.ABENDCC = U100", "Expected an abend code Sxxx or Unnnn, found 'U100'"},
      {"STEP1.ABENDCC = U4096", "Expected an abend code Sxxx or Unnnn, found 'U4096'"},
      {"STEP1.ABENDCC = U00A1", "Expected an abend code Sxxx or Unnnn, found 'U00A1'"},
      {"STEP1.ABENDCC > S0C4", "Expected = or \u00AC=, found '>'"},
      {"STEP1.ABENDCC", "Unexpected end of condition expression"},
      {"STEP1.ABENDCC =", "Unexpected end of condition expression"},
      {"STEP1.ABENDCC = 'S0C4'", "Expected an abend code Sxxx or Unnnn, found \"'S0C4'\""},
      {"'ABC'", "Unrecognised condition atom: \"'ABC'\""},
      {"()", "Unrecognised condition atom: ')'"},
      {"NOT NOT STEP1.ABEND", "Unrecognised condition atom: 'NOT'"},
      {"¬¬STEP1.ABEND", "Unrecognised condition atom: '¬'"},
      {"OR A.RUN", "Unrecognised condition atom: 'OR'"},
      {"TRUE", "Unrecognised condition atom: 'TRUE'"},
      // Missing pieces.
      {"STEP1.RC", "Unexpected end of condition expression"},
      {"STEP1.RC >", "Unexpected end of condition expression"},
      {"STEP1.RC = 0 OR", "Unexpected end of condition expression"},
      {"STEP1.RC = 0 &", "Unexpected end of condition expression"},
      {"(", "Unexpected end of condition expression"},
      {"STEP1.RC ¬ = 0", "Expected a relational operator, found '¬'"},
      {"STEP1.RC AND STEP2.RUN", "Expected a relational operator, found 'AND'"},
      // Values that are not a return code.
      {"STEP1.RC = X", "Expected a return code of 0 to 4095, found 'X'"},
      {"STEP1.RC = -4", "Unexpected character in condition: '-'"},
      {"STEP1.RC = 4096", "Expected a return code of 0 to 4095, found '4096'"},
      {"STEP1.RC = 99999999999999999999", "Expected a return code of 0 to 4095, found '99999999999999999999'"},
      {"STEP1.RC = 4.0", "Expected a return code of 0 to 4095, found '4.0'"},
      {"RC = \u0664", "Expected a return code of 0 to 4095, found '\u0664'"},
      {"4096", "Expected a return code of 0 to 4095, found '4096'"},
      {"4096 LT RC", "Expected a return code of 0 to 4095, found '4096'"},
      {"4 = X", "Expected RC, found 'X'"},
      {"4 LT STEP1.RC", "Expected RC, found 'STEP1.RC'"},
      {"4 LT", "Unexpected end of condition expression"},
      // RUN and ABEND take only TRUE or FALSE.
      {"STEP1.RUN > TRUE", "Expected = TRUE or = FALSE, found '>'"},
      {"STEP1.ABEND = MAYBE", "Expected TRUE or FALSE, found 'MAYBE'"},
      {"STEP1.ABEND =", "Unexpected end of condition expression"},
      // Text left over or characters that belong to no condition.
      {"STEP1.RC = 0)", "Unexpected token in condition: ')'"},
      {"STEP1.RC = 0 STEP2.RC = 0", "Unexpected token in condition: 'STEP2.RC'"},
      {"(A.RUN B.RUN)", "Unexpected token in condition: 'B.RUN'"},
      {"A.RC = 0 && B.RC = 0", "Unrecognised condition atom: '&'"},
      {"STEP1.RC = 0,", "Unexpected character in condition: ','"},
      {"STEP1.RC = 0 + 1", "Unexpected character in condition: '+'"},
      {"STEP1.RC = 0 \"x\"", "Unexpected character in condition: '\"'"},
      {".RC = 0", "Unexpected character in condition: '.'"},
      {"A.RUN \xC2", "Unexpected character in condition: '\\udcc2'"},  // a truncated UTF-8 sequence
      {"A.RUN ¬", "Unexpected token in condition: '¬'"},
      {"A.RUN ^", "Unexpected token in condition: '^'"},
  };
  for (const auto& c : cases) {
    // Preset so that a failure which forgot to write its message would be noticed, also for blank
    // text, where the string must be cleared.
    std::string error = "untouched";
    EXPECT_EQ(dump(parse_condition(c.text, &error)), "no tree") << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    // The error argument is optional, and the outcome must be the same without it.
    EXPECT_EQ(parse_condition(c.text), nullptr) << c.text;
  }
}

// The bound keeps hostile or broken input from exhausting the call stack. Level 100 still parses
// and level 101 does not.
TEST(ConditionParser, NestingIsBoundedAtOneHundredLevels) {
  auto parens = [](int levels) {
    return std::string(static_cast<std::size_t>(levels), '(') + "A.RUN" +
           std::string(static_cast<std::size_t>(levels), ')');
  };
  // Each round adds a NOT and a parenthesis, thus two levels: 50 rounds make exactly 100 and 51
  // make 102.
  auto nots = [](int levels) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += "NOT (";
    s += "A.RUN";
    s += std::string(static_cast<std::size_t>(levels), ')');
    return s;
  };
  const std::string too_deep = "Condition nested deeper than 100 levels";
  struct Case {
    std::string text;
    bool parses;
  };
  // The level must fall again when a group closes, or the text that continues with B.RUN after 100
  // levels would be refused. The million open parentheses must be given up at the bound, which is
  // why the expected message is about depth and not about the unexpected end.
  const Case cases[] = {
      {parens(100), true},
      {parens(101), false},
      {nots(50), true},           // NOT and "(" count one level each
      {nots(50) + " | B.RUN", true},
      {"NOT " + parens(99), true},
      {"NOT " + parens(100), false},
      {nots(51), false},
      {std::string(1000000, '('), false},
      {std::string(1000000, '(') + "A.RUN", false},
  };
  const ConditionPtr expected = std::make_shared<RunCondition>("A");
  for (const auto& c : cases) {
    std::string error;
    const ConditionPtr tree = parse_condition(c.text, &error);
    // Stops at the first wrong outcome, and the text is cut to 80 characters because some cases
    // are a million characters long.
    ASSERT_EQ(tree != nullptr, c.parses) << c.text.substr(0, 80);
    EXPECT_EQ(error, c.parses ? "" : too_deep) << c.text.substr(0, 80);
  }
  // Parentheses only group and leave no node behind, so 100 of them around A.RUN give the same
  // tree as A.RUN alone.
  EXPECT_EQ(*parse_condition(parens(100)), *expected);
  EXPECT_EQ(to_string(*parse_condition(nots(2))), "NOT(NOT(RUN(A)))");
}

// The depth bound covers nesting only, so a flat chain of any length parses. Its tree still
// becomes deep, since each AND takes the whole chain so far as its left child.
TEST(ConditionParser, LongFlatChainParsesEvaluatesAndDestroysWithoutDeepRecursion) {
  constexpr int terms = 100000;
  std::string text;
  // The three result sets differ only at the middle term, S50000: return code 0 in the first, 8 in
  // the second, and no result in the third.
  StepResults all_zero, one_failed, one_missing;
  for (int i = 0; i < terms; ++i) {
    if (i > 0) text += " & ";
    const std::string name = "S" + std::to_string(i);
    text += name + ".RC=0";
    all_zero.set(name, StepResult{});
    one_failed.set(name, StepResult{.return_code = i == terms / 2 ? 8 : 0});
    if (i != terms / 2) one_missing.set(name, StepResult{});
  }
  ConditionPtr tree = parse_condition(text);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->kind(), ConditionKind::AND);

  // All terms hold in the first set. In the second a single FALSE decides the whole AND, and in
  // the third the missing step leaves it UNKNOWN because no other term is FALSE.
  EXPECT_EQ(tree->evaluate(all_zero), T);
  EXPECT_EQ(tree->evaluate(one_failed), F);
  EXPECT_EQ(tree->evaluate(one_missing), U);

  std::size_t nodes = 0;
  for_each_node(*tree, [&](const ConditionNode&) { ++nodes; });
  // 100000 comparisons are joined by 99999 AND nodes, 199999 in all.
  EXPECT_EQ(nodes, 2u * terms - 1);

  const std::string printed = to_string(*tree);
  // The opening of the printed text shows the left nesting: five times the four characters AND(
  // make the 20 compared.
  EXPECT_EQ(printed.substr(0, 20), "AND(AND(AND(AND(AND(");
  EXPECT_TRUE(printed.ends_with("), RC(S99999, EQ, 0))")) << printed.substr(printed.size() - 40);

  // A second parse gives separate nodes of equal shape, so the comparison has to walk the full
  // depth.
  ConditionPtr again = parse_condition(text);
  EXPECT_EQ(*tree, *again);
  tree.reset();  // destroying a 100000-level left spine must not recurse per level
  again.reset();

  // A chain that fails at its last term destroys the partial tree it built.
  EXPECT_EQ(parse_condition(text + " &"), nullptr);
}

// Covers deep shapes that the parser's bound rules out: a chain down the right side of OR nodes
// and a chain of single-operand NOT nodes. Code that is iterative only along left children would
// still recurse here.
TEST(ConditionTree, HandBuiltDeepTreesEvaluateCompareAndDestroyIteratively) {
  constexpr int depth = 200000;
  ConditionPtr right_deep = leaf(F);
  ConditionPtr negations = leaf(T);
  for (int i = 0; i < depth; ++i) {
    // The tree built so far becomes the right operand, so evaluation has to go through all levels:
    // the left leaf is FALSE each time and never decides the OR.
    right_deep = std::make_shared<OrCondition>(leaf(F), right_deep);
    negations = std::make_shared<NotCondition>(negations);
  }
  const StepResults r = results({{"A", {}}});
  EXPECT_EQ(right_deep->evaluate(r), F);
  EXPECT_EQ(negations->evaluate(r), T);  // an even number of negations
  EXPECT_EQ(*right_deep, *right_deep);
  EXPECT_FALSE(*right_deep == *negations);
  std::size_t nodes = 0;
  for_each_node(*negations, [&](const ConditionNode&) { ++nodes; });
  // 200000 NOT nodes and the leaf at the bottom.
  EXPECT_EQ(nodes, depth + 1u);
  // Released explicitly so that the destruction of both chains is visibly part of what is checked.
  right_deep.reset();
  negations.reset();
}

// Nodes are evaluated over leaves with known answers, so a failure points at AND, OR or NOT and
// not at an atom.
TEST(ConditionTree, ThreeValuedLogicTruthTables) {
  struct Binary {
    Tri left, right, and_, or_;
  };
  // With the order FALSE, UNKNOWN, TRUE, AND gives the lower operand and OR the higher. FALSE AND
  // UNKNOWN is therefore FALSE, and UNKNOWN OR TRUE is TRUE: an unknown side matters only when the
  // other side does not decide.
  const Binary binary[] = {
      {T, T, T, T}, {T, F, F, T}, {T, U, U, T},  //
      {F, T, F, T}, {F, F, F, F}, {F, U, F, U},  //
      {U, T, U, T}, {U, F, F, U}, {U, U, U, U},
  };
  const StepResults r = results({{"A", {}}});
  for (const auto& c : binary) {
    const std::string row = std::string(to_string(c.left)) + "," + std::string(to_string(c.right));
    // Confirms the leaf before using it; with a wrong leaf the rows below would say nothing about
    // AND and OR.
    ASSERT_EQ(leaf(c.left)->evaluate(r), c.left) << row;
    EXPECT_EQ(AndCondition(leaf(c.left), leaf(c.right)).evaluate(r), c.and_) << "AND " << row;
    EXPECT_EQ(OrCondition(leaf(c.left), leaf(c.right)).evaluate(r), c.or_) << "OR " << row;
  }
  const std::pair<Tri, Tri> negation[] = {{T, F}, {F, T}, {U, U}};
  for (const auto& [in, out] : negation) {
    EXPECT_EQ(NotCondition(leaf(in)).evaluate(r), out) << to_string(in);
  }
}

// Settles what each atom answers when its step is named, missing or left out. For a named step
// without a result, RC and ABEND are UNKNOWN, but RUN is FALSE, because having no result means
// that it did not run.
TEST(ConditionTree, AtomsAgainstStepResults) {
  const StepResults none;
  const StepResults two = results({{"STEP1", {0, false}}, {"STEP2", {4, false}}});
  // A (8, not abended) ran before B (0, abended).
  const StepResults a_then_b = results({{"A", {8, false}}, {"B", {0, true}}});
  const StepResults clean = results({{"A", {8, false}}, {"B", {0, false}}});
  const StepResults abended_only = results({{"STEP1", {0, true}}});
  using Opt = std::optional<std::string>;
  struct Case {
    const char* label;
    ConditionPtr node;
    // Points at one of the result sets above, which must outlive the table.
    const StepResults* results;
    Tri expected;
  };
  // Step names are matched without regard to case, but operator words are not: eq is as unknown as
  // XX and gives UNKNOWN rather than an error. Without a step name RC means the highest return
  // code of the steps, ABEND asks whether one of them abended and RUN whether one ran. An empty
  // name is evaluated like no name.
  const Case cases[] = {
      {"named step absent: RC", std::make_shared<ReturnCodeCondition>("STEP9", "EQ", 0), &two, U},
      {"named step absent: ABEND", std::make_shared<AbendCondition>("STEP9"), &two, U},
      {"named step absent: RUN", std::make_shared<RunCondition>("STEP9"), &two, F},
      {"named step absent: NOT ABEND", std::make_shared<NotCondition>(std::make_shared<AbendCondition>("STEP9")),
       &two, U},
      {"named step present: RUN", std::make_shared<RunCondition>("STEP2"), &two, T},
      {"named step present: ABEND", std::make_shared<AbendCondition>("STEP2"), &two, F},
      {"abended step: ABEND", std::make_shared<AbendCondition>("STEP1"), &abended_only, T},
      {"lower-case name finds the entry", std::make_shared<ReturnCodeCondition>("step2", "EQ", 4), &two, T},
      {"unknown operator", std::make_shared<ReturnCodeCondition>("STEP1", "XX", 0), &two, U},
      {"lower-case operator word", std::make_shared<ReturnCodeCondition>("STEP1", "eq", 0), &two, U},
      // Without a step name: all steps that have a result.
      {"no results: RC", std::make_shared<ReturnCodeCondition>(Opt{}, "GE", 0), &none, U},
      {"no results: ABEND", std::make_shared<AbendCondition>(Opt{}), &none, U},
      {"no results: RUN", std::make_shared<RunCondition>(Opt{}), &none, F},
      {"highest RC is 8: RC GE 4", std::make_shared<ReturnCodeCondition>(Opt{}, "GE", 4), &a_then_b, T},
      {"highest RC is 8: RC LT 8", std::make_shared<ReturnCodeCondition>(Opt{}, "LT", 8), &a_then_b, F},
      {"highest RC is 8: RC EQ 8", std::make_shared<ReturnCodeCondition>(Opt{}, "EQ", 8), &a_then_b, T},
      {"some step abended: ABEND", std::make_shared<AbendCondition>(Opt{}), &a_then_b, T},
      {"no step abended: ABEND", std::make_shared<AbendCondition>(Opt{}), &clean, F},
      {"some step ran: RUN", std::make_shared<RunCondition>(Opt{}), &a_then_b, T},
      {"empty name is no name: RC", std::make_shared<ReturnCodeCondition>("", "EQ", 8), &a_then_b, T},
      {"empty name is no name: ABEND", std::make_shared<AbendCondition>(""), &none, U},
      {"empty name is no name: RUN", std::make_shared<RunCondition>(""), &none, F},
  };
  for (const auto& c : cases) EXPECT_EQ(c.node->evaluate(*c.results), c.expected) << c.label;
}

// ABENDCC reads the code of the step's abend, or without a step name that of
// the most recent abend; a step that ended normally has no abend code.
TEST(ConditionTree, AbendCodesAgainstStepResults) {
  using Opt = std::optional<std::string>;
  const StepResults none;
  const StepResults s0c4 = results({{"A", {0, false, ""}}, {"B", {0, true, "S0C4"}}, {"C", {4, false, ""}}});
  // The most recent abend is that of B, even though C ran later and ended normally. A later normal
  // end does not hide an earlier abend.
  const StepResults two_abends = results({{"A", {0, true, "U0100"}}, {"B", {0, true, "S0C4"}}, {"C", {0, false, ""}}});
  // Abended, but with no code recorded: the comparison must not treat the empty code as a
  // different code, so the answer is UNKNOWN.
  const StepResults code_unknown = results({{"A", {0, true, ""}}});
  const StepResults lower_case = results({{"A", {0, true, "s0c4"}}});
  const StepResults normal = results({{"A", {0, false, ""}}});
  // Takes the operator and the code unchecked, so cases can use an operator such as GT that the
  // parser refuses for ABENDCC.
  const auto cc = [](Opt step, const char* op, const char* code) {
    return std::make_shared<AbendCodeCondition>(std::move(step), op, code);
  };
  struct Case {
    const char* label;
    ConditionPtr node;
    const StepResults* results;
    Tri expected;
  };
  // A step that ended normally has a known answer: it equals no code, so EQ is FALSE and NE is
  // TRUE. Without a step name, no results at all give UNKNOWN, while steps that all ended normally
  // give FALSE.
  const Case cases[] = {
      {"the step abended with the code", cc("B", "EQ", "S0C4"), &s0c4, T},
      {"the step abended with another code", cc("B", "EQ", "S0C7"), &s0c4, F},
      {"the step ended normally", cc("A", "EQ", "S0C4"), &s0c4, F},
      {"NE: the step abended with the code", cc("B", "NE", "S0C4"), &s0c4, F},
      {"NE: the step ended normally", cc("A", "NE", "S0C4"), &s0c4, T},
      {"named step absent", cc("Z", "EQ", "S0C4"), &s0c4, U},
      {"code of the abend not known", cc("A", "EQ", "S0C4"), &code_unknown, U},
      {"codes compare in any case", cc("A", "EQ", "S0C4"), &lower_case, T},
      {"unknown operator", cc("B", "GT", "S0C4"), &s0c4, U},
      {"no step name: the most recent abend", cc(Opt{}, "EQ", "S0C4"), &two_abends, T},
      {"no step name: an earlier abend", cc(Opt{}, "EQ", "U0100"), &two_abends, F},
      {"no step name: no abend", cc(Opt{}, "EQ", "S0C4"), &none, U},
      {"no step name: steps ended normally", cc("", "EQ", "S0C4"), &normal, F},
  };
  for (const auto& c : cases) EXPECT_EQ(c.node->evaluate(*c.results), c.expected) << c.label;
  EXPECT_EQ(to_string(*cc("S1.P", "NE", "U0001")), "ABENDCC(S1.P, NE, U0001)");
  // The parser turns name and code into upper case, so lower-case text gives a tree equal to the
  // hand-built node. The checks after it change the code, the operator and the node type in turn.
  EXPECT_TRUE(*cc("A", "EQ", "S0C4") == *parse_condition("a.abendcc = s0c4"));
  EXPECT_FALSE(*cc("A", "EQ", "S0C4") == *cc("A", "EQ", "S0C7"));
  EXPECT_FALSE(*cc("A", "EQ", "S0C4") == *cc("A", "NE", "S0C4"));
  EXPECT_FALSE(*cc("A", "EQ", "S0C4") == AbendCondition("A"));
}

// Return codes below, at and above the value are enough to tell all six operators apart.
TEST(ConditionTree, ComparisonOperators) {
  const char* ops[] = {"EQ", "NE", "LT", "GT", "LE", "GE"};
  struct Case {
    int rc;
    Tri expected[6];  // in the order of `ops`, against the value 4
  };
  // Reading a row: return code 8 against 4 holds for NE, GT and GE, the second, fourth and sixth
  // entries.
  const Case cases[] = {
      {4, {T, F, F, F, T, T}},
      {0, {F, T, T, F, T, F}},
      {8, {F, T, F, T, F, T}},
  };
  for (const auto& c : cases) {
    const StepResults r = results({{"S", {c.rc, false}}});
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(ReturnCodeCondition("S", ops[i], 4).evaluate(r), c.expected[i]) << c.rc << " " << ops[i] << " 4";
    }
  }
}

// Joins parser and evaluation, so that a tree that prints well but has a mirrored or swapped
// comparison would still be caught.
TEST(ConditionParser, ParsedConditionsEvaluate) {
  struct Case {
    const char* text;
    StepResults results;
    Tri expected;
  };
  // The row A.RUN OR B.RUN AND C.RUN with only A run separates the two possible groupings: left to
  // right it is (TRUE OR FALSE) AND FALSE, thus FALSE, while AND first would give TRUE. With no
  // results RUN = FALSE is TRUE, but ABEND = FALSE stays UNKNOWN. The 4 LT RC rows use 8, 4 and 0
  // to show that the operator is mirrored and strict.
  const Case cases[] = {
      {"STEP1.RC EQ 0 AND NOT STEP2.ABEND", results({{"STEP1", {0, false}}, {"STEP2", {4, false}}}), T},
      {"4 LT RC", results({{"A", {8, false}}}), T},
      {"4 LT RC", results({{"A", {4, false}}}), F},
      {"4 LT RC", results({{"A", {0, false}}}), F},
      {"RC > 4", results({{"A", {8, false}}, {"B", {0, false}}}), T},
      {"STEP1.RUN = FALSE", results({{"STEP1", {0, false}}}), F},
      {"STEP1.RUN = FALSE", results({}), T},
      {"¬ABEND", results({{"A", {0, false}}, {"B", {0, true}}}), F},
      {"ABEND = FALSE", results({}), U},
      {"A.RUN OR B.RUN AND C.RUN", results({{"A", {0, false}}}), F},
      {"STEP1.PSTEP.RC NG 4", results({{"STEP1.PSTEP", {4, false}}}), T},
      {"step1.rc nl 8", results({{"STEP1", {4, false}}}), F},
  };
  for (const auto& c : cases) {
    const ConditionPtr tree = parse_condition(c.text);
    ASSERT_NE(tree, nullptr) << c.text;
    // Compared by name so that a failure prints TRUE, FALSE or UNKNOWN.
    EXPECT_EQ(to_string(tree->evaluate(c.results)), to_string(c.expected)) << c.text;
  }
}

// Equality is about structure, not meaning: swapping the sides of an AND gives an unequal tree
// although it evaluates the same.
TEST(ConditionTree, EqualityComparesShapeAndFields) {
  using Opt = std::optional<std::string>;
  const auto rc = [](Opt step, const char* op, int value) {
    return std::make_shared<ReturnCodeCondition>(std::move(step), op, value);
  };
  // Each unequal case below changes one thing from this tree, so a field left out of the
  // comparison shows up under its own label.
  const ConditionPtr base = std::make_shared<AndCondition>(rc("A", "EQ", 0), std::make_shared<RunCondition>("B"));
  struct Case {
    const char* label;
    ConditionPtr other;
    bool equal;
  };
  const Case cases[] = {
      {"same fields", std::make_shared<AndCondition>(rc("A", "EQ", 0), std::make_shared<RunCondition>("B")), true},
      {"OR instead of AND", std::make_shared<OrCondition>(rc("A", "EQ", 0), std::make_shared<RunCondition>("B")),
       false},
      {"other step", std::make_shared<AndCondition>(rc("C", "EQ", 0), std::make_shared<RunCondition>("B")), false},
      {"other operator", std::make_shared<AndCondition>(rc("A", "NE", 0), std::make_shared<RunCondition>("B")),
       false},
      {"other value", std::make_shared<AndCondition>(rc("A", "EQ", 4), std::make_shared<RunCondition>("B")), false},
      {"ABEND instead of RUN",
       std::make_shared<AndCondition>(rc("A", "EQ", 0), std::make_shared<AbendCondition>("B")), false},
      {"sides swapped", std::make_shared<AndCondition>(std::make_shared<RunCondition>("B"), rc("A", "EQ", 0)),
       false},
      {"parsed text", parse_condition("a.rc = 0 & b.run"), true},
  };
  for (const auto& c : cases) EXPECT_EQ(*base == *c.other, c.equal) << c.label;
  EXPECT_FALSE(RunCondition(Opt{}) == RunCondition(""));  // nothing and empty are distinct fields
  // The two leaves are separate objects, so the children are compared by content and not by
  // address.
  EXPECT_TRUE(NotCondition(leaf(T)) == NotCondition(leaf(T)));
}

// Fixes the order in which callers see the nodes: the parent first, then its whole left side, then
// its right side.
TEST(ConditionTree, ForEachNodeVisitsParentsBeforeChildrenLeftFirst) {
  // Read left to right, this is AND(OR(NOT(RUN(A)), ABEND(B)), OR(...)): the AND written later
  // becomes the root because it takes all that precedes it as its left side.
  const ConditionPtr tree = parse_condition("NOT A.RUN | B.ABEND & (C.RC > 4 | 8)");
  ASSERT_NE(tree, nullptr);
  std::vector<std::string> visited;
  for_each_node(*tree, [&](const ConditionNode& n) {
    // Inner nodes are recorded by kind alone, since printing one would include its whole subtree.
    // Only atoms are printed in full.
    switch (n.kind()) {
      case ConditionKind::AND: visited.push_back("AND"); break;
      case ConditionKind::OR: visited.push_back("OR"); break;
      case ConditionKind::NOT: visited.push_back("NOT"); break;
      default: visited.push_back(to_string(n)); break;
    }
  });
  const std::vector<std::string> expected = {
      "AND", "OR", "NOT", "RUN(A)", "ABEND(B)", "OR", "RC(C, GT, 4)", "RC(none, EQ, 8)",
  };
  EXPECT_EQ(visited, expected);
}

// Composite nodes never hold a null child, which lets the walks over a tree follow children
// without checking.
TEST(ConditionTree, ConstructorsRejectMissingChildren) {
  struct Case {
    const char* label;
    // Construction is wrapped in a function so that the exception is thrown inside the try block
    // and not while the table is built.
    std::function<void()> build;
    const char* message;
  };
  const Case cases[] = {
      {"NOT", [] { NotCondition n(nullptr); }, "NotCondition needs an operand"},
      {"AND left", [] { AndCondition n(nullptr, leaf(T)); }, "AndCondition needs a left operand"},
      {"AND right", [] { AndCondition n(leaf(T), nullptr); }, "AndCondition needs a right operand"},
      {"OR left", [] { OrCondition n(nullptr, leaf(T)); }, "OrCondition needs a left operand"},
      {"OR right", [] { OrCondition n(leaf(T), nullptr); }, "OrCondition needs a right operand"},
  };
  for (const auto& c : cases) {
    try {
      c.build();
      // Records the failure without ending the loop, so the remaining constructors are still
      // tried.
      ADD_FAILURE() << c.label << ": no exception";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.message) << c.label;
    }
  }
}

// A node class of the caller's own: evaluated through its virtual function.
class Constant final : public ConditionNode {
 public:
  explicit Constant(Tri answer) : answer_(answer) {}
  // Ignores the results, so the answer seen in a parent can only have come through this override.
  Tri evaluate(const StepResults&) const override { return answer_; }

 private:
  Tri answer_;
};

// The walks know the built-in kinds, and a node of another class is treated as a leaf whose answer
// is asked for through evaluate.
TEST(ConditionTree, ForeignNodesTakePartThroughTheirVirtualEvaluate) {
  const auto yes = std::make_shared<Constant>(T);
  const AndCondition both(yes, leaf(U));
  EXPECT_EQ(yes->kind(), ConditionKind::OTHER);
  // The known side is TRUE here, so AND takes the answer of the unknown leaf, while the OR in the
  // next check is decided by the TRUE.
  EXPECT_EQ(both.evaluate({}), U);
  EXPECT_EQ(OrCondition(yes, leaf(U)).evaluate({}), T);
  // A foreign node has no printable form of its own and appears as a fixed placeholder.
  EXPECT_EQ(to_string(both), "AND(<node>, ABEND(MISSING))");
  EXPECT_TRUE(*yes == *yes);
  // Foreign nodes are equal only to themselves: their fields cannot be seen from the base class,
  // so a second Constant with the same answer is unequal.
  EXPECT_FALSE(*yes == Constant(T));
}

// These names appear in failure messages and in the comparison of parsed conditions above, so they
// must be distinct.
TEST(ConditionTree, TriNames) {
  EXPECT_EQ(to_string(T), "TRUE");
  EXPECT_EQ(to_string(F), "FALSE");
  EXPECT_EQ(to_string(U), "UNKNOWN");
}

}  // namespace
}  // namespace corvane
