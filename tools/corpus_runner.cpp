// corvane corpus runner: parses every file under a folder with parse_jcl and
// reports the files that raise a JCLError, with totals and throughput.
//
//   corvane_corpus ../shared/corpus
//   corvane_corpus -j 4 ../shared/corpus    # four threads, one file each at a time
//   corvane_corpus --dump out/ ../shared/corpus  # also write each file's full dump
//
// Files are parsed on N threads (default 1); the report is the same whatever
// N is: failures in path order, totals, throughput (MB/s of the whole run and
// per thread) and the process's peak resident memory.
//
// --dump DIR writes, for each file, DIR/<relative path>.dump: the job dump plus
// what it leaves out (in-stream data, comments, warnings, SET values, JES
// statements) or the error raised. Two runs' folders compare with `diff -r`,
// which is how a change to the reader is shown to leave every result as it was.
//
// Only JCLError is caught: anything else (a crash, a sanitizer report, another
// exception) ends the run, so CI sees it.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "corvane/base/errors.hpp"
#include "corvane/frontend/parser.hpp"
#include "corvane/base/utils.hpp"
#include "corvane/model/dump.hpp"
#include "corvane/model/ftp_input.hpp"
#include "corvane/assembly/jes_statements.hpp"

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

  void add(const Totals& o) {
    files += o.files;
    failed += o.failed;
    bytes += o.bytes;
    steps += o.steps;
    warnings += o.warnings;
    for (const auto& [kind, count] : o.errors_by_kind) errors_by_kind[kind] += count;
  }
};

// The parts of a step list the job dump summarises, written out in full.
void dump_step_details(const std::vector<corvane::StepItem>& items, std::string& out) {
  for (const auto& step : corvane::iter_execution_steps(items)) {
    out += "STEP " + step->name + "\n";
    for (const auto& c : step->comments) out += "  comment " + c + "\n";
    auto dd_details = [&](const corvane::DDStatement& dd) {
      out += "  DD " + dd.name + " " + std::to_string(dd.line_number) + "\n";
      for (const auto& c : dd.comments) out += "    comment " + c + "\n";
      // In-stream data as written, but never an FTP login in the clear.
      if (dd.inline_data) out += "    data <<" + corvane::mask_ftp_logins(*step, dd.name, *dd.inline_data) + ">>\n";
    };
    for (const auto& dd : step->dd_statements) if (dd) dd_details(*dd);
    for (auto&& entry : step->dd_overrides) {
      out += "  override " + entry.first + "\n";
      if (entry.second) dd_details(*entry.second);
    }
  }
}

std::string full_dump(const corvane::Job& job) {
  std::string out = corvane::dump_job(job);
  dump_step_details(job.steps, out);
  for (const auto& proc : job.procedures) {
    if (!proc) continue;
    out += "PROC " + proc->name + "\n";
    dump_step_details(proc->steps, out);
  }
  for (const auto& dd : job.joblib_dds) if (dd) out += "JOBLIB " + dd->name + "\n";
  if (job.accounting_info) out += "accounting " + *job.accounting_info + "\n";
  for (auto&& entry : job.set_statements) out += "SET " + entry.first + "=" + entry.second + "\n";
  if (job.jcllib_order) for (const auto& lib : *job.jcllib_order) out += "JCLLIB " + lib + "\n";
  for (const auto& inc : job.includes) out += "INCLUDE " + inc.member + " " + std::to_string(inc.line_number) + "\n";
  for (const auto& c : job.comments) out += "comment " + std::to_string(c.line_number) + " " + c.text + "\n";
  for (const auto& s : job.exported_symbols) out += "EXPORT " + s + "\n";
  for (const auto& w : job.warnings) out += "warning " + w + "\n";
  for (const auto& r : job.unresolved_output_refs)
    out += "unresolved " + r.step_name + " " + r.output_name + " " + std::to_string(r.line_number) + "\n";
  for (const auto& s : job.jes_statements)
    out += "JES " + s.type + " " + s.name + " " + std::to_string(s.line_number) + " " +
           corvane::dump_parameters(s.parameters) + "\n";
  for (const auto& s : job.jes_typed_statements)
    if (s) out += "JESTYPED " + s->name + " " + std::to_string(s->line_number) + " " + s->raw + "\n";
  return out;
}

