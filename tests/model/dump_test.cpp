#include "corvane/model/dump.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace corvane {
namespace {

std::shared_ptr<DDStatement> dd(std::string name, int line) {
  auto d = std::make_shared<DDStatement>();
  d->name = std::move(name);
  d->line_number = line;
  return d;
}

// A job built by hand may hold empty pointers where the parser never puts one;
// the dump passes over them as the model's own walks do.
TEST(DumpJob, SkipsEmptyEntriesOfEveryList) {
  Job job;
  job.name = "J";
  job.line_number = 1;
  job.joblib_dds = {nullptr, dd("JOBLIB", 2)};
  job.output_statements = {nullptr};

  auto step = std::make_shared<Step>();
  step->name = "S";
  step->line_number = 3;
  step->procedure = "P";
  step->dd_statements = {dd("A", 4), nullptr};
  step->dd_overrides.set("S1.NONE", std::shared_ptr<DDStatement>());
  step->dd_overrides.set("S1.B", dd("S1.B", 5));
  auto block = std::make_shared<ConditionalBlock>();
  block->condition = "RC = 0";
  block->line_number = 6;
  block->then_steps = {std::shared_ptr<Step>(), std::shared_ptr<ConditionalBlock>()};
  job.steps = {std::shared_ptr<Step>(), step, block};

  auto proc = std::make_shared<Procedure>();
  proc->name = "P";
  proc->line_number = 8;
  job.procedures = {nullptr, proc};

  EXPECT_EQ(dump_job(job),
            "JOB J line=1\n"
            "  DD JOBLIB line=2\n"
            "  STEP S line=3 PROC=P\n"
            "    DD A line=4\n"
            "    OVERRIDE S1.B line=5\n"
            "  IF RC = 0 line=6 tree=(none)\n"
            "    THEN\n"
            "  PROC P line=8\n");
}

// In-stream data is its records joined by line feeds: "" is one blank record,
// and a DD whose data holds no record has none.
TEST(DumpJob, CountsTheRecordsOfInStreamData) {
  struct Case {
    const char* label;
    std::optional<std::string> data;
    const char* line;
  };
  const Case cases[] = {
      {"no records", std::nullopt, "    DD IN line=3\n"},
      {"one blank record", "", "    DD IN line=3 data=1\n"},
      {"one record", "A", "    DD IN line=3 data=1\n"},
      {"two blank records", "\n", "    DD IN line=3 data=2\n"},
      {"a record after a blank one", "\nB", "    DD IN line=3 data=2\n"},
  };
  for (const auto& c : cases) {
    Job job;
    job.name = "J";
    job.line_number = 1;
    auto step = std::make_shared<Step>();
    step->name = "S";
    step->line_number = 2;
    auto in = dd("IN", 3);
    in->inline_data = c.data;
    step->dd_statements = {in};
    job.steps = {step};
    EXPECT_EQ(dump_job(job), std::string("JOB J line=1\n  STEP S line=2\n") + c.line) << c.label;
  }
}

}  // namespace
}  // namespace corvane
