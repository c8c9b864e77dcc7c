/*
 * Checks how a job's DD statements become a log of dataset events and how that log is judged for
 * catalogue mistakes. The first tests cover the small steps: raw DISP values to tokens, status to
 * action, and which names are temporary. The next build logs from JCL text and check their keys,
 * order and fields. The rest run the validator over jobs that are either parsed from text or built
 * by hand, and compare its messages or line numbers with tables of cases. Helper functions spell
 * out the expected messages, so a change of wording in the validator must be made there too.
 */
#include "corvane/analysis/dataset_lifecycle.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "corvane/explosion/explosion.hpp"
#include "corvane/frontend/parser.hpp"
#include "support/temp_dir.hpp"

namespace corvane {
namespace {

using Strings = std::vector<std::string>;

// ---- DISP decoding ----------------------------------------------------------

TEST(ParseDispTokens, DecodesEveryShapeOfTheRawValue) {
  // `disposition` separates an absent DISP (nullopt) from one that is present but empty; both must
  // give three empty tokens. A ParamValue here holds either the raw text or an already split list,
  // and both forms must end as the same upper-cased, stripped words.
  struct Case {
    const char* label;
    std::optional<ParamValue> disposition;
    DispTokens expected;
  };
  const Case cases[] = {
      {"full text", ParamValue(std::string("(NEW,CATLG,DELETE)")), {"NEW", "CATLG", "DELETE"}},
      {"one word, lower case", ParamValue(std::string("shr")), {"SHR", "", ""}},
      {"omitted status", ParamValue(std::string("(,CATLG)")), {"", "CATLG", ""}},
      {"no parentheses", ParamValue(std::string("NEW,KEEP")), {"NEW", "KEEP", ""}},
      {"blanks around and inside", ParamValue(std::string(" ( old , delete ) ")), {"OLD", "DELETE", ""}},
      {"empty parentheses", ParamValue(std::string("()")), {"", "", ""}},
      {"no closing parenthesis", ParamValue(std::string("(NEW")), {"(NEW", "", ""}},
      {"one pair removed only", ParamValue(std::string("((NEW,CATLG))")), {"(NEW", "CATLG)", ""}},
      {"fourth position ignored", ParamValue(std::string("(MOD,CATLG,DELETE,EXTRA)")), {"MOD", "CATLG", "DELETE"}},
      {"list keeps empty positions", ParamValue(Strings{"new", "", "catlg"}), {"NEW", "", "CATLG"}},
      {"list items stripped", ParamValue(Strings{" old ", "keep"}), {"OLD", "KEEP", ""}},
      {"absent", std::nullopt, {"", "", ""}},
      {"empty text", ParamValue(std::string("")), {"", "", ""}},
      {"blank text", ParamValue(std::string("   ")), {"", "", ""}},
      {"empty list", ParamValue(Strings{}), {"", "", ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_parse_disp_tokens(c.disposition), c.expected) << c.label;
  }
}

// Expects tokens that are already upper-cased. An empty status is UNKNOWN at this level; reading
// an omitted status as NEW is left to the event log, as the PROD.Y case below shows.
TEST(ActionFromDisp, MapsTheFourStatusesExactly) {
  EXPECT_EQ(_action_from_disp("NEW"), "ALLOCATE");
  EXPECT_EQ(_action_from_disp("OLD"), "OPEN_EXCLUSIVE");
  EXPECT_EQ(_action_from_disp("SHR"), "OPEN_SHARED");
  EXPECT_EQ(_action_from_disp("MOD"), "EXTEND");
  EXPECT_EQ(_action_from_disp("PASS"), "UNKNOWN");
  EXPECT_EQ(_action_from_disp("new"), "UNKNOWN");  // no case folding
  EXPECT_EQ(_action_from_disp(""), "UNKNOWN");
}

TEST(TemporaryDatasetName, DoubleAmpersandOrAnUnresolvedSimpleName) {
  // A double ampersand at the start is enough by itself, even with nothing after it. A single one
  // needs a name without a dot, and a member or generation after that name does not matter.
  for (const char* name : {"&&TEMP", "&&T(MEM)", "&&", "&TEMP", "&temp", "&T$1(M)", "&TEMP(+1)"}) {
    EXPECT_TRUE(is_temporary_dataset_name(name)) << name;
  }
  // A dot marks a qualified name built on a symbol, which is not temporary. A lone "&" has no
  // name, an ampersand pair inside a name does not count, and "&T(A.B)" fails because "A.B" is no
  // simple member name.
  for (const char* name : {"", "PROD.DATA", "&HLQ..DATA", "&HLQ.DATA", "&", "&(M)", "A&&B", "&T(A.B)"}) {
    EXPECT_FALSE(is_temporary_dataset_name(name)) << name;
  }
}

// ---- Event log --------------------------------------------------------------

TEST(AnalyzeDatasetLifecycle, LogsEachDatasetsEventsInExecutionOrder) {
  const auto job = parse_jcl(
      "//J JOB\n"
      "//S1 EXEC PGM=A\n"
      "//IN DD DSN=prod.master,DISP=SHR\n"
      "//OUT DD DSN=PROD.NEW,DISP=(MOD,KEEP)\n"
      "//NODISP DD DSN=PROD.X\n"
      "//NOSTAT DD DSN=PROD.Y,DISP=(,CATLG)\n"
      "//NODSN DD DISP=SHR\n"
      "// IF (S1.RC = 0) THEN\n"
      "//S2 EXEC PGM=B\n"
      "//DD1 DD DSN=PROD.MASTER,DISP=PASS\n"
      "// ELSE\n"
      "// EXEC PGM=C\n"
      "// DD DSN=&&TEMP,DISP=(NEW,PASS,DELETE)\n"
      "// ENDIF\n"
      "//S4 EXEC PGM=D\n"
      "//G DD DSN=PROD.GDG(+1),DISP=(NEW,CATLG,DELETE)\n"
      "//H DD DSN=PROD.GDG(0),DISP=OLD\n");
  const auto log = analyze_dataset_lifecycle(*job);
  Strings keys;
  // Iteration gives the datasets in the order they first appear, not sorted. Steps in THEN and
  // ELSE are both logged, in the order written.
  for (const auto& [key, events] : log) keys.push_back(key);
  EXPECT_EQ(keys, (Strings{"PROD.MASTER", "PROD.NEW", "PROD.Y", "&&TEMP", "PROD.GDG(+1)", "PROD.GDG(0)"}));
  // The fields are step, DD, action, status, normal and abnormal disposition, then line.
  // "prod.master" and "PROD.MASTER" share one key, and DISP=PASS puts PASS in the status position,
  // which maps to UNKNOWN.
  EXPECT_EQ(*log.find("PROD.MASTER"),
            (std::vector<DatasetEvent>{{"S1", "IN", "OPEN_SHARED", "SHR", "", "", 3},
                                       {"S2", "DD1", "UNKNOWN", "PASS", "", "", 10}}));
  EXPECT_EQ(*log.find("PROD.NEW"), (std::vector<DatasetEvent>{{"S1", "OUT", "EXTEND", "MOD", "KEEP", "", 4}}));
  // An omitted status is NEW, the default.
  EXPECT_EQ(*log.find("PROD.Y"), (std::vector<DatasetEvent>{{"S1", "NOSTAT", "ALLOCATE", "NEW", "CATLG", "", 6}}));
  // A step without a name is shown as "(unnamed)", whereas a DD without a name stays empty.
  EXPECT_EQ(*log.find("&&TEMP"),
            (std::vector<DatasetEvent>{{"(unnamed)", "", "ALLOCATE", "NEW", "PASS", "DELETE", 13}}));
  EXPECT_EQ(*log.find("PROD.GDG(0)"),
            (std::vector<DatasetEvent>{{"S4", "H", "OPEN_EXCLUSIVE", "OLD", "", "", 17}}));
}

TEST(AnalyzeDatasetLifecycle, ReadsOnlyTheCallsOwnOverrideDds) {
  // The job is not exploded, so MYPROC's own steps are absent. The DD qualified with STEP1 is left
  // out, and the unqualified OUT is logged as the call's own.
  const auto job = parse_jcl(
      "//J JOB\n"
      "//P EXEC MYPROC\n"
      "//STEP1.IN DD DSN=PROD.QUAL,DISP=SHR\n"
      "//OUT DD DSN=PROD.UNQUAL,DISP=OLD\n");
  const auto log = analyze_dataset_lifecycle(*job);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log.contains("PROD.UNQUAL"));
}

TEST(AnalyzeDatasetLifecycle, EmptyJobGivesEmptyLog) {
  EXPECT_EQ(analyze_dataset_lifecycle(Job{}).size(), 0u);
}

// ---- Validation -------------------------------------------------------------

// One step per DISP value, named A, B, C ..., each with one DD "D<n>" for the
// same dataset on line 10 * (n + 1).
std::shared_ptr<Job> job_of(const Strings& disps, const std::string& dsn = "PROD.DATA") {
  // The steps are built directly, without the parser, so the tests using this job depend only on
  // the lifecycle code and the DISP text given.
  auto job = std::make_shared<Job>();
  for (std::size_t i = 0; i < disps.size(); ++i) {
    auto step = std::make_shared<Step>();
    // Single letters keep the expected messages short, but hold for at most 26 steps.
    step->name = std::string(1, static_cast<char>('A' + i));
    step->program = "PGM";
    auto dd = std::make_shared<DDStatement>();
    dd->name = "D" + std::to_string(i);
    dd->dataset_name = dsn;
    dd->disposition = ParamValue(disps[i]);
    dd->line_number = static_cast<int>(10 * (i + 1));
    step->dd_statements.push_back(dd);
    // Stored as a shared_ptr to Step, the alternative that the job stream test takes back out with
    // std::get.
    job->steps.emplace_back(step);
  }
  return job;
}

// `first` is the step whose catalogue entry is still in force when `step` allocates again, which
// need not be the first step that ever catalogued the dataset.
std::string dup(const char* step, const char* dd, const char* first, const std::string& dataset = "PROD.DATA") {
  return "Dataset '" + dataset + "' allocated with DISP=NEW,CATLG in step '" + step + "' (DD " + dd +
         ") but was already cataloged in step '" + first + "' without an intervening DELETE or UNCATLG";
}
// `uncat` is the step that took the dataset out of the catalogue, whether by UNCATLG or by DELETE;
// the message is the same for both.
std::string after(const char* step, const char* dd, const char* uncat, const std::string& dataset = "PROD.DATA") {
  return "Dataset '" + dataset + "' opened in step '" + step + "' (DD " + dd + ") after being uncataloged in step '" +
         uncat + "'";
}
// Covers an allocation in a later step only. When the same step allocates the dataset in a later
// DD the wording differs, and the last test writes that message out in full.
std::string fwd(const char* label, const char* step, const char* dd) {
  return std::string("Dataset 'PROD.DATA' opened ") + label + " in step '" + step + "' (DD " + dd +
         ") before it is allocated in a later step \u2014 verify the dataset exists in the catalog";
}

// Only the message and line are given, because the step and DD can be worked out from the line.
struct Expected {
  std::string message;
  int line;
};

TEST(ValidateDatasetLifecycle, FollowsEachDatasetsCatalogueInStepOrder) {
  // `disps` becomes one step per entry through job_of, and `findings` lists what must be reported,
  // in order. An empty list means that the validator must stay silent.
  struct Case {
    const char* label;
    Strings disps;
    std::vector<Expected> findings;
  };
  const Case cases[] = {
      {"each touched once", {"(NEW,CATLG)"}, {}},
      {"catalogued twice", {"(NEW,CATLG)", "(NEW,CATLG)"}, {{dup("B", "D1", "A"), 20}}},
      {"three times names the first",
       {"(NEW,CATLG)", "(NEW,CATLG)", "(NEW,CATLG)"},
       {{dup("B", "D1", "A"), 20}, {dup("C", "D2", "A"), 30}}},
      {"delete in between", {"(NEW,CATLG)", "(OLD,DELETE)", "(NEW,CATLG)"}, {}},
      // The catalogue in force at D is C's, not A's (deleted at B).
      {"names the catalogue in force",
       {"(NEW,CATLG)", "(OLD,DELETE)", "(NEW,CATLG)", "(NEW,CATLG)"},
       {{dup("D", "D3", "C"), 40}}},
      {"abnormal CATLG counts", {"(NEW,KEEP,CATLG)", "(NEW,CATLG)"}, {{dup("B", "D1", "A"), 20}}},
      {"CATALOG spelling", {"(NEW,CATALOG)", "(NEW,CATLG)"}, {{dup("B", "D1", "A"), 20}}},
      {"use after uncatalogue", {"(NEW,CATLG)", "(OLD,UNCATLG)", "SHR"}, {{after("C", "D2", "B"), 30}}},
      {"extend after uncatalogue", {"(NEW,CATLG)", "(OLD,UNCATLG)", "MOD"}, {{after("C", "D2", "B"), 30}}},
      {"abnormal DELETE not booked", {"(NEW,CATLG)", "(OLD,KEEP,DELETE)", "SHR"}, {}},
      {"abnormal UNCATLG booked", {"(OLD,KEEP,UNCATLG)", "SHR"}, {{after("B", "D1", "A"), 20}}},
      // B catalogues the dataset again, so C's open is sound JCL; A opens it
      // before any allocation of the job.
      {"recatalogued before the open",
       {"(OLD,DELETE)", "(NEW,CATLG)", "SHR"},
       {{fwd("DISP=OLD", "A", "D0"), 10}}},
      // With the dataset deleted before the job allocates it, B's catalogue
      // is the only one in force at C.
      {"pre-existing deleted, then catalogued twice",
       {"(OLD,DELETE)", "(NEW,CATLG)", "(NEW,CATLG)"},
       {{fwd("DISP=OLD", "A", "D0"), 10}, {dup("C", "D2", "B"), 30}}},
      {"delete after a duplicate still uncatalogues",
       {"(NEW,CATLG)", "(NEW,CATLG)", "(OLD,DELETE)", "SHR"},
       {{dup("B", "D1", "A"), 20}, {after("D", "D3", "C"), 40}}},
      {"forward references",
       {"SHR", "OLD", "(NEW,CATLG)"},
       {{fwd("DISP=SHR", "A", "D0"), 10}, {fwd("DISP=OLD", "B", "D1"), 20}}},
      {"MOD is no forward reference", {"MOD", "(NEW,CATLG)"}, {}},
      {"open after the first allocation", {"(NEW,KEEP)", "SHR", "(NEW,CATLG)"}, {}},
      {"open after a NEW,DELETE",
       {"(NEW,DELETE)", "SHR"},
       {{after("B", "D1", "A"), 20}}},
      {"own delete does not count against itself", {"(OLD,DELETE)"}, {}},
      {"allocation also uncatalogued", {"(NEW,DELETE,CATLG)", "(NEW,CATLG)"}, {}},
      {"unknown actions book deletes", {"(PASS,DELETE)", "SHR"}, {{after("B", "D1", "A"), 20}}},
      {"unknown actions check nothing", {"(NEW,CATLG)", "(XYZ,CATLG)", "(PASS,KEEP)"}, {}},
      {"existing dataset recatalogued by an open", {"(OLD,UNCATLG)", "(OLD,CATLG)", "SHR"},
       {{after("B", "D1", "A"), 20}}},
      // An omitted status is NEW, the default: the DD creates the dataset.
      {"omitted status, then NEW,CATLG", {"(,CATLG)", "(NEW,CATLG)"}, {{dup("B", "D1", "A"), 20}}},
      {"omitted status, then an open", {"(,CATLG)", "SHR"}, {}},
      {"open before an omitted status", {"SHR", "(,PASS)"}, {{fwd("DISP=SHR", "A", "D0"), 10}}},
      {"omitted status deleted at once", {"(,DELETE)", "SHR"}, {{after("B", "D1", "A"), 20}}},
  };
  for (const auto& c : cases) {
    const auto job = job_of(c.disps);
    const auto findings = validate_dataset_lifecycle(*job);
    // The log a caller already holds gives the same findings.
    EXPECT_EQ(validate_dataset_lifecycle(*job, analyze_dataset_lifecycle(*job)), findings) << c.label;
    std::vector<ValidationError> expected;
    for (const auto& e : c.findings) {
      const int index = e.line / 10 - 1;  // the step and DD of job_of's line
      // Whole records are compared, so every finding must be a warning of type VALIDATION_ERROR.
      // Members not named here keep their default values.
      expected.push_back({.message = e.message,
                          .error_type = ErrorType::VALIDATION_ERROR,
                          .severity = ErrorSeverity::WARNING,
                          .line_number = e.line,
                          .step_name = std::string(1, static_cast<char>('A' + index)),
                          .dd_name = "D" + std::to_string(index)});
    }
    EXPECT_EQ(findings, expected) << c.label;
  }
}

// A finding is due when at least one path through the blocks leads to the problem, and it is
// reported once however many paths reach it. A block without ELSE also has the path that skips it.
TEST(ValidateDatasetLifecycle, JudgesEachPathThroughTheIfBlocks) {
  // Each row is the steps after the JOB statement; every DD names PROD.DATA
  // and the expected findings are given by their lines.
  struct Case {
    const char* label;
    const char* steps;
    std::vector<int> lines;
  };
  const Case cases[] = {
      {"created in THEN and in ELSE",
       "// IF (RC = 0) THEN\n//A EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(NEW,CATLG)\n"
       "// ELSE\n//B EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(NEW,CATLG)\n// ENDIF\n",
       {}},
      {"created in THEN, again after the block",
       "// IF (RC = 0) THEN\n//A EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(NEW,CATLG)\n"
       "// ELSE\n//B EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(NEW,CATLG)\n// ENDIF\n"
       "//C EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(NEW,CATLG)\n",
       {10}},
      {"created before the block, again in ELSE",
       "//A EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(NEW,CATLG)\n"
       "// IF (RC = 0) THEN\n//B EXEC PGM=P\n// ELSE\n//C EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(NEW,CATLG)\n"
       "// ENDIF\n",
       {8}},
      {"deleted in THEN only: the path through neither still has it",
       "//A EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(NEW,CATLG)\n"
       "// IF (RC = 0) THEN\n//B EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(OLD,DELETE)\n// ENDIF\n"
       "//C EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(NEW,CATLG)\n",
       {9}},
      {"deleted in THEN and in ELSE",
       "//A EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(NEW,CATLG)\n"
       "// IF (RC = 0) THEN\n//B EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(OLD,DELETE)\n"
       "// ELSE\n//C EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(OLD,DELETE)\n// ENDIF\n"
       "//E EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(NEW,CATLG)\n",
       {}},
      {"nested blocks, one creation on each path",
       "// IF (RC = 0) THEN\n// IF (RC = 4) THEN\n//A EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(NEW,CATLG)\n"
       "// ELSE\n//B EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(NEW,CATLG)\n// ENDIF\n"
       "// ELSE\n//C EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(NEW,CATLG)\n// ENDIF\n",
       {}},
      {"uncatalogued in THEN, opened in ELSE",
       "//A EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(NEW,CATLG)\n"
       "// IF (RC = 0) THEN\n//B EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(OLD,UNCATLG)\n"
       "// ELSE\n//C EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=SHR\n// ENDIF\n",
       {}},
      // Nested blocks: each keeps only what its own branches change.
      {"deleted in a nested THEN: the other paths still have it",
       "//A EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(NEW,CATLG)\n"
       "// IF (RC = 0) THEN\n// IF (RC = 4) THEN\n//B EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(OLD,DELETE)\n"
       "// ENDIF\n// ENDIF\n//C EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(NEW,CATLG)\n",
       {11}},
      {"deleted on every nested path",
       "//A EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(NEW,CATLG)\n"
       "// IF (RC = 0) THEN\n// IF (RC = 4) THEN\n//B EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(OLD,DELETE)\n"
       "// ELSE\n//C EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(OLD,DELETE)\n// ENDIF\n"
       "// ELSE\n//E EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(OLD,DELETE)\n// ENDIF\n"
       "//F EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(NEW,CATLG)\n",
       {}},
      {"deleted in a nested ELSE only, the outer ELSE deletes too",
       "//A EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(NEW,CATLG)\n"
       "// IF (RC = 0) THEN\n// IF (RC = 4) THEN\n//B EXEC PGM=P\n//X DD DSN=PROD.OTHER,DISP=SHR\n"
       "// ELSE\n//C EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(OLD,DELETE)\n// ENDIF\n"
       "// ELSE\n//E EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(OLD,DELETE)\n// ENDIF\n"
       "//F EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(NEW,CATLG)\n",
       {17}},
      {"deleted in THEN, created again in ELSE, opened after",
       "//A EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(NEW,CATLG)\n"
       "// IF (RC = 0) THEN\n//B EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(OLD,DELETE)\n"
       "// ELSE\n//C EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(NEW,CATLG)\n// ENDIF\n"
       "//E EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=SHR\n",
       {9, 12}},
      {"uncatalogued in THEN, opened after the block",
       "//A EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(NEW,CATLG)\n"
       "// IF (RC = 0) THEN\n//B EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(OLD,UNCATLG)\n"
       "// ELSE\n//C EXEC PGM=P\n// ENDIF\n//E EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=SHR\n",
       {11}},
  };
  for (const auto& c : cases) {
    const auto job = parse_jcl(std::string("//J JOB\n") + c.steps);
    std::vector<int> lines;
    // Line numbers are enough here, as the wording is checked by the table above; their order is
    // compared as well.
    for (const auto& finding : validate_dataset_lifecycle(*job)) lines.push_back(finding.line_number);
    EXPECT_EQ(lines, c.lines) << c.label;
  }
  // The message names the catalogue in force on the path that leads to it.
  const auto job = parse_jcl(
      "//J JOB\n// IF (RC = 0) THEN\n//A EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(NEW,CATLG)\n// ENDIF\n"
      "//B EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=(NEW,CATLG)\n");
  // A catalogues the dataset only if the IF holds. The path that skips the block has no entry, so
  // the message has to take its step name from the other path.
  const auto findings = validate_dataset_lifecycle(*job);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].message, dup("B", "D", "A"));
}

