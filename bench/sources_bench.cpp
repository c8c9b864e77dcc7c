// Procedure and member sources: parse_jcl of a job whose steps call library
// procedures (each member file read and parsed once per parse), INCLUDE
// splicing from member files, and a call of a built-in procedure template.
// Reported in bytes of job text per second, and calls per second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <fmt/format.h>

#include "corvane/frontend/parser.hpp"
#include "corvane/sources/builtin_procs.hpp"
#include "corvane/sources/include_loader.hpp"

namespace {

namespace fs = std::filesystem;

// A library tree under the temporary directory, removed at the end.
class LibraryTree {
 public:
  LibraryTree() {
    std::random_device rd;
    base_ = fs::temp_directory_path() / fmt::format("corvane-bench-{}", rd());
    fs::create_directories(base_ / "PROD.PROCLIB");
  }
  ~LibraryTree() {
    std::error_code ec;
    fs::remove_all(base_, ec);
  }
  LibraryTree(const LibraryTree&) = delete;
  LibraryTree& operator=(const LibraryTree&) = delete;

  void write(const std::string& relative, const std::string& content) const {
    std::ofstream(base_ / relative, std::ios::binary) << content;
  }
  const fs::path& base() const { return base_; }

 private:
  fs::path base_;
};

// `procedures` members P000.. of three steps each, and a job of `steps` steps
// calling them in turn, each with an override DD.
std::string write_procedures_and_job(const LibraryTree& tree, int procedures, int steps) {
  for (int p = 0; p < procedures; ++p) {
    tree.write(fmt::format("PROD.PROCLIB/P{:03}.jcl", p),
               fmt::format("//P{0:03} PROC ENV=TEST,HLQ=PROD\n"
                           "//EXTRACT EXEC PGM=EXTR{0:03},PARM='&ENV'\n"
                           "//IN      DD DSN=&HLQ..P{0:03}.INPUT,DISP=SHR\n"
                           "//OUT     DD DSN=&&WORK,DISP=(NEW,PASS),SPACE=(CYL,(5,5))\n"
                           "//SORT    EXEC PGM=SORT,COND=(4,LT,EXTRACT)\n"
                           "//SORTIN  DD DSN=&&WORK,DISP=(OLD,DELETE)\n"
                           "//SORTOUT DD DSN=&HLQ..P{0:03}.SORTED,DISP=(NEW,CATLG,DELETE)\n"
                           "//REPORT  EXEC PGM=RPT{0:03}\n"
                           "//SYSOUT  DD SYSOUT=*\n"
                           "//        PEND\n",
                           p));
  }
  std::string job = "//BIGJOB   JOB (ACCT),'MANY CALLS',CLASS=A\n//PROCS    JCLLIB ORDER=(OTHER.PROCLIB,PROD.PROCLIB)\n";
  for (int s = 0; s < steps; ++s) {
    job += fmt::format("//S{:04}    EXEC P{:03},ENV=PROD\n//EXTRACT.IN DD DSN=PROD.S{:04}.INPUT,DISP=SHR\n", s,
                       s % procedures, s);
  }
  return job;
}

void BM_ParseJclWithLibraryProcedures(benchmark::State& state) {
  const LibraryTree tree;
  const int procedures = static_cast<int>(state.range(0));
  const std::string job = write_procedures_and_job(tree, procedures, static_cast<int>(state.range(1)));
  std::size_t loaded = 0;
  for (auto _ : state) {
    const auto parsed = corvane::parse_jcl(job, {.proc_base_path = tree.base()});
    loaded = parsed->procedures.size();
    benchmark::DoNotOptimize(loaded);
  }
  if (loaded != static_cast<std::size_t>(procedures)) state.SkipWithError("not every procedure was loaded");
  state.counters["procedures"] = static_cast<double>(loaded);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(job.size()));
}

// A job of `range(0)` INCLUDE records naming 20 members in turn, each member a
// few SET and OUTPUT statements, read from member files.
void BM_ResolveIncludesFromFiles(benchmark::State& state) {
  const LibraryTree tree;
  for (int m = 0; m < 20; ++m) {
    tree.write(fmt::format("PROD.PROCLIB/M{:02}.jcl", m),
               fmt::format("//         SET V{0:02}=VALUE{0:02}\n//OUT{0:02}    OUTPUT CLASS=A,DEST=LOCAL\n", m));
  }
  std::string job = "//INCJOB   JOB (ACCT),CLASS=A\n//PROCS    JCLLIB ORDER=(PROD.PROCLIB)\n";
  for (int64_t i = 0; i < state.range(0); ++i) job += fmt::format("//         INCLUDE MEMBER=M{:02}\n", i % 20);
  corvane::JCLLIBMemberLoader members(tree.base());
  const corvane::LibraryList libraries = std::vector<std::string>{"PROD.PROCLIB"};
  for (auto _ : state) {
    std::string out = corvane::resolve_includes(job, members, libraries);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(job.size()));
}

BENCHMARK(BM_ParseJclWithLibraryProcedures)->Args({10, 100})->Args({100, 1000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResolveIncludesFromFiles)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// What a job's call of a built-in template costs its parse: the new loader
// of the parse's chain and the template it gives, which the job keeps as a
// procedure of its own (a copy: the caller may change it). The explosion then
// finds the procedure among the job's own. After the first call in the
// process; the argument is the template's place in builtin_utility_procs().
// Instructions per call: run it under callgrind with
// --toggle-collect=*template_call* and take the difference of two runs.
[[gnu::noinline]] std::size_t template_call(const std::string& name) {
  const auto loader = corvane::create_builtin_proc_loader();
  return loader->load_procedure(name)->steps.size();
}

// The same call read by an explosion of a job that does not hold the
// procedure (its parse loaded none): the template parsed for the process,
// without a copy. Under callgrind: --toggle-collect=*template_read*.
[[gnu::noinline]] std::size_t template_read(const std::string& name) {
  const auto loader = corvane::create_builtin_proc_loader();
  return loader->read_procedure(name, std::nullopt)->steps.size();
}

template <std::size_t (*Call)(const std::string&)>
void BM_Template(benchmark::State& state) {
  auto it = corvane::builtin_utility_procs().begin();
  std::advance(it, state.range(0));
  const std::string name = (*it).first;
  std::size_t steps = Call(name);
  for (auto _ : state) {
    steps += Call(name);
    benchmark::DoNotOptimize(steps);
  }
  state.SetLabel(name);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
void BM_BuiltinTemplateCall(benchmark::State& state) { BM_Template<template_call>(state); }
void BM_BuiltinTemplateRead(benchmark::State& state) { BM_Template<template_read>(state); }
BENCHMARK(BM_BuiltinTemplateCall)->DenseRange(0, 9);
BENCHMARK(BM_BuiltinTemplateRead)->DenseRange(0, 9);

}  // namespace
