// SET-value resolution throughput over long values full of symbol references.
#include <benchmark/benchmark.h>

#include <string>

#include "corvane/assembly/model_factories.hpp"

namespace {

// Cycles through three kinds of reference, each followed by a comma: refs = 3 gives
// "&HLQ..DATA,&&TEMP,&UNKNOWN.X,", which is 29 bytes.
std::string make_value(std::size_t refs) {
  std::string value;
  for (std::size_t i = 0; i < refs; ++i) {
    value += (i % 3 == 0) ? "&HLQ..DATA" : (i % 3 == 1) ? "&&TEMP" : "&UNKNOWN.X";
    value += ',';
  }
  return value;
}

void BM_ResolveSetValue(benchmark::State& state) {
  corvane::OrderedMap<std::string> known;
  // Of the names in the value only HLQ is defined; UNKNOWN is left out on purpose to give lookups
  // that miss, and ENV is never referenced.
  known.set("HLQ", "CORP.PROD");
  known.set("ENV", "TEST");
  const std::string value = make_value(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(corvane::_resolve_set_value(value, known));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(value.size()));
}
// The argument counts references, not bytes: 8, 64, 512, 4096 and 32,768.
BENCHMARK(BM_ResolveSetValue)->RangeMultiplier(8)->Range(8, 8 << 12);

void BM_HasUnresolvedSymbolRef(benchmark::State& state) {
  // Only "&&" pairs: the scan has to run to the end.
  std::string value;
  // Each round adds 9 bytes, so the largest argument, 32,768, makes a value of 294,912 bytes.
  for (int i = 0; i < state.range(0); ++i) value += "&&TEMP.A,";
  for (auto _ : state) benchmark::DoNotOptimize(corvane::_has_unresolved_symbol_ref(value));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(value.size()));
}
BENCHMARK(BM_HasUnresolvedSymbolRef)->RangeMultiplier(8)->Range(8, 8 << 12);

}  // namespace