// A procedure that makes a dataset named by DS in MK and deletes it in RM
// through a backward reference; a job step MK before its calls makes
// PROD.DATA.
constexpr const char* MAKE_AND_REMOVE =
    "//J JOB\n"
    "//P PROC DS=\n"
    "//MK EXEC PGM=A\n"
    "//OUT DD DSN=&DS,DISP=(NEW,CATLG)\n"
    "//RM EXEC PGM=B\n"
    "//IN DD DSN=*.MK.OUT,DISP=(OLD,DELETE)\n"
    "// PEND\n"
    "//MK EXEC PGM=P\n"
    "//OUT DD DSN=PROD.DATA,DISP=(NEW,CATLG)\n"
    "//S1 EXEC P,DS=PROD.ONE\n"
    "//S2 EXEC P,DS=PROD.TWO\n";

// A DSN such as *.A.OUT has to be replaced by the name on the DD it points to before events are
// grouped. Taken literally, *.ASM.SYSGO would be one name shared by both calls of the procedure,
// and the open in the second call would look like a use after the delete in the first.
TEST(ValidateDatasetLifecycle, ABackwardReferenceIsTheDatasetItRefersTo) {
  // `exploded` says whether the procedure calls are expanded into their steps before the job is
  // judged. Without that, a reference into a call's steps has nothing to point to.
  struct Case {
    const char* label;
    std::string jcl;
    bool exploded;
    Strings messages;
  };
  // In the exploded job, RM of call S1 finds MK within its own call and so deletes PROD.ONE. LAST
  // may therefore open PROD.DATA, made by the job step MK, without a finding, while its open of
  // PROD.ONE is reported against S1.RM. The reference *.S2.RM.IN takes two hops: IN is itself a
  // reference to *.MK.OUT, which gives PROD.TWO. References can also name a DD of the same step,
  // as *.X does, but they must not cross into an earlier job.
  const Case cases[] = {
      {"a procedure called twice deletes its object deck",
       "//J JOB\n//ASMLK PROC\n//ASM EXEC PGM=ASMA90\n//SYSGO DD DSN=&&OBJ,DISP=(MOD,PASS),UNIT=SYSDA\n"
       "//L EXEC PGM=IEWL\n//SYSLIN DD DSN=*.ASM.SYSGO,DISP=(OLD,DELETE)\n// PEND\n"
       "//S1 EXEC ASMLK\n//S2 EXEC ASMLK\n",
       true,
       {}},
      {"the object deck has no name",
       "//J JOB\n//ASMLK PROC\n//ASM EXEC PGM=ASMA90\n//SYSGO DD UNIT=SYSDA,SPACE=(TRK,1),DISP=(MOD,PASS)\n"
       "//L EXEC PGM=IEWL\n//SYSLIN DD DSN=*.ASM.SYSGO,DISP=(OLD,DELETE)\n// PEND\n"
       "//S1 EXEC ASMLK\n//S2 EXEC ASMLK\n",
       true,
       {}},
      {"a permanent dataset deleted through the reference",
       "//J JOB\n//A EXEC PGM=P\n//OUT DD DSN=PROD.DATA,DISP=(NEW,CATLG)\n"
       "//B EXEC PGM=P\n//IN DD DSN=*.A.OUT,DISP=(OLD,DELETE)\n"
       "//C EXEC PGM=P\n//X DD DSN=PROD.DATA,DISP=SHR\n",
       false,
       {after("C", "X", "B")}},
      {"a reference to an earlier DD of the same step",
       "//J JOB\n//A EXEC PGM=P\n//N DD DSN=PROD.DATA,DISP=(NEW,CATLG)\n"
       "//B EXEC PGM=P\n//X DD DSN=PROD.DATA,DISP=SHR\n//Y DD DSN=*.X,DISP=(OLD,DELETE)\n"
       "//C EXEC PGM=P\n//Z DD DSN=PROD.DATA,DISP=SHR\n",
       false,
       {after("C", "Z", "B")}},
      // RM of each call deletes its own call's dataset, not the job step MK's.
      {"a procedure step refers to the steps of its own call",
       std::string(MAKE_AND_REMOVE) + "//LAST EXEC PGM=P\n//A DD DSN=PROD.DATA,DISP=SHR\n"
                                      "//B DD DSN=PROD.ONE,DISP=SHR\n",
       true,
       {after("LAST", "B", "S1.RM", "PROD.ONE")}},
      {"a job step refers to a step of a call",
       std::string(MAKE_AND_REMOVE) + "//LAST EXEC PGM=P\n//B DD DSN=*.S2.RM.IN,DISP=SHR\n",
       true,
       {after("LAST", "B", "S2.RM", "PROD.TWO")}},
      // J2's A is not J1's: the reference names no DD of its own job.
      {"a reference to a step of the job before names nothing",
       "//J1 JOB\n//A EXEC PGM=P\n//OUT DD DSN=PROD.DATA,DISP=(NEW,CATLG)\n"
       "//J2 JOB\n//B EXEC PGM=P\n//IN DD DSN=*.A.OUT,DISP=(OLD,DELETE)\n"
       "//C EXEC PGM=P\n//X DD DSN=PROD.DATA,DISP=SHR\n",
       false,
       {}},
      {"a reference to a step the job does not show names nothing",
       std::string(MAKE_AND_REMOVE) + "//LAST EXEC PGM=P\n//B DD DSN=*.S2.RM.IN,DISP=SHR\n"
                                      "//C DD DSN=*.NOSUCH.DD,DISP=(OLD,DELETE)\n//D DD DSN=*.NODD,DISP=SHR\n",
       false,
       {}},
  };
  for (const auto& c : cases) {
    auto job = parse_jcl(c.jcl);
    // Replaces the parsed job, so both the validation and the log check below see the expanded
    // steps.
    if (c.exploded) job = explode_job(*job);
    Strings messages;
    for (const auto& f : validate_dataset_lifecycle(*job)) messages.push_back(f.message);
    EXPECT_EQ(messages, c.messages) << c.label;
    // A reference that could not be resolved must leave no event at all. Left in the log, it would
    // show up as a key beginning with an asterisk, which the messages alone might not reveal.
    for (const auto& [key, events] : analyze_dataset_lifecycle(*job)) {
      EXPECT_FALSE(key.starts_with("*")) << c.label << ": " << key;
    }
  }
}

