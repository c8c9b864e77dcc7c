// Synthetic JCL for benchmarks.
#include "jcl_generator.hpp"

#include <array>
#include <random>

#include <fmt/format.h>

namespace corvane::bench {

namespace {

// Entries are chosen by index from the random sequence, so reordering or resizing one of these
// tables changes the text that a given seed produces.
constexpr std::array<std::string_view, 8> kPrograms = {"IEFBR14", "IDCAMS",   "SORT",    "IEBGENER",
                                                       "IKJEFT01", "PAYEXTR", "DFSRRC00", "ICETOOL"};
// utility_statement compares these names one by one. IEBGENER, IEBCOPY and ICEGENER have no branch
// of their own there and share the final COPY statement.
constexpr std::array<std::string_view, 10> kUtilities = {"IDCAMS",   "IEHPROGM", "IEBGENER", "IEBCOPY",  "ICEGENER",
                                                         "IEBUPDTE", "ADRDSSU",  "IEHLIST",  "IEBPTPCH", "IEBDG"};
constexpr std::array<std::string_view, 9> kTools = {"IKJEFT01", "DSNTEP2", "IRXJCL", "DFSRRC00", "IGYCRCTL",
                                                    "IEWL",     "SORT",    "ICETOOL", "FTP"};
constexpr std::array<std::string_view, 6> kQualifiers = {"MASTER", "EXTRACT", "LEDGER", "REPORT", "DAILY", "HIST"};
constexpr std::array<std::string_view, 4> kUnits = {"SYSDA", "3390", "SYSALLDA", "TAPE"};
constexpr std::array<std::string_view, 4> kRecfm = {"FB", "VB", "FBA", "U"};

// Appends JCL records to a string owned by the caller, which must outlive the writer. Every choice
// draws from the one generator rng_, so the text follows from the seed, the features and the order
// of the calls; one extra draw shifts every choice after it. All records go through line(), which
// applies the byte and sequence number features in one place.
class Writer {
 public:
  Writer(std::string& out, unsigned seed, const JclFeatures& features) : out_(out), rng_(seed), f_(features) {}

  // Gives 0 to n - 1. n must not be 0, since n - 1 would then wrap round to the largest value.
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  // chance(15) holds for the draws 0 to 14 out of 0 to 99. It uses up a draw whether it holds or
  // not.
  bool chance(unsigned percent) { return pick(100) < percent; }

  void line(std::string_view s) {
    if (f_.latin1_bytes && s.size() > 4 && !s.starts_with("/*") && (!s.starts_with("//") || s[2] == '*') &&
        (s.starts_with("//*") || chance(25))) {
      // One character after the record's first three becomes a Latin-1 letter or sign.
      static constexpr std::string_view kLatin1 = "\xAC\xA7\xE4\xF6\xFC\xE9\xA2\xDF";
      std::string changed(s);
      changed[3 + pick(changed.size() - 3)] = kLatin1[pick(kLatin1.size())];
      out_ += changed;
    } else {
      out_ += s;
    }
    // Numbers go in columns 73 to 80, which JCL does not read as part of the statement. The limit
    // of 71 leaves at least one blank, in column 72. The first numbered record gets 00000100, and
    // the modulo keeps the field at eight digits. Longer records and those not starting with //
    // get no number and do not advance the count.
    if (f_.sequence_numbers && s.starts_with("//") && s.size() <= 71) {
      out_.append(72 - s.size(), ' ');
      out_ += fmt::format("{:08}", (++sequence_ * 100) % 100000000);
    }
    out_ += '\n';
  }

