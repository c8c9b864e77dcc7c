#include "corvane/sources/external_procedures.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "corvane/assembly/parser.hpp"
#include "corvane/base/errors.hpp"
#include "corvane/model/dump.hpp"
#include "corvane/sources/include_loader.hpp"
#include "corvane/sources/proc_loader.hpp"
#include "support/ScopedEnv.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace corvane {
namespace {

using testing::TempDir;

// Parses `jcl` without loading anything, so that the pass can be run by hand.
std::shared_ptr<Job> parse_only(std::string_view jcl) { return parse_jcl(jcl, {.enable_external_procs = false}); }

std::vector<std::string> procedure_names(const Job& job) {
  std::vector<std::string> names;
  for (const auto& proc : job.procedures) names.push_back(proc->name);
  return names;
}

// The message and line of the JCLSyntaxError that `run` throws, or "no error".
template <typename F>
std::string error_of(F&& run) {
  try {
    run();
  } catch (const JCLSyntaxError& e) {
    return fmt::format("line {}: {}", e.line_number(), e.message());
  }
  return "no error";
}

class ExternalProceduresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("A/PAYPROC.jcl", "//PAYPROC PROC\n//P1 EXEC PGM=PAY\n// PEND\n");
    dir.write("B/OTHER.jcl", "//OTHER PROC\n//O1 EXEC PGM=OTHER\n// PEND\n");
  }
  TempDir dir;
};

TEST_F(ExternalProceduresTest, LoadsEveryCalledProcedureOnceFromTheLibraries) {
  const auto job = parse_only(
      "//J JOB\n"
      "//  JCLLIB ORDER=(A,B)\n"
      "//S1 EXEC PAYPROC\n"
      "//S2 EXEC PGM=IEFBR14\n"
      "//   IF (S1.RC = 0) THEN\n"
      "//S3 EXEC OTHER\n"
      "//   ELSE\n"
      "//S4 EXEC PROC=payproc\n"
      "//   ENDIF\n"
      "//S5 EXEC DSNUPROC\n"
      "//S6 EXEC NOWHERE\n");
  load_external_procedures(*job, false, dir.path(), true);
  EXPECT_EQ(procedure_names(*job), (std::vector<std::string>{"PAYPROC", "OTHER", "DSNUPROC"}));
  for (const auto& proc : job->procedures) EXPECT_TRUE(proc->is_external) << proc->name;
  ASSERT_NE(job->_proc_loader, nullptr);
  EXPECT_EQ(job->_proc_loader->load_procedure("PAYPROC", std::vector<std::string>{"A", "B"}), job->procedures[0]);

  // Strict mode: the first call that nothing resolves is an error at its line.
  const auto strict = parse_only("//J JOB\n//  JCLLIB ORDER=(A,B)\n//S1 EXEC PAYPROC\n//S6 EXEC NOWHERE\n");
  EXPECT_EQ(error_of([&] { load_external_procedures(*strict, true, dir.path().string(), true); }),
            "line 4: Procedure 'NOWHERE' not found. Searched in: inline=1 procedures, libraries=['A', 'B']");
  EXPECT_EQ(procedure_names(*strict), std::vector<std::string>{"PAYPROC"});
}

TEST_F(ExternalProceduresTest, WithoutLoadingOnlyTheJobsOwnProceduresCount) {
  const std::string inline_proc = "//MINE PROC\n//M1 EXEC PGM=M\n// PEND\n";
  const std::string no_order = "//J JOB\n" + inline_proc + "//S1 EXEC MINE\n//S2 EXEC PGM=X\n//S3 EXEC PAYPROC\n";
  const std::string with_order = "//J JOB\n//  JCLLIB ORDER=A\n" + inline_proc + "//S1 EXEC MINE\n//S3 EXEC PAYPROC\n";
  // A procedure call inside a branch is checked like any other.
  const std::string in_branch = "//J JOB\n//  IF (RC = 0) THEN\n//S1 EXEC DSNUPROC\n//  ENDIF\n";
  struct Case {
    std::string jcl;
    bool enable;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {no_order, true,
       "line 7: Procedure 'PAYPROC' not found (no JCLLIB ORDER specified). Searched in: inline=1 procedures"},
      {with_order, false,
       "line 7: Procedure 'PAYPROC' not found (external PROC loading is disabled). Searched in: inline=1 procedures"},
      {in_branch, true,
       "line 3: Procedure 'DSNUPROC' not found (no JCLLIB ORDER specified). Searched in: inline=0 procedures"},
  };
  for (const auto& c : cases) {
    const auto job = parse_only(c.jcl);
    EXPECT_EQ(error_of([&] { load_external_procedures(*job, true, dir.path(), c.enable); }), c.expected);
    EXPECT_EQ(job->_proc_loader, nullptr);
    // Not strict: nothing happens.
    const auto lenient = parse_only(c.jcl);
    load_external_procedures(*lenient, false, dir.path(), c.enable);
    EXPECT_EQ(lenient->_proc_loader, nullptr);
    EXPECT_EQ(lenient->procedures.size(), job->procedures.size());
  }
}

