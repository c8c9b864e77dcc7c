#include "corvane/analysis/rc_analysis.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "analysis/rc_analysis_detail.hpp"
#include "corvane/frontend/parser.hpp"
#include "corvane/model/condition_parser.hpp"

namespace corvane {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Lines = std::vector<std::pair<int, std::string>>;
using Names = std::vector<std::string>;

constexpr bool NO_ABENDS[] = {false};
constexpr bool BOTH_FLAGS[] = {false, true};
constexpr std::uint64_t PLENTY = 100'000'000;

std::shared_ptr<Job> parse(const std::string& text) { return parse_jcl(text); }

FeasibilityReport analyse(const std::string& text, const FeasibilityOptions& options = {}) {
  return compute_feasible_paths(*parse(text), options);
}

}  // namespace

// Readable failures: the report's lists, not its bytes.
void PrintTo(const FeasibilityReport& r, std::ostream* os) {
  *os << "{unreachable";
  for (const auto& n : r.unreachable_steps) *os << " " << n;
  *os << "; always skipped";
  for (const auto& n : r.always_skipped) *os << " " << n;
  *os << "; contradictory";
  for (const auto& [text, why] : r.contradictory_conditions) *os << " [" << text << ": " << why << "]";
  *os << "; duplicates";
  for (const auto& [line, text] : r.duplicate_if_branches) *os << " [" << line << ": " << text << "]";
  *os << "; undecided";
  for (const auto& [line, text] : r.undecided_conditions) *os << " [" << line << ": " << text << "]";
  *os << "}";
}

