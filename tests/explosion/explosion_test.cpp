// Procedure explosion: explode_job and the operations under it.
#include "corvane/explosion/audit.hpp"
#include "corvane/explosion/explosion.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/frontend/parser.hpp"
#include "corvane/base/errors.hpp"
#include "corvane/model/dump.hpp"
#include "corvane/sources/builtin_procs.hpp"
#include "support/fixtures.hpp"
#include "support/temp_dir.hpp"
#include "support/log_capture.hpp"

namespace corvane {
namespace {

using Strings = std::vector<std::string>;
using testing::RecordingProvider;

// ---- Helpers -----------------------------------------------------------------

std::shared_ptr<SystemSymbolProvider> sample_symbols() {
  // The fixed values make the expected dumps independent of the machine and the user: &SYSUID
  // gives OPS01 and &SYSNODE gives N1 wherever a test leaves the provider to explode().
  return std::make_shared<RecordingProvider>(OrderedMap<std::string>{{"SYSUID", "OPS01"}, {"SYSNODE", "N1"}});
}

std::shared_ptr<Job> explode(std::string_view jcl, ExplodeOptions options = {}) {
  // The options come in by value, so filling in the provider changes only this call's copy. A test
  // that passes a provider of its own keeps it, and one that passes none gets OPS01 and N1.
  if (!options.system_provider) options.system_provider = sample_symbols();
  return explode_job(*parse_jcl(jcl), options);
}

// The dump of a list of steps and IF blocks.
std::string dump_steps(const std::vector<StepItem>& steps) {
  // dump_job works on a whole job, so the steps are put into a job that has nothing else. The
  // steps are shared with the caller's list, not cloned, which is harmless because dumping only
  // reads them.
  Job only_steps;
  only_steps.steps = steps;
  const std::string dump = dump_job(only_steps);
  // Cuts off the first line, which describes the job and not its steps. Should the dump hold no
  // newline, find gives npos, npos + 1 wraps to 0 and the whole text is returned.
  return dump.substr(dump.find('\n') + 1);
}

std::string dump_steps(const Job& job) { return dump_steps(job.steps); }

// Procedures from their own text, each parsed as a job of PROC ... PEND; counts
// the lookups and remembers the libraries it was asked with.
class TextLoader : public ProcedureLoader {
 public:
  // The text is parsed once, here, and the job kept in job_ answers each later lookup. Lookups
  // therefore cost no further parse, and a name the text does not define is answered by whatever
  // get_procedure says for it.
  explicit TextLoader(std::string_view procs) : job_(parse_jcl(procs)) {}
  using ProcedureLoader::load_procedure;
  std::shared_ptr<Procedure> load_procedure(std::string_view name, LibraryList libraries) override {
    ++lookups;
    // Records the library list exactly as the explosion passed it, so a test can tell a missing
    // list (nullopt) from an empty one and check the order and letter case of the names.
    libraries_seen.push_back(std::move(libraries));
    return job_->get_procedure(name);
  }
  int lookups = 0;
  std::vector<LibraryList> libraries_seen;

 private:
  std::shared_ptr<Job> job_;
};

// Hands out procedures P0, P1, ... each of which calls the next `calls` times;
// from `leaf_level` on, a procedure runs one program (or none when `empty_leaf`).
class GeneratedLoader : public ProcedureLoader {
 public:
  GeneratedLoader(int calls, int leaf_level, bool empty_leaf = false)
      : calls_(calls), leaf_level_(leaf_level), empty_leaf_(empty_leaf) {}
  using ProcedureLoader::load_procedure;
  std::shared_ptr<Procedure> load_procedure(std::string_view name, LibraryList) override {
    // Takes the level from the digits after the first character, so "P10" gives 10. The name must
    // be one letter followed by a number; std::stoi throws for anything else, so these loaders
    // serve generated names only.
    const int level = std::stoi(std::string(name.substr(1)));
    auto proc = std::make_shared<Procedure>();
    proc->name = std::string(name);
    // At or past leaf_level_ the chain ends. With empty_leaf_ the procedure comes back without
    // steps, which lets a test make a great many calls that place no step at all.
    if (level >= leaf_level_) {
      if (!empty_leaf_) proc->steps.emplace_back(make_step("RUN", "PGM", ""));
      return proc;
    }
    for (int i = 0; i < calls_; ++i) {
      // The next level is only named here, not built. It comes into being when the explosion looks
      // it up, so a chain of a million levels costs nothing until somebody walks it.
      proc->steps.emplace_back(make_step("C" + std::to_string(i), "", "P" + std::to_string(level + 1)));
    }
    return proc;
  }
  static std::shared_ptr<Step> make_step(std::string name, std::string program, std::string procedure) {
    auto step = std::make_shared<Step>();
    step->name = std::move(name);
    // An empty string leaves the optional unset instead of setting it to "". A step thus has
    // either a program or a procedure, which is what tells a program step from a call.
    if (!program.empty()) step->program = std::move(program);
    if (!procedure.empty()) step->procedure = std::move(procedure);
    return step;
  }

