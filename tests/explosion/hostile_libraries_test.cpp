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
#include "corvane/base/text.hpp"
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
                            // (in `warnings` too, and upper-cased as "@OUTU@" and "@UPU@")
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
    Strings warnings;
    for (const std::string& warning : c.warnings) {
      warnings.push_back(with_paths(replaced(replaced(warning, "@OUTU@", text::upper_ascii(outside.path().string())),
                                             "@UPU@", text::upper_ascii("../" + outside.path().filename().string()))));
    }

    ParseOptions options{.proc_base_path = base.path()};
    if (!c.members.empty()) options.include_loader = std::make_shared<DictMemberLoader>(c.members);
    const auto job = parse_jcl(jcl, options);
    EXPECT_EQ(job->warnings, warnings);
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
        .exploded = "line 2: Procedure not found: MISSING",  // line 2 of member FAN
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
       .warnings = {"INCLUDE member '@UPU@/SECRET' refused: a member name holds neither '/' nor '..'; the INCLUDE "
                    "statement stays as written",
                    "INCLUDE member '@OUTU@/SECRET' refused: a member name holds neither '/' nor '..'; the INCLUDE "
                    "statement stays as written",
                    "INCLUDE member '../LIB/OK' refused: a member name holds neither '/' nor '..'; the INCLUDE "
                    "statement stays as written"},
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

// ---------------------------------------------------------------------------
// Library lookups as hostile input: each library searched for one name is a
// lookup of the call's allowance, a name is looked up once per call, and a
// library named twice is searched once. Counted, never timed.

// Writes `count` records made by `record(i)`.
template <typename Record>
std::string records(int count, Record record) {
  std::string out;
  for (int i = 0; i < count; ++i) out += record(i);
  return out;
}

TEST(HostileLibraryLookups, JcllibTimesIncludeTakesAFixedNumberOfLookups) {
  constexpr int kN = 400;
  const auto jcllib = [](int i) { return fmt::format("//L{} JCLLIB ORDER=LIB{}\n", i, i); };
  const auto same_jcllib = [](int i) { return fmt::format("//L{} JCLLIB ORDER=LIB\n", i); };
  const auto include_missing = [](int) { return std::string("// INCLUDE MEMBER=MISSING\n"); };
  const auto include_distinct = [](int i) { return fmt::format("// INCLUDE MEMBER=MISS{}\n", i); };
  struct Case {
    std::string name;
    std::string jcl;
    std::size_t allowance;
    std::size_t lookups;   // exactly
    bool stopped;          // the one warning of a spent allowance
  };
  const std::string stop = "Library lookups stopped at ";
  for (const Case& c : std::vector<Case>{
           // The member is looked up once: N libraries, SYS1.PROCLIB, the base.
           {"N libraries, one missing member N times", "//J JOB\n" + records(kN, jcllib) + records(kN, include_missing),
            DEFAULT_MAX_LIBRARY_LOOKUPS, kN + 2, false},
           {"one library named N times, one missing member N times",
            "//J JOB\n" + records(kN, same_jcllib) + records(kN, include_missing), DEFAULT_MAX_LIBRARY_LOOKUPS, 3,
            false},
           {"one library named N times, N missing members",
            "//J JOB\n" + records(kN, same_jcllib) + records(kN, include_distinct), DEFAULT_MAX_LIBRARY_LOOKUPS,
            3 * kN, false},
           // N x N would be 160,000 lookups: the allowance ends them, once.
           {"N libraries, N missing members", "//J JOB\n" + records(kN, jcllib) + records(kN, include_distinct),
            10'000, 10'000, true},
       }) {
    SCOPED_TRACE(c.name);
    TempDir base;
    std::size_t lookups = 0;
    const auto job = parse_jcl(c.jcl, {.proc_base_path = base.path(),
                                       .max_library_lookups = c.allowance,
                                       .library_lookups = &lookups});
    EXPECT_EQ(lookups, c.lookups);
    EXPECT_EQ(library_files::count_prefixed(job->warnings, stop), c.stopped ? 1u : 0u)
        << fmt::format("{}", fmt::join(job->warnings, "\n"));
    EXPECT_EQ(job->includes.size(), static_cast<std::size_t>(kN));  // every INCLUDE stays as written
  }
}