// A volume serial becomes part of the dataset's key. Without it, the copy from OLDRES to NEWRES
// would look like one dataset opened by IN and then allocated by OUT in the same step, and would
// be reported.
TEST(ValidateDatasetLifecycle, ANameOnAVolumeOfItsOwnIsADatasetOfItsOwn) {
  // `keys` holds the expected log keys in order of first appearance, and `messages` the expected
  // findings. Checking both tells a wrongly merged key from a wrong judgement.
  struct Case {
    const char* label;
    const char* steps;
    Strings keys;
    Strings messages;
  };
  // The serial is added for ordinary permanent names and folded to upper case, so VOL=SER=v1 and
  // VOLUME=SER=V1 meet under one key. It is left off relative generations and temporary names.
  // VOL=REF gives no serial, so that name stays plain. When the volume is in the key, the message
  // shows it too.
  const Case cases[] = {
      {"a copy from one volume to another",
       "//COPY EXEC PGM=IEBCOPY\n"
       "//IN DD DSN=SYS1.LINKLIB,VOL=SER=OLDRES,UNIT=3390,DISP=SHR\n"
       "//OUT DD DSN=SYS1.LINKLIB,VOL=SER=NEWRES,UNIT=3390,DISP=(NEW,KEEP)\n",
       {"SYS1.LINKLIB VOL=SER=OLDRES", "SYS1.LINKLIB VOL=SER=NEWRES"},
       {}},
      {"the catalogued name is another dataset",
       "//A EXEC PGM=P\n//D DD DSN=PROD.DATA,VOL=SER=V1,UNIT=3390,DISP=(OLD,DELETE)\n"
       "//B EXEC PGM=P\n//D DD DSN=PROD.DATA,DISP=SHR\n",
       {"PROD.DATA VOL=SER=V1", "PROD.DATA"},
       {}},
      {"one volume twice is one dataset",
       "//A EXEC PGM=P\n//D DD DSN=prod.data,VOL=SER=v1,UNIT=3390,DISP=(NEW,CATLG)\n"
       "//B EXEC PGM=P\n//D DD DSN=PROD.DATA,VOLUME=SER=V1,UNIT=3390,DISP=(NEW,CATLG)\n",
       {"PROD.DATA VOL=SER=V1"},
       {dup("B", "D", "A", "PROD.DATA VOL=SER=V1")}},
      {"volumes in the list form",
       "//A EXEC PGM=P\n//D DD DSN=PROD.DATA,VOL=(PRIVATE,,,,SER=(V1,V2)),UNIT=3390,DISP=SHR\n",
       {"PROD.DATA VOL=SER=(V1,V2)"},
       {}},
      {"a relative generation is found through the catalogue",
       "//A EXEC PGM=P\n//D DD DSN=PROD.G(+1),VOL=SER=V1,UNIT=3390,DISP=(NEW,CATLG)\n"
       "//B EXEC PGM=P\n//D DD DSN=PROD.G(+1),DISP=(NEW,CATLG)\n",
       {"PROD.G(+1)"},
       {dup("B", "D", "A", "PROD.G(+1)")}},
      {"a temporary name keeps no volume",
       "//A EXEC PGM=P\n//D DD DSN=&&T,VOL=SER=V1,UNIT=3390,DISP=(NEW,PASS)\n",
       {"&&T"},
       {}},
      {"a volume reference is no serial",
       "//A EXEC PGM=P\n//D DD DSN=PROD.DATA,VOL=REF=*.X.Y,DISP=SHR\n",
       {"PROD.DATA"},
       {}},
  };
  for (const auto& c : cases) {
    const auto job = parse_jcl(std::string("//J JOB\n") + c.steps);
    Strings keys;
    for (const auto& [key, events] : analyze_dataset_lifecycle(*job)) keys.push_back(key);
    EXPECT_EQ(keys, c.keys) << c.label;
    Strings messages;
    for (const auto& f : validate_dataset_lifecycle(*job)) messages.push_back(f.message);
    EXPECT_EQ(messages, c.messages) << c.label;
  }
}