 private:
  int calls_;
  int leaf_level_;
  bool empty_leaf_;
};

// Builds the job by hand, so no parse looks for procedures and the loader given to explode_job is
// the one that supplies them. The calling steps are J0, J1 and so on, and these names begin the
// names of the exploded steps.
std::shared_ptr<Job> job_calling(const std::string& proc, int calls = 1) {
  auto job = std::make_shared<Job>();
  job->name = "GEN";
  for (int i = 0; i < calls; ++i) job->steps.emplace_back(GeneratedLoader::make_step("J" + std::to_string(i), "", proc));
  return job;
}

// Runs fn and turns the outcome into text, so that one EXPECT_EQ checks both that the error was
// raised and what it says. Only Error and types derived from it are caught; another exception
// leaves the helper and fails the test. When nothing is thrown the result is "(no error)", which
// the tables compare with as well.
template <typename Error, typename Fn>
std::string message_of(Fn&& fn) {
  try {
    fn();
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

// ---- Whole jobs ----------------------------------------------------------------

// Two procedures, the outer one calling the inner one, called with
// parameters, qualified overrides of two and three parts and unqualified DDs,
// from a named step, an unnamed step and a step inside an IF block.
constexpr const char* kPayroll =
    "//PAYJOB   JOB (ACCT),'X',CLASS=A\n"
    "//         SET HLQ=PROD\n"
    "//INNER    PROC MEM=DEF,OUT=SYSOUT\n"
    "//IS1      EXEC PGM=IEBGENER\n"
    "//SYSUT1   DD DSN=&HLQ..SRC(&MEM),DISP=SHR\n"
    "//SYSUT2   DD DSN=&&TEMP,DISP=(NEW,PASS)\n"
    "//SYSPRINT DD SYSOUT=*\n"
    "//         PEND\n"
    "//OUTER    PROC PRM=X\n"
    "//OS1      EXEC PGM=&PRM,PARM='&SYSUID'\n"
    "//STEPLIB  DD DSN=&HLQ..LOAD,DISP=SHR\n"
    "//OS2      EXEC INNER,MEM=&PRM\n"
    "//         PEND\n"
    "//JS1      EXEC OUTER,PRM=ABC\n"
    "//OS1.STEPLIB DD DSN=MY.&SYSUID..LOAD,DISP=SHR\n"
    "//OS1.SYSIN DD *\n"
    "DATA\n"
    "/*\n"
    "//OS2.IS1.SYSUT1 DD DSN=OVR.&SYSUID,DISP=SHR\n"
    "//EXTRA    DD DSN=&HLQ..EXTRA,DISP=SHR\n"
    "//         EXEC INNER,MEM=NONAME\n"
    "//         IF (JS1.OS1.RC = 0) THEN\n"
    "//JS2      EXEC INNER,OUT=X\n"
    "//SYSPRINT DD DUMMY\n"
    "//         ELSE\n"
    "//JS3      EXEC PGM=IEFBR14\n"
    "//         ENDIF\n";

constexpr const char* kPayrollThreePartWarning =
    "Line 19: DD override OS2.IS1.SYSUT1 names a step of the nested procedure called by JS1.OS2; z/OS rejects "
    "three-part names";

// Follows one call all the way down. JS1 passes PRM=ABC, so OS1 runs ABC and OS2 calls INNER with
// MEM=ABC. The step IS1 inside it gets the name of its whole path, JS1.OS2.IS1. The call without a
// step name uses PROC as the first part instead, giving PROC.IS1, and its exploded-from stays
// empty.
TEST(ExplodeJob, ExpandsNestedProceduresWithOverridesAndSymbols) {
  const auto job = explode(kPayroll);
  // Each line= value tells where a statement came from. A step keeps the line of its procedure's
  // EXEC (IS1 is 4 in all three expansions), while a DD replaced by an override takes the
  // override's line: STEPLIB moves from 11 to 15, and SYSUT1 under JS1 from 5 to 19. EXTRA has no
  // step name, so it joins the first step, JS1.OS1. In "MY.&SYSUID..LOAD" the first dot ends the
  // symbol and the second remains, which gives MY.OPS01.LOAD.
  EXPECT_EQ(dump_steps(*job),
            "  STEP JS1.OS1 line=10 PGM=ABC PARM=OPS01 exploded-from=JS1\n"
            "    DD STEPLIB line=15 DSN=MY.OPS01.LOAD DISP=SHR\n"
            "    DD SYSIN line=16 * data=1\n"
            "    DD EXTRA line=20 DSN=PROD.EXTRA DISP=SHR\n"
            "  STEP JS1.OS2.IS1 line=4 PGM=IEBGENER exploded-from=JS1.OS2\n"
            "    DD SYSUT1 line=19 DSN=OVR.OPS01 DISP=SHR\n"
            "    DD SYSUT2 line=6 DSN=&&TEMP DISP=(NEW,PASS)\n"
            "    DD SYSPRINT line=7 SYSOUT=*\n"
            "  STEP PROC.IS1 line=4 PGM=IEBGENER exploded-from=\n"
            "    DD SYSUT1 line=5 DSN=PROD.SRC(NONAME) DISP=SHR\n"
            "    DD SYSUT2 line=6 DSN=&&TEMP DISP=(NEW,PASS)\n"
            "    DD SYSPRINT line=7 SYSOUT=*\n"
            "  IF (JS1.OS1.RC = 0) line=22 tree=RC(JS1.OS1, EQ, 0)\n"
            "    THEN\n"
            "      STEP JS2.IS1 line=4 PGM=IEBGENER exploded-from=JS2\n"
            "        DD SYSUT1 line=5 DSN=PROD.SRC(DEF) DISP=SHR\n"
            "        DD SYSUT2 line=6 DSN=&&TEMP DISP=(NEW,PASS)\n"
            "        DD SYSPRINT line=24 DUMMY\n"
            "    ELSE\n"
            "      STEP JS3 line=26 PGM=IEFBR14\n");
  // Applied, as z/OS would not.
  EXPECT_EQ(job->warnings, Strings{kPayrollThreePartWarning});
  const auto steps = iter_execution_steps(job->steps);
  EXPECT_EQ(steps[0]->get_dd("STEPLIB")->dataset_name, "MY.OPS01.LOAD");
  EXPECT_EQ(steps[1]->get_dd("SYSUT2")->dataset_name, "&&TEMP");
  EXPECT_TRUE(steps[1]->get_dd("SYSUT2")->is_temporary());
  // The mark separates steps that came out of a procedure from those the job coded itself: JS1.OS1
  // has it, and JS3, the last step, does not.
  EXPECT_TRUE(steps[0]->is_exploded && !steps.back()->is_exploded);
}

TEST(ExplodeJob, StepsOfALibraryProcedureKeepTheLinesOfItsMember) {
  testing::TempDir libs;
  libs.write("LIB/PAYPOST.jcl", "//* posting\n//PAYPOST PROC\n//POST EXEC PGM=POSTER\n//IN DD DUMMY\n");
  const auto job = parse_jcl(std::string("//J JOB\n//L JCLLIB ORDER=LIB\n//S1 EXEC PAYPOST\n"),
                             {.proc_base_path = libs.path(), .system_libraries = {}});
  const auto exploded = explode_job(*job);
  const auto steps = iter_execution_steps(exploded->steps);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0]->name, "S1.POST");
  EXPECT_EQ(steps[0]->line_number, 3);
  EXPECT_EQ(steps[0]->get_dd("IN")->line_number, 4);
}

TEST(ExplodeJob, ATemplateCallExplodesAlikeFromTheJobsCopyOrFromTheTemplate) {
  // A job whose parse loaded the template holds a copy of its own; one whose
  // parse loaded none has the explosion read the template parsed for the
  // process. Both give the same steps, and neither changes the template.
  struct Case {
    const char* template_name;
    std::string jcl;
  };
  const Case cases[] = {
      {"IGYWCLG", "//J JOB\n//C EXEC IGYWCLG,GOPGM=PAY\n//COBOL.SYSIN DD DSN=MY.SRC(PAY),DISP=SHR\n"
                  "//LKED.SYSLMOD DD DSN=MY.LOAD(PAY),DISP=SHR\n"},
      {"DSNUPROC", "//J JOB\n//U1 EXEC DSNUPROC,SYSTEM=DB2P,UID=A\n//U2 EXEC DSNUPROC,UID=B\n"},
      {"IMSBATCH", "//J JOB\n// SET M=PAY01\n//R EXEC IMSBATCH,MBR=&M,PSB=PAYPSB\n//G.SYSIN DD DUMMY\n"},
  };
  const testing::TempDir libs;
  // Reads the template and renders its parameters and steps as text. Taken before and after the
  // explosions of a case, the two texts show whether any of those explosions wrote to the
  // template.
  const auto template_dump = [](const char* name) {
    const auto proc = create_builtin_proc_loader()->read_procedure(name, std::nullopt);
    return dump_parameters(proc->parameters) + "\n" + dump_steps(proc->steps);
  };
  for (const auto& c : cases) {
    const std::string template_before = template_dump(c.template_name);
    const auto holding = parse_jcl(c.jcl, {.proc_base_path = libs.path()});
    const auto reading = parse_jcl(c.jcl, {.proc_base_path = libs.path(), .enable_external_procs = false});
    // These two assertions make sure the comparison means something: one job must hold its own
    // copy and the other must hold none. Otherwise both explosions would read the procedure from
    // the same place and agree trivially.
    ASSERT_EQ(holding->procedures.size(), 1u) << c.template_name;
    ASSERT_TRUE(reading->procedures.empty()) << c.template_name;
    const std::string from_copy = dump_steps(explode_job(*holding, {.system_provider = sample_symbols()})->steps);
    EXPECT_EQ(dump_steps(explode_job(*reading, {.system_provider = sample_symbols()})->steps), from_copy)
        << c.template_name;
    // Two empty results would be equal too, so this checks that the expansion really placed a
    // program step.
    EXPECT_NE(from_copy.find("PGM="), std::string::npos) << c.template_name;
    EXPECT_EQ(template_dump(c.template_name), template_before) << c.template_name;
  }
}

TEST(ExplodeJob, LeavesTheInputJobAndItsProceduresUnchanged) {
  const auto input = parse_jcl(kPayroll);
  // Gives the input a warning of its own, so that the end of the test can tell whether the
  // explosion keeps the earlier warnings, puts its own after them and leaves the input's list
  // alone.
  input->warnings.push_back("from the parse");
  const std::string before = dump_job(*input);
  const auto first = explode_job(*input, {.system_provider = sample_symbols()});
  const auto second = explode_job(*input, {.system_provider = sample_symbols()});
  EXPECT_EQ(dump_job(*input), before);
  EXPECT_EQ(input->warnings, Strings{"from the parse"});
  EXPECT_EQ(dump_job(*first), dump_job(*second));

  // Nothing of one result is an object of the input or of the other result.
  const auto a = iter_execution_steps(first->steps);
  const auto b = iter_execution_steps(second->steps);
  const auto in = iter_execution_steps(input->steps);
  for (const auto& step : a) {
    // Compares shared pointers, so this is about identity and not content. Equal steps are
    // expected in both results; the same step object in two jobs would let a change in one appear
    // in the other.
    for (const auto& other : b) EXPECT_NE(step, other);
    for (const auto& other : in) EXPECT_NE(step, other);
  }
  // A write through the first result must stay there. The input is compared with its earlier dump,
  // and the second result with a fresh explosion, because the first one can no longer serve as the
  // reference.
  a[0]->dd_statements[0]->parameters.set("DSN", std::string("CHANGED"));
  EXPECT_EQ(dump_job(*input), before);
  EXPECT_EQ(dump_job(*second), dump_job(*explode_job(*input, {.system_provider = sample_symbols()})));

  // Shared where the model shares; copied where the new job owns what it holds.
  EXPECT_EQ(first->procedures, input->procedures);
  EXPECT_EQ(first->conditionals, input->conditionals);
  EXPECT_EQ(first->set_statements, input->set_statements);
  // The exploded job adds its own warnings after the parse's.
  EXPECT_EQ(first->warnings, (Strings{"from the parse", kPayrollThreePartWarning}));
}

TEST(ExplodeJob, JobWithoutCallsIsCopiedWithItsSymbolsResolved) {
  const char* jcl =
      "//J        JOB\n"
      "//S1       EXEC PGM=P&SYSNODE,PARM='&SYSUID'\n"
      "//DD1      DD DSN=&SYSUID..DATA,DISP=SHR\n"
      "//T1       DD DSN=&&WORK,DISP=(NEW,PASS)\n";
  const auto job = explode(jcl);
  // Symbols in a job without any call are still resolved: P&SYSNODE becomes PN1 and &SYSUID..DATA
  // becomes OPS01.DATA. The double ampersand in &&WORK marks a temporary dataset and stays as
  // written. No call means no map entry and no audit record.
  EXPECT_EQ(dump_steps(*job),
            "  STEP S1 line=2 PGM=PN1 PARM=OPS01\n"
            "    DD DD1 line=3 DSN=OPS01.DATA DISP=SHR\n"
            "    DD T1 line=4 DSN=&&WORK DISP=(NEW,PASS)\n");
  EXPECT_TRUE(job->explosion_map.empty());
  EXPECT_TRUE(job->explosion_audit.empty());
}

TEST(ExplodeJob, SetSymbolsAsTheJobResolvesThem) {
  // B refers forward to A, and C to a system symbol; the procedure sees both resolved.
  const char* jcl =
      "//J        JOB\n"
      "//         SET B=&A..LIB\n"
      "//         SET A=X\n"
      "//         SET C=&SYSUID..Q\n"
      "//P        PROC\n"
      "//PS       EXEC PGM=IEFBR14\n"
      "//D1       DD DSN=&B,DISP=SHR\n"
      "//D2       DD DSN=&C,DISP=SHR\n"
      "//         PEND\n"
      "//S        EXEC P\n";
  const auto job = explode(jcl);
  const auto step = iter_execution_steps(job->steps).at(0);
  // &B stands for &A..LIB, where the first dot ends the symbol name, and A is X, hence X.LIB. The
  // order of the SET statements does not matter here since both come before the call.
  EXPECT_EQ(step->get_dd("D1")->dataset_name, "X.LIB");
  EXPECT_EQ(step->get_dd("D2")->dataset_name, "OPS01.Q");
}

// A procedure sees the SET values in force at the step that calls it, and
// in a stream of jobs only those of the caller's own job.
TEST(ExplodeJob, ACallTakesTheSetValuesInForceAtItsStep) {
  const char* jcl =
      "//J        JOB\n"
      "//P        PROC\n"
      "//PS       EXEC PGM=IEFBR14\n"
      "//D        DD DSN=&HLQ..DATA,DISP=SHR\n"
      "//         PEND\n"
      "//         SET HLQ=ONE\n"
      "//C1       EXEC P\n"
      "//         SET HLQ=TWO\n"
      "//C2       EXEC P\n"
      "//J2       JOB\n"
      "//P        PROC\n"
      "//PS       EXEC PGM=IEFBR14\n"
      "//D        DD DSN=&HLQ..DATA,DISP=SHR\n"
      "//         PEND\n"
      "//C3       EXEC P\n"
      "//         SET HLQ=THREE\n";
  const auto job = explode(jcl);
  Strings names;
  for (const auto& step : iter_execution_steps(job->steps)) names.push_back(*step->get_dd("D")->dataset_name);
  // C3's job sets HLQ only after C3, so C3 reads that job's last value, as a step of a job read alone would.
  EXPECT_EQ(names, (Strings{"ONE.DATA", "TWO.DATA", "THREE.DATA"}));
}

// A stream read as one job: each job's call finds the procedure of its own
// job, inline or from its own JCLLIB (a nested call too, loaded only now), as
// exploding that job alone does; another job's inline procedure is not its own.
TEST(ExplodeJob, EachJobOfAStreamCallsItsOwnProcedures) {
  testing::TempDir libs;
  for (const char* lib : {"LIB.ONE", "LIB.TWO"}) {
    libs.write(std::string(lib) + "/OUTER.jcl", "//OUTER PROC\n//O EXEC INNER\n");
    // Both libraries hold members of the same names, and only the program differs, so the result
    // shows which library was read. Index 4 is the first letter after "LIB.": O picks INONE and T
    // picks INTWO.
    libs.write(std::string(lib) + "/INNER.jcl",
               std::string("//INNER PROC\n//I EXEC PGM=") + (lib[4] == 'O' ? "INONE" : "INTWO") + "\n");
  }
  // The system libraries are left out, so the JCLLIB statement of each job decides where its OUTER
  // and INNER are looked up below the temporary directory.
  const ParseOptions options{.proc_base_path = libs.path(), .system_libraries = {}};
  const std::string jcl =
      "//J1 JOB\n//L JCLLIB ORDER=LIB.ONE\n//P PROC\n//S EXEC PGM=ONE\n// PEND\n//A EXEC P\n//C EXEC OUTER\n"
      "//J2 JOB\n//L JCLLIB ORDER=LIB.TWO\n//P PROC\n//S EXEC PGM=TWO\n// PEND\n//B EXEC P\n//D EXEC OUTER\n";
  const auto programs = [](const Job& job) {
    Strings out;
    for (const auto& step : iter_execution_steps(job.steps)) out.push_back(step->name + "=" + *step->program);
    return out;
  };
  const Strings expected{"A.S=ONE", "C.O.I=INONE", "B.S=TWO", "D.O.I=INTWO"};
  EXPECT_EQ(programs(*explode_job(*parse_jcl(jcl, options))), expected);
  Strings apart;
  for (const auto& job : parse_jobs(jcl, options)) {
    for (const auto& each : programs(*explode_job(*job))) apart.push_back(each);
  }
  EXPECT_EQ(apart, expected);

  // J1 calls Q, but only J2 defines it. The call must fail in the combined job just as it does
  // when J1 is exploded alone; finding Q through the other job would make the two readings differ.
  const std::string borrowed = "//J1 JOB\n//A EXEC Q\n//J2 JOB\n//Q PROC\n//S EXEC PGM=TWO\n// PEND\n//B EXEC Q\n";
  EXPECT_THROW((void)explode_job(*parse_jcl(borrowed, options)), ProcedureNotFoundError);
  EXPECT_THROW((void)explode_job(*parse_jobs(borrowed, options).front()), ProcedureNotFoundError);
}

TEST(ExplodeJob, SymbolPrecedenceInsideAProcedure) {
  struct Case {
    const char* call;
    const char* program;
  };
  // EXEC parameter, then the procedure's default, then SET, then system symbols.
  const Case cases[] = {
      {"//S        EXEC P,PROG=FROMEXEC\n", "FROMEXEC"},
      {"//S        EXEC P\n", "FROMPROC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    // SET gives PROG a value that loses to both the EXEC parameter and the procedure's default. It
    // also sets SYSUID, which neither of those names, so there SET wins over the system symbol:
    // PARM becomes FROMSET and not OPS01.
    const std::string jcl = std::string("//J        JOB\n//         SET PROG=FROMSET,SYSUID=FROMSET\n") +
                            "//P        PROC PROG=FROMPROC\n"
                            "//PS       EXEC PGM=&PROG,PARM='&SYSUID'\n"
                            "//         PEND\n" +
                            c.call;
    const auto step = iter_execution_steps(explode(jcl)->steps).at(0);
    EXPECT_EQ(step->program, c.program);
    EXPECT_EQ(step->parameters, (ParamDict{{"PARM", std::string("FROMSET")}}));
  }
}

TEST(ExplodeJob, TemporaryDatasetPassedAsAParameterStaysTemporary) {
  const char* jcl =
      "//J        JOB\n"
      "//P        PROC WORK=\n"
      "//PS       EXEC PGM=SORT\n"
      "//SORTOUT  DD DSN=&WORK,DISP=(NEW,PASS)\n"
      "//         PEND\n"
      "//S        EXEC P,WORK='&&SORTED'\n";
  const auto step = iter_execution_steps(explode(jcl)->steps).at(0);
  // The apostrophes around the call's value are dropped while its two ampersands stay. Substituted
  // for &WORK, the value must not be read again as a symbol reference, or the dataset would lose
  // its temporary name.
  EXPECT_EQ(step->get_dd("SORTOUT")->dataset_name, "&&SORTED");
  EXPECT_TRUE(step->get_dd("SORTOUT")->is_temporary());
}

// ---- The call's EXEC keywords ------------------------------------------------------

// A procedure of three steps, the second in an IF block, with EXEC keywords of their own.
constexpr const char* kKeywordProc =
    "//J        JOB\n"
    "//P        PROC\n"
    "//S1       EXEC PGM=A,PARM='OWN1',REGION=2M,TIME=5\n"
    "//D1       DD DSN=X,DISP=SHR\n"
    "//         IF (S1.RC = 0) THEN\n"
    "//S2       EXEC PGM=B,PARMDD=PDD,COND=(4,LT),TIME=(1,30)\n"
    "//         ENDIF\n"
    "//S3       EXEC PGM=C,PARM='OWN3'\n"
    "//         PEND\n";

// PARM and PARMDD exclude each other on a step, and without a step name they go to the first step
// and clear both from the rest. Other keywords reach all the steps, the one inside the IF block
// included. A keyword that names a step beats one that does not, in whichever order they are
// coded, and an empty value removes the keyword.
TEST(ExplodeJob, EveryExecKeywordOfTheCallReachesTheProcedureSteps) {
  struct Case {
    const char* name;
    const char* call;
    const char* expected;  // the exploded steps, their DDs left out
    Strings warnings;
  };
  const Case cases[] = {
      {"nothing coded", "//C        EXEC P\n",
       "C.S1 PGM=A PARM=OWN1 REGION=2M TIME=5|C.S2 PGM=B PARMDD=PDD COND=(4,LT) TIME=(1,30)|C.S3 PGM=C PARM=OWN3",
       {}},
      {"PARM goes to the first step and leaves the others without", "//C        EXEC P,PARM='NEW'\n",
       "C.S1 PGM=A PARM=NEW REGION=2M TIME=5|C.S2 PGM=B COND=(4,LT) TIME=(1,30)|C.S3 PGM=C", {}},
      {"PARMDD likewise, and it pushes the first step's PARM out", "//C        EXEC P,PARMDD=MYDD\n",
       "C.S1 PGM=A REGION=2M TIME=5 PARMDD=MYDD|C.S2 PGM=B COND=(4,LT) TIME=(1,30)|C.S3 PGM=C", {}},
      {"PARM of one step, nullified on another", "//C        EXEC P,PARM.S3='X',PARM.S1=\n",
       "C.S1 PGM=A REGION=2M TIME=5|C.S2 PGM=B PARMDD=PDD COND=(4,LT) TIME=(1,30)|C.S3 PGM=C PARM=X", {}},
      {"PARM of a step pushes its PARMDD out", "//C        EXEC P,PARM.S2='Y'\n",
       "C.S1 PGM=A PARM=OWN1 REGION=2M TIME=5|C.S2 PGM=B COND=(4,LT) TIME=(1,30) PARM=Y|C.S3 PGM=C PARM=OWN3", {}},
      {"other keywords change or join every step", "//C        EXEC P,REGION=8M,COND=(8,LT)\n",
       "C.S1 PGM=A PARM=OWN1 REGION=8M TIME=5 COND=(8,LT)|C.S2 PGM=B PARMDD=PDD COND=(8,LT) TIME=(1,30) "
       "REGION=8M|C.S3 PGM=C PARM=OWN3 REGION=8M COND=(8,LT)",
       {}},
      {"TIME of the call stands for every step's own", "//C        EXEC P,TIME=10\n",
       "C.S1 PGM=A PARM=OWN1 REGION=2M TIME=10|C.S2 PGM=B PARMDD=PDD COND=(4,LT) TIME=10|C.S3 PGM=C PARM=OWN3 "
       "TIME=10",
       {}},
      {"a keyword of one step changes, nullifies or joins it", "//C        EXEC P,COND.S2=,REGION.S3=4M,ACCT=(A1)\n",
       "C.S1 PGM=A PARM=OWN1 REGION=2M TIME=5 ACCT=(A1)|C.S2 PGM=B PARMDD=PDD TIME=(1,30) ACCT=(A1)|C.S3 PGM=C "
       "PARM=OWN3 ACCT=(A1) REGION=4M",
       {}},
      {"a keyword naming its step wins whatever the order", "//C        EXEC P,REGION.S1=1M,REGION=8M\n",
       "C.S1 PGM=A PARM=OWN1 REGION=1M TIME=5|C.S2 PGM=B PARMDD=PDD COND=(4,LT) TIME=(1,30) REGION=8M|C.S3 PGM=C "
       "PARM=OWN3 REGION=8M",
       {}},
      {"nullified on every step", "//C        EXEC P,TIME=\n",
       "C.S1 PGM=A PARM=OWN1 REGION=2M|C.S2 PGM=B PARMDD=PDD COND=(4,LT)|C.S3 PGM=C PARM=OWN3", {}},
      {"a step the procedure does not have", "//C        EXEC P,PARM.S9=X,REGION.s3=4M\n",
       "C.S1 PGM=A PARM=OWN1 REGION=2M TIME=5|C.S2 PGM=B PARMDD=PDD COND=(4,LT) TIME=(1,30)|C.S3 PGM=C PARM=OWN3 "
       "REGION=4M",
       {"Line 10: EXEC parameter PARM.S9 names no step of the procedure called by C; it is not applied"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto job = explode(std::string(kKeywordProc) + c.call);
    // Puts the steps on one line, separated by "|", with the keywords in their stored order. Going
    // through iter_execution_steps brings in S2, which sits inside an IF block and is not a
    // top-level item.
    std::string steps;
    for (const auto& step : iter_execution_steps(job->steps)) {
      steps += (steps.empty() ? "" : "|") + step->name + " PGM=" + step->program.value_or("");
      for (const auto& [key, value] : step->parameters) steps += " " + key + "=" + to_jcl_text(value);
    }
    EXPECT_EQ(steps, c.expected);
    EXPECT_EQ(job->warnings, c.warnings);
  }
}

TEST(ExplodeJob, ExecKeywordsStaySymbolValues) {
  // REGION is a symbolic parameter of the procedure: the call gives its
  // value and no step's REGION besides. PARM is not: the first step takes
  // it, and the procedure reads it as a symbol still.
  const char* jcl =
      "//J        JOB\n"
      "//P        PROC REGION=4M\n"
      "//S1       EXEC PGM=A,REGION=&REGION\n"
      "//S2       EXEC PGM=B\n"
      "//IN       DD DSN=LIB(&PARM),DISP=SHR\n"
      "//         PEND\n"
      "//C        EXEC P,REGION=8M,PARM=MEM\n";
  const auto job = explode(jcl);
  EXPECT_EQ(dump_steps(*job),
            "  STEP C.S1 line=3 PGM=A REGION=8M PARM=MEM exploded-from=C\n"
            "  STEP C.S2 line=4 PGM=B exploded-from=C\n"
            "    DD IN line=5 DSN=LIB(MEM) DISP=SHR\n");
  // The streamed text is evaluated only when the assertion fails, and then the list has at least
  // one entry, so front() is never called on an empty list.
  EXPECT_TRUE(job->warnings.empty()) << job->warnings.front();
}

TEST(ExplodeJob, NestedCallsPassTheExecKeywordsOn) {
  // The outer call's PARM reaches the first step of the inner procedure
  // through the outer procedure's first step; COND naming that step
  // reaches every step of the inner call; TIME every step of both.
  const char* jcl =
      "//J        JOB\n"
      "//INNER    PROC\n"
      "//I1       EXEC PGM=X,PARM=OWN\n"
      "//I2       EXEC PGM=Y,PARM=OWN2\n"
      "//         PEND\n"
      "//OUTER    PROC\n"
      "//O1       EXEC INNER,REGION=2M\n"
      "//O2       EXEC PGM=Z,PARM=OWNZ\n"
      "//O3       EXEC INNER,PARM.I2=DEEP\n"
      "//         PEND\n"
      "//C        EXEC OUTER,COND.O1=(4,LT),PARM='P',TIME=3\n";
  const auto job = explode(jcl);
  // The call's PARM replaces what step O1 would pass, so I1 gets P, and I2 and the program step O2
  // lose their own PARM. O3 codes PARM.I2, which names a step and so does not count as a PARM of
  // O3 itself: it survives, I2 gets DEEP and I1 keeps OWN. REGION=2M was coded on O1 alone and
  // therefore stays out of O2 and O3.
  EXPECT_EQ(dump_steps(*job),
            "  STEP C.O1.I1 line=3 PGM=X PARM=P REGION=2M TIME=3 COND=(4,LT) exploded-from=C.O1\n"
            "  STEP C.O1.I2 line=4 PGM=Y REGION=2M TIME=3 COND=(4,LT) exploded-from=C.O1\n"
            "  STEP C.O2 line=8 PGM=Z TIME=3 exploded-from=C\n"
            "  STEP C.O3.I1 line=3 PGM=X PARM=OWN TIME=3 exploded-from=C.O3\n"
            "  STEP C.O3.I2 line=4 PGM=Y PARM=DEEP TIME=3 exploded-from=C.O3\n");
  EXPECT_TRUE(job->warnings.empty()) << job->warnings.front();
}

TEST(ExplodeJob, DefaultsNamingSymbolsResolveInTheProcedureScope) {
  struct Case {
    const char* name;
    const char* proc;  // the PROC statement
    const char* call;
    const char* dsn;   // the DSN of &LIB
    Strings warnings;
  };
  // In the chain case TOP becomes PROD from SET, MID becomes PROD.OPS01 and LIB becomes
  // PROD.OPS01.LOAD. In the cycle of two, reading LIB leads to A, then to B, then back to A. B is
  // reported first because it closes the circle, then A, and LIB ends up with A's unresolved text,
  // &B..Y.
  const Case cases[] = {
      {"the call's value of the symbol named", "//P        PROC HLQ=A,LIB=&HLQ..LOAD\n", "//C        EXEC P,HLQ=B\n",
       "B.LOAD", {}},
      {"the default of the symbol named", "//P        PROC HLQ=A,LIB=&HLQ..LOAD\n", "//C        EXEC P\n", "A.LOAD",
       {}},
      {"a default the call codes is not read", "//P        PROC LIB=&NONE..LOAD\n", "//C        EXEC P,LIB=MY.LIB\n",
       "MY.LIB", {}},
      {"named before it is defined, through a chain, down to SET and system symbols",
       "//P        PROC LIB=&MID..LOAD,MID=&TOP..&SYSUID,TOP=&ENV\n", "//C        EXEC P\n", "PROD.OPS01.LOAD", {}},
      {"a list value", "//P        PROC LIB=(&ENV,X),ENV=OWN\n", "//C        EXEC P\n", "(OWN,X)", {}},
      {"names itself", "//P        PROC LIB=&LIB..X\n", "//C        EXEC P\n", "&LIB..X",
       {"Procedure P: the default of LIB names itself through the symbols in '&LIB..X'; it stays as written"}},
      {"a cycle of two, and one naming the cycle", "//P        PROC LIB=&A,A=&B..Y,B=&A..Z\n", "//C        EXEC P\n",
       "&B..Y",
       {"Procedure P: the default of B names itself through the symbols in '&A..Z'; it stays as written",
        "Procedure P: the default of A names itself through the symbols in '&B..Y'; it stays as written"}},
      {"a symbol of no value", "//P        PROC LIB=&NONE..LOAD\n", "//C        EXEC P\n", ".LOAD",
       {"unresolved symbol &NONE in '&NONE..LOAD' resolved to empty string"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // ENV comes from SET, so a default can reach it only after the procedure's own symbols have
    // been tried. The list case defines ENV=OWN on the PROC statement as well, and there the
    // result is OWN, not PROD.
    const std::string jcl = std::string("//J        JOB\n//         SET ENV=PROD\n") + c.proc +
                            "//PS       EXEC PGM=X\n//D        DD DSN=&LIB,DISP=SHR\n//         PEND\n" + c.call +
                            "//PS.ADDED DD DSN=&LIB,DISP=SHR\n";
    const auto job = explode(jcl);
    // In the procedure's own DD and in one the call adds alike.
    EXPECT_EQ(iter_execution_steps(job->steps).at(0)->get_dd("D")->dataset_name, c.dsn);
    EXPECT_EQ(iter_execution_steps(job->steps).at(0)->get_dd("ADDED")->dataset_name, c.dsn);
    // Two DDs refer to &LIB, yet a default that cannot be resolved is reported once: its value is
    // settled for the call and not worked out again for each reference.
    EXPECT_EQ(job->warnings, c.warnings);
  }
}

TEST(ExplodeJob, DatasetNamedBySymbolOfNoValueIsTemporary) {
  struct Case {
    const char* name;
    const char* dd;
    const char* expected;  // the DD's operands as dumped
    const char* warning;   // "" for none
  };
  // A symbol without a value is kept as a temporary name when it is the whole name or is followed
  // by a member in parentheses. With a further qualifier, as in &NOPE..X, it is an ordinary symbol
  // and becomes empty, leaving .X and a warning. The member is judged by itself: &LIB(&NOMEM)
  // keeps &LIB and blanks the member.
  const Case cases[] = {
      {"a temporary name", "DSN=&TEMP,DISP=(NEW,PASS)", "DSN=&TEMP DISP=(NEW,PASS)", ""},
      {"with a member", "DSN=&LIB(MEM),DISP=(NEW,PASS)", "DSN=&LIB(MEM) DISP=(NEW,PASS)", ""},
      {"with a member named by a symbol", "DSN=&LIB(&MEM),DISP=(NEW,PASS)", "DSN=&LIB(FROMSET) DISP=(NEW,PASS)", ""},
      {"a symbol of a value", "DSN=&MEM,DISP=SHR", "DSN=FROMSET DISP=SHR", ""},
      {"with a member named by a symbol of no value", "DSN=&LIB(&NOMEM),DISP=SHR", "DSN=&LIB() DISP=SHR",
       "unresolved symbol &NOMEM in '(&NOMEM)' resolved to empty string"},
      {"qualified: a symbol, not a temporary name", "DSN=&NOPE..X,DISP=SHR", "DSN=.X DISP=SHR",
       "unresolved symbol &NOPE in '&NOPE..X' resolved to empty string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // In a procedure and in a plain step alike.
    const std::string jcl = fmt::format(
        "//J        JOB\n//         SET MEM=FROMSET\n//P        PROC\n//PS       EXEC PGM=X\n//D        DD {}\n"
        "//         PEND\n//C        EXEC P\n//PLAIN    EXEC PGM=Y\n//D        DD {}\n",
        c.dd, c.dd);
    const std::string expected = fmt::format(
        "  STEP C.PS line=4 PGM=X exploded-from=C\n    DD D line=5 {}\n  STEP PLAIN line=8 PGM=Y\n    DD D line=9 {}\n",
        c.expected, c.expected);
    const auto job = explode(jcl);
    EXPECT_EQ(dump_steps(*job), expected);
    // Both copies of the DD must give the same text and differ only in the line: 5 inside the
    // procedure and 9 in the plain step. The procedure's warning comes first because its call
    // stands before PLAIN.
    const Strings warnings = *c.warning ? Strings{fmt::format("Line 5: DD D: {}", c.warning),
                                                  fmt::format("Line 9: DD D: {}", c.warning)}
                                        : Strings{};
    EXPECT_EQ(job->warnings, warnings);
    // A temporary name is no undefined symbol under strict symbols either.
    if (!*c.warning) {
      EXPECT_EQ(dump_steps(*explode(jcl, {.strict_symbols = true})), expected);
    }
  }
}

TEST(ExplodeJob, SymbolsWhoseValueIsWholeKeywords) {
  const char* jcl =
      "//J        JOB\n"
      "//         SET SPACE1='SPACE=(TRK,5)',KIND=DUMMY\n"
      "//P        PROC SP='SPACE=(TRK,1)',WHERE=\n"
      "//PS       EXEC PGM=X\n"
      "//WK       DD UNIT=SYSDA,&SP,DISP=(NEW,DELETE)\n"
      "//OUT      DD &WHERE,UNIT=SYSDA\n"
      "//         PEND\n"
      "//C        EXEC P,WHERE='DSN=MY.OUT,DISP=(NEW,CATLG)'\n"
      "//PLAIN    EXEC PGM=Y\n"
      "//SYSUT1   DD UNIT=SYSDA,&SPACE1\n"
      "//KEEP     DD &KIND,DSN=X\n";
  const auto job = explode(jcl);
  // The substituted text is split into operands again, at the commas outside parentheses: &WHERE
  // turns into DSN and a DISP that keeps its own list. The new keywords take the place of the
  // symbol, so they come before UNIT in OUT and between UNIT and DISP in WK. KIND shows that a
  // positional word such as DUMMY works as well.
  EXPECT_EQ(dump_steps(*job),
            "  STEP C.PS line=4 PGM=X exploded-from=C\n"
            "    DD WK line=5 UNIT=SYSDA SPACE=(TRK,1) DISP=(NEW,DELETE)\n"
            "    DD OUT line=6 DSN=MY.OUT DISP=(NEW,CATLG) UNIT=SYSDA\n"
            "  STEP PLAIN line=9 PGM=Y\n"
            "    DD SYSUT1 line=10 UNIT=SYSDA SPACE=(TRK,5)\n"
            "    DD KEEP line=11 DUMMY DSN=X\n");
  const auto steps = iter_execution_steps(job->steps);
  // The dump alone could look right if the whole text sat in one operand. These checks show that
  // SPACE is a parameter under its own key and that the dataset name and the DISP tokens can be
  // read from the DD.
  EXPECT_EQ(steps[0]->get_dd("WK")->parameters.find("SPACE") != nullptr, true);
  EXPECT_EQ(steps[0]->get_dd("OUT")->dataset_name, "MY.OUT");
  EXPECT_EQ(steps[0]->get_dd("OUT")->_disp_tokens(), (Strings{"NEW", "CATLG"}));
  // The parse reads SET symbols so too.
  const auto parsed = parse_jcl(jcl);
  const auto plain = iter_execution_steps(parsed->steps).back();
  EXPECT_EQ(to_jcl_text(*plain->get_dd("SYSUT1")->parameters.find("SPACE")), "(TRK,5)");
}

// ---- Symbols: warnings, strict mode, the byte bound ------------------------------

TEST(ExplodeJob, UndefinedSymbolsBecomeEmptyWithWarnings) {
  const char* jcl =
      "//J        JOB\n"
      "//P        PROC\n"
      "//PS       EXEC PGM=&NOPGM\n"
      "//D        DD DSN=LIB(&NOMEM),DISP=SHR\n"
      "//         PEND\n"
      "//S        EXEC P,X=&NOEXEC\n"
      "//PLAIN    EXEC PGM=IEFBR14,PARM='&NOPARM'\n";
  const auto job = explode(jcl);
  // The order follows the work: first the call's own parameters, then the steps of the procedure,
  // then the plain step. Warnings from a DD start with its line and name, and those from EXEC
  // operands do not.
  EXPECT_EQ(job->warnings, (Strings{
                               "unresolved symbol &NOEXEC in '&NOEXEC' resolved to empty string",
                               "unresolved symbol &NOPGM in '&NOPGM' resolved to empty string",
                               "Line 4: DD D: unresolved symbol &NOMEM in 'LIB(&NOMEM)' resolved to empty string",
                               "unresolved symbol &NOPARM in '&NOPARM' resolved to empty string",
                           }));
  const auto steps = iter_execution_steps(job->steps);
  // LIB(&NOMEM) becomes LIB() and the empty member is not part of the dataset name. The parameter
  // X likewise stays in the audit record with an empty value instead of being left out.
  EXPECT_EQ(steps[0]->get_dd("D")->dataset_name, "LIB");
  EXPECT_EQ(job->explosion_audit.at(0)->parameters, (ParamDict{{"X", std::string("")}}));
}

TEST(ExplodeJob, StrictSymbols) {
  struct Case {
    const char* jcl;
    const char* symbol;  // "" when nothing raises
  };
  const Case cases[] = {
      {"//J JOB\n//S EXEC PGM=&NOPE\n", "NOPE"},
      // (DSN=&NOPE alone would name a temporary dataset.)
      {"//J JOB\n//S EXEC PGM=X\n//D DD DSN=&NOPE..X,DISP=SHR\n", "NOPE"},
      // EXEC parameters of a program step are blanked with a warning.
      {"//J JOB\n//S EXEC PGM=X,PARM='&NOPE'\n", ""},
      {"//J JOB\n//P PROC\n//PS EXEC PGM=&NOPE\n// PEND\n//S EXEC P\n", "NOPE"},
      // The parameters and override DDs of a call are resolved in the caller's scope.
      {"//J JOB\n//P PROC\n//PS EXEC PGM=X\n// PEND\n//S EXEC P,A=&NOPE\n", "NOPE"},
      {"//J JOB\n//P PROC\n//PS EXEC PGM=X\n// PEND\n//S EXEC P\n//PS.D DD DSN=&NOPE..X,DISP=SHR\n", "NOPE"},
      {"//J JOB\n//P PROC\n//PS EXEC PGM=X\n// PEND\n//S EXEC P,A=&SYSUID\n//PS.D DD DSN=&SYSUID,DISP=SHR\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.jcl);
    if (*c.symbol == '\0') {
      const auto job = explode(c.jcl, {.strict_symbols = true});
      // Without an error every reference must have been replaced, either by its value or by
      // nothing, so no ampersand may remain. The cases with an empty symbol contain no temporary
      // dataset name, which would rightly keep its ampersand.
      EXPECT_EQ(dump_steps(*job).find('&'), std::string::npos) << dump_steps(*job);
      continue;
    }
    try {
      explode(c.jcl, {.strict_symbols = true});
      ADD_FAILURE() << "no error";
    } catch (const UndefinedSymbolError& e) {
      EXPECT_EQ(e.symbol_name(), c.symbol);
    }
  }
}

TEST(ExplodeJob, SubstitutedBytesAreBoundedPerJob) {
  // A 2000-byte parameter referred to 5000 times in each of 20 steps would
  // add 200 MB; substitution stops past its bound with one warning.
  std::string refs;
  for (int i = 0; i < 5000; ++i) refs += "&V";
  std::string jcl = "//J        JOB\n//P        PROC\n";
  for (int i = 0; i < 20; ++i) jcl += "//S" + std::to_string(i) + "       EXEC PGM=X,PARM='" + refs + "'\n";
  jcl += "//         PEND\n//C        EXEC P,V='" + std::string(2000, 'Z') + "'\n";
  const auto job = explode(jcl);
  std::size_t bytes = 0;
  for (const auto& step : iter_execution_steps(job->steps)) bytes += as_text(*step->parameters.find("PARM"))->size();
  // One fully substituted PARM alone would be 5000 * 2000 = 10,000,000 bytes, more than the
  // 8,388,608 allowed here. Substitution must therefore stop in the middle of a value and not
  // merely between steps. The references left over stay as &V, two bytes each, which adds at most
  // 200,000 bytes over the 20 steps.
  EXPECT_LT(bytes, std::size_t{8} << 20);
  ASSERT_EQ(job->warnings.size(), 1u);
  EXPECT_TRUE(job->warnings[0].starts_with("Procedure explosion substituted symbols up to "));
  EXPECT_TRUE(job->warnings[0].ends_with(" bytes of values; the references after that stay as written"));
}

// ---- Audit records and the cross-reference ---------------------------------------

TEST(ExplodeJob, AuditRecordsAndCrossReferenceInCallOrder) {
  const auto job = explode(kPayroll);
  std::vector<std::tuple<std::string, std::string, int, Strings, ParamDict>> audit;
  for (const auto& r : job->explosion_audit) {
    audit.emplace_back(r->step_name, r->proc_name, r->depth, r->expanded_steps, r->parameters);
  }
  using Row = std::tuple<std::string, std::string, int, Strings, ParamDict>;
  // Depth 0 is a call in the job itself and depth 1 a call made by a procedure, recorded right
  // after its caller. The expanded steps are those of one level, so JS1 lists JS1.OS2 although
  // that step is a call replaced in turn. The parameters are those coded on the call after
  // substitution: &PRM has become ABC. A call without a name is recorded as UNNAMED while its
  // steps start with PROC.
  EXPECT_EQ(audit, (std::vector<Row>{
                       Row{"JS1", "OUTER", 0, {"JS1.OS1", "JS1.OS2"}, {{"PRM", std::string("ABC")}}},
                       Row{"JS1.OS2", "INNER", 1, {"JS1.OS2.IS1"}, {{"MEM", std::string("ABC")}}},
                       Row{"UNNAMED", "INNER", 0, {"PROC.IS1"}, {{"MEM", std::string("NONAME")}}},
                       Row{"JS2", "INNER", 0, {"JS2.IS1"}, {{"OUT", std::string("X")}}},
                   }));
  // No entry for the unnamed caller.
  Strings keys;
  for (const auto& [key, info] : job->explosion_map) keys.push_back(key);
  EXPECT_EQ(keys, (Strings{"JS1", "JS1.OS2", "JS2"}));
  // Unlike the audit record of the same call, which lists only OUT, the map entry holds all the
  // values in force, with the default MEM=DEF. Its line number, 23, is that of the calling EXEC
  // statement.
  EXPECT_EQ(*job->explosion_map.find("JS2")->get(),
            (ProcExpansionInfo{.original_statement = "EXEC INNER",
                               .proc_definition = "INNER",
                               .resolved_parameters = {{"MEM", std::string("DEF")}, {"OUT", std::string("X")}},
                               .source_line_numbers = {23},
                               .expanded_step_names = {"JS2.IS1"}}));

  // Turning the audit off drops the records only; the map is still filled, with the same three
  // entries.
  const auto quiet = explode(kPayroll, {.audit = false});
  EXPECT_TRUE(quiet->explosion_audit.empty());
  EXPECT_EQ(quiet->explosion_map.size(), 3u);
}

TEST(ExplodeJob, LogsOneSummary) {
  test::LogCapture log("corvane.explosion");
  explode(kPayroll);
  const std::string text = log.text();
  EXPECT_NE(text.find("info exploded job PAYJOB: 4 steps expanded from 3 PROC invocation(s)\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("debug expanding PROC INNER at depth 1\n"), std::string::npos);

  // The text has no JOB statement, so the job has no name and the log says "(unnamed)". The count
  // of 1 step with 0 invocations shows that a step no procedure produced is counted too.
  test::LogCapture unnamed("corvane.explosion");
  explode("//S EXEC PGM=X\n");
  EXPECT_NE(unnamed.text().find("exploded job (unnamed): 1 steps expanded from 0 PROC invocation(s)"),
            std::string::npos);
}

TEST(ExplosionRecord, ToDictKeepsItsKeyOrderAndTimestampForm) {
  using namespace std::chrono;
  const LocalTimestamp at = local_days{year{2025} / 1 / 31} + hours{14} + minutes{5} + seconds{9};
  ExplosionRecord record{.step_name = "S1",
                         .proc_name = "P",
                         .parameters = {{"A", std::string("1")}, {"L", Strings{"X", ""}}, {"*", Flag{}}},
                         .depth = 2,
                         .timestamp = at + microseconds{123456}};
  // Comparing the serialised text checks the key order, which comparing parsed objects would not.
  // A list becomes an array that keeps its empty entry, a Flag becomes true, and an empty step
  // list is written as [] and not left out.
  EXPECT_EQ(record.to_dict().dump(),
            R"({"step_name":"S1","proc_name":"P","parameters":{"A":"1","L":["X",""],"*":true},"depth":2,)"
            R"("timestamp":"2025-01-31T14:05:09.123456","expanded_steps":[]})");
  // The fraction is written only when there is one, and then with all six digits: 5 microseconds
  // give .000005. Years below 1000 are padded to four digits.
  EXPECT_EQ(format_timestamp(at), "2025-01-31T14:05:09");
  EXPECT_EQ(format_timestamp(at + microseconds{5}), "2025-01-31T14:05:09.000005");
  EXPECT_EQ(format_timestamp(local_days{year{999} / 3 / 4}), "0999-03-04T00:00:00");

  // Bytes that are not UTF-8 (a job given as bytes) serialise as the Latin-1
  // characters of their values; well-formed UTF-8 stays as it is.
  const ExplosionRecord bytes{.step_name = "S\xC7\xC7",
                              .proc_name = "P\xE2\x82",
                              .parameters = {{"K\xFF", std::string("\xC3\x89\x80")}, {"L", Strings{"\xE9"}}},
                              .timestamp = at,
                              .expanded_steps = {"S\xC7\xC7.X"}};
  // The conversion goes byte by byte and not by whole string. In the value C3 89 80 the first two
  // bytes are valid UTF-8 and stay one character, U+00C9, while the stray 80 becomes U+0080. E2 82
  // is a sequence cut short, so its two bytes become two characters.
  EXPECT_EQ(bytes.to_dict().dump(),
            "{\"step_name\":\"S\u00C7\u00C7\",\"proc_name\":\"P\u00E2\u0082\",\"parameters\":{\"K\u00FF\":\"\u00C9\u0080\","
            "\"L\":[\"\u00E9\"]},\"depth\":0,\"timestamp\":\"2025-01-31T14:05:09\",\"expanded_steps\":[\"S\u00C7\u00C7.X\"]}");

  ExplosionRecord other = record;
  EXPECT_EQ(other, record);
  other.expanded_steps.push_back("S1.X");
  EXPECT_NE(other, record);
}

TEST(ExplosionRecord, TimestampIsTheLocalClockNow) {
  using namespace std::chrono;
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  const auto job = explode("//J JOB\n//P PROC\n//PS EXEC PGM=X\n// PEND\n//S EXEC P\n");
  const auto stamp = job->explosion_audit.at(0)->timestamp;
  // Builds the local time from the fields of std::tm, which count years from 1900 and months from
  // 0, in the same type as the stamp. The clock was read before the explosion, so the minute
  // allowed in the next check covers the time that passed in between.
  const LocalTimestamp local_now = local_days{year{tm.tm_year + 1900} / (tm.tm_mon + 1) / tm.tm_mday} +
                                   hours{tm.tm_hour} + minutes{tm.tm_min} + seconds{tm.tm_sec};
  EXPECT_LT(abs(stamp - local_now), minutes{1});
}

// ---- Limits ------------------------------------------------------------------------

TEST(ExplodeJob, DepthLimit) {
  // P0 calls P1 ... up to P<leaf>, which runs a program.
  auto loader = std::make_shared<GeneratedLoader>(1, 10);
  const auto job = job_calling("P0");
  // P0 is called at depth 0 and the leaf P10 at depth 10, which is just within the default limit.
  // Each of P0 to P9 adds one C0 to the name, ten in all, and RUN is the leaf's program step.
  EXPECT_EQ(iter_execution_steps(explode_job(*job, {.proc_loader = loader})->steps).at(0)->name,
            "J0.C0.C0.C0.C0.C0.C0.C0.C0.C0.C0.RUN");

  auto deeper = std::make_shared<GeneratedLoader>(1, 11);
  try {
    (void)explode_job(*job, {.proc_loader = deeper});
    ADD_FAILURE() << "no error";
  } catch (const ExplosionDepthError& e) {
    EXPECT_EQ(e.depth(), 11);
    EXPECT_EQ(e.max_depth(), 10);
    // One more level puts P11 at depth 11. The chain lists the procedures already entered, P0 to
    // P10, and not the one that was refused.
    EXPECT_EQ(e.call_chain(), (Strings{"P0", "P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9", "P10"}));
  }
  // With max_depth 0 any nested call fails, a circular one too.
  const char* self = "//J JOB\n//A PROC\n//X EXEC A\n// PEND\n//S EXEC A\n";
  // Procedure A calls itself, so both errors would apply; the depth limit is checked first.
  EXPECT_THROW(explode(self, {.max_depth = 0}), ExplosionDepthError);
}

TEST(ExplodeJob, CircularCalls) {
  const char* jcl =
      "//J        JOB\n"
      "//PROCA    PROC\n"
      "//A1       EXEC procb\n"
      "//         PEND\n"
      "//PROCB    PROC\n"
      "//B1       EXEC proca\n"
      "//         PEND\n"
      "//S        EXEC PROCA\n";
  try {
    explode(jcl);
    ADD_FAILURE() << "no error";
  } catch (const CircularProcedureError& e) {
    // Names are compared without regard to letter case, so "proca" matches PROCA, but the error
    // and its chain keep each name as the call spelled it.
    EXPECT_EQ(e.proc_name(), "proca");
    EXPECT_EQ(e.call_chain(), (Strings{"PROCA", "procb", "proca"}));
  }
  EXPECT_THROW(detect_circular_refs("a", {"X", "A"}), CircularProcedureError);
  EXPECT_NO_THROW(detect_circular_refs("B", {"X", "A"}));
  // The second argument holds A and is only the path shown in an error. The third, empty here, is
  // what decides whether the procedure is already active.
  EXPECT_NO_THROW(detect_circular_refs("A", {"A"}, {}));  // only the set is consulted
}

TEST(ExplodeJob, ProcedureNotFound) {
  const char* jcl = "//J JOB\n//P PROC\n//PS EXEC PGM=X\n// PEND\n//S EXEC P\n//T EXEC MISSING\n";
  try {
    explode(jcl);
    ADD_FAILURE() << "no error";
  } catch (const ProcedureNotFoundError& e) {
    EXPECT_EQ(e.proc_name(), "MISSING");
    EXPECT_EQ(e.line_number(), 6);
  }
  // A caller's loader is used alone: the job's inline procedures are not found through it.
  auto loader = std::make_shared<TextLoader>("//OTHER PROC\n//X EXEC PGM=Y\n// PEND\n");
  EXPECT_THROW(explode(jcl, {.proc_loader = loader}), ProcedureNotFoundError);
}

TEST(ExplodeJob, LoaderGetsTheJcllibOrder) {
  auto loader = std::make_shared<TextLoader>("//P PROC\n//PS EXEC PGM=X\n// PEND\n");
  explode("//J JOB\n//L JCLLIB ORDER=(A.PROCLIB,b.lib)\n//S EXEC P\n", {.proc_loader = loader});
  explode("//J JOB\n//S EXEC P\n", {.proc_loader = loader});
  // The names arrive in the coded order and with their letter case unchanged, as b.lib shows. A
  // job without JCLLIB passes nullopt and not an empty list. The loader serves both explosions,
  // each with one call, hence exactly two entries.
  EXPECT_EQ(loader->libraries_seen, (std::vector<LibraryList>{Strings{"A.PROCLIB", "b.lib"}, std::nullopt}));
}

TEST(ExplodeJob, StepLimit) {
  const std::string three_plain = "//J JOB\n//S1 EXEC PGM=A\n//S2 EXEC PGM=B\n//S3 EXEC PGM=C\n";
  const std::string five_step_proc =
      "//J JOB\n//P PROC\n//A EXEC PGM=A\n//B EXEC PGM=B\n//C EXEC PGM=C\n//D EXEC PGM=D\n//E EXEC PGM=E\n"
      "// PEND\n//S EXEC P\n";
  const std::string in_branches =
      "//J JOB\n//S1 EXEC PGM=A\n// IF (S1.RC = 0) THEN\n//S2 EXEC PGM=B\n// ELSE\n//S3 EXEC PGM=C\n"
      "//S4 EXEC PGM=D\n// ENDIF\n";
  struct Case {
    std::string jcl;
    int max_steps;
    const char* error;  // "" when it explodes
  };
  // The limit is inclusive, so three steps pass under 3, and 0 or a negative number means no limit
  // of the caller's. The error comes with the first step too many: five steps under 3 report 4 and
  // not 5. Steps of both branches of an IF count, since which branch runs is unknown here, so S1
  // to S4 make 4.
  const Case cases[] = {
      {three_plain, 3, ""},
      {three_plain, 2, "Procedure explosion produced more than 2 steps (currently 3). "},
      {three_plain, 0, ""},
      {three_plain, -1, ""},
      {five_step_proc, 3, "Procedure explosion produced more than 3 steps (currently 4). "},
      {five_step_proc, 5, ""},
      {in_branches, 3, "Procedure explosion produced more than 3 steps (currently 4). "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.jcl + " max_steps=" + std::to_string(c.max_steps));
    const std::string got =
        message_of<JCLStructureError>([&] { explode(c.jcl, {.max_steps = c.max_steps}); });
    if (*c.error == '\0') {
      EXPECT_EQ(got, "(no error)");
    } else {
      EXPECT_EQ(got, std::string(c.error) + "Use max_steps= to raise the limit or check for runaway PROC expansion.");
    }
  }
}

TEST(ExplodeJob, RunawayExpansionStopsEarly) {
  // Eleven procedures each calling the next ten times would make 10^10 steps.
  auto loader = std::make_shared<GeneratedLoader>(10, 10);
  const auto job = job_calling("P0");
  // The count of 1001 shows that the limit is tested while steps are being placed. A test made
  // after the expansion would have to build all 10^10 steps first.
  EXPECT_EQ(message_of<JCLStructureError>([&] { (void)explode_job(*job, {.proc_loader = loader, .max_steps = 1000}); }),
            "Procedure explosion produced more than 1000 steps (currently 1001). Use max_steps= to raise the limit "
            "or check for runaway PROC expansion.");
  // Without a limit of the caller's own the safety limit stops it, also when
  // the calls place no step at all.
  auto empty = std::make_shared<GeneratedLoader>(10, 10, /*empty_leaf=*/true);
  // The leaves hold no program, so the number of placed steps stays small however many calls are
  // made. Only a bound that counts the calls themselves can end this; with the audit off, no
  // record is kept for each of them.
  EXPECT_EQ(message_of<JCLStructureError>([&] { (void)explode_job(*job, {.proc_loader = empty, .audit = false}); }),
            "Procedure explosion made more than 100000 steps, procedure calls included. Use max_steps= to raise the "
            "limit or check for runaway PROC expansion.");
}

TEST(ExplodeJob, NestingBeyondTheStackIsRefused) {
  // IF blocks nested deeper than any parse makes them, in a job built by hand.
  auto job = std::make_shared<Job>();
  // Points at the list that receives the next block. Each block is owned through a shared pointer
  // and does not move when a list grows, so the address of its then_steps stays valid. The block
  // must be added to the current branch before the pointer moves on to it.
  std::vector<StepItem>* branch = &job->steps;
  for (int i = 0; i < MAX_EXPLOSION_NESTING + 5; ++i) {
    auto block = std::make_shared<ConditionalBlock>();
    block->condition = "RC = 0";
    branch->emplace_back(block);
    branch = &block->then_steps;
  }
  EXPECT_EQ(message_of<JCLStructureError>([&] { (void)explode_job(*job); }),
            "Procedure explosion nested deeper than 1000 levels of procedure calls and IF blocks");
  // Procedure calls ever deeper under a depth limit the caller set very high.
  auto loader = std::make_shared<GeneratedLoader>(1, 1 << 20);
  // The procedures go down 1,048,576 levels and the depth limit is 2^30, so neither ends the
  // descent. The expected type is JCLStructureError, raised by the fixed nesting bound.
  EXPECT_THROW((void)explode_job(*job_calling("P0"), {.proc_loader = loader, .max_depth = 1 << 30}), JCLStructureError);
}

// ---- Overrides ---------------------------------------------------------------------

std::shared_ptr<DDStatement> dd(std::string name, std::string dsn = "") {
  auto out = std::make_shared<DDStatement>();
  out->name = std::move(name);
  if (!dsn.empty()) {
    // The name is stored both as the field and as the DSN parameter, since the tests read either:
    // layout() uses dataset_name, and the copy test changes and compares parameters. An empty dsn
    // leaves both unset.
    out->dataset_name = dsn;
    out->parameters.set("DSN", dsn);
  }
  return out;
}

std::shared_ptr<Step> step_with(std::string name, std::vector<std::shared_ptr<DDStatement>> dds) {
  auto step = std::make_shared<Step>();
  step->name = std::move(name);
  step->program = "X";
  step->dd_statements = std::move(dds);
  return step;
}

// "STEP(DD=DSN,...)" for each top-level step, blocks as "IF".
std::string layout(const std::vector<StepItem>& items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ' ';
    const auto* step = std::get_if<std::shared_ptr<Step>>(&item);
    if (!step) {
      out += "IF";
      continue;
    }
    // A DD of the step is written NAME=DSN, and an override still waiting on a nested call
    // KEY:DSN. The different sign shows in the expected text whether an override was placed or
    // only handed on.
    out += (*step)->name + "(";
    bool first = true;
    for (const auto& d : (*step)->dd_statements) {
      out += (first ? "" : ",") + d->name + "=" + d->dataset_name.value_or("");
      first = false;
    }
    for (const auto& [key, d] : (*step)->dd_overrides) {
      out += (first ? "" : ",") + key + ":" + d->dataset_name.value_or("");
      first = false;
    }
    out += ")";
  }
  return out;
}

// Built afresh for each case because the override functions change the steps in place. STEP1
// occurs twice, and its first occurrence has SYSUT1 twice, so the expected layouts tell which step
// and which DD was chosen.
std::vector<StepItem> expansion() {
  auto nest = step_with("JS10.NEST", {});  // a nested procedure call
  nest->program.reset();
  nest->procedure = "INNER";
  return {step_with("JS10.STEP1", {dd("SYSUT1", "A"), dd("SYSUT2", "B"), dd("SYSUT1", "C")}),
          step_with("JS10.STEP2", {}), step_with("JS10.STEP1", {dd("SYSUT1", "D")}), nest};
}

TEST(ApplyDDOverrides, QualifiedKeys) {
  struct Case {
    const char* key;
    const char* expected;
  };
  // With the prefix JS10 the key STEP1.SYSUT1 looks for JS10.STEP1, and the first such step and
  // its first SYSUT1 are replaced. A DD the step lacks is appended. In a key of three parts the
  // first picks the nested call, and the rest, STEPA.SYSIN, is stored on it for its own expansion.
  const Case cases[] = {
      {"STEP1.SYSUT1", "JS10.STEP1(SYSUT1=NEW,SYSUT2=B,SYSUT1=C) JS10.STEP2() JS10.STEP1(SYSUT1=D) JS10.NEST()"},
      {"STEP2.SYSIN", "JS10.STEP1(SYSUT1=A,SYSUT2=B,SYSUT1=C) JS10.STEP2(SYSIN=NEW) JS10.STEP1(SYSUT1=D) JS10.NEST()"},
      {"NEST.STEPA.SYSIN",
       "JS10.STEP1(SYSUT1=A,SYSUT2=B,SYSUT1=C) JS10.STEP2() JS10.STEP1(SYSUT1=D) JS10.NEST(STEPA.SYSIN:NEW)"},
      // Ignored: no such step, letter case differs, one or four parts.
      {"STEP9.SYSUT1", "JS10.STEP1(SYSUT1=A,SYSUT2=B,SYSUT1=C) JS10.STEP2() JS10.STEP1(SYSUT1=D) JS10.NEST()"},
      {"step1.sysut1", "JS10.STEP1(SYSUT1=A,SYSUT2=B,SYSUT1=C) JS10.STEP2() JS10.STEP1(SYSUT1=D) JS10.NEST()"},
      {"SYSUT1", "JS10.STEP1(SYSUT1=A,SYSUT2=B,SYSUT1=C) JS10.STEP2() JS10.STEP1(SYSUT1=D) JS10.NEST()"},
      {"A.B.C.D", "JS10.STEP1(SYSUT1=A,SYSUT2=B,SYSUT1=C) JS10.STEP2() JS10.STEP1(SYSUT1=D) JS10.NEST()"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto steps = expansion();
    // The override's own name plays no part.
    const auto override_dd = dd("WHATEVER", "NEW");
    // The placed copy is named after the last part of the key, so SYSUT1 and not WHATEVER appears
    // in the layout. The override passed in must keep its own name, which the check below
    // confirms.
    apply_dd_overrides(steps, {{c.key, override_dd}}, "JS10");
    EXPECT_EQ(layout(steps), c.expected);
    EXPECT_EQ(override_dd->name, "WHATEVER");
  }
}

TEST(ApplyDDOverrides, PlacedCopiesAreIndependent) {
  auto steps = expansion();
  const auto override_dd = dd("X", "NEW");
  apply_dd_overrides(steps, {{"STEP1.SYSUT1", override_dd}, {"NEST.A.B", override_dd}}, "JS10");
  apply_unqualified_dd_overrides(steps, {override_dd});
  const auto& first = std::get<std::shared_ptr<Step>>(steps[0]);
  const auto& nest = std::get<std::shared_ptr<Step>>(steps[3]);
  // One override object ends up in three places: in place of the first SYSUT1, appended as X by
  // the unqualified call, and stored under A.B on the nested step. Each must be a separate copy,
  // or the change made in the loop would reach the original.
  for (const auto& placed : {first->dd_statements[0], first->dd_statements.back(), *nest->dd_overrides.find("A.B")}) {
    EXPECT_NE(placed, override_dd);
    placed->parameters.set("DSN", std::string("CHANGED"));
  }
  EXPECT_EQ(override_dd->parameters, (ParamDict{{"DSN", std::string("NEW")}}));
}

TEST(ApplyUnqualifiedDDOverrides, FirstStepLastSameNameAppendsOnce) {
  auto steps = expansion();
  steps.insert(steps.begin(), std::make_shared<ConditionalBlock>());  // passed over
  apply_unqualified_dd_overrides(steps, {dd("SYSUT1", "R1"), dd("SYSIN", "I1"), dd("SYSIN", "I2"), dd("", "U1"),
                                         dd("", "U2")});
  // Here the last DD of the same name is replaced, so R1 takes the place of C and not of A, the
  // opposite of a qualified key. The second SYSIN finds the one just appended and replaces it,
  // which leaves I2. DDs without a name match nothing, so U1 and U2 are both appended.
  EXPECT_EQ(layout(steps),
            "IF JS10.STEP1(SYSUT1=A,SYSUT2=B,SYSUT1=R1,SYSIN=I2,=U1,=U2) JS10.STEP2() JS10.STEP1(SYSUT1=D) "
            "JS10.NEST()");

  std::vector<StepItem> only_blocks{std::make_shared<ConditionalBlock>()};
  // With no step at the top level there is nowhere to put the DD, and the call leaves the list as
  // it was without raising an error.
  apply_unqualified_dd_overrides(only_blocks, {dd("SYSIN", "I1")});
  EXPECT_EQ(layout(only_blocks), "IF");
}

TEST(ExplodeJob, UnqualifiedOverrideWinsOverQualifiedOfTheFirstStep) {
  const char* jcl =
      "//J        JOB\n"
      "//P        PROC\n"
      "//PS       EXEC PGM=X\n"
      "//IN       DD DSN=ORIG,DISP=SHR\n"
      "//         PEND\n"
      "//S        EXEC P\n"
      "//PS.IN    DD DSN=QUALIFIED,DISP=SHR\n"
      "//IN       DD DSN=UNQUALIFIED,DISP=SHR\n";
  const auto step = iter_execution_steps(explode(jcl)->steps).at(0);
  // Both overrides aim at the same DD. The qualified one replaces ORIG first, then the unqualified
  // one replaces that, so a single IN remains; two would mean that the second was appended.
  ASSERT_EQ(step->dd_statements.size(), 1u);
  EXPECT_EQ(step->dd_statements[0]->dataset_name, "UNQUALIFIED");
}

TEST(ExplodeJob, OverridesInsideAProcedureTakeItsSymbols) {
  const char* jcl =
      "//J        JOB\n"
      "//INNER    PROC\n"
      "//IS1      EXEC PGM=X\n"
      "//IN       DD DSN=ORIG,DISP=SHR\n"
      "//         PEND\n"
      "//OUTER    PROC ENV=DEV\n"
      "//OS1      EXEC INNER,P=&ENV\n"
      "//IS1.IN   DD DSN=&ENV..IN,DISP=SHR\n"
      "//EXTRA    DD DSN=&ENV..EXTRA,DISP=SHR\n"
      "//         PEND\n"
      "//S        EXEC OUTER,ENV=PROD\n";
  const auto job = explode(jcl);
  // &ENV in the DDs under OS1 is read in the scope of OUTER, which codes them, and there the
  // call's PROD beats the default DEV. INNER has no ENV, so resolving them later in its scope
  // would blank the name.
  EXPECT_EQ(dump_steps(*job),
            "  STEP S.OS1.IS1 line=3 PGM=X exploded-from=S.OS1\n"
            "    DD IN line=8 DSN=PROD.IN DISP=SHR\n"
            "    DD EXTRA line=9 DSN=PROD.EXTRA DISP=SHR\n");
  EXPECT_EQ(job->explosion_audit.at(1)->parameters, (ParamDict{{"P", std::string("PROD")}}));
}

TEST(ExplodeJob, OutputReferencesPointAtTheNewJobsOutputStatements) {
  const char* jcl =
      "//J        JOB\n"
      "//O1       OUTPUT CLASS=A\n"
      "//S1       EXEC PGM=Y\n"
      "//R1       DD SYSOUT=A,OUTPUT=*.O1\n";
  const auto input = parse_jcl(jcl);
  const auto job = explode_job(*input);
  ASSERT_EQ(job->output_statements.size(), 1u);
  const auto& copy = job->output_statements[0];
  EXPECT_NE(copy, input->output_statements[0]);
  const auto steps = iter_execution_steps(job->steps);
  // The exploded job has its own copy of O1, so the DD's reference must be moved to that copy. If
  // it still pointed at the input's statement, a change to the new job's OUTPUT would not be seen
  // through the DD. The last check makes sure that the input's reference was not moved along.
  EXPECT_EQ(steps[0]->get_dd("R1")->output_refs, (std::vector<std::shared_ptr<OutputStatement>>{copy}));
  EXPECT_EQ(iter_execution_steps(input->steps)[0]->get_dd("R1")->output_refs[0], input->output_statements[0]);
}

// ---- One invocation ------------------------------------------------------------------

TEST(ExpandProcInvocation, NamesMarksAndScope) {
  // The job is a temporary that ends with this statement, while the procedure lives on through the
  // shared pointer returned here.
  auto proc = parse_jcl(
                  "//P        PROC A=DEF\n"
                  "//S1       EXEC PGM=&A\n"
                  "//         EXEC PGM=UNNAMED\n"
                  "//         IF (S1.RC = 0) THEN\n"
                  "//S2       EXEC PGM=&B\n"
                  "//         ENDIF\n"
                  "//         PEND\n")
                  ->get_procedure("P");
  ASSERT_TRUE(proc);
  const std::string proc_before = dump_steps(proc->steps);
  Step caller;
  caller.name = "CALL";
  caller.procedure = "P";
  SymbolScope scope;
  scope.set_symbols = {{"B", "SETB"}};
  struct Case {
    std::string caller_name;
    std::string prefix;
    ParamDict overrides;
    std::string expected;
  };
  // The caller's name comes first in the step names unless step_prefix is given, and PROC stands
  // in when there is neither. A step without a name gets the prefix alone. The prefix does not
  // affect exploded-from, which is still CALL under OTHER. A comes from the overrides or the
  // default DEF, and B, which the procedure does not define, from the SET symbols of the scope.
  const Case cases[] = {
      {"CALL", "", {},
       "  STEP CALL.S1 line=2 PGM=DEF exploded-from=CALL\n  STEP CALL line=3 PGM=UNNAMED exploded-from=CALL\n"
       "  IF (S1.RC = 0) line=4 tree=RC(S1, EQ, 0)\n    THEN\n      STEP CALL.S2 line=5 PGM=SETB exploded-from=CALL\n"},
      {"CALL", "OTHER", {{"A", std::string("OVR")}},
       "  STEP OTHER.S1 line=2 PGM=OVR exploded-from=CALL\n  STEP OTHER line=3 PGM=UNNAMED exploded-from=CALL\n"
       "  IF (S1.RC = 0) line=4 tree=RC(S1, EQ, 0)\n    THEN\n      STEP OTHER.S2 line=5 PGM=SETB exploded-from=CALL\n"},
      {"", "", {},
       "  STEP PROC.S1 line=2 PGM=DEF exploded-from=\n  STEP PROC line=3 PGM=UNNAMED exploded-from=\n"
       "  IF (S1.RC = 0) line=4 tree=RC(S1, EQ, 0)\n    THEN\n      STEP PROC.S2 line=5 PGM=SETB exploded-from=\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caller_name + "/" + c.prefix);
    caller.name = c.caller_name;
    const auto steps = expand_proc_invocation(caller, *proc, c.overrides, scope, {.step_prefix = c.prefix});
    EXPECT_EQ(dump_steps(steps), c.expected);
  }
  // The same procedure served all three cases with different names and values, so it must come out
  // as it went in; otherwise one case would have altered the next.
  EXPECT_EQ(dump_steps(proc->steps), proc_before);
  EXPECT_TRUE(expand_proc_invocation(caller, Procedure{}, {}, scope).empty());
}

}  // namespace
}  // namespace corvane
