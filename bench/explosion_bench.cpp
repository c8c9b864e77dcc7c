// Procedure explosion throughput: steps of the exploded job per second, on a
// generated job whose calls nest three procedures deep, with symbolic
// parameters, SET and system symbols, qualified and unqualified override DDs
// and calls inside IF blocks.
#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "corvane/frontend/parser.hpp"
#include "corvane/explosion/explosion.hpp"
#include "corvane/model/model.hpp"

namespace {

// One job of `calls` calls of PAYRUN (each exploding to 7 steps) between as
// many plain steps.
std::string nested_job(int calls) {
  // The 7 steps of a PAYRUN call are EXTR plus 3 for each of P1 and P2: SAVE and BACK each become
  // COPY's GEN step, with UPDT between them. The procedures are defined in the job itself, ahead
  // of the calls. In &HLQ..&ENV..LEDGER the first period of each pair only ends the symbol's name,
  // so PROD.PAY and PROD give PROD.PAY.PROD.LEDGER.
  std::string out =
      "//PAYJOB   JOB (ACCT),'PAYROLL',CLASS=A\n"
      "//         SET HLQ=PROD.PAY,RUNDATE=D261214\n"
      "//COPY     PROC IN=,OUT=,UNIT=SYSDA\n"
      "//GEN      EXEC PGM=IEBGENER\n"
      "//SYSUT1   DD DSN=&IN,DISP=SHR\n"
      "//SYSUT2   DD DSN=&OUT,DISP=(NEW,CATLG,DELETE),\n"
      "//            UNIT=&UNIT,SPACE=(CYL,(5,5))\n"
      "//SYSPRINT DD SYSOUT=*\n"
      "//SYSIN    DD DUMMY\n"
      "//         PEND\n"
      "//POST     PROC ENV=TEST,CYCLE=1\n"
      "//SAVE     EXEC COPY,IN=&HLQ..&ENV..LEDGER,OUT=&&LEDGER\n"
      "//UPDT     EXEC PGM=PAYPOST,PARM='&ENV,&RUNDATE,&CYCLE,&SYSUID'\n"
      "//LEDGER   DD DSN=&HLQ..&ENV..LEDGER,DISP=OLD\n"
      "//WORK     DD DSN=&&WORK,DISP=(NEW,DELETE),UNIT=SYSDA,SPACE=(TRK,10)\n"
      "//         IF (UPDT.RC > 4) THEN\n"
      "//BACK     EXEC COPY,IN=&&LEDGER,OUT=&HLQ..&ENV..LEDGER.BACKOUT\n"
      "//         ENDIF\n"
      "//         PEND\n"
      "//PAYRUN   PROC ENV=PROD\n"
      "//EXTR     EXEC PGM=PAYEXTR,PARM='&ENV'\n"
      "//IN       DD DSN=&HLQ..&ENV..MASTER,DISP=SHR\n"
      "//OUT      DD DSN=&&EXTRACT,DISP=(NEW,PASS),UNIT=SYSDA,SPACE=(CYL,1)\n"
      "//P1       EXEC POST,ENV=&ENV,CYCLE=1\n"
      "//P2       EXEC POST,ENV=&ENV,CYCLE=2\n"
      "//         PEND\n";
  for (int i = 0; i < calls; ++i) {
    // The DDs after EXEC PAYRUN override at different depths: EXTR.IN names a step of PAYRUN,
    // P1.UPDT.LEDGER goes through the nested POST call to its UPDT step, and SYSOUT names no step.
    // These qualifiers must match the step and DD names in the procedures above.
    out += fmt::format(
        "//S{:04}    EXEC PGM=PAYCHK,PARM='&RUNDATE'\n"
        "//CHK      DD DSN=&HLQ..CHECK.R{:04},DISP=SHR\n"
        "//R{:04}    EXEC PAYRUN,ENV=PROD\n"
        "//EXTR.IN  DD DSN=&HLQ..MASTER.R{:04},DISP=SHR\n"
        "//P1.UPDT.LEDGER DD DSN=&HLQ..LEDGER.R{:04},DISP=OLD\n"
        "//SYSOUT   DD SYSOUT=*\n",
        i, i, i, i, i);
  }
  return out;
}

void BM_ExplodeJob(benchmark::State& state) {
  const std::string text = nested_job(static_cast<int>(state.range(0)));
  const auto job = corvane::parse_jcl(text);
  const corvane::ExplodeOptions options{.system_provider = std::make_shared<corvane::MockSystemSymbolProvider>()};
  std::size_t steps = 0;
  for (auto _ : state) {
    const auto exploded = corvane::explode_job(*job, options);
    // The count adds up over all iterations, and kIsRate divides it by the elapsed time. With 4
    // calls, one iteration should add 4 * (1 + 7) = 32 steps. Counting happens inside the timed
    // loop.
    steps += corvane::iter_execution_steps(exploded->steps).size();
    benchmark::DoNotOptimize(exploded);
  }
  state.counters["steps"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ExplodeJob)->RangeMultiplier(4)->Range(4, 1024)->Unit(benchmark::kMillisecond);

}  // namespace
