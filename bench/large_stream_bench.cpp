// parse_jcl on a 100 MB job stream: the time of one whole parse and how much
// the parse adds to the process's peak memory. Each iteration takes seconds
// and the text alone is 100 MB, so the benchmark is registered only when
// CORVANE_BENCH_LARGE is set:
//
//   CORVANE_BENCH_LARGE=1 build/bench/corvane_bench --benchmark_filter=LargeStream
//
// Peak memory: the high-water mark of the resident set is reset after the
// text is generated (/proc/self/clear_refs), so what the counters show is the
// parse's own peak above what was resident before it; where the reset is not
// available, the growth of getrusage's ru_maxrss stands in (a lower bound).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "corvane/frontend/parser.hpp"
#include "jcl_generator.hpp"

namespace {

// A field of /proc/self/status in KiB ("VmHWM", "VmRSS"), or nothing.
std::optional<long> status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  }
  return std::nullopt;
}

// Resets the peak-RSS mark to the present resident set; false when the
// kernel does not offer it.
bool reset_peak() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5" << std::flush); }

long maxrss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_ParseJclLargeStream(benchmark::State& state) {
  const std::string text =
      corvane::bench::generate_jcl(static_cast<std::size_t>(state.range(0)), 11, corvane::bench::kAllFeatures);
  long growth_kib = 0;
  std::size_t steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const bool reset = reset_peak() && status_kib("VmHWM").has_value();
    const long before = reset ? status_kib("VmRSS").value_or(0) : maxrss_kib();
    state.ResumeTiming();
    {
      const auto job = corvane::parse_jcl(text);
      steps = job->steps.size();
      benchmark::DoNotOptimize(steps);
    }
    state.PauseTiming();
    const long after = reset ? status_kib("VmHWM").value_or(0) : maxrss_kib();
    growth_kib = std::max(growth_kib, after - before);
    state.ResumeTiming();
  }
  const double input_mib = static_cast<double>(text.size()) / (1 << 20);
  state.counters["input_MiB"] = input_mib;
  state.counters["peak_growth_MiB"] = static_cast<double>(growth_kib) / 1024;
  state.counters["growth_per_input_byte"] = static_cast<double>(growth_kib) / 1024 / input_mib;
  state.counters["top_level_items"] = static_cast<double>(steps);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

const bool registered = [] {
  const char* large = std::getenv("CORVANE_BENCH_LARGE");
  if (large && *large) {
    benchmark::RegisterBenchmark("BM_ParseJclLargeStream", BM_ParseJclLargeStream)
        ->Arg(int64_t{100} << 20)
        ->Iterations(2)
        ->Unit(benchmark::kSecond);
  }
  return true;
}();

}  // namespace