TEST(HostileLibraryLookups, AJcllibServesItsOwnJobOnly) {
  TempDir base;
  base.write("LA/M.jcl", "//FROMA EXEC PGM=FROMA\n");
  base.write("LB/M.jcl", "//FROMB EXEC PGM=FROMB\n");
  base.write("LB/ONLYB.jcl", "//ONLYB EXEC PGM=ONLYB\n");
  // The first job names LA only: LB, named by the job after it, holds
  // ONLYB and another M, and serves it nothing; nor does LA serve the second.
  const auto job = parse_jcl(
      "//A JOB\n//LA JCLLIB ORDER=LA\n// INCLUDE MEMBER=ONLYB\n// INCLUDE MEMBER=M\n"
      "//B JOB\n//LB JCLLIB ORDER=LB\n// INCLUDE MEMBER=M\n",
      {.proc_base_path = base.path()});
  std::vector<std::string> programs;
  for (const auto& step : iter_execution_steps(job->steps)) programs.push_back(step->program.value_or(""));
  ASSERT_FALSE(programs.empty());
  EXPECT_EQ(programs.front(), "FROMA");
  EXPECT_EQ(std::count(programs.begin(), programs.end(), "FROMA"), 1);
  EXPECT_EQ(std::count(programs.begin(), programs.end(), "ONLYB"), 0);
  EXPECT_LE(programs.size(), 2u);
  if (programs.size() == 2) {
    EXPECT_EQ(programs[1], "FROMB");
  }
}

