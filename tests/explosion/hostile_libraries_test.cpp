// Hostile input that reaches past the job text: INCLUDE members and
// procedures that call themselves or each other, procedure calls a thousand
// levels deep, and library, member and procedure names that try to leave the
// library base. Each case must end in bounded time, memory and stack with a
// clear error or warning, keep what the job said, and read nothing outside
// the base directory it was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "corvane/frontend/parser.hpp"
#include "corvane/base/errors.hpp"
#include "corvane/explosion/audit.hpp"
#include "corvane/explosion/explosion.hpp"
#include "corvane/model/dump.hpp"
#include "corvane/sources/include_loader.hpp"
#include "corvane/sources/proc_loader.hpp"
#include "support/ScopedEnv.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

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

// ---------------------------------------------------------------------------
// Library files as hostile input: one allowance per call, sizes before reads,
// the base the caller named and nothing else.

namespace library_files {

std::size_t count_prefixed(const std::vector<std::string>& warnings, std::string_view prefix) {
  return static_cast<std::size_t>(
      std::count_if(warnings.begin(), warnings.end(), [&](const std::string& w) { return w.starts_with(prefix); }));
}

std::size_t steps_running(const Job& job, std::string_view program) {
  std::size_t n = 0;
  for (const auto& step : iter_execution_steps(job.steps)) n += step->program.value_or("") == program;
  return n;
}

// Ten library procedures, each splicing the member M once: loaded by the
// parse or by the explosion, all of them draw on one allowance of the call.
TEST(HostileLibraryFiles, OneIncludeAllowanceForEveryProcedureACallLoads) {
  TempDir base;
  std::string jcl = "//J JOB\n//L JCLLIB ORDER=LIB\n";
  for (int i = 1; i <= 10; ++i) {
    base.write(fmt::format("LIB/P{}.jcl", i), fmt::format("//P{} PROC\n//OWN EXEC PGM=OWN\n// INCLUDE MEMBER=M\n"
                                                          "// PEND\n", i));
    jcl += fmt::format("//S{} EXEC P{}\n", i, i);
  }
  base.write("M.jcl", "//FROMM EXEC PGM=FROMM\n");  // 23 bytes, found without a library
  struct Case {
    std::string name;
    bool loaded_by_parse;
    std::size_t splices;
    std::size_t bytes;
    std::size_t spliced;  // procedures whose member was spliced
  };
  for (const Case& c : {Case{"parse, by members", true, 4, std::size_t{64} << 20, 4},
                        Case{"parse, by bytes", true, 10'000, 3 * 23, 3},
                        Case{"explosion, by members", false, 4, std::size_t{64} << 20, 4},
                        Case{"explosion, by bytes", false, 10'000, 3 * 23, 3},
                        Case{"explosion, within the allowance", false, 10, 10 * 23, 10}}) {
    SCOPED_TRACE(c.name);
    ParseOptions parse{.proc_base_path = base.path(), .enable_external_procs = c.loaded_by_parse};
    ExplodeOptions explode;
    (c.loaded_by_parse ? parse.max_include_splices : explode.max_include_splices) = c.splices;
    (c.loaded_by_parse ? parse.max_included_bytes : explode.max_included_bytes) = c.bytes;
    const auto job = parse_jcl(jcl, parse);
    const auto exploded = explode_job(*job, explode);
    EXPECT_EQ(steps_running(*exploded, "OWN"), 10u);
    EXPECT_EQ(steps_running(*exploded, "FROMM"), c.spliced);
    const Job& told = c.loaded_by_parse ? *job : *exploded;
    EXPECT_EQ(count_prefixed(told.warnings, "INCLUDE expansion stopped at member 'M'"), c.spliced < 10 ? 1u : 0u)
        << fmt::format("{}", fmt::join(told.warnings, "\n"));
  }
}

// Sparse files: a size is known before a byte is read, and no read reaches
// past what is allowed. A refused procedure member is named on the job, and
// the explosion says the procedure is there but could not be read.
TEST(HostileLibraryFiles, SizesAreCheckedBeforeAnyRead) {
  constexpr std::uintmax_t kHuge = std::uintmax_t{3} << 30;
  const std::string proc = "//BIG PROC\n//S EXEC PGM=BIG\n// PEND\n";  // 33 bytes
  struct Case {
    std::string name;
    std::string jcl;
    std::uintmax_t size;               // of LIB/BIG.jcl, padded with blanks or left sparse
    std::size_t max_procedure_bytes;
    std::string warning;               // expected on the parsed job ("" for none)
    std::string exploded;              // what() of the explosion error, "" when it explodes
  };
  const std::string call = "//J JOB\n//L JCLLIB ORDER=LIB\n//S1 EXEC BIG\n";
  const std::string include = "//J JOB\n//L JCLLIB ORDER=LIB\n// INCLUDE MEMBER=BIG\n";
  const std::string big_member = "@BASE@/LIB/BIG.jcl";
  for (const Case& c : std::vector<Case>{
           {"3 GiB INCLUDE member", include, kHuge, std::size_t{64} << 20,
            "INCLUDE expansion stopped at member 'BIG': more than 10000 members or 67108864 bytes would be spliced; "
            "the INCLUDE statements from there on stay as written",
            ""},
           {"3 GiB procedure member", call, kHuge, std::size_t{64} << 20,
            "Procedure member " + big_member + " of 'BIG' not read: longer than the 67108864 bytes allowed for a "
            "procedure member",
            "line 3: Procedure BIG was found but could not be read (member " + big_member +
                ": longer than the 67108864 bytes allowed for a procedure member)"},
           {"one byte over a cap of its own", call, 101, 100,
            "Procedure member " + big_member + " of 'BIG' not read: longer than the 100 bytes allowed for a "
            "procedure member",
            "line 3: Procedure BIG was found but could not be read (member " + big_member +
                ": longer than the 100 bytes allowed for a procedure member)"},
           {"exactly at its cap", call, 100, 100, "", ""},
       }) {
    SCOPED_TRACE(c.name);
    TempDir base;
    const auto file = base.write("LIB/BIG.jcl", proc);
    std::filesystem::resize_file(file, c.size);
    if (c.size < 1000) base.write("LIB/BIG.jcl", proc + std::string(c.size - proc.size() - 1, ' ') + "\n");
    const auto with_base = [&](const std::string& text) { return replaced(text, "@BASE@", base.path().string()); };
    const auto job = parse_jcl(c.jcl, {.proc_base_path = base.path(), .max_procedure_bytes = c.max_procedure_bytes});
    EXPECT_EQ(job->warnings, c.warning.empty() ? Strings{} : Strings{with_base(c.warning)});
    try {
      const auto exploded = explode_job(*job, {.max_procedure_bytes = c.max_procedure_bytes});
      EXPECT_EQ(c.exploded, "");
      if (c.jcl == call) {
        EXPECT_EQ(steps_running(*exploded, "BIG"), 1u);
      }
    } catch (const ProcedureUnreadableError& e) {
      EXPECT_EQ(e.what(), with_base(c.exploded));
      EXPECT_EQ(e.proc_name(), "BIG");
    }
  }
}

// A parse given a base and no loading, then an explosion without a loader:
// the libraries come from that base, never from the current directory, and
// neither do the JCLLIB and INCLUDE statements of procedures held in memory.
TEST(HostileLibraryFiles, TheBaseTheParseWasGivenIsTheOneExplosionReads) {
  TempDir base;
  TempDir cwd;
  for (const TempDir* dir : {&base, &cwd}) {
    const std::string program = dir == &base ? "FINE" : "LEAKED";
    dir->write("LIB/P.jcl", fmt::format("//P PROC\n//S EXEC PGM={}\n// PEND\n", program));
    dir->write("M.jcl", fmt::format("//FROMM EXEC PGM={}\n", program));
  }
  testing::ScopedEnv env("JCL_PROCLIB_PATH", std::nullopt);
  const auto old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(cwd.path());
  const ParseOptions no_loading{.proc_base_path = base.path(), .enable_external_procs = false};
  const auto calls_p = parse_jcl("//J JOB\n//L JCLLIB ORDER=LIB\n//S1 EXEC P\n", no_loading);
  const auto calls_both = parse_jcl("//J JOB\n//L JCLLIB ORDER=LIB\n//S1 EXEC P\n//S2 EXEC MEMPROC\n", no_loading);
  std::shared_ptr<Job> from_libraries;
  std::shared_ptr<Job> in_memory;
  try {
    from_libraries = explode_job(*calls_p);
    in_memory = explode_job(
        *calls_both,
        {.proc_loader = std::make_shared<CompositeProcedureLoader>(std::vector<std::shared_ptr<ProcedureLoader>>{
             std::make_shared<JCLLIBProcedureLoader>(base.path()),
             std::make_shared<DictProcedureLoader>(
                 Texts{{"MEMPROC", "//MEMPROC PROC\n// INCLUDE MEMBER=M\n//X EXEC P\n// PEND\n"}})})});
  } catch (...) {
    std::filesystem::current_path(old_cwd);
    throw;
  }
  std::filesystem::current_path(old_cwd);
  EXPECT_EQ(dump_job(*from_libraries).find("LEAKED"), std::string::npos) << dump_job(*from_libraries);
  EXPECT_EQ(dump_job(*in_memory).find("LEAKED"), std::string::npos) << dump_job(*in_memory);
  EXPECT_EQ(steps_running(*from_libraries, "FINE"), 1u);
  EXPECT_EQ(steps_running(*in_memory, "FINE"), 3u);  // S1.S, S2.FROMM and S2.X.S
}

// A syntax error in a library member is logged without the member's text.
TEST(HostileLibraryFiles, LibraryContentsNeverReachALogLine) {
  TempDir base;
  base.write("LIB/P.jcl", "//P PROC\n//S EXEC PGM=X,PARM=(SECRETLINE\n// PEND\n");
  base.write("LIB/Q.jcl", "SECRETLINE root:x:0:0:root:/root:/bin/bash\n");
  test::LogCapture log("corvane.proc_loader");
  const auto job = parse_jcl("//J JOB\n//L JCLLIB ORDER=LIB\n//S1 EXEC P\n//S2 EXEC Q\n",
                             {.proc_base_path = base.path()});
  (void)job;
  EXPECT_EQ(log.text().find("SECRETLINE"), std::string::npos) << log.text();
}

// A base that is a file is refused, whichever way it is named.
TEST(HostileLibraryFiles, ABaseThatIsNotADirectoryIsRefused) {
  TempDir dir;
  const auto file = dir.write("passwd", "//P PROC\n//S EXEC PGM=LEAKED\n// PEND\n");
  const std::vector<std::pair<std::string, std::function<void()>>> uses = {
      {"procedure loader", [&] { JCLLIBProcedureLoader loader(file); }},
      {"member loader", [&] { JCLLIBMemberLoader loader(file); }},
      {"environment", [&] {
         testing::ScopedEnv env("JCL_PROCLIB_PATH", file.string());
         JCLLIBProcedureLoader loader;
       }},
      {"parse", [&] { (void)parse_jcl("//J JOB\n//L JCLLIB ORDER=.\n//S1 EXEC P\n", {.proc_base_path = file}); }},
      {"parse with an INCLUDE", [&] { (void)parse_jcl("//J JOB\n// INCLUDE MEMBER=X\n", {.proc_base_path = file}); }},
  };
  for (const auto& [name, use] : uses) {
    SCOPED_TRACE(name);
    try {
      use();
      ADD_FAILURE() << "no error";
    } catch (const std::filesystem::filesystem_error& e) {
      EXPECT_EQ(e.code(), std::make_error_code(std::errc::not_a_directory));
      EXPECT_EQ(e.path1(), file);
    }
  }
}

// Unreadable libraries and members, with permissions enforced (the superuser
// runs this as "nobody"): the readable ones still serve, and the job is told.
TEST(HostileLibraryFiles, UnreadableLibrariesAndMembers) {
  TempDir base;
  base.write("OPEN/A.jcl", "//A PROC\n//S EXEC PGM=A\n// PEND\n");
  base.write("SHUT/B.jcl", "//B PROC\n//S EXEC PGM=B\n// PEND\n");
  const auto locked = base.write("OPEN/LOCKED.jcl", "//LOCKED PROC\n//S EXEC PGM=L\n// PEND\n");
  std::filesystem::permissions(base.path() / "SHUT", std::filesystem::perms::none);
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  testing::expect_with_permissions_enforced([&] {
    bool ok = true;
    const auto check = [&](bool fine, const std::string& what) {
      if (!fine) ADD_FAILURE() << what;
      ok = ok && fine;
    };
    JCLLIBProcedureLoader loader(base.path());
    std::map<std::string, std::vector<std::string>> listed;
    try {
      listed = loader.list_all_procedures();
    } catch (const std::exception& e) {
      check(false, std::string("list_all_procedures threw ") + e.what());
    }
    check(listed == std::map<std::string, std::vector<std::string>>{{"OPEN", {"A", "LOCKED"}}}, "listing");

    const auto job = parse_jcl("//J JOB\n//L JCLLIB ORDER=OPEN\n//S1 EXEC A\n//S2 EXEC LOCKED\n",
                               {.proc_base_path = base.path()});
    const std::string warning = "Procedure member " + locked.string() + " of 'LOCKED' not read: Permission denied";
    check(job->warnings == Strings{warning}, fmt::format("parse warnings: {}", fmt::join(job->warnings, " | ")));
    try {
      (void)explode_job(*job);
      check(false, "explosion did not throw");
    } catch (const ProcedureUnreadableError& e) {
      check(std::string(e.what()) == "line 4: Procedure LOCKED was found but could not be read (member " +
                                         locked.string() + ": Permission denied)",
            e.what());
    }
    return ok;
  });
}

}  // namespace library_files

}  // namespace
}  // namespace corvane