  void job(unsigned n) {
    line(fmt::format("//PAY{:05} JOB (ACCT{:02},DEPT{}),'NIGHTLY RUN {}',CLASS=A,MSGCLASS=X,", n, pick(100),
                     pick(10), n));
    line("//             NOTIFY=&SYSUID,REGION=0M,TIME=(0,30)");
    line("//*");
    line(fmt::format("//* JOB {}: EXTRACT, SORT, POST AND REPORT.", n));
    line("//*");
    if (chance(50)) line("/*JOBPARM SYSAFF=ANY,LINES=50");
    line("//PROCS    JCLLIB ORDER=(PROD.PROCLIB,SYS1.PROCLIB)");
    line(fmt::format("//         SET HLQ=PROD.P{}", pick(1000)));
    line(fmt::format("//         SET RUNDATE=D{:06}", pick(1000000)));
    if (f_.set_chains) {
      // LIB refers back to HLQ; OUTLIB refers forward to CYCLE, set after it.
      line("//         SET LIB=&HLQ..LIB,OUTLIB=&HLQ..&CYCLE..OUT");
      line(fmt::format("//         SET CYCLE=C{:02}", pick(31)));
    }
    if (f_.jes_statements) {
      line(fmt::format("/*ROUTE PRINT RMT{}", pick(20)));
      line("/*NOTIFY OPSUSER");
      line(fmt::format("/*PRIORITY {}", pick(15)));
      line("/*MESSAGE NIGHTLY PAYROLL CYCLE STARTING");
      line(fmt::format("//*ROUTE XEQ NODE{}", pick(8)));
    }
    // dd() refers to REPORT and ARCHIVE by name under the same feature flag, so the names have to
    // change together.
    if (f_.output_statements) {
      line("//REPORT   OUTPUT CLASS=A,DEST=LOCAL,COPIES=2,");
      line("//             FORMS=STD1,JESDS=ALL");
      line("//ARCHIVE  OUTPUT CLASS=T,DEST=RMT5");
    }
    // An in-stream procedure has to stand before the steps that call it. The PAYPOST calls are
    // written whether or not this definition is.
    if (f_.inline_procedure) paypost_definition();
    const std::size_t steps = 3 + pick(6);
    for (std::size_t s = 0; s < steps; ++s) {
      // The second draw is made only when the first fails, so about 15% of the 3 to 8 items are IF
      // blocks, 17% (20% of the remaining 85%) procedure calls and 68% steps.
      if (chance(15)) {
        conditional(s);
      } else if (chance(20)) {
        proc_call(s);
      } else {
        step(s);
      }
    }
  }

  // With both control features on, about 70% of steps become utility steps, 21% (70% of the
  // remaining 30%) tool steps and 9% the general step below. Only that last kind is named STEPnnn;
  // the others are UTILnnn and TOOLnnn.
  void step(std::size_t s) {
    if (f_.utility_control && chance(70)) {
      utility_step(s);
      return;
    }
    if (f_.tool_control && chance(70)) {
      tool_step(s);
      return;
    }
    const auto pgm = kPrograms[pick(kPrograms.size())];
    if (chance(60)) {
      line(fmt::format("//STEP{:03}  EXEC PGM={},PARM='MODE=FULL,DATE=&RUNDATE,LIMIT={}',", s, pgm, pick(5000)));
      // REGION is a multiple of 4 from 4M to 64M. COND=(4,LT) bypasses the step when 4 is less
      // than the return code of an earlier step.
      line(fmt::format("//             REGION={}M,COND=(4,LT)", 4 * (1 + pick(16))));
    } else {
      line(fmt::format("//STEP{:03}  EXEC PGM={}", s, pgm));
    }
    line("//STEPLIB  DD DSN=&HLQ..LOADLIB,DISP=SHR");
    // Two to six DDs. The index goes into each DD name, so no name is repeated within the step.
    const std::size_t dds = 2 + pick(5);
    for (std::size_t d = 0; d < dds; ++d) dd(d);
    line("//SYSOUT   DD SYSOUT=*");
    if (chance(50)) {
      if (f_.sql_instream && chance(30)) {
        sql_instream();
      } else {
        instream();
      }
    }
  }

  // Writes one to four statements, mixing plain SQL ended by a semicolon, a comment line before a
  // statement, and an embedded EXEC SQL form ended by END-EXEC.
  void sql_instream() {
    line("//SYSIN    DD *");
    const std::size_t statements = 1 + pick(4);
    for (std::size_t r = 0; r < statements; ++r) {
      switch (pick(4)) {
        case 0:
          line(fmt::format("  SELECT EMPNO, SALARY FROM PAY.EMP{:02}", pick(50)));
          line(fmt::format("    WHERE DEPT = 'D{:03}';", pick(1000)));
          break;
        case 1:
          line("  -- REFRESH THE SUMMARY TABLE");
          line(fmt::format("  INSERT INTO PAY.SUMMARY SELECT * FROM PAY.STAGE{:02};", pick(20)));
          break;
        case 2:
          line("  EXEC SQL DECLARE C1 CURSOR FOR SELECT * FROM PAY.EMP END-EXEC");
          break;
        default:
          line(fmt::format("  GRANT SELECT ON PAY.EMP{:02} TO PAYUSER;", pick(50)));
          break;
      }
    }
    line("/*");
  }