TEST(ValidateDatasetLifecycle, LeavesTemporaryDatasetsOut) {
  // The two dispositions are those of the plain duplicate case, which gives one finding for a
  // permanent name. An empty result therefore shows that the name was left out, not that the job
  // was in order.
  for (const char* dsn : {"&&TEMP", "&TEMP", "&temp"}) {
    EXPECT_TRUE(validate_dataset_lifecycle(*job_of({"(NEW,CATLG)", "(NEW,CATLG)"}, dsn)).empty()) << dsn;
  }
  // An unresolved qualified reference names one dataset wherever it is written.
  EXPECT_EQ(validate_dataset_lifecycle(*job_of({"(NEW,CATLG)", "(NEW,CATLG)"}, "&HLQ..DATA")).size(), 1u);
}

TEST(ValidateDatasetLifecycle, NothingCarriesFromOneJobOfAStreamToTheNext) {
  // `stream_jobs` holds one job number per entry of `disps`; steps with the same number belong to
  // the same job of the stream.
  struct Case {
    const char* label;
    Strings disps;
    std::vector<std::size_t> stream_jobs;  // of each step
    std::vector<Expected> findings;
  };
  // In the second row the numbers are 0, 1, 1: B starts afresh although A catalogued the same
  // name, and C is reported against B, not A. The delete followed by an open appears twice, silent
  // across two jobs and reported within one, so that only the job numbers can make the difference.
  const Case cases[] = {
      {"catalogued in each job", {"(NEW,CATLG)", "(NEW,CATLG)"}, {0, 1}, {}},
      {"catalogued twice in the second job", {"(NEW,CATLG)", "(NEW,CATLG)", "(NEW,CATLG)"}, {0, 1, 1},
       {{dup("C", "D2", "B"), 30}}},
      {"opened before a later job allocates it", {"SHR", "(NEW,CATLG)"}, {0, 1}, {}},
      {"opened before its own job allocates it", {"(NEW,CATLG)", "SHR", "(NEW,CATLG)"}, {0, 1, 1},
       {{fwd("DISP=SHR", "B", "D1"), 20}}},
      {"deleted in one job, opened in the next", {"(OLD,DELETE)", "OLD"}, {0, 1}, {}},
      {"one job", {"(OLD,DELETE)", "OLD"}, {0, 0}, {{after("B", "D1", "A"), 20}}},
  };
  for (const auto& c : cases) {
    const auto job = job_of(c.disps);
    for (std::size_t i = 0; i < c.stream_jobs.size(); ++i) {
      // job_of does not set the job number, so it is filled in here. std::get throws if the entry
      // is anything but a plain step.
      std::get<std::shared_ptr<Step>>(job->steps[i])->stream_job = c.stream_jobs[i];
    }
    const auto findings = validate_dataset_lifecycle(*job);
    // Has to be fatal, because the loop below indexes both lists by the same number.
    ASSERT_EQ(findings.size(), c.findings.size()) << c.label;
    for (std::size_t i = 0; i < findings.size(); ++i) {
      EXPECT_EQ(findings[i].message, c.findings[i].message) << c.label;
      EXPECT_EQ(findings[i].line_number, c.findings[i].line) << c.label;
    }
  }
}

