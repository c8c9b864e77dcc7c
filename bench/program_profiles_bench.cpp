// Program-profile throughput: analyze_job over job streams rich in dataset
// utility steps or in driver and tool steps, and single control texts built to
// be slow, in bytes per second.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "corvane/frontend/parser.hpp"
#include "corvane/program_profiles/dispatch.hpp"
#include "corvane/program_profiles/ftp.hpp"
#include "corvane/program_profiles/icetool.hpp"
#include "corvane/program_profiles/idcams.hpp"
#include "corvane/program_profiles/iehprogm.hpp"
#include "corvane/program_profiles/ikjeft01.hpp"
#include "jcl_generator.hpp"

namespace {

// analyze_job over a parsed job; the bytes are those of the JCL text.
void analyze_job_of(benchmark::State& state, const corvane::bench::JclFeatures& features) {
  const std::string text = corvane::bench::generate_jcl(static_cast<std::size_t>(state.range(0)), 15, features);
  const auto job = corvane::parse_jcl(text);
  std::size_t notes = 0;
  for (auto _ : state) {
    for (const auto& result : corvane::analyze_job(*job)) notes += result.analysis.notes.size();
    benchmark::DoNotOptimize(notes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_AnalyzeJob(benchmark::State& state) { analyze_job_of(state, {.utility_control = true}); }
void BM_AnalyzeJobTools(benchmark::State& state) { analyze_job_of(state, {.tool_control = true}); }

// One step whose SYSIN holds `control`.
std::shared_ptr<corvane::Step> sysin_step(std::string control) {
  auto step = std::make_shared<corvane::Step>();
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
  control += " CATLG ";
  control.append(static_cast<std::size_t>(state.range(0)) * 32, 'X');
  control += '\n';
  analyze_repeatedly(state, corvane::IEHPROGMProfile{}, std::move(control));
}

// CALL operands in both forms after an apostrophe that is never closed: the
// quoted form is tried at every CALL and must not cost the rest of the text.
void BM_TsoCalls(benchmark::State& state) {
  std::string control = "  CALL 'PROD.LOADLIB(PAYRPT)\n";
  for (int64_t i = 0; i < state.range(0); ++i) control += "  CALL PAYRPT,X\n  CALL *(PAYCALC)\n";
  analyze_repeatedly(state, corvane::IKJEFT01Profile{}, std::move(control));
}

// Logins whose user id stands alone, each followed by a run of blank records,
// and bare records after many OPENs: masking looks ahead once per record.
void BM_FtpLogins(benchmark::State& state) {
  std::string control;
  for (int64_t i = 0; i < state.range(0); ++i) control += "USER payops\n\n   \n\nsecret\nOPEN host\nbob pw\nPUT a\n";
  analyze_repeatedly(state, corvane::FTPProfile{}, std::move(control));
}

// ICETOOL operator lines as long as the whole text, FROM and TO on each.
void BM_IcetoolLongLines(benchmark::State& state) {
  std::string control;
  for (int64_t i = 0; i < 16; ++i) {
    control += "  COPY FROM(IN) " + std::string(static_cast<std::size_t>(state.range(0)), 'X') + " TO(OUT)\n";
  }
  analyze_repeatedly(state, corvane::ICETOOLProfile{}, std::move(control));
}

// Every profile over one control text of hostile records, in SYSIN, SYSTSIN
// and TOOLIN at once: records continued without end, lists never closed, FTP
// logins of bare records and bytes that are not UTF-8, so that every scan runs
// in its Latin-1 reading. 1 MB and 4 MB show whether a profile stays linear.
constexpr std::array<std::string_view, 19> PROFILED_PROGRAMS{
    "ADRDSSU",  "DFSRRC00", "DSNTEP2",  "FTP",      "ICEGENER", "ICETOOL", "IDCAMS",   "IEBCOPY", "IEBDG", "IEBGENER",
    "IEBPTPCH", "IEBUPDTE", "IEHLIST",  "IEHPROGM", "IEWL",     "IGYCRCTL", "IKJEFT01", "IRXJCL",  "SORT"};

std::string hostile_control(std::size_t bytes) {
  std::string out;
  for (std::size_t i = 0; out.size() < bytes; ++i) {
    out += fmt::format(
        " DEFINE GDG (LIMIT(5) -\n DELETE (A.B(M{0} C.D -\n DEF -\n ALTER -\n"
        " DUMP DATASET(INCLUDE(A.\xe9 -\n COMPRESS -\n IF LASTCC=0 THEN -\n"
        " COPY OUTDD=(O{0},(I=((X{0}, INDD=((A{0},B\n SELECT MEMBER=((M{0},N,R\n"
        "FTP h\xe9{0}\nbob\nopen x{0}\n USER \xe9u{0}\n QUOTE PASS\n"
        " SCRATCH VOL=3390=\xa7,DSNAME=\n LISTVTOC VOL=\n CALL '\xe9\n./ ADD NAME=\n",
        i);
  }
  return out;
}

void BM_EveryProfileHostile(benchmark::State& state) {
  const std::string_view program = PROFILED_PROGRAMS.at(static_cast<std::size_t>(state.range(0)));
  const std::string control = hostile_control(static_cast<std::size_t>(state.range(1)));
  auto step = std::make_shared<corvane::Step>();
  step->program = std::string(program);
  step->parameters.set("PARM", corvane::ParamValue{control.substr(0, 100)});
  for (const char* ddname : {"SYSIN", "SYSTSIN", "TOOLIN", "SYSLIN", "SYSUT1", "SYSUT2"}) {
    auto dd = std::make_shared<corvane::DDStatement>();
    dd->name = ddname;
    dd->inline_data = control;
    step->dd_statements.push_back(dd);
  }
  const corvane::ProgramProfile* profile = corvane::builtin_profiles().profile_for(program);
  for (auto _ : state) {
    auto analysis = profile->analyze(*step);
    benchmark::DoNotOptimize(analysis);
  }
  state.SetLabel(std::string(program));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(control.size()));
}

BENCHMARK(BM_AnalyzeJob)->RangeMultiplier(4)->Range(64 << 10, 16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyzeJobTools)->RangeMultiplier(4)->Range(64 << 10, 16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdcamsDefinesWithoutNames)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdcamsDefinesNameAtEnd)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IehprogmUnfinishedStatements)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TsoCalls)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FtpLogins)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IcetoolLongLines)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveryProfileHostile)
    ->ArgsProduct({benchmark::CreateDenseRange(0, static_cast<int>(PROFILED_PROGRAMS.size()) - 1, 1),
                   {1 << 20, 4 << 20}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