  // A dataset utility with the kind of control statements it reads.
  void utility_step(std::size_t s) {
    const auto pgm = kUtilities[pick(kUtilities.size())];
    const auto q = kQualifiers[pick(kQualifiers.size())];
    line(fmt::format("//UTIL{:03}  EXEC PGM={}", s, pgm));
    line("//SYSPRINT DD SYSOUT=*");
    line(fmt::format("//SYSUT1   DD DSN=&HLQ..{}.G{:04},DISP=SHR", q, pick(10000)));
    line(fmt::format("//SYSUT2   DD DSN=&HLQ..{}.COPY,DISP=(NEW,CATLG,DELETE),", q));
    line("//             UNIT=SYSDA,SPACE=(CYL,(10,5),RLSE)");
    line("//SYSIN    DD *");
    const std::size_t statements = 1 + pick(4);
    for (std::size_t r = 0; r < statements; ++r) utility_statement(pgm, q);
    line("/*");
  }

  // Each call makes one draw of its own whatever the program is, and derives every number from it.
  // With n = 42 and q = MASTER, IDCAMS deletes PAY.MASTER.G0042, then defines PAY.MASTER.K0042 and
  // loads it from IN42.
  void utility_statement(std::string_view pgm, std::string_view q) {
    const unsigned n = static_cast<unsigned>(pick(10000));
    if (pgm == "IDCAMS") {
      line(fmt::format("  DELETE PAY.{}.G{:04} PURGE", q, n));
      // The hyphen at the end continues the command on the next record, so the two lines must stay
      // together.
      line(fmt::format("  DEFINE CLUSTER (NAME(PAY.{}.K{:04}) INDEXED KEYS(8 0) -", q, n));
      line("         RECORDSIZE(200 200) CYLINDERS(10 5))");
      line(fmt::format("  REPRO INFILE(IN{:02}) OUTDATASET(PAY.{}.K{:04})", n % 100, q, n));
    } else if (pgm == "IEHPROGM") {
      line(fmt::format("  SCRATCH DSNAME=PAY.{}.G{:04},VOL=3390=VOL{:03}", q, n, n % 1000));
      line(fmt::format("  CATLG DSNAME=PAY.{}.N{:04},VOL=3390=VOL{:03}", q, n, n % 1000));
    } else if (pgm == "IEBUPDTE") {
      line(fmt::format("./ ADD NAME=MEM{:04},LIST=ALL", n));
      line(fmt::format("  PAYROLL SOURCE RECORD {:06}", n));
    } else if (pgm == "ADRDSSU") {
      line(fmt::format("  DUMP DATASET(INCLUDE(PAY.{}.** -", q));
      line("       PAY.HIST.**)) OUTDDNAME(TAPE) COMPRESS");
    } else if (pgm == "IEHLIST") {
      line(fmt::format("  LISTPDS DSNAME=PAY.{}.LIB,VOL=SYSDA=WORK{:02}", q, n % 100));
      line(fmt::format("  LISTVTOC FORMAT,VOL=SYSDA=WORK{:02}", n % 100));
    } else if (pgm == "IEBPTPCH") {
      line("  PRINT TYPORG=PO,MAXNAME=2");
      line(fmt::format("  MEMBER NAME=MEM{:04}", n));
    } else if (pgm == "IEBDG") {
      line("  DSD OUTPUT=(SYSUT2),DDNAME=SYSUT2");
      line(fmt::format("  FD NAME=F{:04},LENGTH=8,FORMAT=ZD", n));
      line(fmt::format("  CREATE QUANTITY={},REPEAT={}", n, 1 + n % 9));
    } else {
      line(fmt::format("  COPY OUTDD=SYSUT2,INDD=SYSUT1  SELECT MEMBER=MEM{:04}", n));
    }
  }