// A finding about a DD read from an INCLUDE member gives its line in the
// member and names the member; an event of the job's own text names none.
TEST(ValidateDatasetLifecycle, AFindingInAnIncludeMemberNamesIt) {
  // The directory must outlive the parse, which reads the member from it.
  testing::TempDir libs;
  libs.write("LIB/READ.jcl", "//* READS THE MASTER\n//IN DD DSN=PROD.DATA,DISP=SHR\n");
  const auto job = parse_jcl(
      "//J JOB\n//L JCLLIB ORDER=LIB\n//A EXEC PGM=P\n//GONE DD DSN=PROD.DATA,DISP=(OLD,DELETE)\n"
      "//B EXEC PGM=P\n// INCLUDE MEMBER=READ\n",
      {.proc_base_path = libs.path()});
  const auto log = analyze_dataset_lifecycle(*job);
  // Points into `log`, which stays in scope to the end of the test. The two fatal checks that
  // follow guard the dereference and the indexing.
  const auto* events = log.find("PROD.DATA");
  ASSERT_NE(events, nullptr);
  ASSERT_EQ(events->size(), 2u);
  EXPECT_EQ((*events)[0].line_number, 4);
  EXPECT_EQ((*events)[0].include_member, "");
  const auto findings = validate_dataset_lifecycle(*job, log);
  // Only the DD in the member is at fault: A deletes the dataset from the job's own text, and B
  // then opens it through READ.
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].message, after("B", "IN", "A"));
  EXPECT_EQ(findings[0].line_number, 2);
  EXPECT_EQ(findings[0].include_member, "READ");
}

