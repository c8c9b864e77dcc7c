/*
 * Checks the seven built-in lint rules one at a time, comparing complete findings rather than only
 * their count. Jobs come either from parsing short JCL decks or from direct construction when a
 * rule needs a value that is easier to set by hand. A test pulls the rule's findings into a vector
 * with one helper, builds the expected findings with another, and compares the two, so message,
 * line, severity, code, step and DD are checked together and in order. Rules hand out findings
 * lazily while walking the job, so the job and the config must stay alive until pulling ends.
 */
#include "corvane/lint/rules.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvane/frontend/parser.hpp"
#include "corvane/sources/include_loader.hpp"

namespace corvane {
namespace {

using Findings = std::vector<ValidationError>;
using Strings = std::vector<std::string>;

// Drains the lazy sequence before returning, so a temporary job or the default config passed in
// the call lives long enough. A caller that kept the sequence instead would have to keep both
// alive itself.
Findings collect(const LintRule& rule, const Job& job, const LintConfig& config = {}) {
  Findings out;
  // The vector takes over the strings of the yielded finding, which is not read again before the
  // next pull.
  for (auto& f : rule.check(job, config)) out.push_back(std::move(f));
  return out;
}

// Code and severity are taken from the rule, so the expectations hold as long as no severity
// override applies. A job-level finding leaves step and DD unset, and unset is different from an
// empty string when findings are compared.
ValidationError finding(const LintRule& rule, std::string message, int line, std::optional<std::string> step = {},
                        std::optional<std::string> dd = {}) {
  return {.message = std::move(message),
          .error_type = ErrorType::VALIDATION_ERROR,
          .severity = rule.default_severity(),
          .line_number = line,
          .code = rule.code(),
          .step_name = std::move(step),
          .dd_name = std::move(dd)};
}

// A job with one step STEP1 holding one DD "DD1" on line 5, shaped by `setup`.
std::shared_ptr<Job> job_with_dd(const std::function<void(DDStatement&)>& setup) {
  // The lines of job, step and DD are 1, 4 and 5, all different, so a rule that reported the line
  // of the wrong statement would fail the comparison.
  auto job = std::make_shared<Job>();
  job->name = "J";
  job->line_number = 1;
  auto step = std::make_shared<Step>();
  step->name = "STEP1";
  step->program = "PGM";
  step->line_number = 4;
  auto dd = std::make_shared<DDStatement>();
  dd->name = "DD1";
  dd->line_number = 5;
  // The callback runs before this function returns, so callers may capture loop variables by
  // reference.
  setup(*dd);
  step->dd_statements.push_back(dd);
  job->steps.emplace_back(step);
  return job;
}

// Pins the codes, descriptions and default severities that users see. Number 006 is not in the
// list, so from the sixth entry on position and number part: r[5] is JCL-LINT-007.
TEST(BuiltinRules, SevenRulesInCodeOrderWithTheirTexts) {
  Strings codes;
  for (const auto& rule : builtin_rules()) codes.push_back(rule->code());
  EXPECT_EQ(codes, (Strings{"JCL-LINT-001", "JCL-LINT-002", "JCL-LINT-003", "JCL-LINT-004", "JCL-LINT-005",
                            "JCL-LINT-007", "JCL-LINT-008"}));
  const auto& r = builtin_rules();
  EXPECT_EQ(r[0]->description(), "Dataset name should use a symbolic HLQ (&HLQ) rather than a literal.");
  EXPECT_EQ(r[1]->description(), "UNIT=SYSDA is a generic device group; prefer site-specific unit.");
  EXPECT_EQ(r[2]->description(),
            "Critical dataset allocated DISP=(NEW,CATLG,DELETE) \u2014 normal CATLG but abnormal DELETE may discard "
            "data on failure.");
  EXPECT_EQ(r[3]->description(), "JOB card should specify TIME= to cap runaway CPU usage.");
  EXPECT_EQ(r[4]->description(), "JOB card should specify REGION= to bound memory usage.");
  EXPECT_EQ(r[5]->description(), "Step names must be unique within a job.");
  EXPECT_EQ(r[6]->description(), "DD OUTPUT=*.name references an undefined //X OUTPUT statement.");
  // Runs parallel to the rule list: the entry at position i is the severity of r[i]. Only the
  // duplicate step name rule, at position 5, reports an ERROR.
  const std::vector<ErrorSeverity> severities{ErrorSeverity::INFO, ErrorSeverity::INFO,    ErrorSeverity::WARNING,
                                              ErrorSeverity::INFO, ErrorSeverity::INFO,    ErrorSeverity::ERROR,
                                              ErrorSeverity::WARNING};
  for (std::size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i]->default_severity(), severities[i]) << r[i]->code();
}

// A name is reported when it has at least two qualifiers and no symbol. One ampersand in a later
// qualifier is enough to silence the rule, as PROD.&ENV..X shows, and a single qualifier such as
// PAYROLL has no high-level qualifier to replace.
TEST(HardcodedHLQRule, LiteralQualifiedNamesOnly) {
  const HardcodedHLQRule rule;
  // An absent message means that the rule must stay silent. An absent dataset name is a separate
  // case from an empty one, and both must be accepted without a finding.
  struct Case {
    std::optional<std::string> dsn;
    std::optional<std::string> message;
  };
  // The message repeats the name as it stands, including a member in parentheses and lower-case
  // letters.
  const Case cases[] = {
      {"SYS1.PROCLIB",
       "DD 'DD1' in step 'STEP1' uses literal HLQ in dataset 'SYS1.PROCLIB' \u2014 consider &HLQ"},
      {"SYS1.MACLIB(IEFBR14)",
       "DD 'DD1' in step 'STEP1' uses literal HLQ in dataset 'SYS1.MACLIB(IEFBR14)' \u2014 consider &HLQ"},
      {"*.STEP1.SYSUT2", std::nullopt},  // backward references name no dataset
      {"*.SYSUT1", std::nullopt},
      {"*.STEP1.PSTEP.SYSUT2", std::nullopt},
      {"prod.data", "DD 'DD1' in step 'STEP1' uses literal HLQ in dataset 'prod.data' \u2014 consider &HLQ"},
      {"&HLQ..LOAD", std::nullopt},
      {"PROD.&ENV..X", std::nullopt},
      {"&&TEMP", std::nullopt},
      {"PAYROLL", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto job = job_with_dd([&](DDStatement& dd) { dd.dataset_name = c.dsn; });
    // The expected list stays empty for silent cases, so one comparison also catches a finding
    // that should not exist.
    Findings expected;
    if (c.message) expected.push_back(finding(rule, *c.message, 5, "STEP1", "DD1"));
    EXPECT_EQ(collect(rule, *job), expected) << c.dsn.value_or("(none)");
  }
}

// After substitution &HLQ..LOAD reads PROD.LOAD, which looks like a literal. The rule must
// therefore prefer the written text where there is one, or it would report the very style it
// recommends.
TEST(HardcodedHLQRule, JudgesTheNameAsWrittenBeforeSymbolsAreSubstituted) {
  const auto job = parse_jcl(
      "//J JOB\n"
      "// SET HLQ=PROD,ENV=T\n"
      "//S1 EXEC PGM=A\n"
      "//LOAD DD DSN=&HLQ..LOAD,DISP=SHR\n"        // 4
      "//MID DD DSN=SYS1.&ENV..LIB,DISP=SHR\n"     // 5
      "//LIT DD DSN=PROD.LIT,DISP=SHR\n"           // 6
      "//UNDEF DD DSN=&NOSUCH..X,DISP=SHR\n");     // 7
  // Valid only while the first entry of the job is a plain step; std::get throws if it holds
  // another alternative.
  const auto dd = [&](const char* name) { return std::get<std::shared_ptr<Step>>(job->steps[0])->get_dd(name); };
  // The first period ends the symbol name and is consumed, the second stays: &HLQ..LOAD with
  // HLQ=PROD becomes PROD.LOAD.
  EXPECT_EQ(dd("LOAD")->dataset_name, "PROD.LOAD");
  EXPECT_EQ(dd("LOAD")->written_dataset_name, "&HLQ..LOAD");
  EXPECT_EQ(dd("MID")->written_dataset_name, "SYS1.&ENV..LIB");
  // The written name is set only where substitution changed something. When it is unset, the
  // dataset name itself is the written text, so &NOSUCH..X still shows its ampersand to the rule.
  EXPECT_EQ(dd("LIT")->written_dataset_name, std::nullopt);    // nothing substituted
  EXPECT_EQ(dd("UNDEF")->written_dataset_name, std::nullopt);  // left as written
  const HardcodedHLQRule rule;
  // Of the four DDs only LIT was written without a symbol. MID begins with the literal SYS1 but
  // has &ENV further on, which keeps it out.
  EXPECT_EQ(collect(rule, *job),
            (Findings{finding(rule, "DD 'LIT' in step 'S1' uses literal HLQ in dataset 'PROD.LIT' \u2014 consider &HLQ",
                              6, "S1", "LIT")}));
}

// The comparison ignores case but is otherwise exact: a leading blank or a second list item such
// as a device count makes it a different value. A list holding the one item SYSDA counts the same
// as the plain text.
TEST(LiteralSysdaUnitRule, TheWholeUnitValueMustBeSysda) {
  const LiteralSysdaUnitRule rule;
  struct Case {
    const char* label;
    // Unset means that the DD has no UNIT parameter at all, which differs from a UNIT with empty
    // text or an empty list.
    std::optional<ParamValue> unit;
    bool reported;
  };
  const Case cases[] = {
      {"SYSDA", ParamValue(std::string("SYSDA")), true},
      {"lower case", ParamValue(std::string("sysda")), true},
      {"one-item list", ParamValue(Strings{"SYSDA"}), true},
      {"list with count", ParamValue(Strings{"SYSDA", "2"}), false},
      {"device number", ParamValue(std::string("3390")), false},
      {"blank around", ParamValue(std::string(" SYSDA")), false},
      {"empty text", ParamValue(std::string("")), false},
      {"empty list", ParamValue(Strings{}), false},
      {"absent", std::nullopt, false},
  };
  for (const auto& c : cases) {
    const auto job = job_with_dd([&](DDStatement& dd) {
      if (c.unit) dd.parameters.set("UNIT", *c.unit);
    });
    Findings expected;
    if (c.reported) expected.push_back(finding(rule, "DD 'DD1' in step 'STEP1' uses UNIT=SYSDA", 5, "STEP1", "DD1"));
    EXPECT_EQ(collect(rule, *job), expected) << c.label;
  }
}

// Three conditions must hold together: the name matches a critical pattern, the status is NEW and
// the abnormal disposition is DELETE. The rows without a message each break one of them or give no
// disposition.
TEST(CriticalDatasetDeleteRule, NewAndAbnormalDeleteOfACriticalDataset) {
  const CriticalDatasetDeleteRule rule;
  // The pattern is in lower case and is found anywhere in the name without regard to case, so it
  // matches PROD.A, TEST.PROD.X and &&PROD.T. TEST.A does not contain it.
  const LintConfig config{.critical_dataset_patterns = {"prod."}};
  struct Case {
    const char* dsn;
    std::optional<ParamValue> disp;
    std::optional<std::string> message;
  };
  // DISP may arrive as one text in parentheses or as a list, and both must give the same message.
  // The message shows the disposition in upper case with the omitted normal part filled in, so
  // (NEW,,DELETE) is reported as (NEW,DELETE,DELETE). An omitted abnormal part, as in (NEW,CATLG),
  // is not reported.
  const Case cases[] = {
      {"prod.payroll.master", ParamValue(std::string("(NEW,CATLG,DELETE)")),
       "Critical dataset 'prod.payroll.master' has DISP=(NEW,CATLG,DELETE)"},
      {"TEST.PROD.X", ParamValue(std::string("(NEW,KEEP,DELETE)")),
       "Critical dataset 'TEST.PROD.X' has DISP=(NEW,KEEP,DELETE)"},
      // An omitted normal disposition of a new dataset is DELETE.
      {"PROD.A", ParamValue(std::string("(NEW,,DELETE)")), "Critical dataset 'PROD.A' has DISP=(NEW,DELETE,DELETE)"},
      {"PROD.A", ParamValue(Strings{"new", "catlg", "delete"}),
       "Critical dataset 'PROD.A' has DISP=(NEW,CATLG,DELETE)"},
      {"&&PROD.T", ParamValue(std::string("(NEW,PASS,DELETE)")),
       "Critical dataset '&&PROD.T' has DISP=(NEW,PASS,DELETE)"},
      {"PROD.A", ParamValue(std::string("(OLD,CATLG,DELETE)")), std::nullopt},
      {"PROD.A", ParamValue(std::string("(NEW,CATLG,CATLG)")), std::nullopt},
      {"PROD.A", ParamValue(std::string("(NEW,CATLG)")), std::nullopt},
      {"PROD.A", ParamValue(std::string("")), std::nullopt},
      {"PROD.A", std::nullopt, std::nullopt},
      {"TEST.A", ParamValue(std::string("(NEW,CATLG,DELETE)")), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto job = job_with_dd([&](DDStatement& dd) {
      dd.dataset_name = c.dsn;
      // Assigning an unset value leaves the DD without a disposition, which is the case of a DD
      // with no DISP.
      dd.disposition = c.disp;
    });
    Findings expected;
    if (c.message) expected.push_back(finding(rule, *c.message, 5, "STEP1", "DD1"));
    EXPECT_EQ(collect(rule, *job, config), expected) << c.dsn;
  }
  // Without patterns nothing is critical.
  const auto job = job_with_dd([](DDStatement& dd) {
    dd.dataset_name = "PROD.A";
    dd.disposition = ParamValue(std::string("(NEW,CATLG,DELETE)"));
  });
  EXPECT_TRUE(collect(rule, *job).empty());
}

// Both rules look only at the JOB statement and report its line with no step or DD. In the
// complete deck the two parameters stand on a continuation line, so they must be found there as
// well.
TEST(MissingJobParameterRules, TimeAndRegionOnTheJobStatement) {
  const MissingJobTimeRule time_rule;
  const MissingJobRegionRule region_rule;
  const auto bare = parse_jcl("//PAYJOB JOB (ACCT),'X'\n//S EXEC PGM=A\n");
  EXPECT_EQ(collect(time_rule, *bare), (Findings{finding(time_rule, "JOB 'PAYJOB' has no TIME= parameter", 1)}));
  EXPECT_EQ(collect(region_rule, *bare),
            (Findings{finding(region_rule, "JOB 'PAYJOB' has no REGION= parameter", 1)}));

  const auto full = parse_jcl("//PAYJOB JOB (ACCT),'X',\n//  TIME=1440,REGION=0M\n//S EXEC PGM=A\n");
  EXPECT_TRUE(collect(time_rule, *full).empty());
  EXPECT_TRUE(collect(region_rule, *full).empty());

  // Procedure text has no JOB statement to lint.
  const auto proc_text = parse_jcl("//S EXEC PGM=A\n//DD1 DD DSN=A.B,DISP=SHR\n");
  EXPECT_TRUE(collect(time_rule, *proc_text).empty());
  EXPECT_TRUE(collect(region_rule, *proc_text).empty());
}

TEST(DuplicateStepNameRule, EveryLaterUseOfANameExactly) {
  const DuplicateStepNameRule rule;
  struct Case {
    Strings names;
    Findings expected;
  };
  const auto dup = [&](const std::string& name, int line) {
    return finding(rule, "Duplicate step name '" + name + "'", line, name);
  };
  const Case cases[] = {
      {{"A", "B", "A"}, {dup("A", 3)}},
      {{"A", "A", "A"}, {dup("A", 2), dup("A", 3)}},
      {{"", "", "B"}, {}},
      {{"STEP1", "step1"}, {}},
  };
  for (const auto& c : cases) {
    Job job;
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      auto step = std::make_shared<Step>();
      step->name = c.names[i];
      step->line_number = static_cast<int>(i + 1);
      job.steps.emplace_back(step);
    }
    EXPECT_EQ(collect(rule, job), c.expected) << c.names.size();
  }
}

// A stream with several JOB statements parses into one result, so the rule has to begin a fresh
// set of names at each JOB. Without that, step A of the second job would be reported against step
// A of the first.
TEST(DuplicateStepNameRule, NamesAreUniqueWithinEachJobOfAStream) {
  const DuplicateStepNameRule rule;
  const auto dup = [&](const std::string& name, int line, std::string member = "") {
    ValidationError f = finding(rule, "Duplicate step name '" + name + "'", line, name);
    // The helper fills in the member afterwards because only steps read from an INCLUDE carry one.
    // For the others it stays empty.
    f.include_member = std::move(member);
    return f;
  };
  struct Case {
    const char* name;
    const char* jcl;
    Findings expected;
  } cases[] = {
      {"the same name in two jobs", "//J1 JOB\n//A EXEC PGM=X\n//J2 JOB\n//A EXEC PGM=X\n", {}},
      {"twice in the second job", "//J1 JOB\n//A EXEC PGM=X\n//J2 JOB\n//A EXEC PGM=X\n//A EXEC PGM=Y\n",
       {dup("A", 5)}},
      {"after a null statement", "//J1 JOB\n//A EXEC PGM=X\n//\n//J2 JOB\n//A EXEC PGM=X\n", {}},
  };
  // The parsed job is a temporary that lives to the end of the full expression, which is enough
  // because collect pulls all findings before it returns.
  for (const auto& c : cases) EXPECT_EQ(collect(rule, *parse_jcl(std::string(c.jcl))), c.expected) << c.name;
  // A finding about a statement of an INCLUDE member names the member.
  const auto job = parse_jcl(std::string("//J1 JOB\n//A EXEC PGM=X\n// INCLUDE MEMBER=STEPS\n"),
                             {.include_loader = std::make_shared<DictMemberLoader>(
                                  DictMemberLoader{{"STEPS", "//* steps\n//A EXEC PGM=Y\n"}})});
  EXPECT_EQ(collect(rule, *job), (Findings{dup("A", 2, "STEPS")}));
}

TEST(DuplicateStepNameRule, StepsOfBothBranchesTakePart) {
  const auto job = parse_jcl(
      "//J JOB\n//A EXEC PGM=X\n// IF (A.RC = 0) THEN\n//B EXEC PGM=X\n// ELSE\n//B EXEC PGM=Y\n// ENDIF\n");
  const DuplicateStepNameRule rule;
  EXPECT_EQ(collect(rule, *job), (Findings{finding(rule, "Duplicate step name 'B'", 6, "B")}));
}

// The rule reports what is recorded in the job and does not look up the references again, so a
// hand-filled list is enough to drive it.
TEST(UndefinedOutputRefRule, OneFindingPerRecordedReference) {
  const UndefinedOutputRefRule rule;
  Job job;
  // The first and third records are equal and both must be reported, in recorded order. An empty
  // step name drops the step from the text and leaves the finding's step name unset.
  job.unresolved_output_refs = {{"STEP1", "PRT", 12}, {"", "PRT", 3}, {"STEP1", "PRT", 12}};
  EXPECT_EQ(collect(rule, job),
            (Findings{finding(rule, "OUTPUT=*.PRT in step 'STEP1' does not match any OUTPUT statement", 12, "STEP1"),
                      finding(rule, "OUTPUT=*.PRT does not match any OUTPUT statement", 3),
                      finding(rule, "OUTPUT=*.PRT in step 'STEP1' does not match any OUTPUT statement", 12,
                              "STEP1")}));
  EXPECT_TRUE(collect(rule, Job{}).empty());

  // From a parse: the reference names no OUTPUT statement of the job.
  const auto parsed = parse_jcl(
      "//J JOB\n//OUT1 OUTPUT CLASS=A\n//S EXEC PGM=X\n//R DD SYSOUT=*,OUTPUT=*.OUT1\n//Q DD SYSOUT=*,OUTPUT=*.NONE\n");
  EXPECT_EQ(collect(rule, *parsed),
            (Findings{finding(rule, "OUTPUT=*.NONE in step 'S' does not match any OUTPUT statement", 5, "S")}));
}

// Guards against false alarms across all rules at once. TIME and REGION are present, step names
// differ, &HLQ and &&T are not literal names, and UNIT is not SYSDA.
TEST(BuiltinRules, CleanJobGivesNothing) {
  const auto job = parse_jcl(
      "//CLEAN JOB (A),'B',TIME=5,REGION=0M\n"
      "//S1 EXEC PGM=X\n"
      "//IN DD DSN=&HLQ..IN,DISP=SHR,UNIT=3390\n"
      "//T DD DSN=&&T,DISP=(NEW,PASS)\n"
      "//S2 EXEC PGM=Y\n");
  // A pattern has to be set, since the critical dataset rule reports nothing without one and would
  // pass for the wrong reason.
  const LintConfig config{.critical_dataset_patterns = {"PROD."}};
  for (const auto& rule : builtin_rules()) EXPECT_TRUE(collect(*rule, *job, config).empty()) << rule->code();
}

// The walk runs only as findings are pulled: a check captures its arguments
// and reads nothing before the first pull.
TEST(BuiltinRules, CheckIsLazy) {
  const HardcodedHLQRule rule;
  auto job = job_with_dd([](DDStatement& dd) { dd.dataset_name = "A.B"; });
  const LintConfig config;  // outlives the pulling, as the job does
  auto findings = rule.check(*job, config);
  // The name changes after check has returned but before the first pull. An eager walk would have
  // seen A.B, so finding C.D in the message shows that the job is read late.
  std::get<std::shared_ptr<Step>>(job->steps[0])->dd_statements[0]->dataset_name = "C.D";
  // Obtaining the first iterator is what starts the walk and runs it up to the first finding.
  auto it = findings.begin();
  ASSERT_NE(it, findings.end());
  EXPECT_NE(it->message.find("'C.D'"), std::string::npos);
}

}  // namespace
}  // namespace corvane
