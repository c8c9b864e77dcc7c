#include "corvane/sources/external_procedures.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "corvane/frontend/parser.hpp"
#include "corvane/base/errors.hpp"
#include "corvane/base/text.hpp"
#include "corvane/explosion/explosion.hpp"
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
  void write_files(const std::vector<std::pair<std::string, std::string>>& files) const {
    for (const auto& [path, text] : files) dir.write(path, text);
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
            "line 4: Procedure 'NOWHERE' not found. Searched in: inline=1 procedures, libraries=['A', 'B', "
            "'SYS1.PROCLIB']");
  EXPECT_EQ(procedure_names(*strict), std::vector<std::string>{"PAYPROC"});
}

// Without loading, or with no JCLLIB ORDER and no system library to search.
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
    EXPECT_EQ(error_of([&] { load_external_procedures(*job, true, dir.path(), c.enable, {}); }), c.expected);
    EXPECT_EQ(job->_proc_loader, nullptr);
    // Not strict: nothing happens.
    const auto lenient = parse_only(c.jcl);
    load_external_procedures(*lenient, false, dir.path(), c.enable, {});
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
            "  INCLUDE MISSING line=6\n"
            "  OUTPUT OUT1 line=1 member=NESTED CLASS=X\n"  // line 1 of member NESTED
            "  STEP S1 line=4 PROC=PAYPROC\n"
            "    DD IN line=5 DSN=PROD.IN DISP=SHR\n"
            "  PROC PAYPROC line=1\n"  // the lines of its member file
            "    STEP P1 line=2 PGM=PAY\n");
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

// The steps of an exploded job, "NAME=PROGRAM" in execution order, or the
// explosion's error.
std::string exploded_programs(const Job& job) {
  try {
    std::string out;
    for (const auto& step : iter_execution_steps(explode_job(job)->steps)) {
      out += fmt::format("{}{}={}", out.empty() ? "" : " ", step->name, step->program.value_or("?"));
    }
    return out;
  } catch (const JCLError& e) {
    return e.what();
  }
}

TEST_F(ExternalProceduresTest, TheSystemLibraryIsSearchedAfterTheJcllibOrder) {
  write_files({
      {"SYS1.PROCLIB/SYSPROC.jcl", "//SYSPROC PROC\n//S1 EXEC PGM=FROMSYS\n// PEND\n"},
      {"SYS1.PROCLIB/PAYPROC.jcl", "//PAYPROC PROC\n//P1 EXEC PGM=SYSPAY\n// PEND\n"},
      {"SYS1.PROCLIB/DSNUPROC.jcl", "//DSNUPROC PROC\n//U1 EXEC PGM=SITEUTIL\n// PEND\n"},
      {"SYS1.PROCLIB/OUTER.jcl", "//OUTER PROC\n//O1 EXEC SYSPROC\n// PEND\n"},
      {"SYS1.PROCLIB/SYSDEFS.jcl", "//INC EXEC PGM=FROMINC\n"},
      {"SITE.PROCLIB/SYSPROC.jcl", "//SYSPROC PROC\n//S1 EXEC PGM=FROMSITE\n// PEND\n"},
  });
  // explode_job's own default chain, for a job parsed without one, looks
  // under the environment's base: an empty one here.
  TempDir empty;
  testing::ScopedEnv env("JCL_PROCLIB_PATH", empty.path().string());
  const std::vector<std::string> sys1{"SYS1.PROCLIB"};
  struct Case {
    std::string jcl;
    std::vector<std::string> system_libraries;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // A job without JCLLIB searches the system library alone.
      {"//J JOB\n//S EXEC SYSPROC\n", sys1, "S.S1=FROMSYS"},
      {"//J JOB\n//S EXEC PROC=sysproc\n", sys1, "S.S1=FROMSYS"},
      // The JCLLIB order comes first, the system library after it.
      {"//J JOB\n//  JCLLIB ORDER=A\n//S EXEC PAYPROC\n", sys1, "S.P1=PAY"},
      {"//J JOB\n//  JCLLIB ORDER=A\n//S EXEC SYSPROC\n", sys1, "S.S1=FROMSYS"},
      {"//J JOB\n//  JCLLIB ORDER=(A,SYS1.PROCLIB)\n//S EXEC SYSPROC\n", sys1, "S.S1=FROMSYS"},
      // Inline procedures before it, the built-in templates after it.
      {"//J JOB\n//SYSPROC PROC\n//S1 EXEC PGM=INLINE\n// PEND\n//S EXEC SYSPROC\n", sys1, "S.S1=INLINE"},
      {"//J JOB\n//S EXEC DSNUPROC\n", sys1, "S.U1=SITEUTIL"},
      // A procedure of the system library calling another one.
      {"//J JOB\n//S EXEC OUTER\n", sys1, "S.O1.S1=FROMSYS"},
      // INCLUDE members come from it too.
      {"//J JOB\n//  INCLUDE MEMBER=SYSDEFS\n//S EXEC SYSPROC\n", sys1, "INC=FROMINC S.S1=FROMSYS"},
      // The list is the caller's: libraries in its order, or none at all.
      {"//J JOB\n//S EXEC SYSPROC\n", {"SITE.PROCLIB", "SYS1.PROCLIB"}, "S.S1=FROMSITE"},
      {"//J JOB\n//S EXEC PAYPROC\n", {"SITE.PROCLIB", "SYS1.PROCLIB"}, "S.P1=SYSPAY"},
      {"//J JOB\n//S EXEC SYSPROC\n", {}, "line 2: Procedure not found: SYSPROC"},
      {"//J JOB\n//  INCLUDE MEMBER=SYSDEFS\n", {}, ""},
  };
  for (const auto& c : cases) {
    const auto job = parse_jcl(c.jcl, {.proc_base_path = dir.path(), .system_libraries = c.system_libraries});
    EXPECT_EQ(exploded_programs(*job), c.expected) << c.jcl << " with " << text::repr(c.system_libraries);
  }
  // The default is SYS1.PROCLIB.
  EXPECT_EQ(ParseOptions{}.system_libraries, sys1);
  EXPECT_EQ(exploded_programs(*parse_jcl("//J JOB\n//S EXEC OUTER\n", {.proc_base_path = dir.path()})),
            "S.O1.S1=FROMSYS");
  // Strict mode names every library it searched.
  EXPECT_EQ(error_of([&] {
              (void)parse_jcl("//J JOB\n//  JCLLIB ORDER=A\n//S EXEC NOWHERE\n",
                              {.strict_mode = true, .proc_base_path = dir.path()});
            }),
            "line 3: Procedure 'NOWHERE' not found. Searched in: inline=0 procedures, libraries=['A', "
            "'SYS1.PROCLIB']");
  EXPECT_EQ(error_of([&] {
              (void)parse_jcl("//J JOB\n//S EXEC NOWHERE\n", {.strict_mode = true, .proc_base_path = dir.path()});
            }),
            "line 2: Procedure 'NOWHERE' not found. Searched in: inline=0 procedures, libraries=['SYS1.PROCLIB']");
}