TEST(ValidateDatasetLifecycle, ReadsALogTheCallerBuilt) {
  const auto job = parse_jcl(
      "//J JOB\n"
      "//A EXEC PGM=A\n"
      "//W DD DSN=&&WORK,DISP=(NEW,CATLG)\n"
      "//X DD DSN=PROD.X,DISP=(NEW,CATLG)\n"
      "//B EXEC PGM=A\n"
      "//W DD DSN=&&WORK,DISP=(NEW,CATLG)\n"
      "//X DD DSN=PROD.X,DISP=(NEW,CATLG)\n");
  const auto log = analyze_dataset_lifecycle(*job);
  const auto findings = validate_dataset_lifecycle(*job, log);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].line_number, 7);
  EXPECT_EQ(findings[0].step_name, "B");
  // Passing the log in and letting the validator build its own must give the same result.
  EXPECT_EQ(findings, validate_dataset_lifecycle(*job));
  // A log that is not the job's is read as far as it goes, never past its end.
  EXPECT_TRUE(validate_dataset_lifecycle(*job, DatasetEventLog{}).empty());
  DatasetEventLog short_log;
  // Holds A's event for PROD.X but not B's. With the second allocation missing there is nothing to
  // clash with the first, so no finding is due.
  short_log.set("PROD.X", std::vector<DatasetEvent>{log.find("PROD.X")->front()});
  EXPECT_TRUE(validate_dataset_lifecycle(*job, short_log).empty());
}