  // A driver or tool step with the PARM, DDs and control statements it reads.
  void tool_step(std::size_t s) {
    const auto pgm = kTools[pick(kTools.size())];
    const auto q = kQualifiers[pick(kQualifiers.size())];
    const unsigned n = static_cast<unsigned>(pick(10000));
    if (pgm == "IRXJCL") {
      line(fmt::format("//TOOL{:03}  EXEC PGM=IRXJCL,PARM='PAY{:04} {} FULL'", s, n, q));
      line("//SYSEXEC  DD DSN=&HLQ..REXX.EXEC,DISP=SHR");
      line("//SYSTSPRT DD SYSOUT=*");
      return;
    }
    if (pgm == "DFSRRC00") {
      line(fmt::format("//TOOL{:03}  EXEC PGM=DFSRRC00,PARM=(BMP,PAY{:04},PSB{:04},7,0000,,0)", s, n, n));
      line("//IMS      DD DSN=IMS.PSBLIB,DISP=SHR");
      return;
    }
    line(fmt::format("//TOOL{:03}  EXEC PGM={}", s, pgm));
    line("//SYSPRINT DD SYSOUT=*");
    if (pgm == "IKJEFT01") {
      line("//SYSTSIN  DD *");
      // The index is 0 to 2, so the string's terminating null is never picked: n = 7 gives 7 % 3 =
      // 1 and the subsystem DB2T.
      line(fmt::format("  DSN SYSTEM(DB2{})", "PTQ"[n % 3]));
      line(fmt::format("  RUN PROGRAM(PAY{:04}) PLAN(PLAN{:02}) -", n, n % 100));
      line("      LIB('PROD.RUNLIB.LOAD')");
      line(fmt::format("  CALL 'PROD.LOADLIB(RPT{:04})' 'DATE=&RUNDATE'", n));
      line("  END");
      line("/*");
      line("//SYSIN    DD *");
      line(fmt::format("  BIND PACKAGE(PAY) MEMBER(PAY{:04}) ACTION(REPLACE)", n));
    } else if (pgm == "DSNTEP2") {
      line("//SYSIN    DD *");
      line(fmt::format("  SELECT EMPNO, SALARY FROM PAY.{} WHERE DEPT = {};", q, n % 50));
      line(fmt::format("  UPDATE PAY.{} SET STATUS = 'P' WHERE RUN = {};", q, n));
      line("  -- nightly figures");
      line(fmt::format("  GRANT SELECT ON PAY.{} TO AUDIT;", q));
    } else if (pgm == "IGYCRCTL") {
      line(fmt::format("//SYSIN    DD DSN=&HLQ..SRC(PAY{:04}),DISP=SHR", n));
      line("//SYSLIB   DD DSN=&HLQ..COPYLIB,DISP=SHR");
      line("//SYSLIN   DD DSN=&&OBJ,DISP=(MOD,PASS),UNIT=SYSDA,SPACE=(80,(10,10))");
      return;
    } else if (pgm == "IEWL") {
      line("//SYSLMOD  DD DSN=&HLQ..LOADLIB,DISP=SHR");
      line("//SYSIN    DD *");
      line(fmt::format("  INCLUDE OBJLIB(PAY{:04})", n));
      line("  INCLUDE SYSLIB(CEEUOPT)");
      line(fmt::format("  ENTRY PAY{:04}", n));
      line(fmt::format("  NAME PAY{:04}(R)", n));
    } else if (pgm == "SORT") {
      line(fmt::format("//SORTIN   DD DSN=&HLQ..{}.G{:04},DISP=SHR", q, n));
      line(fmt::format("//SORTOUT  DD DSN=&HLQ..{}.SORTED,DISP=(NEW,CATLG,DELETE)", q));
      line("//SYSIN    DD *");
      line("  SORT FIELDS=(1,9,CH,A,20,8,PD,D)");
      line("  INCLUDE COND=(30,1,CH,EQ,C'A')");
      line("  OUTREC FIELDS=(1,80)");
    } else if (pgm == "ICETOOL") {
      line("//TOOLIN   DD *");
      line("  COPY FROM(IN1) TO(OUT1)");
      line("  SORT FROM(IN1) TO(OUT2) USING(CTL1)");
      line("  COUNT FROM(OUT2)");
    } else {
      // Reached by FTP, the one name in kTools without a test above. A name added to the table
      // without a branch would get these commands too.
      line("//SYSIN    DD *");
      line(fmt::format("  OPEN ftp{}.example.com", n % 10));
      line(fmt::format("  USER payops P{:06}", n));
      line("  BINARY");
      line(fmt::format("  PUT '&HLQ..{}.G{:04}' {}.dat", q, n, q));
      line("  QUIT");
    }
    line("/*");
  }

