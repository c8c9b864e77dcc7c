// Parses and explosions on several threads at once, each with libraries of its
// own on disk, while statement plugins come and go: every call keeps its own
// INCLUDE allowance, base and warnings. Built on its own under
// ThreadSanitizer as well (scripts/test.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "corvane/frontend/parser.hpp"
#include "corvane/model/dump.hpp"
#include "corvane/explosion/explosion.hpp"
#include "corvane/model/dump.hpp"
#include "corvane/reading/plugins.hpp"
#include "corvane/sources/builtin_procs.hpp"
#include "corvane/sources/proc_loader.hpp"
#include "support/temp_dir.hpp"

namespace corvane {
namespace {

class NothingPlugin : public StatementPlugin {
 public:
  bool can_parse(std::string_view line) const override { return line.starts_with("//NEVER"); }
  std::optional<Statement> parse_statement(std::string_view, int) const override { return std::nullopt; }
};

std::size_t running(const Job& job, std::string_view program) {
  std::size_t n = 0;
  for (const auto& step : iter_execution_steps(job.steps)) n += step->program.value_or("") == program;
  return n;
}

TEST(Concurrency, ParsesAndExplosionsOnSeveralThreadsKeepTheirOwnLibraries) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 20;
  std::vector<std::unique_ptr<testing::TempDir>> bases;
  for (int t = 0; t < kThreads; ++t) {
    bases.push_back(std::make_unique<testing::TempDir>());
    // Thread t's procedures splice t + 1 members each, under an allowance of
    // t + 1 members per call: the first procedure takes it all.
    for (int p = 1; p <= 3; ++p) {
      std::string text = fmt::format("//P{} PROC\n//OWN EXEC PGM=T{}\n", p, t);
      for (int m = 0; m <= t; ++m) text += "// INCLUDE MEMBER=M\n";
      bases.back()->write(fmt::format("LIB/P{}.jcl", p), text + "// PEND\n");
    }
    bases.back()->write("M.jcl", fmt::format("//FROMM EXEC PGM=M{}\n", t));
  }
  const std::string jcl = "//J JOB\n//L JCLLIB ORDER=LIB\n//S1 EXEC P1\n//S2 EXEC P2\n//S3 EXEC P3\n";
  std::atomic<int> wrong = 0;
  std::atomic<bool> done = false;
  std::thread plugins([&] {
    while (!done) {
      auto plugin = std::make_shared<NothingPlugin>();
      get_plugin_registry().register_plugin(plugin);
      std::this_thread::yield();
      get_plugin_registry().unregister_plugin(plugin.get());
    }
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const auto allowance = static_cast<std::size_t>(t + 1);
      for (int round = 0; round < kRounds; ++round) {
        const bool by_parse = round % 2 == 0;
        const auto job = parse_jcl(jcl, {.proc_base_path = bases[t]->path(),
                                         .enable_external_procs = by_parse,
                                         .max_include_splices = allowance});
        const auto exploded = explode_job(*job, {.max_include_splices = allowance});
        const Job& told = by_parse ? *job : *exploded;
        const bool stopped = std::any_of(told.warnings.begin(), told.warnings.end(), [](const std::string& w) {
          return w.starts_with("INCLUDE expansion stopped");
        });
        if (running(*exploded, fmt::format("T{}", t)) != 3 || running(*exploded, fmt::format("M{}", t)) != allowance ||
            !stopped) {
          ++wrong;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  done = true;
  plugins.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(get_plugin_registry().empty());
}

// One parsed job exploded on several threads at once: the procedures its
// procedures call are looked up in its libraries by every call, none of
// which sees another's lookups.
TEST(Concurrency, OneJobExplodedOnSeveralThreadsAtOnce) {
  testing::TempDir base;
  base.write("LIB/OUTER.jcl", "//OUTER PROC\n//O1 EXEC INNER\n//O2 EXEC OTHER,PARM=X\n// PEND\n");
  base.write("LIB/INNER.jcl", "//INNER PROC\n//I1 EXEC PGM=IN1\n//D DD DSN=&SYSUID..IN,DISP=SHR\n// PEND\n");
  base.write("LIB/OTHER.jcl", "//OTHER PROC\n//T1 EXEC PGM=OTH\n// PEND\n");
  const std::string jcl = "//J JOB\n//L JCLLIB ORDER=LIB\n//S1 EXEC OUTER\n//S2 EXEC OUTER,REGION=4M\n";
  const auto job = parse_jcl(jcl, {.proc_base_path = base.path()});
  const std::string expected = dump_job(*explode_job(*parse_jcl(jcl, {.proc_base_path = base.path()})));
  ASSERT_NE(expected.find("PGM=OTH PARM=X REGION=4M"), std::string::npos) << expected;
  constexpr int kThreads = 4;
  constexpr int kRounds = 10;
  std::atomic<int> wrong = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) wrong += dump_job(*explode_job(*job)) != expected;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

// One loader chain, its caches included, serves several threads at once:
// lookups through a chain of library and in-memory procedures, where every
// thread gets the procedure the chain cached first.
TEST(Concurrency, OneLoaderChainServesSeveralThreads) {
  testing::TempDir base;
  std::vector<std::pair<std::string, std::string>> texts;
  for (int p = 0; p < 8; ++p) {
    base.write(fmt::format("LIB/P{}.jcl", p), fmt::format("//P{} PROC\n//S EXEC PGM=LIB{}\n// PEND\n", p, p));
    texts.emplace_back(fmt::format("M{}", p), fmt::format("//M{} PROC\n//S EXEC PGM=MEM{}\n// PEND\n", p, p));
  }
  auto chain = create_default_loader({}, {.base_path = base.path()});
  chain->loaders.push_back(std::make_shared<DictProcedureLoader>(texts));
  constexpr int kThreads = 4;
  std::vector<std::vector<std::shared_ptr<Procedure>>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 10; ++round) {
        for (int p = 0; p < 8; ++p) {
          const auto library = chain->load_procedure(fmt::format("P{}", p), std::vector<std::string>{"NONE", "LIB"});
          const auto in_memory = chain->load_procedure(fmt::format("M{}", p));
          if (round == 0) {
            seen[t].push_back(library);
            seen[t].push_back(in_memory);
          }
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]);
  for (const auto& proc : seen[0]) EXPECT_NE(proc, nullptr);
}

// The steps, DD statements, blocks and procedures of a parse share their
// storage: each stays whole after its job is gone and is released on a
// thread of its own.
TEST(Concurrency, ModelObjectsOutliveTheirJobOnOtherThreads) {
  constexpr int kSteps = 200;
  std::string jcl = "//J JOB\n//P PROC\n//PS EXEC PGM=INPROC\n//PEND\n//OUT1 OUTPUT CLASS=A\n";
  for (int i = 0; i < kSteps; ++i) {
    jcl += fmt::format("// IF RC = {} THEN\n//S{} EXEC PGM=PROG{}\n//DD{} DD DSN=A.LONG.DATASET.NAME{},DISP=(NEW,CATLG)\n"
                       "// ENDIF\n",
                       i, i, i, i, i);
  }
  auto job = parse_jcl(jcl);
  std::vector<std::shared_ptr<ConditionalBlock>> blocks = job->conditionals;
  std::vector<std::shared_ptr<Step>> steps = iter_execution_steps(job->steps);
  std::shared_ptr<Procedure> proc = job->get_procedure("P");
  std::shared_ptr<OutputStatement> output = job->output_statements.at(0);
  ASSERT_EQ(steps.size(), static_cast<std::size_t>(kSteps));
  job.reset();
  constexpr int kThreads = 4;
  std::atomic<int> wrong = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = t; i < kSteps; i += kThreads) {
        const auto at = static_cast<std::size_t>(i);
        std::shared_ptr<Step> step = std::move(steps[at]);
        std::shared_ptr<ConditionalBlock> block = std::move(blocks[at]);
        std::shared_ptr<DDStatement> dd = step->dd_statements.at(0);
        step.reset();
        if (block->condition != fmt::format("RC = {}", i) ||
            dd->dataset_name != fmt::format("A.LONG.DATASET.NAME{}", i) ||
            dd->_disp_tokens() != std::vector<std::string>{"NEW", "CATLG"}) {
          ++wrong;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(proc->steps.size(), 1u);
  EXPECT_EQ(output->name, "OUT1");
}


TEST(Concurrency, BuiltinTemplatesParsedOnceServeEveryThread) {
  // The threads' first lookups race to have the templates parsed; each job
  // then holds a copy of its own, which its explosion reads.
  constexpr int kThreads = 4;
  constexpr int kRounds = 10;
  const testing::TempDir base;
  const std::string jcl =
      "//J JOB\n//S1 EXEC DSNUPROC,SYSTEM=DB2P\n//S2 EXEC IGYWCLG,GOPGM=PAY\n//S3 EXEC IMSBATCH,MBR=PAY01\n";
  std::vector<std::vector<std::string>> dumps(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const auto job = parse_jcl(jcl, {.proc_base_path = base.path()});
        // The job's own copies: a symbol no statement uses, set on every
        // thread (a race, were the copies one).
        for (const auto& proc : job->procedures) proc->parameters.set("UNUSED", std::string("1"));
        dumps[static_cast<std::size_t>(t)].push_back(dump_job(*explode_job(*job)));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const std::string expected = dumps.front().front();
  EXPECT_NE(expected.find("DSNUTILB"), std::string::npos);
  EXPECT_NE(expected.find("DFSRRC00"), std::string::npos);
  for (const auto& mine : dumps) {
    for (const auto& dump : mine) EXPECT_EQ(dump, expected);
  }
}

TEST(Concurrency, ExplosionsReadTheTemplatesWhileThreadsShareOneLoader) {
  // Jobs that hold no template: each explosion reads the one parsed for the
  // process, on every thread at once. Meanwhile the threads ask one built-in
  // loader for its copies, which it makes once and gives to all of them.
  constexpr int kThreads = 4;
  constexpr int kRounds = 10;
  const testing::TempDir base;
  const std::string jcl =
      "//J JOB\n//S1 EXEC DSNHICOB,MEM=PAY\n//S2 EXEC IGYWCL\n//COBOL.SYSIN DD DSN=MY.SRC(PAY),DISP=SHR\n"
      "//S3 EXEC DFSMPR\n";
  const auto job = parse_jcl(jcl, {.proc_base_path = base.path(), .enable_external_procs = false});
  ASSERT_TRUE(job->procedures.empty());
  const auto shared = create_builtin_proc_loader();
  std::vector<std::vector<std::string>> dumps(kThreads);
  std::vector<std::vector<const Procedure*>> copies(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const auto i = static_cast<std::size_t>(t);
      for (int round = 0; round < kRounds; ++round) {
        dumps[i].push_back(dump_job(*explode_job(*job)));
        for (const char* name : {"DSNHICOB", "IGYWCL", "DFSMPR", "COBUCL"}) {
          copies[i].push_back(shared->load_procedure(name).get());
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const std::string expected = dumps.front().front();
  EXPECT_NE(expected.find("DSNHPC"), std::string::npos);
  EXPECT_NE(expected.find("MY.SRC(PAY)"), std::string::npos);
  for (std::size_t t = 0; t < dumps.size(); ++t) {
    for (const auto& dump : dumps[t]) EXPECT_EQ(dump, expected);
    EXPECT_EQ(copies[t], copies.front());
  }
}

}  // namespace
}  // namespace corvane
