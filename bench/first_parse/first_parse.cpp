// One parse in a fresh process: the page faults and the time of the first
// parse_jcl a process makes, beside splitting the same text into lines.
//
//   corvane_first_parse                      # the 4 MiB dense stream, seed 7, on the main thread
//   corvane_first_parse --worker --parses 3  # on a worker thread, then twice more on new ones
//   corvane_first_parse --split              # the split alone, for the baseline
//   corvane_first_parse --file deck.jcl      # a deck of one's own
//
// A first parse pays for every page it touches, and page faults are a large
// part of a one-shot run; a process that parses again shows whether the
// memory freed by one parse serves the next. The faults are the thread's own
// (getrusage RUSAGE_THREAD), so a worker's count leaves out the thread's
// creation. Each run prints one line of figures; run it several times, in
// alternation with --split, since one process gives one sample.
//
// The generated text is written by a child process and read back from a file
// here, as a one-shot run reads its deck: generating it in this process would
// leave malloc's thresholds raised by the large strings it freed, and every
// later figure would describe a process no user runs.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "corvane/frontend/parser.hpp"
#include "jcl_generator.hpp"

namespace {

struct Sample {
  long faults = 0;
  double seconds = 0;
};

long thread_minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

template <typename Work>
Sample measure(Work&& work) {
  const long faults = thread_minor_faults();
  const auto start = std::chrono::steady_clock::now();
  work();
  const auto stop = std::chrono::steady_clock::now();
  return {thread_minor_faults() - faults, std::chrono::duration<double>(stop - start).count()};
}

// What reading costs at the least: one std::string per line (as the
// benchmark's parse-versus-split comparison does).
std::size_t split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines.size();
}

// Writes the generated text to a new temporary file, from a child process,
// and returns the file's path.
std::filesystem::path write_generated(std::size_t bytes, unsigned seed) {
  char path[] = "/tmp/corvane_first_parse_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) std::exit(1);
  close(fd);
  const pid_t child = fork();
  if (child == 0) {
    std::ofstream(path, std::ios::binary) << corvane::bench::generate_jcl(bytes, seed, corvane::bench::kAllFeatures);
    _exit(0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || status != 0) std::exit(1);
  return path;
}

[[noreturn]] void usage() {
  std::fputs("usage: corvane_first_parse [--bytes N] [--seed S] [--file PATH] [--worker] [--parses K] [--split]\n",
             stderr);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t bytes = std::size_t{4} << 20;
  unsigned seed = 7;
  const char* file = nullptr;
  bool worker = false;
  bool split = false;
  int parses = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--bytes" && has_value) bytes = std::strtoull(argv[++i], nullptr, 10);
    else if (arg == "--seed" && has_value) seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    else if (arg == "--file" && has_value) file = argv[++i];
    else if (arg == "--parses" && has_value) parses = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--worker") worker = true;
    else if (arg == "--split") split = true;
    else usage();
  }

  const std::filesystem::path path = file != nullptr ? std::filesystem::path(file) : write_generated(bytes, seed);
  std::string text;
  const Sample read = measure([&] { text = corvane::read_source(corvane::Source(path)); });
  if (file == nullptr) std::filesystem::remove(path);
  const double mib = static_cast<double>(text.size()) / (1 << 20);

  std::size_t sink = 0;
  std::vector<Sample> samples;
  for (int k = 0; k < parses; ++k) {
    const auto run = [&] {
      samples.push_back(measure([&] {
        if (split) sink += split_lines(text);
        else sink += corvane::parse_jcl(text)->steps.size();
      }));
    };
    if (worker) std::thread(run).join();
    else run();
  }

  std::printf("%s %s input_MiB=%.2f", split ? "split" : "parse", worker ? "worker" : "main", mib);
  std::printf(" read: ms=%.2f faults_per_MiB=%.0f", read.seconds * 1e3, static_cast<double>(read.faults) / mib);
  for (std::size_t k = 0; k < samples.size(); ++k) {
    std::printf(" #%zu: ms=%.2f faults_per_MiB=%.0f", k + 1, samples[k].seconds * 1e3,
                static_cast<double>(samples[k].faults) / mib);
  }
  std::printf(" (%zu)\n", sink);
  return 0;
}
