// Reading a deck that is not UTF-8: the Latin-1 decoding alone, and a whole
// read of such a file (read, the UTF-8 check that fails, the decoding), in
// bytes of text per second. The text is the statement-dense stream with a
// Latin-1 byte in every comment record and a fourth of its data records.
// Instructions per byte: run the decoding under callgrind (valgrind
// --tool=callgrind --toggle-collect='corvane::text::latin1_to_utf8*' with
// --benchmark_filter=BM_DecodeLatin1/4194304) and divide the instructions by
// the calls and the bytes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "corvane/base/text.hpp"
#include "corvane/base/utils.hpp"
#include "jcl_generator.hpp"

namespace {

std::string latin1_text(std::size_t bytes) {
  corvane::bench::JclFeatures features = corvane::bench::kAllFeatures;
  features.latin1_bytes = true;
  return corvane::bench::generate_jcl(bytes, 7, features);
}

void report(benchmark::State& state, const std::string& text) {
  const auto high = std::count_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  state.counters["high_bytes_per_KiB"] = static_cast<double>(high) / (static_cast<double>(text.size()) / 1024);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_DecodeLatin1(benchmark::State& state) {
  const std::string text = latin1_text(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::string utf8 = corvane::text::latin1_to_utf8(text);
    benchmark::DoNotOptimize(utf8);
  }
  report(state, text);
}
BENCHMARK(BM_DecodeLatin1)->Arg(64 << 10)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

void BM_ReadLatin1File(benchmark::State& state) {
  const std::string text = latin1_text(static_cast<std::size_t>(state.range(0)));
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("corvane_bench_latin1_" + std::to_string(getpid()) + ".jcl");
  std::ofstream(path, std::ios::binary) << text;
  for (auto _ : state) {
    std::string utf8 = corvane::read_source(corvane::Source(path));
    benchmark::DoNotOptimize(utf8);
  }
  std::filesystem::remove(path);
  report(state, text);
}
BENCHMARK(BM_ReadLatin1File)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