  // Writes one of four kinds of DD, equally likely: an existing input, a new generation of a
  // dataset group, a temporary work file or a SYSOUT report.
  void dd(std::size_t d) {
    const auto q = kQualifiers[pick(kQualifiers.size())];
    switch (pick(4)) {
      case 0:
        line(fmt::format("//IN{:02}     DD DSN=&HLQ..{}.G{:04},DISP=SHR", d, q, pick(10000)));
        break;
      case 1:
        line(fmt::format("//OUT{:02}    DD DSN=&HLQ..{}(+1),DISP=(NEW,CATLG,DELETE),", d, q));
        line(fmt::format("//             UNIT={},SPACE=(CYL,({},{}),RLSE),", kUnits[pick(kUnits.size())],
                         1 + pick(500), 1 + pick(100)));
        line(fmt::format("//             DCB=(RECFM={},LRECL={},BLKSIZE=27920)", kRecfm[pick(kRecfm.size())],
                         80 * (1 + pick(4))));
        break;
      case 2:
        line(fmt::format("//WORK{:02}   DD DSN=&&TEMP{},DISP=(NEW,PASS,DELETE),", d, d));
        // A comment record may stand between a continued statement and its continuation; the DD
        // still goes on with UNIT on the next line.
        line("//*        TEMPORARY WORK FILE FOR THE SORT");
        line("//             UNIT=SYSDA,SPACE=(TRK,(50,10))");
        break;
      default:
        line(fmt::format("//RPT{:02}    DD SYSOUT=(A,,STD1),DEST=RMT{},", d, pick(20)));
        // The optional record falls in the middle of a continued statement, so both of its forms
        // must end in a comma for COPIES to follow.
        if (f_.output_statements) {
          // One reference in ten names no OUTPUT statement of the job.
          line(chance(10) ? "//             OUTPUT=*.MISSING," : "//             OUTPUT=(*.REPORT,*.ARCHIVE),");
        }
        line("//             COPIES=2,OUTLIM=5000");
        break;
    }
  }

  void instream() {
    line("//SYSIN    DD *");
    // 40 to 200 records with long_instream, otherwise 1 to 6.
    const std::size_t records = f_.long_instream ? 40 + pick(161) : 1 + pick(6);
    for (std::size_t r = 0; r < records; ++r) {
      line(fmt::format("  SORT FIELDS=({},{},CH,A)  INCLUDE COND=(1,3,CH,EQ,C'P{:02}')", 1 + pick(40),
                       1 + pick(20), pick(100)));
    }
    line("/*");
  }

  // The override POST.LEDGER names the step and DD that paypost_definition writes, so these names
  // must agree. ENV, RUNDATE and CYCLE replace that procedure's defaults.
  void proc_call(std::size_t s) {
    line(fmt::format("//POST{:03}  EXEC PAYPOST,ENV=PROD,", s));
    line(fmt::format("//             RUNDATE=&RUNDATE,CYCLE={}", pick(31)));
    line("//POST.LEDGER DD DSN=&HLQ..LEDGER,DISP=MOD");
  }

  // The procedure that the PAYPOST calls run, with symbolic parameters that
  // stay for explosion to resolve.
  void paypost_definition() {
    line("//PAYPOST  PROC ENV=TEST,RUNDATE=,CYCLE=1");
    line("//POST     EXEC PGM=PAYPOST,PARM='&ENV,&RUNDATE,&CYCLE'");
    line("//LEDGER   DD DSN=PAY.&ENV..LEDGER,DISP=SHR");
    line("//SYSPRINT DD SYSOUT=*");
    line("//         PEND");
  }

