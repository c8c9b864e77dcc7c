// Throughput of &NAME substitution on the dataset names and PARM texts of a
// typical exploded job.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "corvane/symbols/substitution.hpp"

namespace {

// Both benchmarks time substitute_symbols against the same scope, built before the timed loop from
// EXEC overrides, procedure parameters, SET symbols and a mock system provider. One cycles through
// short texts and collects warnings; the other feeds a single text of growing length and passes no
// options.
corvane::SymbolScope bench_scope() {
  corvane::SymbolScope scope;
  scope.exec_overrides = {{"MEM", std::string("PAYROLL")}, {"UNITS", std::vector<std::string>{"SYSDA", "2"}}};
  // MEM is also among the EXEC overrides, with another value, so its lookup meets a name defined
  // at two levels.
  scope.proc_params = {{"ENV", std::string("PROD")}, {"MODE", std::string("BATCH")}, {"MEM", std::string("DFLT")}};
  scope.set_symbols = {{"HLQ", "SYS1.APPL"}, {"RUNDATE", "D261214"}, {"REGION", "0M"}};
  scope.system_provider = std::make_shared<corvane::MockSystemSymbolProvider>();
  return scope;
}

// A mix of texts with several references, "&&" temporaries and no symbols at all.
std::vector<std::string> bench_texts(int count) {
  const char* const shapes[] = {
      "&HLQ..&ENV..LOADLIB(&MEM)",
      "'&SYSUID,&RUNDATE,MODE=&MODE,REGION=&REGION'",
      "&&TEMP&MEM",
      "PROD.PAYROLL.MASTER.G0001V00",
      "&HLQ..&ENV..REPORT.&RUNDATE..&SYSJOBNAME",
      "UNIT=&UNITS,VOL=SER=&NOPE",
      "'PARM WITH NO SYMBOLS, BUT QUITE A LOT OF TEXT IN IT'",
  };
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(count));
  // Wraps round the seven shapes: a count of 8 takes each shape once and the first one again.
  for (int i = 0; i < count; ++i) texts.emplace_back(shapes[i % std::size(shapes)]);
  return texts;
}

void BM_SubstituteSymbols(benchmark::State& state) {
  const auto scope = bench_scope();
  const auto texts = bench_texts(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  // Throughput counts the bytes read, not the length of the substituted results.
  for (const auto& t : texts) bytes += t.size();
  std::vector<std::string> warnings;
  for (auto _ : state) {
    for (const auto& t : texts) benchmark::DoNotOptimize(corvane::substitute_symbols(t, scope, {.warnings = &warnings}));
    // Emptied after each pass so that messages cannot pile up over the iterations.
    warnings.clear();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_SubstituteSymbols)->RangeMultiplier(8)->Range(8, 8 << 9);

// One long operand (a continued PARM): the single pass must stay linear.
void BM_SubstituteLongText(benchmark::State& state) {
  const auto scope = bench_scope();
  // Whole 24-character pieces are appended, so the text may overshoot: for 1024, 43 pieces give
  // 1032 bytes.
  std::string text;
  while (text.size() < static_cast<std::size_t>(state.range(0))) text += "&HLQ..&ENV..X&&T,&mem,& ";
  for (auto _ : state) benchmark::DoNotOptimize(corvane::substitute_symbols(text, scope));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SubstituteLongText)->RangeMultiplier(16)->Range(1 << 10, 1 << 20);

}  // namespace