TEST(ValidateDatasetLifecycle, SameStepLaterDdAndDatasetsInLogOrder) {
  // PROD.B is met before PROD.A, so findings sorted by name would come out the other way round.
  // The lower-case "prod.b" must join IN's dataset for the first finding to arise at all.
  const auto job = parse_jcl(
      "//J JOB\n"
      "//S1 EXEC PGM=A\n"
      "//IN DD DSN=PROD.B,DISP=SHR\n"
      "//OUT DD DSN=prod.b,DISP=(NEW,CATLG)\n"
      "//X DD DSN=PROD.A,DISP=(NEW,CATLG)\n"
      "//S2 EXEC PGM=A\n"
      "//X DD DSN=PROD.A,DISP=(NEW,CATLG)\n");
  const auto findings = validate_dataset_lifecycle(*job);
  // Fatal, since both entries are indexed below.
  ASSERT_EQ(findings.size(), 2u);
  // The allocation is the same step's, and the finding says so.
  EXPECT_EQ(findings[0].message,
            "Dataset 'PROD.B' opened DISP=SHR in step 'S1' (DD IN) while the same step allocates it (DD OUT) "
            "\u2014 verify the dataset exists in the catalog");
  EXPECT_EQ(findings[0].line_number, 3);
  EXPECT_EQ(findings[1].message,
            "Dataset 'PROD.A' allocated with DISP=NEW,CATLG in step 'S2' (DD X) but was already cataloged in step "
            "'S1' without an intervening DELETE or UNCATLG");
  EXPECT_EQ(findings[1].line_number, 7);
  EXPECT_EQ(findings[1].step_name, "S2");
  EXPECT_EQ(findings[1].dd_name, "X");
}

}  // namespace
}  // namespace corvane