namespace {

std::string describe(const detail::DomainOutcome& o) {
  return std::string(o.ever_true ? "ever true" : "never true") + ", " + (o.ever_false ? "ever false" : "never false") +
         (o.complete ? "" : ", incomplete");
}

// A condition over steps S1 to S<steps + 1> that is always true, though no
// part of it that reads a single step is: (S1.RC = 0 | S2.RC ¬= 0 | S1.RC ¬= 0) & ...
std::string entangled_tautology(int steps) {
  std::string text;
  for (int i = 1; i <= steps; ++i) {
    const std::string s = std::to_string(i);
    const std::string next = std::to_string(i + 1);
    text += (i > 1 ? " & (S" : "(S") + s + ".RC = 0 | S" + next + ".RC ¬= 0 | S" + s + ".RC ¬= 0)";
  }
  return text;
}

// ---------------------------------------------------------------------------
// The enumeration of what a condition observes gives what trying every
// combination gives.

TEST(RcEnumeration, EqualsTheLiteralEnumerationOnATableOfConditions) {
  const char* const conditions[] = {
      "S1.RC GT 16",
      "S1.RC GE 0",
      "S1.RC = 3",
      "S1.RC ¬= 3",
      "S1.ABEND",
      "NOT S1.ABEND",
      "S1.RC = 0 & S2.RC = 0",
      "S1.RC = 0 | S2.RC = 0",
      "RC > 4",
      "RC <= 16",
      "4 LT RC",
      "S1.RC GT 4 & RC LE 4",
      "RC = 8 & S1.RC < 8 & S2.RC < 8",
      "RC > 12 & S1.RC <= 12",
      "ABEND & ¬S1.ABEND",
      "S1.ABEND & ¬ABEND",
      "ABEND | RC = 0",
      "RUN",
      "¬RUN",
      "S9.RUN & S1.RC = 0",
      "¬S1.RUN | S2.ABEND",
      "(S1.RC < 4 | S1.RC >= 4) & (S2.RC < 8 | S2.RC >= 8)",
      "(S1.RC = 0 & S2.RC = 4) | (S1.RC = 4 & S2.RC = 0) | S3.ABEND",
      "¬(S1.RC = 0 | ¬(S2.RC = 4 & ¬S3.ABEND))",
      "S1.PSTEP.RC = 4 & RC = 4",
      "S1.ABENDCC = S0C4",
      "S1.ABENDCC ¬= S0C4",
      "S1.ABENDCC = S0C4 & S1.ABENDCC = S0C7",
      "S1.ABENDCC = S0C4 | S1.ABENDCC = S0C7 | ¬S1.ABEND",
      "S1.ABENDCC = S0C4 & ¬S1.ABEND",
      "S1.ABENDCC = S0C4 & S2.ABENDCC = U0100 & ABEND",
      "S1.ABENDCC = S0C4 & ¬ABEND",
      "S9.ABENDCC = S0C4 | S1.RC = 0",
      "ABENDCC = S0C4 & ¬S1.ABEND",
      "ABENDCC = S0C4 & ABENDCC = S0C7",
      "ABENDCC ¬= U0001 | S2.ABENDCC = U0001",
  };
  const std::vector<Names> windows = {{}, {"S1"}, {"S1", "S2"}, {"P1", "S1", "S2", "S3"}, {"P1", "P2", "S1", "S2"}};
  const std::vector<std::vector<int>> domains = {
      {0, 4, 8, 12, 16}, {0, 4, 20}, {}, {7}, {16, 0, 16, 4}, {-1, 0, 4095},
  };
  for (const char* text : conditions) {
    const ConditionPtr tree = parse_condition(text);
    ASSERT_TRUE(tree) << text;
    for (const auto& window : windows) {
      for (const auto& domain : domains) {
        for (const auto abends : {std::span<const bool>(NO_ABENDS), std::span<const bool>(BOTH_FLAGS)}) {
          const auto literal = detail::evaluate_over_domain_literally(*tree, window, domain, abends, PLENTY);
          for (const std::size_t lanes : {detail::MAX_LANES, std::size_t{1}}) {
            const auto fast = detail::evaluate_over_domain(*tree, window, domain, abends, PLENTY, lanes);
            EXPECT_EQ(fast, literal) << text << " over " << window.size() << " steps, " << domain.size()
                                     << " return codes, " << abends.size() << " abend flags, " << lanes
                                     << " lanes: fast " << describe(fast) << ", literal " << describe(literal);
          }
        }
      }
    }
  }
}

// Trees the parser never builds: lower-case names, operators outside the six
// words, names outside the window, RUN of a step without a result.
ConditionPtr random_tree(std::mt19937& rng, int depth) {
  static const char* const steps[] = {"A", "b", "C", "", "ZZ"};
  static const char* const ops[] = {"EQ", "NE", "LT", "GT", "LE", "GE", "eq"};
  static const int values[] = {0, 3, 4, 8, 12, 16, 20};
  const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const auto step = [&]() -> std::optional<std::string> {
    const int i = pick(6);
    if (i == 5) return std::nullopt;
    return steps[i];
  };
  static const char* const codes[] = {"S0C4", "U0100", "s0c4"};
  const int kind = depth <= 0 ? pick(4) : 3 + pick(4);
  switch (kind) {
    case 0: return std::make_shared<ReturnCodeCondition>(step(), ops[pick(7)], values[pick(7)]);
    case 3: return std::make_shared<AbendCodeCondition>(step(), ops[pick(3)], codes[pick(3)]);
    case 1: return std::make_shared<AbendCondition>(step());
    case 2: return std::make_shared<RunCondition>(step());
    case 4: return std::make_shared<NotCondition>(random_tree(rng, depth - 1));
    case 5: return std::make_shared<AndCondition>(random_tree(rng, depth - 1), random_tree(rng, depth - 1));
    default: return std::make_shared<OrCondition>(random_tree(rng, depth - 1), random_tree(rng, depth - 1));
  }
}

TEST(RcEnumeration, EqualsTheLiteralEnumerationOnRandomTrees) {
  std::mt19937 rng(20240613);
  const std::vector<Names> windows = {{}, {"A"}, {"A", "B"}, {"X", "A", "B", "C"}, {"X", "Y", "A", "C"}};
  const std::vector<int> domain = {0, 4, 8, 12, 16};
  for (int i = 0; i < 600; ++i) {
    const ConditionPtr tree = random_tree(rng, 1 + i % 5);
    const Names& window = windows[static_cast<std::size_t>(i) % windows.size()];
    const auto abends = i % 2 ? std::span<const bool>(BOTH_FLAGS) : std::span<const bool>(NO_ABENDS);
    const auto literal = detail::evaluate_over_domain_literally(*tree, window, domain, abends, PLENTY);
    // Fewer lanes leave more variables to the search, down to all of them.
    for (const std::size_t lanes : {detail::MAX_LANES, std::size_t{8}, std::size_t{1}}) {
      const auto fast = detail::evaluate_over_domain(*tree, window, domain, abends, PLENTY, lanes);
      EXPECT_EQ(fast, literal) << to_string(*tree) << " over " << window.size() << " steps, " << lanes
                               << " lanes: fast " << describe(fast) << ", literal " << describe(literal);
    }
  }
}

TEST(RcEnumeration, ManyObservedStepsSpreadOverOuterAndInnerVariables) {
  // Five steps with every return code and both flags observed: 100,000
  // combinations, more than one batch of lanes, so the outer search runs.
  const char* const conditions[] = {
      "(A.RC < 4 | A.RC >= 4) & (B.RC = 8 | B.RC ¬= 8) & (C.RC > 12 | C.RC <= 12) & (D.ABEND | ¬D.ABEND) & "
      "(E.RC < 16 | E.RC >= 16)",
      "A.RC = 4 & B.RC = 8 & C.RC = 12 & D.RC = 16 & E.RC = 0 & ¬A.ABEND & E.ABEND",
      "(A.RC = 16 & B.RC = 16 & C.RC = 16 & D.RC = 16 & E.RC = 16) | ABEND | RC < 16",
      "A.RC > 8 | B.RC < 4 | ¬(C.RC = 12 & D.ABEND) | (E.RC = 4 & RC < 8)",
      // True only when a step searched later than A raises the highest return code.
      "A.RC = 4 & RC = 16 & (B.RC < 4 | B.RC >= 4) & (C.RC < 8 | C.RC >= 8) & (D.RC < 12 | D.RC >= 12) & "
      "(A.ABEND | ¬A.ABEND) & (B.ABEND | ¬B.ABEND) & (C.ABEND | ¬C.ABEND) & (D.ABEND | ¬D.ABEND) & "
      "(E.ABEND | ¬E.ABEND)",
  };
  const Names window = {"A", "B", "C", "D", "E"};
  const std::vector<int> domain = {0, 4, 8, 12, 16};
  for (const char* text : conditions) {
    const ConditionPtr tree = parse_condition(text);
    ASSERT_TRUE(tree) << text;
    const auto fast = detail::evaluate_over_domain(*tree, window, domain, BOTH_FLAGS, PLENTY);
    const auto literal = detail::evaluate_over_domain_literally(*tree, window, domain, BOTH_FLAGS, PLENTY);
    EXPECT_EQ(fast, literal) << text << ": fast " << describe(fast) << ", literal " << describe(literal);
  }
}

TEST(RcEnumeration, StopsAtTheBudgetWithoutAnAnswer) {
  // Always true, but each test reads two steps and is known only once the
  // first has its return code, so nothing can be pruned: 2^31 combinations.
  const std::string text = entangled_tautology(30);
  const ConditionPtr tree = parse_condition(text);
  ASSERT_TRUE(tree);
  const std::vector<int> domain = {0, 4};
  const auto window = detail::step_window(detail::RecentNames(), detail::collect_referenced_steps(*tree));
  EXPECT_EQ(window.size(), 31u);
  EXPECT_EQ(detail::evaluate_over_domain(*tree, window, domain, NO_ABENDS, 10'000),
            (detail::DomainOutcome{.ever_true = true, .ever_false = false, .complete = false}));
  EXPECT_EQ(detail::evaluate_over_domain_literally(*tree, window, domain, NO_ABENDS, 10'000),
            (detail::DomainOutcome{.ever_true = true, .ever_false = false, .complete = false}));
  // Tests that each read one step are judged whole, so a condition always true
  // step by step is seen to be at once, however many steps it reads.
  std::string step_by_step;
  for (int i = 1; i <= 30; ++i) {
    step_by_step += (i > 1 ? " & (S" : "(S") + std::to_string(i) + ".RC = 0 | S" + std::to_string(i) + ".RC ¬= 0)";
  }
  const ConditionPtr always = parse_condition(step_by_step);
  const auto steps = detail::step_window(detail::RecentNames(), detail::collect_referenced_steps(*always));
  EXPECT_EQ(detail::evaluate_over_domain(*always, steps, domain, NO_ABENDS, 10'000),
            (detail::DomainOutcome{.ever_true = true, .ever_false = false, .complete = true}));
  // An impossible test among many steps is seen at once, however many there are.
  const ConditionPtr never = parse_condition("S0.RC > 16 & " + text);
  const auto wide = detail::step_window(detail::RecentNames(), detail::collect_referenced_steps(*never));
  EXPECT_EQ(detail::evaluate_over_domain(*never, wide, domain, NO_ABENDS, 10'000),
            (detail::DomainOutcome{.ever_true = false, .ever_false = true, .complete = true}));
}

TEST(RcEnumeration, StepWindowKeepsEveryNamedStepAndTheLatestOthers) {
  detail::RecentNames preds;
  for (const char* name : {"S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9", "S3"}) preds.add(name);
  EXPECT_EQ(detail::step_window(preds, {"S2", "X"}),
            (Names{"S1", "S4", "S5", "S6", "S7", "S8", "S9", "S3", "S2", "X"}));
  EXPECT_EQ(detail::step_window(preds, {}), (Names{"S2", "S4", "S5", "S6", "S7", "S8", "S9", "S3"}));
  EXPECT_EQ(detail::step_window(detail::RecentNames(), {}), Names{});
  const ConditionPtr tree = parse_condition("s2.rc = 0 & (X.ABEND | S2.RUN | RC = 4)");
  ASSERT_TRUE(tree);
  EXPECT_EQ(detail::collect_referenced_steps(*tree), (Names{"S2", "X"}));
}

// ---------------------------------------------------------------------------
// The analysis of parsed jobs

TEST(FeasibilityReport, JobWithoutConditionalBlocksGivesAnEmptyReport) {
  const FeasibilityReport report = analyse("//J JOB\n//S1 EXEC PGM=A\n//S2 EXEC PGM=B\n");
  EXPECT_EQ(report, FeasibilityReport{});
  EXPECT_TRUE(report.is_empty());
  EXPECT_FALSE((FeasibilityReport{{}, {}, {}, {{1, "RC = 0"}}}).is_empty());
  EXPECT_TRUE((FeasibilityReport{{}, {}, {}, {}, {{1, "RC = 0"}}}).is_empty());
}

TEST(FeasibilityReport, ConditionNeverTrueMakesItsThenStepsUnreachable) {
  const std::string jcl =
      "//J JOB\n//STEP1 EXEC PGM=A\n//  IF (STEP1.RC GT 16) THEN\n//STEP2 EXEC PGM=B\n//  ENDIF\n";
  EXPECT_EQ(analyse(jcl, {.rc_domain = {0, 4, 8}}),
            (FeasibilityReport{{"STEP2"}, {}, {{"(STEP1.RC GT 16)", "never true over RC domain"}}, {}}));
  EXPECT_TRUE(analyse(jcl, {.rc_domain = {0, 4, 20}}).is_empty());
}

TEST(FeasibilityReport, TheDefaultDomainTriesEveryOutcomeOfEachComparison) {
  // Each row: a condition on STEP1 (or the highest return code), judged over
  // the default domain, and whether its THEN is never taken or its ELSE never.
  struct Case {
    const char* condition;
    bool never_true;
    bool never_false;
  };
  const Case cases[] = {
      {"STEP1.RC = 1", false, false},
      {"STEP1.RC > 16", false, false},
      {"(RC > 4 & RC < 8)", false, false},
      {"STEP1.RC GE 4095", false, false},
      {"STEP1.RC GT 4094", false, false},
      {"STEP1.RC > 4095", true, false},
      {"STEP1.RC < 0", true, false},
      {"(STEP1.RC > 4 & STEP1.RC < 5)", true, false},
      {"STEP1.RC LE 4095", false, true},
      {"(STEP1.RC ¬= 7 | STEP1.RC ¬= 3000)", false, true},
  };
  for (const auto& c : cases) {
    const FeasibilityReport report = analyse(std::string("//J JOB\n//STEP1 EXEC PGM=A\n//  IF ") + c.condition +
                                             " THEN\n//T EXEC PGM=T\n//  ELSE\n//E EXEC PGM=E\n//  ENDIF\n");
    EXPECT_EQ(report.unreachable_steps, c.never_true ? Names{"T"} : Names{}) << c.condition;
    EXPECT_EQ(report.always_skipped, c.never_false ? Names{"E"} : Names{}) << c.condition;
  }
  // A domain of the caller's own is used as given.
  const std::string jcl = "//J JOB\n//STEP1 EXEC PGM=A\n//  IF STEP1.RC = 1 THEN\n//T EXEC PGM=T\n//  ENDIF\n";
  EXPECT_EQ(analyse(jcl, {.rc_domain = {0, 4, 8}}).unreachable_steps, Names{"T"});
  EXPECT_EQ(analyse(jcl, {.rc_domain = {1}}).unreachable_steps, Names{});
}

TEST(FeasibilityReport, ConditionNeverFalseMakesItsElseStepsAlwaysSkipped) {
  const std::string with_else =
      "//J JOB\n//STEP1 EXEC PGM=A\n//  IF STEP1.RC GE 0 THEN\n//STEP2 EXEC PGM=B\n//  ELSE\n"
      "//STEP3 EXEC PGM=C\n//  IF STEP1.RC = 4 THEN\n//STEP4 EXEC PGM=D\n//  ENDIF\n//  ENDIF\n";
  EXPECT_EQ(analyse(with_else), (FeasibilityReport{{}, {"STEP3", "STEP4"}, {}, {}}));
  const std::string without_else =
      "//J JOB\n//STEP1 EXEC PGM=A\n//  IF STEP1.RC GE 0 THEN\n//STEP2 EXEC PGM=B\n//  ENDIF\n";
  EXPECT_TRUE(analyse(without_else).is_empty());
}

TEST(FeasibilityReport, AbendTestsDependOnWhetherAbendsAreTried) {
  const std::string jcl =
      "//J JOB\n//STEP1 EXEC PGM=A\n//  IF STEP1.ABEND THEN\n//STEP2 EXEC PGM=B\n//  ELSE\n//STEP3 EXEC PGM=C\n"
      "//  ENDIF\n";
  EXPECT_TRUE(analyse(jcl).is_empty());
  EXPECT_EQ(analyse(jcl, {.include_abends = false}),
            (FeasibilityReport{{"STEP2"}, {}, {{"STEP1.ABEND", "never true over RC domain"}}, {}}));
}

// ABENDCC holds only when its step abended, and one abend has one code.
TEST(FeasibilityReport, AbendCodeTestsAreAbendConditions) {
  const std::string jcl =
      "//J JOB\n//STEP1 EXEC PGM=A\n//STEP2 EXEC PGM=B\n"
      "//  IF STEP1.ABENDCC = S0C4 THEN\n//T1 EXEC PGM=T\n//  ELSE\n//E1 EXEC PGM=E\n//  ENDIF\n"
      "//  IF (STEP1.ABENDCC = S0C4 & ¬STEP1.ABEND) THEN\n//T2 EXEC PGM=T\n//  ENDIF\n"
      "//  IF (STEP1.ABENDCC = S0C4 & STEP1.ABENDCC = U0100) THEN\n//T3 EXEC PGM=T\n//  ENDIF\n"
      "//  IF (STEP1.ABENDCC ¬= S0C4 | STEP1.ABEND) THEN\n//T4 EXEC PGM=T\n//  ELSE\n//E4 EXEC PGM=E\n//  ENDIF\n"
      "//  IF (ABENDCC = SB37 & ¬ABEND) THEN\n//T5 EXEC PGM=T\n//  ENDIF\n"
      "//  IF (ABENDCC = SB37 & ¬STEP2.ABEND) THEN\n//T6 EXEC PGM=T\n//  ENDIF\n";
  EXPECT_EQ(analyse(jcl), (FeasibilityReport{{"T2", "T3", "T5"},
                                            {"E4"},
                                            {{"(STEP1.ABENDCC = S0C4 & ¬STEP1.ABEND)", "never true over RC domain"},
                                             {"(STEP1.ABENDCC = S0C4 & STEP1.ABENDCC = U0100)",
                                              "never true over RC domain"},
                                             {"(ABENDCC = SB37 & ¬ABEND)", "never true over RC domain"}},
                                            {}}));
  // Without abends no step has a code: the first block is never true.
  EXPECT_EQ(analyse(jcl, {.include_abends = false}).unreachable_steps,
            (Names{"T1", "T2", "T3", "T5", "T6"}));
}

TEST(FeasibilityReport, EveryStepTheConditionNamesIsTried) {
  // Nine steps run before the block, more than the window's share of steps
  // the condition does not name; S2 is named and so keeps its result. Without
  // it, S2's tests had no answer and the first block looked never true and
  // the second never false.
  std::string jcl = "//J JOB\n";
  for (int i = 1; i <= 9; ++i) jcl += "//S" + std::to_string(i) + " EXEC PGM=P\n";
  jcl +=
      "//  IF (S2.RC = 0 & X.RC = 0) THEN\n//T1 EXEC PGM=T\n//  ENDIF\n"
      "//  IF (¬(S2.RC = 0) | X.RC = 0) THEN\n//T2 EXEC PGM=T\n//  ELSE\n//E2 EXEC PGM=E\n//  ENDIF\n"
      "//X EXEC PGM=X\n";
  EXPECT_TRUE(analyse(jcl).is_empty());
}

TEST(FeasibilityReport, TestsWithoutAStepNameReadTheHighestReturnCodeAndAnyAbend) {
  // RC is the highest return code of the steps that ran, so it cannot stay at
  // or below 4 while STEP1's is above 4; ABEND is true when any step abended.
  const std::string jcl =
      "//J JOB\n//STEP1 EXEC PGM=A\n//STEP2 EXEC PGM=B\n"
      "//  IF (STEP1.RC GT 4 & RC LE 4) THEN\n//T1 EXEC PGM=T\n//  ENDIF\n"
      "//  IF (STEP1.ABEND & ¬ABEND) THEN\n//T2 EXEC PGM=T\n//  ENDIF\n"
      "//  IF (STEP1.RC GT 4 & RC GT 4) THEN\n//T3 EXEC PGM=T\n//  ENDIF\n"
      "//  IF (STEP1.RC = 0 & RC = 8) THEN\n//T4 EXEC PGM=T\n//  ENDIF\n";
  EXPECT_EQ(analyse(jcl), (FeasibilityReport{{"T1", "T2"},
                                            {},
                                            {{"(STEP1.RC GT 4 & RC LE 4)", "never true over RC domain"},
                                             {"(STEP1.ABEND & ¬ABEND)", "never true over RC domain"}},
                                            {}}));
}

TEST(FeasibilityReport, EmptyDomainsJudgeOnlyBlocksWithoutAnyStep) {
  const std::string named =
      "//J JOB\n//STEP1 EXEC PGM=A\n//  IF STEP1.RC GT 16 THEN\n//STEP2 EXEC PGM=B\n//  ENDIF\n";
  EXPECT_TRUE(analyse(named, {.rc_domain = {}}).is_empty());
  // No named step and a condition that names none: tried once, without
  // results, whatever the domain.
  const std::string unnamed =
      "//J JOB\n//  EXEC PGM=A\n//  IF RUN THEN\n//  EXEC PGM=B\n//  ENDIF\n"
      "//  IF RC > 4 THEN\n//  EXEC PGM=D\n//  ENDIF\n";
  const FeasibilityReport never_true{{}, {}, {{"RUN", "never true over RC domain"}}, {}};
  EXPECT_EQ(analyse(unnamed, {.rc_domain = {}}), never_true);
  EXPECT_EQ(analyse(unnamed), never_true);
}

// In a stream read as one job, a condition reads the steps of its own job:
// job 2 has run no named step when it tests RUN, whatever job 1 ran, as when
// it is read alone.
TEST(FeasibilityReport, EachJobOfAStreamReadsItsOwnSteps) {
  const std::string second = "//J2 JOB\n//  EXEC PGM=A\n//  IF RUN THEN\n//  EXEC PGM=B\n//  ENDIF\n";
  const FeasibilityReport never_true{{}, {}, {{"RUN", "never true over RC domain"}}, {}};
  EXPECT_EQ(analyse(second), never_true);
  EXPECT_EQ(analyse("//J1 JOB\n//S1 EXEC PGM=A\n" + second), never_true);
}

TEST(FeasibilityReport, DuplicateConditionsOfEnclosingBranches) {
  const std::string jcl =
      "//J JOB\n//S1 EXEC PGM=A\n"
      "//  IF S1.RC = 0 THEN\n"          // 3
      "//  IF S1.RC = 0 THEN\n"          // 4: same as the enclosing THEN
      "//T1 EXEC PGM=T\n//  ENDIF\n"
      "//  ELSE\n"
      "//  IF NOT(S1.RC = 0) THEN\n"     // 8: the enclosing ELSE's signature
      "//T2 EXEC PGM=T\n//  ENDIF\n"
      "//  IF S1.RC = 0 THEN\n"          // 11: the ELSE does not guard this text
      "//T3 EXEC PGM=T\n//  ENDIF\n"
      "//  IF s1.rc = 0 THEN\n"          // 14: compared exactly, case included
      "//T4 EXEC PGM=T\n//  ENDIF\n"
      "//  ENDIF\n";
  EXPECT_EQ(analyse(jcl).duplicate_if_branches, (Lines{{4, "S1.RC = 0"}, {8, "NOT(S1.RC = 0)"}}));
}

TEST(FeasibilityReport, ARepeatedConditionIsRedundantOnlyWhenWhatItReadsCannotHaveChanged) {
  // Each row: the text after "//J JOB\n//S1 EXEC PGM=A\n" and the lines of the
  // IFs reported as repeating an enclosing test.
  struct Case {
    const char* label;
    const char* text;
    std::vector<int> lines;
  };
  const Case cases[] = {
      {"highest return code, no step between",
       "//  IF RC = 0 THEN\n//  IF RC = 0 THEN\n//T1 EXEC PGM=T\n//  ENDIF\n//  ENDIF\n", {4}},
      {"highest return code, a step between",
       "//  IF RC = 0 THEN\n//S2 EXEC PGM=B\n//  IF RC = 0 THEN\n//T1 EXEC PGM=T\n//  ENDIF\n//  ENDIF\n", {}},
      {"an unnamed step between",
       "//  IF RC = 0 THEN\n//  EXEC PGM=B\n//  IF RC = 0 THEN\n//T1 EXEC PGM=T\n//  ENDIF\n//  ENDIF\n", {}},
      {"any abend, a step between",
       "//  IF ABEND THEN\n//S2 EXEC PGM=B\n//  IF ABEND THEN\n//T1 EXEC PGM=T\n//  ENDIF\n//  ENDIF\n", {}},
      {"names only a step that ran before the outer test",
       "//  IF S1.RC = 0 THEN\n//S2 EXEC PGM=B\n//  IF S1.RC = 0 THEN\n//T1 EXEC PGM=T\n//  ENDIF\n//  ENDIF\n",
       {5}},
      {"names a step that runs between",
       "//  IF (S1.RC = 0 | S2.RC = 0) THEN\n//S2 EXEC PGM=B\n//  IF (S1.RC = 0 | S2.RC = 0) THEN\n"
       "//T1 EXEC PGM=T\n//  ENDIF\n//  ENDIF\n",
       {}},
      {"a step between inside a finished block",
       "//  IF RC = 0 THEN\n//  IF S1.RC = 4 THEN\n//S2 EXEC PGM=B\n//  ENDIF\n"
       "//  IF RC = 0 THEN\n//T1 EXEC PGM=T\n//  ENDIF\n//  ENDIF\n",
       {}},
      {"a step between in the enclosing ELSE",
       "//  IF RC = 0 THEN\n//T0 EXEC PGM=T\n//  ELSE\n//S2 EXEC PGM=B\n"
       "//  IF NOT(RC = 0) THEN\n//T1 EXEC PGM=T\n//  ENDIF\n//  ENDIF\n",
       {}},
      {"a step of the THEN branch does not run before the ELSE's blocks",
       "//  IF S1.RC = 0 THEN\n//S1 EXEC PGM=B\n//  ELSE\n"
       "//  IF NOT(S1.RC = 0) THEN\n//T1 EXEC PGM=T\n//  ENDIF\n//  ENDIF\n",
       {6}},
      {"a procedure step's result comes from its calling step",
       "//  IF C.PS.RC = 0 THEN\n//C EXEC PROC=P\n//  IF C.PS.RC = 0 THEN\n//T1 EXEC PGM=T\n//  ENDIF\n//  ENDIF\n",
       {}},
      {"a step of a similar name changes nothing",
       "//  IF C.PS.RC = 0 THEN\n//CP EXEC PGM=B\n//  IF C.PS.RC = 0 THEN\n//T1 EXEC PGM=T\n//  ENDIF\n//  ENDIF\n",
       {5}},
  };
  for (const auto& c : cases) {
    std::vector<int> lines;
    for (const auto& [line, text] : analyse(std::string("//J JOB\n//S1 EXEC PGM=A\n") + c.text).duplicate_if_branches) {
      lines.push_back(line);
    }
    EXPECT_EQ(lines, c.lines) << c.label;
  }
}

TEST(FeasibilityReport, BlocksInsideAnUnparsedConditionAreStillAnalysed) {
  const auto job = parse(
      "//J JOB\n//S1 EXEC PGM=A\n"
      "//  IF S1.RC = 0 THEN\n"
      "//  IF S1.RC = 0 THEN\n//T1 EXEC PGM=T\n//  ENDIF\n"
      "//  IF S1.RC > 4095 THEN\n//T2 EXEC PGM=T\n//  ENDIF\n"
      "//  ENDIF\n");
  // The outer block as if its text had not parsed: it is neither judged nor a
  // duplicate, yet its text still guards the blocks inside it.
  auto outer = std::get<std::shared_ptr<ConditionalBlock>>(job->steps.back());
  outer->condition_ast = nullptr;
  EXPECT_EQ(compute_feasible_paths(*job),
            (FeasibilityReport{{"T2"}, {}, {{"S1.RC > 4095", "never true over RC domain"}}, {{4, "S1.RC = 0"}}}));
}

TEST(FeasibilityReport, NestedNeverTrueBlocksListTheirStepsAgain) {
  const std::string jcl =
      "//J JOB\n//S1 EXEC PGM=A\n"
      "//  IF S1.RC > 4095 THEN\n//T1 EXEC PGM=T\n"
      "//  IF S1.RC < 0 THEN\n//t2 EXEC PGM=T\n//  ENDIF\n"
      "//  ENDIF\n";
  EXPECT_EQ(analyse(jcl), (FeasibilityReport{{"T1", "t2", "t2"},
                                            {},
                                            {{"S1.RC > 4095", "never true over RC domain"},
                                             {"S1.RC < 0", "never true over RC domain"}},
                                            {}}));
}

TEST(FeasibilityReport, BlocksNeedingTooManyCombinationsAreListedUndecided) {
  const std::string condition = entangled_tautology(30);
  const auto job = parse("//J JOB\n//S1 EXEC PGM=A\n//  IF S1.RC = 0 THEN\n//T1 EXEC PGM=T\n//  ELSE\n"
                         "//E1 EXEC PGM=E\n//  ENDIF\n");
  auto block = std::get<std::shared_ptr<ConditionalBlock>>(job->steps.back());
  block->condition = condition;
  block->condition_ast = parse_condition(condition);
  const FeasibilityReport report = compute_feasible_paths(*job, {.max_combinations = 5000});
  EXPECT_EQ(report, (FeasibilityReport{{}, {}, {}, {}, {{3, condition}}}));
  EXPECT_TRUE(report.is_empty());
  EXPECT_EQ(compute_feasible_paths(*job, {.rc_domain = {0}, .include_abends = false, .max_combinations = 5000}),
            (FeasibilityReport{{}, {"E1"}, {}, {}}));
}

TEST(FeasibilityReport, RejectsAZeroBudget) {
  const auto job = parse("//J JOB\n//S1 EXEC PGM=A\n");
  try {
    (void)compute_feasible_paths(*job, {.max_combinations = 0});
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "max_combinations must be at least 1");
  }
}

TEST(FeasibilityReport, DeepConditionsStayWithinTheStack) {
  const auto job = parse("//J JOB\n//S1 EXEC PGM=A\n//  IF S1.RC = 0 THEN\n//T1 EXEC PGM=T\n//  ENDIF\n");
  auto block = std::get<std::shared_ptr<ConditionalBlock>>(job->steps.back());
  // Right-deep, as no parse builds it: every level waits for the one below.
  ConditionPtr right_deep = std::make_shared<ReturnCodeCondition>("S1", "GT", 4095);
  for (int i = 0; i < 200'000; ++i) {
    right_deep = std::make_shared<OrCondition>(std::make_shared<ReturnCodeCondition>("S1", "GT", 4095 + i % 3),
                                               std::move(right_deep));
  }
  block->condition_ast = right_deep;
  EXPECT_EQ(compute_feasible_paths(*job).unreachable_steps, Names{"T1"});
  // Left-deep, as the parser builds a long chain.
  std::string chain = "S1.RC = 0";
  for (int i = 0; i < 50'000; ++i) chain += " & S1.RC ¬= 4";
  block->condition_ast = parse_condition(chain);
  ASSERT_TRUE(block->condition_ast);
  EXPECT_TRUE(compute_feasible_paths(*job).is_empty());
}

// A condition class of a caller's own, which the analysis can only evaluate.
class AlwaysTrue final : public ConditionNode {
 public:
  Tri evaluate(const StepResults& results) const override {
    ++calls;
    return results.empty() ? Tri::UNKNOWN : Tri::TRUE_;
  }
  mutable int calls = 0;
};

TEST(FeasibilityReport, ConditionNodesOfTheCallersOwnAreTriedLiterally) {
  const auto job = parse("//J JOB\n//S1 EXEC PGM=A\n//  IF S1.RC = 0 THEN\n//T1 EXEC PGM=T\n//  ELSE\n"
                         "//E1 EXEC PGM=E\n//  ENDIF\n");
  auto block = std::get<std::shared_ptr<ConditionalBlock>>(job->steps.back());
  const auto node = std::make_shared<AlwaysTrue>();
  block->condition_ast = std::make_shared<AndCondition>(node, std::make_shared<RunCondition>("S1"));
  EXPECT_EQ(compute_feasible_paths(*job), (FeasibilityReport{{}, {"E1"}, {}, {}}));
  EXPECT_EQ(node->calls, 10);  // 5 return codes x 2 abend flags of S1
}

TEST(FeasibilityReport, OneWorkAllowanceServesTheWholeJob) {
  // Three blocks that each need the same work to judge: the job's allowance
  // decides as many as it pays for in full, and lists the rest undecided.
  const std::string condition = entangled_tautology(6);
  std::string jcl = "//J JOB\n";
  for (int i = 1; i <= 7; ++i) jcl += fmt::format("//S{} EXEC PGM=A\n", i);
  for (int i = 1; i <= 3; ++i) {
    jcl += fmt::format("//  IF {} THEN\n//T{} EXEC PGM=T\n//  ELSE\n//E{} EXEC PGM=E\n//  ENDIF\n", condition, i, i);
  }
  const auto job = parse(jcl);
  const ConditionPtr tree = parse_condition(condition);
  ASSERT_TRUE(tree);
  detail::RecentNames preceding;
  for (int i = 1; i <= 7; ++i) preceding.add(fmt::format("S{}", i));
  const auto window = detail::step_window(preceding, detail::collect_referenced_steps(*tree));
  std::uint64_t work = UINT64_MAX;
  const std::vector<int> domain(DEFAULT_RC_DOMAIN.begin(), DEFAULT_RC_DOMAIN.end());
  ASSERT_TRUE(detail::evaluate_over_domain(*tree, window, domain, BOTH_FLAGS, PLENTY, detail::MAX_LANES, &work)
                  .complete);
  const std::uint64_t one_block = window.size() + 1 + work;  // the window's cost, then the search's
  ASSERT_GT(work, 1u);

  struct Case {
    std::uint64_t allowance;
    std::size_t decided;
  };
  const std::vector<Case> cases = {{0, 0},          {one_block - 1, 0},     {one_block, 1},
                                   {2 * one_block + 1, 2}, {3 * one_block, 3}, {DEFAULT_MAX_JOB_WORK, 3}};
  const int if_lines[] = {9, 14, 19};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.allowance);
    const FeasibilityReport report = compute_feasible_paths(*job, {.max_job_work = c.allowance});
    FeasibilityReport expected;
    for (std::size_t i = 0; i < 3; ++i) {
      if (i < c.decided) {
        expected.always_skipped.push_back(fmt::format("E{}", i + 1));
      } else {
        expected.undecided_conditions.emplace_back(if_lines[i], condition);
      }
    }
    EXPECT_EQ(report, expected);
  }
}

}  // namespace
}  // namespace corvane
