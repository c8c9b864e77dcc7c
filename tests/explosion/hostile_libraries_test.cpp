// Hostile input that reaches past the job text: INCLUDE members and
// procedures that call themselves or each other, procedure calls a thousand
// levels deep, and library, member and procedure names that try to leave the
// library base. Each case must end in bounded time, memory and stack with a
// clear error or warning, keep what the job said, and read nothing outside
// the base directory it was given.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "corvane/assembly/parser.hpp"
#include "corvane/base/errors.hpp"
#include "corvane/explosion/explosion.hpp"
#include "corvane/model/dump.hpp"
#include "corvane/sources/include_loader.hpp"
#include "corvane/sources/proc_loader.hpp"
#include "support/ScopedEnv.hpp"
#include "support/temp_dir.hpp"

namespace corvane {
namespace {

using Strings = std::vector<std::string>;
using Texts = std::vector<std::pair<std::string, std::string>>;
using testing::TempDir;

// What every file outside the base holds: found anywhere, it shows in the dump.
constexpr const char* kSecret = "//SECRET PROC\n//LEAKED EXEC PGM=LEAKED\n// PEND\n";

// One hostile job with its libraries, parsed and then exploded.
struct HostileCase {
  std::string name;
  std::string jcl;          // "@OUT@" stands for the outside directory, "@UP@" for "../" + its name
  Texts files{};            // written under the base
  Texts members{};          // in-memory INCLUDE members; none: the base's libraries
  Texts procedures{};       // in-memory procedures for explode_job; none: the job's own loader chain
  Strings warnings{};       // the parsed job's warnings, exactly
  std::string exploded{};   // what() of the explode_job error expected (paths as in `jcl`), or "" when it explodes
  int max_depth = 10;       // of explode_job
  std::function<void(const Job& parsed, const Job* exploded)> kept = [](const Job&, const Job*) {};
};

std::string replaced(std::string text, std::string_view token, const std::string& by) {
  for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + by.size())) {
    text.replace(at, token.size(), by);
  }
  return text;
}

void run(const std::vector<HostileCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir base;
    TempDir outside;
    for (const char* file : {"SECRET.jcl", "SECRET", "LIB/SECRET.jcl", "LIB/PING.jcl", "LIB/PONG.jcl"}) {
      outside.write(file, kSecret);
    }
    // Parses that name no base of their own must not reach outside either.
    testing::ScopedEnv env("JCL_PROCLIB_PATH", outside.path().string());
    for (const auto& [path, text] : c.files) base.write(path, text);
    const auto with_paths = [&](const std::string& text) {
      return replaced(replaced(text, "@OUT@", outside.path().string()), "@UP@",
                      "../" + outside.path().filename().string());
    };
    const std::string jcl = with_paths(c.jcl);

    ParseOptions options{.proc_base_path = base.path()};
    if (!c.members.empty()) options.include_loader = std::make_shared<DictMemberLoader>(c.members);
    const auto job = parse_jcl(jcl, options);
    EXPECT_EQ(job->warnings, c.warnings);
    EXPECT_EQ(dump_job(*job).find("LEAKED"), std::string::npos) << dump_job(*job);

    ExplodeOptions explode{.max_depth = c.max_depth};
    if (!c.procedures.empty()) {
      explode.proc_loader = std::make_shared<CompositeProcedureLoader>(std::vector<std::shared_ptr<ProcedureLoader>>{
          std::make_shared<InlineProcedureLoader>(job->procedures),
          std::make_shared<DictProcedureLoader>(c.procedures)});
    }
    std::shared_ptr<Job> exploded;
    try {
      exploded = explode_job(*job, explode);
      EXPECT_EQ(c.exploded, "");
      EXPECT_EQ(dump_job(*exploded).find("LEAKED"), std::string::npos) << dump_job(*exploded);
      for (const auto& record : exploded->explosion_audit) (void)record->to_dict().dump();
    } catch (const JCLError& e) {
      EXPECT_EQ(e.what(), with_paths(c.exploded));
    }
    c.kept(*job, exploded.get());
  }
}

std::size_t step_count(const Job& job) { return iter_execution_steps(job.steps).size(); }

// PROC1 calls PROC2 ... up to PROC<n>, which runs a program; each text is
// "//PROCi PROC" ... "// PEND".
Texts proc_chain(int n) {
  Texts out;
  for (int i = 1; i <= n; ++i) {
    const std::string call = i < n ? fmt::format("PROC{}", i + 1) : "PGM=IEFBR14";
    out.emplace_back(fmt::format("PROC{}", i), fmt::format("//PROC{} PROC\n//C EXEC {}\n// PEND\n", i, call));
  }
  return out;
}

std::string inline_text(const Texts& procs) {
  std::string out;
  for (const auto& [name, text] : procs) out += text;
  return out;
}

Texts as_files(const Texts& procs, const std::string& library) {
  Texts out;
  for (const auto& [name, text] : procs) out.emplace_back(library + "/" + name + ".jcl", text);
  return out;
}

