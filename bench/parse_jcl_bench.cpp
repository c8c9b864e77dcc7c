// parse_jcl throughput: whole job streams (records, continuations, statements,
// job assembly and the post-parse passes), in bytes of JCL per second.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "corvane/frontend/parser.hpp"
#include "jcl_generator.hpp"

namespace {

using corvane::bench::generate_jcl;

void parse_repeatedly(benchmark::State& state, const std::string& text) {
  std::size_t steps = 0;
  for (auto _ : state) {
    const auto job = corvane::parse_jcl(text);
    steps += job->steps.size();
    benchmark::DoNotOptimize(steps);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// Every feature of the generator: OUTPUT statements and references, JES2 and
// JES3 statements, an inline procedure, SET chains and sequence numbers.
void BM_ParseJcl(benchmark::State& state) {
  parse_repeatedly(state, generate_jcl(static_cast<std::size_t>(state.range(0)), 5, corvane::bench::kAllFeatures));
}

// The plain generated text the statement-reading benchmarks read, for comparison.
void BM_ParseJclPlain(benchmark::State& state) {
  parse_repeatedly(state, generate_jcl(static_cast<std::size_t>(state.range(0)), 6));
}

// The statement-dense stream of the generator (jobs of steps with several DDs,
// continued DCB/SPACE operands, symbols, comments), one per size and seed,
// built once: the texts of 64 MiB take a while to generate.
const std::string& dense_text(std::size_t bytes, unsigned seed) {
  static std::mutex mutex;
  static std::map<std::pair<std::size_t, unsigned>, std::string> texts;
  const std::lock_guard lock(mutex);
  auto [it, added] = texts.try_emplace({bytes, seed});
  if (added) it->second = generate_jcl(bytes, seed, corvane::bench::kAllFeatures);
  return it->second;
}

// CPU time of the calling thread, in seconds: with several threads the wall
// clock also counts the time a thread waits for a core, which says nothing
// about what the parses share.
double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The minor page faults of the calling thread so far.
long thread_minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// What reading costs at the least: one std::string per line.
std::size_t split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.emplace_back(text, start, end - start);
    start = end + 1;
  }
  return lines.size();
}

// parse_jcl beside splitting the same text into lines, in the same run: the
// time is parse_jcl's; the counters give both rates and their ratio. With
// Threads(4) each thread reads a text of its own, so the rate per thread
// shows whether anything shared slows the parses down; parse_cpu_MBps is that
// rate in the thread's own CPU time, which a busy machine does not blur.
// parse_faults_per_MiB counts the page faults a parse takes on its thread:
// memory it frees and takes again, from one parse to the next, should cost
// none (a first parse in a process: bench/first_parse).
void BM_ParseVsSplit(benchmark::State& state) {
  const std::string& text = dense_text(static_cast<std::size_t>(state.range(0)), 7 + static_cast<unsigned>(state.thread_index()));
  using clock = std::chrono::steady_clock;
  double parse_seconds = 0;
  double split_seconds = 0;
  double parse_cpu_seconds = 0;
  long parse_faults = 0;
  std::size_t sink = 0;
  for (auto _ : state) {
    const auto t0 = clock::now();
    sink += split_lines(text);
    const auto t1 = clock::now();
    const double cpu0 = thread_cpu_seconds();
    const long faults0 = thread_minor_faults();
    sink += corvane::parse_jcl(text)->steps.size();
    parse_faults += thread_minor_faults() - faults0;
    parse_cpu_seconds += thread_cpu_seconds() - cpu0;
    const auto t2 = clock::now();
    split_seconds += std::chrono::duration<double>(t1 - t0).count();
    const double parse = std::chrono::duration<double>(t2 - t1).count();
    parse_seconds += parse;
    state.SetIterationTime(parse);
    benchmark::DoNotOptimize(sink);
  }
  const double mb = static_cast<double>(text.size()) * static_cast<double>(state.iterations()) / 1e6;
  state.counters["parse_MBps"] = benchmark::Counter(parse_seconds > 0 ? mb / parse_seconds : 0, benchmark::Counter::kAvgThreads);
  state.counters["parse_cpu_MBps"] =
      benchmark::Counter(parse_cpu_seconds > 0 ? mb / parse_cpu_seconds : 0, benchmark::Counter::kAvgThreads);
  state.counters["parse_faults_per_MiB"] = benchmark::Counter(
      static_cast<double>(parse_faults) / (static_cast<double>(text.size()) / (1 << 20)) /
          static_cast<double>(state.iterations()),
      benchmark::Counter::kAvgThreads);
  state.counters["split_MBps"] = benchmark::Counter(split_seconds > 0 ? mb / split_seconds : 0, benchmark::Counter::kAvgThreads);
  state.counters["parse_over_split"] =
      benchmark::Counter(split_seconds > 0 ? parse_seconds / split_seconds : 0, benchmark::Counter::kAvgThreads);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

constexpr int64_t kMin = 64 << 10;
constexpr int64_t kMax = 16 << 20;

BENCHMARK(BM_ParseJcl)->RangeMultiplier(4)->Range(kMin, kMax)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseVsSplit)->RangeMultiplier(4)->Range(1 << 20, 64 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseVsSplit)->Arg(4 << 20)->Threads(4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseJclPlain)->RangeMultiplier(4)->Range(kMin, kMax)->Unit(benchmark::kMillisecond);

}  // namespace