TEST_F(ExternalProceduresTest, ALibraryMemberIsTheProcedureItsMemberNameNames) {
  // The name on a member's PROC statement is a label: the member is the
  // procedure its file is named after.
  write_files({
      {"L/PAYPOST.jcl", "//OTHER PROC ENV=TEST\n//P1 EXEC PGM=&ENV.POST\n// PEND\n"},
      {"L/NOPEND.jcl", "//XYZ PROC\n//N1 EXEC PGM=NOPEND\n"},
      {"L/TWO.jcl", "//FIRST PROC\n//F1 EXEC PGM=FIRST\n// PEND\n//TWO PROC\n//T1 EXEC PGM=SECOND\n// PEND\n"},
      {"L/MANY.jcl", "//FIRST PROC\n//F1 EXEC PGM=FIRST\n// PEND\n//SECOND PROC\n//T1 EXEC PGM=SECOND\n// PEND\n"},
      {"L/BARE.jcl", "//B1 EXEC PGM=BARE\n"},
      // Its own call loads PAYPOST beside it while it is read: that is not its definition.
      {"L/CALLS.jcl", "//  JCLLIB ORDER=L\n//C1 EXEC PAYPOST\n"},
      {"L/AJOB.jcl", "//AJOB JOB\n//J1 EXEC PGM=JOBSTEP\n"},
  });
  struct Case {
    std::string call;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"PAYPOST,ENV=PROD", "S.P1=PRODPOST"},
      {"paypost", "S.P1=TESTPOST"},
      {"NOPEND", "S.N1=NOPEND"},
      {"TWO", "S.T1=SECOND"},    // a definition of the name asked for comes first
      {"MANY", "S.F1=FIRST"},    // else the member's first definition
      {"BARE", "S.B1=BARE"},     // bare steps are the procedure
      {"CALLS", "S.C1.P1=TESTPOST"},
      {"AJOB", "line 3: Procedure not found: AJOB"},  // a whole job is no procedure
  };
  for (const auto& c : cases) {
    const auto job = parse_jcl("//J JOB\n//  JCLLIB ORDER=L\n//S EXEC " + c.call + "\n",
                               {.proc_base_path = dir.path(), .system_libraries = {}});
    EXPECT_EQ(exploded_programs(*job), c.expected) << c.call;
  }
  // The procedure carries the name it was looked up by, and its defaults.
  const auto job = parse_jcl("//J JOB\n//  JCLLIB ORDER=L\n//S EXEC PAYPOST\n", {.proc_base_path = dir.path()});
  EXPECT_EQ(procedure_names(*job), std::vector<std::string>{"PAYPOST"});
  EXPECT_EQ(job->procedures[0]->parameters.size(), 1u);
  EXPECT_TRUE(job->procedures[0]->is_external);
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