TEST(HostileLibraries, IncludeMembersThatIncludeThemselves) {
  const std::string self = "//SELF1 EXEC PGM=X\n// INCLUDE MEMBER=SELF\n";
  const std::string self_warning =
      "INCLUDE member 'SELF' not expanded: members nested deeper than 8 levels (SELF -> SELF -> SELF -> SELF -> SELF "
      "-> SELF -> SELF -> SELF -> SELF); the INCLUDE statements at that depth stay as written";
  const auto eight_copies = [](const Job& job, const Job*) {
    EXPECT_EQ(step_count(job), 8u);
    ASSERT_EQ(job.includes.size(), 1u);  // the statement left at the limit
  };
  run({
      {.name = "a member that includes itself, in memory",
       .jcl = "//J JOB\n// INCLUDE MEMBER=SELF\n",
       .members = {{"SELF", self}},
       .warnings = {self_warning},
       .kept = eight_copies},
      {.name = "a member that includes itself, from the base",
       .jcl = "//J JOB\n//  JCLLIB ORDER=LIB\n// INCLUDE MEMBER=SELF\n",
       .files = {{"LIB/SELF.jcl", self}},
       .warnings = {self_warning},
       .kept = eight_copies},
      {.name = "two members that include each other",
       .jcl = "//J JOB\n// INCLUDE MEMBER=A\n",
       .members = {{"A", "//A EXEC PGM=A\n// INCLUDE MEMBER=B\n"}, {"B", "//B EXEC PGM=B\n// INCLUDE MEMBER=A\n"}},
       .warnings = {"INCLUDE member 'A' not expanded: members nested deeper than 8 levels (A -> B -> A -> B -> A -> B "
                    "-> A -> B -> A); the INCLUDE statements at that depth stay as written"},
       .kept = eight_copies},
  });
}

TEST(HostileLibraries, MembersThatRepeatAJcllibStatementAndAMissingCall) {
  // Every splice repeats the JCLLIB statement and the call: the order keeps
  // each library once, so the searches for the call stay as short as the job
  // wrote them, however many copies the splicing makes.
  run({{.name = "a member with a JCLLIB statement and a missing call, included twice at every level",
        .jcl = "//J JOB\n// INCLUDE MEMBER=FAN\n",
        .members = {{"FAN", "//L JCLLIB ORDER=(A.LIB,B.LIB,A.LIB)\n//S EXEC MISSING\n"
                            "// INCLUDE MEMBER=FAN\n// INCLUDE MEMBER=FAN\n"}},
        .warnings = {"INCLUDE member 'FAN' not expanded: members nested deeper than 8 levels (FAN -> FAN -> FAN -> "
                     "FAN -> FAN -> FAN -> FAN -> FAN -> FAN); the INCLUDE statements at that depth stay as written"},
        .exploded = "line 3: Procedure not found: MISSING",
        .kept = [](const Job& job, const Job*) {
          EXPECT_EQ(job.jcllib_order, (Strings{"A.LIB", "B.LIB"}));
          EXPECT_EQ(step_count(job), 255u);  // 1 + 2 + ... + 128 copies
        }}});
}

TEST(HostileLibraries, ProceduresThatCallEachOther) {
  const Texts ping_pong = {{"PING", "//PING PROC\n//P EXEC PONG\n// PEND\n"},
                           {"PONG", "//PONG PROC\n//Q EXEC PING\n// PEND\n"}};
  const std::string circular = "Circular procedure reference: PING (call chain: PING -> PONG -> PING)";
  const auto call_kept = [](const Job& job, const Job*) {
    ASSERT_EQ(step_count(job), 1u);
    EXPECT_EQ(iter_execution_steps(job.steps)[0]->procedure, "PING");
  };
  run({
      {.name = "inline",
       .jcl = "//J JOB\n" + inline_text(ping_pong) + "//S EXEC PING\n",
       .exploded = circular,
       .kept = call_kept},
      {.name = "from a library",
       .jcl = "//J JOB\n//  JCLLIB ORDER=LIB\n//S EXEC PING\n",
       .files = as_files(ping_pong, "LIB"),
       .exploded = circular,
       .kept = call_kept},
      {.name = "from memory",
       .jcl = "//J JOB\n//S EXEC PING\n",
       .procedures = ping_pong,
       .exploded = circular,
       .kept = call_kept},
      {.name = "a procedure that calls itself, in memory",
       .jcl = "//J JOB\n//S EXEC SELF\n",
       .procedures = {{"SELF", "//SELF PROC\n//X EXEC SELF\n// PEND\n"}},
       .exploded = "Circular procedure reference: SELF (call chain: SELF -> SELF)"},
  });
}

