// Program-profile throughput: analyze_job over job streams rich in dataset
// utility steps, and single control texts built to be slow, in bytes per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "corvane/assembly/parser.hpp"
#include "corvane/program_profiles/dispatch.hpp"
#include "corvane/program_profiles/idcams.hpp"
#include "corvane/program_profiles/iehprogm.hpp"
#include "jcl_generator.hpp"

namespace {

// analyze_job over a parsed job; the bytes are those of the JCL text.
void BM_AnalyzeJob(benchmark::State& state) {
  const std::string text = corvane::bench::generate_jcl(static_cast<std::size_t>(state.range(0)), 15,
                                                         {.utility_control = true});
  const auto job = corvane::parse_jcl(text);
  std::size_t notes = 0;
  for (auto _ : state) {
    for (const auto& result : corvane::analyze_job(*job)) notes += result.analysis.notes.size();
    benchmark::DoNotOptimize(notes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// One step whose SYSIN holds `control`.
std::shared_ptr<corvane::Step> sysin_step(std::string control) {
  auto step = std::make_shared<corvane::Step>();
  step->name = "S";
  auto dd = std::make_shared<corvane::DDStatement>();
  dd->name = "SYSIN";
  dd->inline_data = std::move(control);
  step->dd_statements.push_back(dd);
  return step;
}

void analyze_repeatedly(benchmark::State& state, const corvane::ProgramProfile& profile, std::string control) {
  const auto step = sysin_step(std::move(control));
  for (auto _ : state) {
    auto analysis = profile.analyze(*step);
    benchmark::DoNotOptimize(analysis);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(step->dd_statements[0]->inline_data->size()));
}

// Many DEFINEs and no NAME( operand: each DEFINE looks for a name to the end
// of the text, which must not cost the rest of the text every time.
void BM_IdcamsDefinesWithoutNames(benchmark::State& state) {
  std::string control;
  for (int64_t i = 0; i < state.range(0); ++i) control += "  DEFINE GDG (LIMIT(5) SCRATCH)\n";
  analyze_repeatedly(state, corvane::IDCAMSProfile{}, std::move(control));
}

// Many DEFINEs, the one NAME( operand at the very end.
void BM_IdcamsDefinesNameAtEnd(benchmark::State& state) {
  std::string control;
  for (int64_t i = 0; i < state.range(0); ++i) control += "  DEFINE GDG (LIMIT(5) SCRATCH)\n";
  control += "  ALTER A.B NEWNAME(C.D)\n";
  analyze_repeatedly(state, corvane::IDCAMSProfile{}, std::move(control));
}

// Statement keywords on lines that never finish a statement, and one line as
// long as the whole text: the greedy rest-of-line patterns must stay linear.
void BM_IehprogmUnfinishedStatements(benchmark::State& state) {
  std::string control;
  for (int64_t i = 0; i < state.range(0); ++i) control += " SCRATCH VOL=3390=VOL001,PURGE DSNAME=\n";
  control += " CATLG " + std::string(static_cast<std::size_t>(state.range(0)) * 32, 'X') + "\n";
  analyze_repeatedly(state, corvane::IEHPROGMProfile{}, std::move(control));
}

BENCHMARK(BM_AnalyzeJob)->RangeMultiplier(4)->Range(64 << 10, 16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdcamsDefinesWithoutNames)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdcamsDefinesNameAtEnd)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IehprogmUnfinishedStatements)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);

}  // namespace