  // One job of `blocks` IF/THEN/ELSE blocks, each after a step of its own,
  // with the conditions real jobs test: return codes of earlier steps, abends,
  // RUN, RC without a step name, now and then a condition never true or never
  // false, and an IF nested under the same condition.
  void conditional_job(std::size_t blocks) {
    line("//CONDJOB  JOB (ACCT01,DEPT1),'CONDITIONS',CLASS=A,MSGCLASS=X");
    line("//         SET HLQ=PROD.PAY");
    for (std::size_t b = 0; b < blocks; ++b) {
      step(b);
      // Picks a block from 0 to b - 1. Block 0 has none before it and pick(0) is not allowed, so
      // there the condition names its own step twice.
      const std::size_t earlier = b > 0 ? pick(b) : 0;
      std::string condition;
      // In case 0 the second test adds nothing, as a code of 0 is also at most 4. The default form
      // cannot hold in block 0: both names are STEP000, the only step so far, whose code cannot be
      // below 8 and equal to 12.
      switch (pick(8)) {
        case 0: condition = fmt::format("(STEP{:03}.RC = 0 & STEP{:03}.RC <= 4)", b, b); break;
        case 1: condition = fmt::format("(STEP{:03}.RC > 4 | STEP{:03}.ABEND)", b, earlier); break;
        case 2: condition = fmt::format("(RC <= 8 & ¬STEP{:03}.ABEND)", b); break;
        case 3: condition = fmt::format("(STEP{:03}.RUN & STEP{:03}.RC LT 8)", earlier, b); break;
        case 4: condition = fmt::format("(STEP{:03}.RC GT 16)", b); break;
        case 5: condition = "(ABEND | RC GE 0)"; break;
        case 6: condition = fmt::format("NOT (STEP{:03}.RC = 4 | STEP{:03}.RC = 8)", b, earlier); break;
        default: condition = fmt::format("(STEP{:03}.RC < 8 & STEP{:03}.RC < 8 & RC = 12)", b, earlier); break;
      }
      line(fmt::format("//         IF {} THEN", condition));
      line(fmt::format("//THEN{:04} EXEC PGM={}", b, kPrograms[pick(kPrograms.size())]));
      line("//SYSOUT   DD SYSOUT=*");
      // The inner IF repeats the outer condition. Tests on named steps, which have already ended,
      // give the same answer again, while a bare RC or ABEND now also takes in the THEN step.
      if (chance(10)) {
        line(fmt::format("//         IF {} THEN", condition));
        // The modulo keeps the name within the eight characters JCL allows, so block 1000 uses
        // AGAIN000 again.
        line(fmt::format("//AGAIN{:03} EXEC PGM=IEFBR14", b % 1000));
        line("//         ENDIF");
      }
      if (chance(60)) {
        line("//         ELSE");
        line(fmt::format("//ELSE{:04} EXEC PGM=IEBGENER", b));
        line("//SYSUT1   DD DUMMY");
        line("//SYSUT2   DD SYSOUT=*");
      }
      line("//         ENDIF");
    }
  }

  void conditional(std::size_t s) {
    line(fmt::format("//         IF (STEP{:03}.RC = 0 & STEP{:03}.RC <= 4) THEN", s, s));
    step(s);
    line("//         ELSE");
    line(fmt::format("//NOTE{:03}  EXEC PGM=IEBGENER", s));
    line("//SYSUT1   DD DATA,DLM=$$");
    line("//* THIS RECORD IS DATA, NOT A COMMENT");
    line("RUN FAILED - LEDGER NOT POSTED");
    line("$$");
    line("//SYSUT2   DD SYSOUT=(A,INTRDR)");
    line("//SYSPRINT DD SYSOUT=*");
    line("//         ENDIF");
  }

 private:
  std::string& out_;
  std::mt19937 rng_;
  JclFeatures f_;
  std::size_t sequence_ = 0;
};

}  // namespace

std::string generate_jcl(std::size_t approx_bytes, unsigned seed) { return generate_jcl(approx_bytes, seed, {}); }

std::string generate_jcl(std::size_t approx_bytes, unsigned seed, const JclFeatures& features) {
  std::string out;
  out.reserve(approx_bytes + 4096);
  Writer w(out, seed, features);
  // The size is tested only between jobs, so the last job is always complete and the text can run
  // past approx_bytes by part of a job; the extra 4096 bytes reserved leave some room for that. A
  // size of 0 gives an empty string.
  for (unsigned n = 0; out.size() < approx_bytes; ++n) w.job(n);
  return out;
}

// The length follows from the number of blocks, not from a byte target. With 0 blocks only the JOB
// and SET statements are written.
std::string generate_conditional_job(std::size_t blocks, unsigned seed) {
  std::string out;
  Writer w(out, seed, {});
  w.conditional_job(blocks);
  return out;
}

}  // namespace corvane::bench