TEST_F(ExternalProceduresTest, ParseJclSplicesMembersAndAttachesProcedures) {
  dir.write("A/COMMON.jcl", "//  SET HLQ=PROD\n//  INCLUDE MEMBER=NESTED\n");
  dir.write("A/NESTED.jcl", "//OUT1 OUTPUT CLASS=X\n");
  const std::string jcl =
      "//J JOB\n"
      "//  JCLLIB ORDER=(A,B)\n"
      "//  INCLUDE MEMBER=COMMON\n"
      "//S1 EXEC PAYPROC\n"
      "//IN DD DSN=&HLQ..IN,DISP=SHR\n"
      "//  INCLUDE MEMBER=MISSING\n";
  const auto job = parse_jcl(jcl, {.strict_mode = true, .proc_base_path = dir.path()});
  EXPECT_EQ(dump_job(*job),
            "JOB J line=1\n"
            "  JCLLIB A,B\n"
            "  SET HLQ=PROD\n"
            "  INCLUDE MISSING line=7\n"
            "  OUTPUT OUT1 line=4 CLASS=X\n"
            "  STEP S1 line=5 PROC=PAYPROC\n"
            "    DD IN line=6 DSN=PROD.IN DISP=SHR\n"
            "  PROC PAYPROC line=2\n"
            "    STEP P1 line=3 PGM=PAY\n");
  EXPECT_TRUE(job->warnings.empty());

  // Members from memory, and INCLUDE expansion turned off by a depth of 0.
  const auto from_memory =
      parse_jcl(jcl, {.enable_external_procs = false,
                      .include_loader = std::make_shared<DictMemberLoader>(
                          std::initializer_list<std::pair<std::string, std::string>>{{"COMMON", "//  SET HLQ=MEM\n"}})});
  EXPECT_EQ(*from_memory->set_statements.find("HLQ"), "MEM");
  EXPECT_TRUE(from_memory->procedures.empty());
  const auto unexpanded = parse_jcl(jcl, {.proc_base_path = dir.path(), .max_include_depth = 0});
  EXPECT_EQ(unexpanded->includes.size(), 2u);
}

// The caller's splice budget reaches the expansion: members that include each
// other fan out until it is spent, the rest stays as written, and the job says so.
TEST_F(ExternalProceduresTest, ParseJclHonoursTheCallersIncludeBudget) {
  const auto fan = std::make_shared<DictMemberLoader>(std::initializer_list<std::pair<std::string, std::string>>{
      {"FAN", "//S EXEC PGM=X\n// INCLUDE MEMBER=FAN\n// INCLUDE MEMBER=FAN\n"}});
  const std::string jcl = "//J JOB\n// INCLUDE MEMBER=FAN\n";
  auto stop_warnings = [](const Job& job) {
    return std::count_if(job.warnings.begin(), job.warnings.end(),
                         [](const std::string& w) { return w.starts_with("INCLUDE expansion stopped"); });
  };
  const auto by_splices = parse_jcl(jcl, {.enable_external_procs = false, .max_include_splices = 20,
                                          .include_loader = fan});
  EXPECT_EQ(iter_execution_steps(by_splices->steps).size(), 20u);
  EXPECT_EQ(stop_warnings(*by_splices), 1);
  const auto by_bytes = parse_jcl(jcl, {.enable_external_procs = false, .max_included_bytes = 200,
                                        .include_loader = fan});
  EXPECT_LT(iter_execution_steps(by_bytes->steps).size(), 10u);
  EXPECT_EQ(stop_warnings(*by_bytes), 1);
  // The library's own budget: the full fan-out to the depth limit fits in it.
  const auto whole = parse_jcl(jcl, {.enable_external_procs = false, .include_loader = fan});
  EXPECT_EQ(iter_execution_steps(whole->steps).size(), 255u);
  EXPECT_EQ(stop_warnings(*whole), 0);
}