TEST(HostileLibraryLookups, ProcedureLookupsTakeAFixedNumberOfLookups) {
  const auto order = [](int libraries) {
    std::string out = "//L JCLLIB ORDER=(LIB0";
    for (int i = 1; i < libraries; ++i) out += fmt::format(",\n//             LIB{}", i);
    return out + ")\n";
  };
  const auto unknown_exec = [](int i) { return fmt::format("//S{} EXEC UNKNOWN{}\n", i, i); };
  const auto same_exec = [](int i) { return fmt::format("//S{} EXEC UNKNOWN\n", i); };
  struct Case {
    std::string name;
    std::string jcl;
    std::vector<std::string> system_libraries;
    std::size_t lookups;  // exactly, with an allowance of 20,000
    bool stopped;
  };
  Strings many_system;
  for (int i = 0; i < 2'000; ++i) many_system.push_back(fmt::format("SYS{}.PROCLIB", i % 1'000));
  for (const Case& c : std::vector<Case>{
           {"1,000 libraries, one unknown procedure called 300 times", "//J JOB\n" + order(1'000) + records(300, same_exec),
            {"SYS1.PROCLIB"}, 1'001, false},
           // 300 x 1,001 would be 300,300 lookups.
           {"1,000 libraries, 300 unknown procedures", "//J JOB\n" + order(1'000) + records(300, unknown_exec),
            {"SYS1.PROCLIB"}, 20'000, true},
           // Each system library is searched once a name, though listed twice.
           {"2,000 system libraries naming 1,000, 15 unknown procedures", "//J JOB\n" + records(15, unknown_exec),
            many_system, 15'000, false},
           {"2,000 system libraries naming 1,000, 200 unknown procedures", "//J JOB\n" + records(200, unknown_exec),
            many_system, 20'000, true},
       }) {
    SCOPED_TRACE(c.name);
    TempDir base;
    base.write("LIB7/KNOWN.jcl", "//KNOWN PROC\n//S EXEC PGM=KNOWN\n// PEND\n");
    std::size_t lookups = 0;
    const auto job = parse_jcl(c.jcl, {.proc_base_path = base.path(),
                                       .system_libraries = c.system_libraries,
                                       .max_library_lookups = 20'000,
                                       .library_lookups = &lookups});
    EXPECT_EQ(lookups, c.lookups);
    EXPECT_EQ(library_files::count_prefixed(job->warnings, "Library lookups stopped at "), c.stopped ? 1u : 0u)
        << fmt::format("{}", fmt::join(job->warnings, "\n"));
    EXPECT_THROW((void)explode_job(*job, {.max_library_lookups = 20'000}), ProcedureNotFoundError);
  }
}

TEST(HostileLibraryLookups, AProcedureCalledManyTimesIsLookedUpOnce) {
  TempDir base;
  base.write("LIB/P.jcl", "//P PROC\n//S EXEC PGM=X\n// PEND\n");
  const std::string jcl = "//J JOB\n//L JCLLIB ORDER=(MISSING1,MISSING2,LIB)\n" +
                          records(500, [](int i) { return fmt::format("//S{} EXEC P\n", i); });
  struct Case {
    std::string name;
    bool loaded_by_parse;
    std::size_t parse_lookups;
    std::size_t explode_lookups;
  };
  for (const Case& c : {Case{"loaded by the parse", true, 3, 0}, Case{"loaded by the explosion", false, 0, 3}}) {
    SCOPED_TRACE(c.name);
    std::size_t parsed = 0;
    std::size_t exploded = 0;
    const auto job = parse_jcl(jcl, {.proc_base_path = base.path(),
                                     .enable_external_procs = c.loaded_by_parse,
                                     .library_lookups = &parsed});
    const auto out = explode_job(*job, {.library_lookups = &exploded});
    EXPECT_EQ(parsed, c.parse_lookups);
    EXPECT_EQ(exploded, c.explode_lookups);
    EXPECT_EQ(library_files::steps_running(*out, "X"), 500u);
  }
}

// Unreadable INCLUDE members are named on the job, with why, as procedure
// members are.
TEST(HostileLibraryLookups, AnIncludeMemberThatCannotBeReadIsAWarning) {
  TempDir base;
  const auto locked = base.write("LIB/LOCKED.jcl", "//S EXEC PGM=LOCKED\n");
  base.write("LIB/OPEN.jcl", "//S2 EXEC PGM=OPEN\n");
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  if (::geteuid() != 0 && ::access(locked.c_str(), R_OK) == 0) GTEST_SKIP() << "permissions are not enforced here";
  testing::expect_with_permissions_enforced([&] {
    const auto job = parse_jcl("//J JOB\n//L JCLLIB ORDER=LIB\n// INCLUDE MEMBER=LOCKED\n// INCLUDE MEMBER=OPEN\n",
                               {.proc_base_path = base.path()});
    const Strings expected = {"INCLUDE member " + locked.string() + " of 'LOCKED' not read: Permission denied"};
    if (job->warnings != expected) {
      ADD_FAILURE() << fmt::format("{}", fmt::join(job->warnings, "\n"));
      return false;
    }
    return library_files::steps_running(*job, "OPEN") == 1 && library_files::steps_running(*job, "LOCKED") == 0;
  });
}

// A procedure from a library takes its INCLUDE members from the libraries of
// the job that calls it, as z/OS searches them.
TEST(HostileLibraryLookups, AnIncludeInALibraryProcedureSearchesTheJobsOrder) {
  TempDir base;
  base.write("MY.PROCS/P.jcl", "//P PROC\n//PS EXEC PGM=X\n// INCLUDE MEMBER=MYDD\n// PEND\n");
  base.write("MY.DDS/MYDD.jcl", "//IN DD DSN=FROM.JOB.LIBRARY,DISP=SHR\n");
  const std::string jcl = "//J JOB\n//L JCLLIB ORDER=(MY.PROCS,MY.DDS)\n//S EXEC P\n";
  for (const bool loaded_by_parse : {true, false}) {
    SCOPED_TRACE(loaded_by_parse ? "loaded by the parse" : "loaded by the explosion");
    const auto job = parse_jcl(jcl, {.proc_base_path = base.path(), .enable_external_procs = loaded_by_parse});
    const auto exploded = explode_job(*job);
    const auto steps = iter_execution_steps(exploded->steps);
    ASSERT_EQ(steps.size(), 1u);
    const auto dd = steps[0]->get_dd("IN");
    ASSERT_NE(dd, nullptr) << dump_job(*exploded);
    EXPECT_EQ(dd->dataset_name, "FROM.JOB.LIBRARY");
  }
}

// A member name that is a path is refused, whatever loader serves members.
TEST(HostileLibraryLookups, AnIncludeMemberNameIsNeverAPath) {
  TempDir base;
  base.write("OTHER/X.jcl", "//LEAKED EXEC PGM=LEAKED\n");
  base.write("LIB/OK.jcl", "//FINE EXEC PGM=FINE\n");
  const std::string jcl = "//J JOB\n//L JCLLIB ORDER=LIB\n// INCLUDE MEMBER=../OTHER/X\n// INCLUDE MEMBER=OTHER/X\n"
                          "// INCLUDE MEMBER=..X\n// INCLUDE MEMBER=OK\n";
  const Strings refused = {
      "INCLUDE member '../OTHER/X' refused: a member name holds neither '/' nor '..'; the INCLUDE statement stays as "
      "written",
      "INCLUDE member 'OTHER/X' refused: a member name holds neither '/' nor '..'; the INCLUDE statement stays as "
      "written",
      "INCLUDE member '..X' refused: a member name holds neither '/' nor '..'; the INCLUDE statement stays as written"};
  for (const bool in_memory : {false, true}) {
    SCOPED_TRACE(in_memory ? "members in memory" : "members from the base");
    ParseOptions options{.proc_base_path = base.path()};
    if (in_memory) {
      options.include_loader = std::make_shared<DictMemberLoader>(
          Texts{{"../OTHER/X", "//LEAKED EXEC PGM=LEAKED\n"}, {"OK", "//FINE EXEC PGM=FINE\n"}});
    }
    const auto job = parse_jcl(jcl, options);
    EXPECT_EQ(job->warnings, refused);
    EXPECT_EQ(library_files::steps_running(*job, "LEAKED"), 0u);
    EXPECT_EQ(library_files::steps_running(*job, "FINE"), 1u);
  }
  EXPECT_EQ(JCLLIBMemberLoader(base.path()).load_member("../OTHER/X", Strings{"LIB"}), std::nullopt);
}

// ---------------------------------------------------------------------------
// What one call may copy and read in all.

TEST(HostileExplosion, StatementsCopiedAreBoundedInAll) {
  // P1 calls P2 ten times, P2 calls P3 ten times, and P3 runs a step of 1,000
  // DDs: 100 calls of 1,001 statements each, from a job of three lines.
  const auto calls = [](const std::string& name, const std::string& callee) {
    return fmt::format("//{} PROC\n", name) +
           records(10, [&](int i) { return fmt::format("//C{} EXEC {}\n", i, callee); }) + "// PEND\n";
  };
  const std::string p3 = "//P3 PROC\n//S EXEC PGM=X\n" +
                         records(1'000, [](int i) { return fmt::format("//D{} DD DSN=A.B{},DISP=SHR\n", i, i); }) +
                         "// PEND\n";
  const std::string jcl = "//J JOB\n" + calls("P1", "P2") + calls("P2", "P3") + p3 + "//S EXEC P1\n";
  const auto job = parse_jcl(jcl);
  struct Case {
    std::string name;
    std::size_t max_statements;
    std::string error;  // "" when it explodes
  };
  for (const Case& c : std::vector<Case>{
           {"within the allowance", DEFAULT_MAX_EXPLODED_STATEMENTS, ""},
           {"past the allowance", 50'000,
            "line 24: Procedure explosion would copy more than 50000 statements (steps and DD statements) at the call of P3 by "
            "step 'S.C4.C9'. Use max_statements= to raise the limit or check for runaway PROC expansion."},
       }) {
    SCOPED_TRACE(c.name);
    try {
      const auto exploded = explode_job(*job, {.max_statements = c.max_statements});
      EXPECT_EQ(c.error, "");
      EXPECT_EQ(library_files::steps_running(*exploded, "X"), 100u);
    } catch (const JCLStructureError& e) {
      EXPECT_EQ(e.what(), c.error);
    }
  }
}

TEST(HostileExplosion, ProcedureMembersReadAreBoundedInAll) {
  // One member of about 1,000 bytes stored under eight names: a call may read
  // 2,500 bytes of procedure members, so two are read and six are named.
  TempDir base;
  const std::string text = "//P PROC\n//S EXEC PGM=BIG\n" +
                           records(30, [](int i) { return fmt::format("//D{:02} DD DSN=A.B.C{:02},DISP=SHR\n", i, i); }) +
                           "// PEND\n";
  std::string jcl = "//J JOB\n//L JCLLIB ORDER=LIB\n";
  for (int i = 1; i <= 8; ++i) {
    base.write(fmt::format("LIB/B{}.jcl", i), text);
    jcl += fmt::format("//S{} EXEC B{}\n", i, i);
  }
  const auto job = parse_jcl(jcl, {.proc_base_path = base.path(), .max_procedure_total_bytes = 2'500});
  EXPECT_EQ(job->procedures.size(), 2u);
  ASSERT_EQ(job->warnings.size(), 6u) << fmt::format("{}", fmt::join(job->warnings, "\n"));
  const std::size_t left = 2'500 - 2 * text.size();
  EXPECT_EQ(job->warnings[0], fmt::format("Procedure member {} of 'B3' not read: more than the {} bytes left of the "
                                          "2500 bytes allowed for the procedure members of one call",
                                          (base.path() / "LIB/B3.jcl").string(), left));
  EXPECT_THROW((void)explode_job(*job, {.max_procedure_total_bytes = 2'500}), ProcedureUnreadableError);
}

TEST(HostileExplosion, EveryOptionTakesItsDefaultFromTheLimits) {
  const ParseOptions parse;
  const ExplodeOptions explode;
  const IncludeOptions include;
  const DefaultLoaderOptions loader;
  EXPECT_EQ(parse.max_include_depth, DEFAULT_INCLUDE_DEPTH);
  EXPECT_EQ(include.max_depth, DEFAULT_INCLUDE_DEPTH);
  for (const std::size_t splices : {parse.max_include_splices, explode.max_include_splices, include.max_splices}) {
    EXPECT_EQ(splices, DEFAULT_MAX_INCLUDE_SPLICES);
  }
  for (const std::size_t bytes : {parse.max_included_bytes, explode.max_included_bytes, include.max_spliced_bytes,
                                  JCLLIBMemberLoader::MAX_MEMBER_BYTES}) {
    EXPECT_EQ(bytes, DEFAULT_MAX_INCLUDED_BYTES);
  }
  for (const std::size_t bytes : {parse.max_procedure_bytes, explode.max_procedure_bytes, loader.max_procedure_bytes}) {
    EXPECT_EQ(bytes, DEFAULT_MAX_PROCEDURE_BYTES);
  }
  EXPECT_EQ(parse.max_procedure_total_bytes, DEFAULT_MAX_PROCEDURE_TOTAL_BYTES);
  EXPECT_EQ(explode.max_procedure_total_bytes, DEFAULT_MAX_PROCEDURE_TOTAL_BYTES);
  EXPECT_EQ(parse.max_library_lookups, DEFAULT_MAX_LIBRARY_LOOKUPS);
  EXPECT_EQ(explode.max_library_lookups, DEFAULT_MAX_LIBRARY_LOOKUPS);
  EXPECT_EQ(explode.max_depth, DEFAULT_EXPLOSION_DEPTH);
  EXPECT_EQ(explode.max_statements, DEFAULT_MAX_EXPLODED_STATEMENTS);
}

}  // namespace
}  // namespace corvane
