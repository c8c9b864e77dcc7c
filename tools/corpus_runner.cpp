// corvane corpus runner: parses every file under a folder with parse_jcl and
// reports the files that raise a JCLError, with totals and throughput.
//
//   corvane_corpus ../shared/corpus
//
// Only JCLError is caught: anything else (a crash, a sanitizer report, another
// exception) ends the run, so CI sees it.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "corvane/base/errors.hpp"
#include "corvane/assembly/parser.hpp"
#include "corvane/base/utils.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kMaxFileBytes = 16u << 20;

const char* kind_of(const corvane::JCLError& e) {
  using namespace corvane;
  if (dynamic_cast<const JCLSyntaxError*>(&e)) return "JCLSyntaxError";
  if (dynamic_cast<const JCLStructureError*>(&e)) return "JCLStructureError";
  if (dynamic_cast<const JCLValidationError*>(&e)) return "JCLValidationError";
  if (dynamic_cast<const UndefinedSymbolError*>(&e)) return "UndefinedSymbolError";
  if (dynamic_cast<const ExplosionDepthError*>(&e)) return "ExplosionDepthError";
  if (dynamic_cast<const CircularProcedureError*>(&e)) return "CircularProcedureError";
  if (dynamic_cast<const ProcedureNotFoundError*>(&e)) return "ProcedureNotFoundError";
  return "JCLError";
}

struct Totals {
  std::size_t files = 0;
  std::size_t failed = 0;
  std::size_t skipped = 0;
  std::uintmax_t bytes = 0;
  std::size_t steps = 0;
  std::size_t warnings = 0;
  std::map<std::string, std::size_t> errors_by_kind;
};

void read_file(const fs::path& path, const fs::path& root, Totals& totals) {
  const std::string text = corvane::read_source(path);
  totals.bytes += text.size();
  ++totals.files;
  try {
    const auto job = corvane::parse_jcl(text);
    totals.steps += corvane::iter_execution_steps(job->steps).size();
    totals.warnings += job->warnings.size();
  } catch (const corvane::JCLError& e) {
    ++totals.failed;
    ++totals.errors_by_kind[kind_of(e)];
    std::cout << fs::relative(path, root).string() << ": " << e.what() << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: corvane_corpus DIR\n";
    return 2;
  }
  const fs::path root = argv[1];
  std::vector<fs::path> paths;
  Totals totals;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
    if (entry.file_size() > kMaxFileBytes) {
      ++totals.skipped;
      continue;
    }
    paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());

  const auto start = std::chrono::steady_clock::now();
  for (const auto& path : paths) read_file(path, root, totals);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const double mb = static_cast<double>(totals.bytes) / 1e6;
  std::cout << fmt::format("\nfiles: {} ({} failed, {} skipped over 16 MiB)\n", totals.files, totals.failed,
                           totals.skipped)
            << fmt::format("steps: {}\nwarnings: {}\n", totals.steps, totals.warnings)
            << fmt::format("MB: {:.3f}\nseconds: {:.3f}\nMB/s: {:.1f}\n", mb, seconds,
                           seconds > 0 ? mb / seconds : 0.0);
  for (const auto& [kind, count] : totals.errors_by_kind) std::cout << fmt::format("{}: {}\n", kind, count);
  return EXIT_SUCCESS;
}