// The budget bounds the whole call: procedure texts loaded from the libraries
// are parsed with what the job's own splicing left, not with a budget of their
// own each (six procedures whose member fans out would splice 6 x 255 members).
TEST_F(ExternalProceduresTest, ProceduresLoadedByAParseShareItsIncludeBudget) {
  dir.write("FAN.jcl", "//F EXEC PGM=X\n// INCLUDE MEMBER=FAN\n// INCLUDE MEMBER=FAN\n");
  std::string jcl = "//J JOB\n//  JCLLIB ORDER=PROCS\n// INCLUDE MEMBER=FAN\n";
  for (int i = 1; i <= 6; ++i) {
    dir.write(fmt::format("PROCS/P{}.jcl", i), fmt::format("//P{} PROC\n// INCLUDE MEMBER=FAN\n// PEND\n", i));
    jcl += fmt::format("//S{} EXEC P{}\n", i, i);
  }
  auto spliced_steps = [](const Job& job) {
    std::size_t n = iter_execution_steps(job.steps).size() - 6;  // the calls
    for (const auto& proc : job.procedures) n += iter_execution_steps(proc->steps).size();
    return n;
  };
  const auto bounded = parse_jcl(jcl, {.proc_base_path = dir.path(), .max_include_splices = 40});
  EXPECT_EQ(bounded->procedures.size(), 6u);
  EXPECT_EQ(spliced_steps(*bounded), 40u);
  const auto whole = parse_jcl(jcl, {.proc_base_path = dir.path()});
  EXPECT_EQ(spliced_steps(*whole), 7u * 255u);
}

TEST_F(ExternalProceduresTest, TheSampleJobFindsItsProcedureAndMember) {
  const std::filesystem::path sample = std::filesystem::path(CORVANE_TEST_DATA_DIR).parent_path().parent_path() / "examples" / "sample";
  const auto job = parse_jcl(sample / "PAYROLL.jcl", {.proc_base_path = sample});
  EXPECT_EQ(*job->set_statements.find("PAYCLASS"), "A");
  EXPECT_TRUE(job->includes.empty());
  const auto paypost = job->get_procedure("PAYPOST");
  ASSERT_NE(paypost, nullptr);
  EXPECT_TRUE(paypost->is_external);
  EXPECT_EQ(paypost->parameters.size(), 2u);
}

TEST_F(ExternalProceduresTest, AProcedureLibraryCannotRecurseWithoutLimit) {
  // Members whose text carries a JCLLIB ORDER and calls procedures: loading one
  // re-enters the parse, which loads the next. The nested parses take their
  // libraries from the same base.
  dir.write("L/SELF.jcl", "//  JCLLIB ORDER=L\n//S1 EXEC SELF\n");
  dir.write("L/PING.jcl", "//  JCLLIB ORDER=L\n//S1 EXEC PONG\n");
  dir.write("L/PONG.jcl", "//  JCLLIB ORDER=L\n//S1 EXEC PING\n");
  for (int i = 0; i < 20; ++i) dir.write(fmt::format("L/D{}.jcl", i), fmt::format("//  JCLLIB ORDER=L\n//S EXEC D{}\n", i + 1));
  test::LogCapture log("corvane.proc_loader");

  const auto job =
      parse_jcl("//J JOB\n//  JCLLIB ORDER=L\n//S1 EXEC SELF\n//S2 EXEC PING\n", {.proc_base_path = dir.path()});
  EXPECT_EQ(procedure_names(*job), (std::vector<std::string>{"SELF", "PING"}));
  const std::string text = log.text();
  EXPECT_NE(text.find("warning Procedure 'SELF' from " + (dir.path() / "L" / "SELF.jcl").string() +
                      " is already being loaded (SELF -> SELF); not loaded again"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("is already being loaded (PING -> PONG -> PING)"), std::string::npos) << text;

  const auto deep = parse_jcl("//J JOB\n//  JCLLIB ORDER=L\n//S1 EXEC D0\n", {.proc_base_path = dir.path()});
  EXPECT_EQ(procedure_names(*deep), std::vector<std::string>{"D0"});
  EXPECT_NE(log.text().find(fmt::format("warning Procedure 'D{}' from ", MAX_PROCEDURE_LOAD_DEPTH)), std::string::npos);
  EXPECT_NE(log.text().find(fmt::format("not loaded: procedure texts nested more than {} deep", MAX_PROCEDURE_LOAD_DEPTH)),
            std::string::npos);
}

}  // namespace
}  // namespace corvane