TEST(HostileLibraries, ProcedureCallsAThousandLevelsDeep) {
  // A thousand levels are within what explosion enters when the caller lifts
  // the depth limit; two thousand are refused before the stack runs out.
  const Texts chain = proc_chain(1000);
  const Texts longer = proc_chain(2000);
  const std::string too_deep =
      "Procedure nesting depth 11 exceeds the maximum of 10 (call chain: PROC1 -> PROC2 -> PROC3 -> PROC4 -> PROC5 -> "
      "PROC6 -> PROC7 -> PROC8 -> PROC9 -> PROC10 -> PROC11)";
  const std::string beyond_stack = "Procedure explosion nested deeper than 1000 levels of procedure calls and IF blocks";
  const std::string job = "//J JOB\n//S EXEC PROC1\n";
  const auto one_deep_step = [](const Job&, const Job* exploded) {
    ASSERT_NE(exploded, nullptr);
    const auto steps = iter_execution_steps(exploded->steps);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0]->name.size(), std::string("S").size() + 1000 * std::string(".C").size());
    EXPECT_EQ(steps[0]->program, "IEFBR14");
    EXPECT_EQ(exploded->explosion_audit.size(), 1000u);
  };
  run({
      {.name = "inline", .jcl = "//J JOB\n" + inline_text(chain) + "//S EXEC PROC1\n", .exploded = too_deep},
      {.name = "inline, no depth limit of the caller's",
       .jcl = "//J JOB\n" + inline_text(chain) + "//S EXEC PROC1\n",
       .max_depth = 1 << 30,
       .kept = one_deep_step},
      {.name = "from memory", .jcl = job, .procedures = chain, .exploded = too_deep},
      {.name = "from memory, two thousand levels and no depth limit of the caller's",
       .jcl = job,
       .procedures = longer,
       .exploded = beyond_stack,
       .max_depth = 1 << 30},
      {.name = "from a library", .jcl = "//J JOB\n//  JCLLIB ORDER=LIB\n//S EXEC PROC1\n",
       .files = as_files(chain, "LIB"), .exploded = too_deep},
      {.name = "from a library, no depth limit of the caller's",
       .jcl = "//J JOB\n//  JCLLIB ORDER=LIB\n//S EXEC PROC1\n",
       .files = as_files(chain, "LIB"),
       .max_depth = 1 << 30,
       .kept = one_deep_step},
  });
}

TEST(HostileLibraries, NamesThatTryToLeaveTheBase) {
  // Every name below finds nothing: nothing outside the base is read, and
  // the member inside the base is still found under its own name.
  const Texts ok = {{"LIB/OK.jcl", "//OK PROC\n//FINE EXEC PGM=FINE\n// PEND\n"}};
  const std::string nul("\0", 1);
  const std::string libraries = "//  JCLLIB ORDER=(@UP@/LIB,@OUT@/LIB,@UP@,@OUT@,../../..,LIB" + nul +
                                "X,LIB\x01,LIB\x1b[A,LIB)\n";
  const auto fine_only = [](const Job& job, const Job* exploded) {
    EXPECT_NE(dump_job(job).find("PGM=FINE"), std::string::npos);
    if (exploded) {
      EXPECT_NE(dump_job(*exploded).find("PGM=FINE"), std::string::npos);
    }
  };
  run({
      {.name = "JCLLIB ORDER names",
       .jcl = "//J JOB\n" + libraries + "// INCLUDE MEMBER=SECRET\n//S1 EXEC SECRET\n//S2 EXEC PING\n//S3 EXEC OK\n",
       .files = ok,
       .exploded = "line 4: Procedure not found: SECRET",
       .kept = fine_only},
      {.name = "INCLUDE MEMBER names",
       .jcl = "//J JOB\n//  JCLLIB ORDER=LIB\n// INCLUDE MEMBER=@UP@/SECRET\n// INCLUDE MEMBER=@OUT@/SECRET\n"
              "// INCLUDE MEMBER=../LIB/OK\n// INCLUDE MEMBER=SEC" + nul + "RET\n// INCLUDE MEMBER=SECRET\x01\n"
              "//S3 EXEC OK\n",
       .files = ok,
       .exploded = "",
       .kept = fine_only},
      {.name = "procedure names",
       .jcl = "//J JOB\n//  JCLLIB ORDER=LIB\n//S1 EXEC PROC=@UP@/LIB/SECRET\n//S2 EXEC @OUT@/SECRET\n"
              "//S3 EXEC ../LIB/OK\n//S4 EXEC OK" + nul + "\n//S5 EXEC OK\n",
       .files = ok,
       .exploded = "line 3: Procedure not found: @UP@/LIB/SECRET",
       .kept = fine_only},
  });
}

TEST(HostileLibraries, CallsWrittenInBytesThatAreNotUtf8) {
  // The audit records of such calls still serialise (run() dumps them).
  run({{.name = "Latin-1 and cut sequences in names and parameters",
        .jcl = "//J JOB\n//P\xC7 PROC A=\xE9\n//PS EXEC PGM=X,PARM='&A'\n// PEND\n//S\xC7\xC7 EXEC P\xC7,A=\xFF\xE2\x82\n",
        .kept = [](const Job&, const Job* exploded) {
          ASSERT_NE(exploded, nullptr);
          ASSERT_EQ(exploded->explosion_audit.size(), 1u);
          EXPECT_EQ(exploded->explosion_audit[0]->to_dict()["parameters"].dump(), "{\"A\":\"\u00FF\u00E2\u0082\"}");
        }}});
}

}  // namespace
}  // namespace corvane