// Parses one file into its jobs; returns the failure line to print, or "".
// With a dump folder, writes the file's full dump (each job's, in order, or
// the error) there.
std::string read_file(const fs::path& path, const fs::path& root, const fs::path* dump_dir, Totals& totals) {
  const std::string text = corvane::read_source(path);
  totals.bytes += text.size();
  ++totals.files;
  std::string failure;
  std::string dump;
  try {
    // Each JOB of a stream is a job of its own, as z/OS runs it.
    const auto jobs = corvane::parse_jobs(text);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      const corvane::Job& job = *jobs[i];
      totals.steps += corvane::iter_execution_steps(job.steps).size();
      totals.warnings += job.warnings.size();
      if (!dump_dir) continue;
      if (jobs.size() > 1) dump += fmt::format("=== job {} of {}\n", i + 1, jobs.size());
      dump += full_dump(job);
    }
  } catch (const corvane::JCLError& e) {
    ++totals.failed;
    ++totals.errors_by_kind[kind_of(e)];
    failure = fs::relative(path, root).string() + ": " + e.what() + "\n";
    dump = std::string(kind_of(e)) + ": " + e.what() + "\n";
  }
  if (dump_dir) {
    fs::path out = *dump_dir / fs::relative(path, root);
    out += ".dump";
    fs::create_directories(out.parent_path());
    std::ofstream(out, std::ios::binary) << dump;
  }
  return failure;
}

// Peak resident memory of the process in bytes (Linux reports kilobytes).
std::uintmax_t peak_memory_bytes() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return static_cast<std::uintmax_t>(usage.ru_maxrss) * 1024u;
}

int usage() {
  std::cerr << "usage: corvane_corpus [-j N] [--dump OUT] DIR\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = 1;
  const char* dir = nullptr;
  std::optional<fs::path> dump_dir;
  for (int a = 1; a < argc; ++a) {
    const std::string_view arg = argv[a];
    if (arg == "-j" && a + 1 < argc) {
      const std::string_view n = argv[++a];
      const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), threads);
      if (ec != std::errc() || end != n.data() + n.size() || threads == 0 || threads > 256) return usage();
    } else if (arg == "--dump" && a + 1 < argc) {
      dump_dir = argv[++a];
    } else if (dir == nullptr && !arg.starts_with('-')) {
      dir = argv[a];
    } else {
      return usage();
    }
  }
  if (dir == nullptr) return usage();
  const fs::path root = dir;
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

  // Each thread takes the next file; failures are kept by file so that they
  // print in path order whatever the threads' timing.
  std::vector<std::string> failures(paths.size());
  std::vector<Totals> per_thread(threads);
  std::atomic<std::size_t> next{0};
  auto work = [&](Totals& mine) {
    for (std::size_t i; (i = next.fetch_add(1)) < paths.size();) failures[i] = read_file(paths[i], root, dump_dir ? &*dump_dir : nullptr, mine);
  };
  const auto start = std::chrono::steady_clock::now();
  if (threads == 1) {
    work(per_thread[0]);
  } else {
    std::vector<std::jthread> pool;
    pool.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work, std::ref(per_thread[t]));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const auto& t : per_thread) totals.add(t);
  for (const auto& f : failures) std::cout << f;

  const double mb = static_cast<double>(totals.bytes) / 1e6;
  const double rate = seconds > 0 ? mb / seconds : 0.0;
  std::cout << fmt::format("\nfiles: {} ({} failed, {} skipped over 16 MiB)\n", totals.files, totals.failed,
                           totals.skipped)
            << fmt::format("steps: {}\nwarnings: {}\n", totals.steps, totals.warnings)
            << fmt::format("threads: {}\nMB: {:.3f}\nseconds: {:.3f}\nMB/s: {:.1f}\nMB/s per thread: {:.1f}\n",
                           threads, mb, seconds, rate, rate / threads)
            << fmt::format("peak memory: {:.1f} MB\n", static_cast<double>(peak_memory_bytes()) / 1e6);
  for (const auto& [kind, count] : totals.errors_by_kind) std::cout << fmt::format("{}: {}\n", kind, count);
  return EXIT_SUCCESS;
}
