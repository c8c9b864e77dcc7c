/*
 * Checks the way from a program name to an analysis. A ProfileRegistry maps names to profiles,
 * analyze_step looks up the profile for one step, and analyze_job does so for the execution steps
 * of a job and returns steps paired with analyses. The tests begin with the registry, go on to
 * single steps, and then run whole decks through the parser and, where procedures are called,
 * through explode_job. Two tests sweep wide: one feeds stray bytes to every built-in profile, the
 * other searches every analysis for FTP passwords.
 */
#include "corvane/program_profiles/dispatch.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "corvane/frontend/parser.hpp"
#include "corvane/explosion/explosion.hpp"
#include "corvane/base/text.hpp"
#include "program_profiles/ftp_logins.hpp"
#include "support/profile_steps.hpp"
#include "support/temp_dir.hpp"

namespace corvane {
namespace {

// A profile answering for the names it is given.
class NamedProfile final : public ProgramProfile {
 public:
  // The views do not own their characters, so callers must pass names that outlive the profile;
  // the tests here pass string literals.
  explicit NamedProfile(std::vector<std::string_view> names) : names_(std::move(names)) {}
  std::span<const std::string_view> program_names() const noexcept override { return names_; }
  ProgramAnalysis analyze(const Step& step) const override {
    // front() needs at least one name, so a profile made with an empty list must not be analysed.
    return {.program = std::string(names_.front()), .step_name = step.name, .summary = "named"};
  }

 private:
  std::vector<std::string_view> names_;
};

std::shared_ptr<const ProgramProfile> named(std::vector<std::string_view> names) {
  return std::make_shared<NamedProfile>(std::move(names));
}

TEST(ProfileRegistry, RejectsANameOfTwoProfiles) {
  try {
    // BBB comes second in both lists, so the registry has to compare all names of a profile and
    // not just the first.
    ProfileRegistry registry{{named({"AAA", "BBB"}), named({"CCC", "BBB"})}};
    // Reached only if the constructor returns. The try block is used instead of EXPECT_THROW
    // because the message is checked too.
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "program name BBB belongs to two profiles");
  }
}

// Lookup goes by the upper-cased program name and an empty name gets no profile, so a lower-case
// or empty entry could never be found. A null profile has no names to ask for and is refused in
// the same way.
TEST(ProfileRegistry, RejectsNamesThatCouldNeverMatch) {
  EXPECT_THROW(ProfileRegistry({named({"lower"})}), std::invalid_argument);
  EXPECT_THROW(ProfileRegistry({named({""})}), std::invalid_argument);
  EXPECT_THROW(ProfileRegistry({nullptr}), std::invalid_argument);
}

TEST(ProfileRegistry, BuiltinProfilesAnswerForTheirOwnNames) {
  // The list is compared for equality, so a name added to or dropped from a built-in profile fails
  // the test until this set is changed as well.
  const std::set<std::string> expected = {
      "ADRDSSU",  "ASMA90",   "DFSORT",   "DFSRRC00", "DFSRRC02", "DSNTEP2",  "DSNTEP4",  "DSNTIAD",
      "FTP",      "HEWL",     "IBMZPLI",  "ICEGENER", "ICEMAN",   "ICETOOL",  "IDCAMS",   "IEBCOPY",
      "IEBDG",    "IEBGENER", "IEBPTPCH", "IEBUPDTE", "IEHLIST",  "IEHPROGM", "IEL1CL",   "IEWL",
      "IGYCRCTL", "IKJEFT01", "IKJEFT1A", "IKJEFT1B", "IRXJCL",   "SORT",     "SORTD"};
  std::set<std::string> names;
  for (const auto& profile : builtin_profiles().profiles()) {
    for (const auto name : profile->program_names()) {
      names.emplace(name);
      // Compares addresses, so the lookup must return the very profile that claims the name, not
      // merely one that behaves alike.
      EXPECT_EQ(builtin_profiles().profile_for(name), profile.get()) << name;
    }
  }
  EXPECT_EQ(names, expected);
  EXPECT_EQ(builtin_profiles().profile_for("iDcAmS"), builtin_profiles().profile_for("IDCAMS"));
  EXPECT_EQ(builtin_profiles().profile_for("IEFBR14"), nullptr);
}

TEST(AnalyzeStep, PicksTheProfileByUpperCasedProgramName) {
  auto step = testing::sysin_step(" LISTCAT ALL\n");
  // The helper's program name is replaced in lower case, and the analysis must still report
  // IDCAMS.
  step->program = "idcams";
  const auto a = analyze_step(*step);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->program, "IDCAMS");
  EXPECT_EQ(a->notes, (std::vector<std::string>{"IDCAMS LISTCAT"}));

  step->program = "IEFBR14";
  EXPECT_FALSE(analyze_step(*step));
  step->program = "";
  EXPECT_FALSE(analyze_step(*step));
  // With the program unset and a procedure named IDCAMS, nothing may match: a procedure's name is
  // not a program's.
  step->program.reset();
  step->procedure = "IDCAMS";
  EXPECT_FALSE(analyze_step(*step));
}

TEST(AnalyzeStep, UsesTheRegistryGiven) {
  const ProfileRegistry registry{{named({"MYPGM"})}};
  const auto step = testing::make_step("S", "mypgm");
  ASSERT_TRUE(analyze_step(*step, registry));
  EXPECT_EQ(analyze_step(*step, registry)->summary, "named");
  // The given registry replaces the built-in one instead of adding to it, so IDCAMS is unknown
  // here.
  EXPECT_FALSE(analyze_step(*testing::make_step("S", "IDCAMS"), registry));
}

// The steps in the IF branch and in the ELSE branch are both analysed, in deck order, since no
// condition is evaluated. IEFBR14 has no profile and SOMEPROC is a procedure call, so five steps
// give three results.
TEST(AnalyzeJob, EveryExecutionStepWithAProfileInOrder) {
  const auto job = parse_jcl(
      "//J        JOB\n"
      "//CLEAN    EXEC PGM=IDCAMS\n"
      "//SYSIN    DD *\n"
      "  DELETE PAY.OLD PURGE\n"
      "/*\n"
      "//NOTHING  EXEC PGM=IEFBR14\n"
      "//         IF (CLEAN.RC = 0) THEN\n"
      "//COPY     EXEC PGM=iebgener\n"
      "//SYSUT1   DD DSN=PAY.MASTER,DISP=SHR\n"
      "//SYSUT2   DD DSN=PAY.COPY,DISP=(NEW,CATLG)\n"
      "//         ELSE\n"
      "//LIST     EXEC PGM=IEHLIST\n"
      "//SYSIN    DD *\n"
      "  LISTVTOC VOL=SYSDA=WORK01\n"
      "/*\n"
      "//         ENDIF\n"
      "//CALL     EXEC SOMEPROC\n");
  const auto results = analyze_job(*job);
  std::vector<std::string> seen;
  for (const auto& [step, analysis] : results) {
    seen.push_back(step->name + " " + analysis.summary);
    EXPECT_EQ(step->name, analysis.step_name);
  }
  EXPECT_EQ(seen,
            (std::vector<std::string>{"CLEAN IDCAMS: 1 dataset mutations, 1 commands",
                                      "COPY IEBGENER: copy SYSUT1 -> SYSUT2", "LIST IEHLIST: 1 listing command(s)"}));
  ASSERT_EQ(results.size(), 3u);
  // SYSUT2 stands on the tenth record of the deck, counted from 1 with the JOB card. The line
  // number thus refers to the whole deck and not to the step.
  EXPECT_EQ(results[1].analysis.dataset_events.at(1).line_number, 10);
  // The result must point at the job's own step and not at a copy.
  EXPECT_EQ(results[0].step, iter_execution_steps(job->steps).front());
}

// A deck that is not UTF-8 is decoded once, where its parse starts: from
// memory as from a file, every profile reads the same text, where a Latin-1
// no-break space is white space and a letter is a letter.
TEST(AnalyzeJob, ADeckThatIsNotUtf8GivesTheAnalysesOfItsFile) {
  // Literals are broken after an escape where the next letter is a hex digit, as the F of FIELDS
  // or the C of COPY, which the escape would otherwise absorb.
  const std::string deck =
      "//J        JOB\n"
      "//CLEAN    EXEC PGM=IDCAMS\n"
      "//SYSIN    DD *\n"
      " DELETE\xa0PAY.OLD PURGE /* \xa7 */\n"
      "/*\n"
      "//SORT     EXEC PGM=SORT\n"
      "//SYSIN    DD *\n"
      " SORT\xa0" "FIELDS=(1,4,CH,A)\n"
      "/*\n"
      "//TOOL     EXEC PGM=ICETOOL\n"
      "//TOOLIN   DD *\n"
      "\xa0" "COPY\xa0" "FROM(IN)\xe9 TO(OUT)\n"
      "/*\n"
      "//XFER     EXEC PGM=FTP\n"
      "//SYSIN    DD *\n"
      "OPEN h\xe9te.com\nUSER \xe9" "mile s\xe9" "cret\n"
      "/*\n"
      "//TSO      EXEC PGM=IKJEFT01\n"
      "//SYSTSIN  DD *\n"
      "  CALL\xa0PAYX\n"
      "/*\n";
  testing::TempDir dir;
  // The same bytes go in once through a file and once as a string, so the two results can differ
  // only if the two ways decode differently.
  const auto from_file = analyze_job(*parse_jcl(dir.write("DECK.jcl", deck)));
  const auto from_memory = analyze_job(*parse_jcl(deck));
  ASSERT_EQ(from_memory.size(), 5u);
  ASSERT_EQ(from_file.size(), from_memory.size());
  for (std::size_t i = 0; i < from_memory.size(); ++i) {
    SCOPED_TRACE(from_memory[i].step->name);
    EXPECT_EQ(from_memory[i].analysis, from_file[i].analysis);
    EXPECT_TRUE(text::is_valid_utf8(from_memory[i].analysis.raw_control.value_or("")));
  }
  // The byte \xa0 comes back as the character U+00A0 and not as a plain blank: it separates words
  // for the profiles but stays unchanged in the kept text.
  EXPECT_EQ(from_memory[0].analysis.raw_control, " DELETE\u00a0PAY.OLD PURGE /* \u00a7 */");
  EXPECT_EQ(from_memory[1].analysis.notes, (std::vector<std::string>{"SORT FIELDS"}));
  EXPECT_EQ(from_memory[2].analysis.notes, (std::vector<std::string>{"COPY FROM(IN) TO(OUT)"}));
  // The accented letter belongs to the user id, which stays readable; the mask starts at the next
  // word.
  EXPECT_EQ(from_memory[3].analysis.raw_control, "OPEN h\u00e9te.com\nUSER \u00e9mile ********");
  EXPECT_EQ(from_memory[4].analysis.invoked_programs, (std::vector<std::string>{"PAYX"}));
}

// A step built by hand holds whatever bytes its caller gave: every profile
// reads them as they are, without fault or hang.
TEST(AnalyzeStep, EveryProfileReadsTheStrayBytesOfAStepBuiltByHand) {
  // The last text contains a NUL, so its length of 39 bytes is given; without it the string would
  // end after the 22 bytes before the NUL. Anyone who edits that literal must count again.
  const std::string stray[] = {
      "DELETE CAF\xc9 PURGE\n SORT\xa0" "FIELDS=(1,4,CH,A)\nUSER \xe9" "mile s\xe9" "cret\n",
      "CALL 'A.B(P\xe2\x82)'\n RUN PROGRAM(\xff) PLAN(\xc0\x80)\n SELECT \x80\xbf FROM T\n",
      "\xe2\x82",
      std::string("COPY FROM(\xf0\x9f\x98) TO(\xed\xa0\x80)\0\xfe\n./ ADD NAME=\xa7\n", 39),
  };
  for (const auto& profile : builtin_profiles().profiles()) {
    for (const auto name : profile->program_names()) {
      for (const auto& data : stray) {
        SCOPED_TRACE(std::string(name) + " " + text::repr(data));
        auto step = testing::make_step("STEP1", name);
        step->parameters.set("PARM", ParamValue{data});
        // The same bytes go into PARM and six DDs, so a profile meets them whichever of these it
        // reads.
        for (const char* dd : {"SYSIN", "SYSTSIN", "TOOLIN", "SYSLIN", "INPUT", "SYSUT1"}) {
          testing::add_dd(*step, {.name = dd, .data = data});
        }
        const auto a = analyze_step(*step);
        ASSERT_TRUE(a.has_value());
        if (name == "IDCAMS") {
          // IDCAMS serves as the check that a step built by hand is not decoded: its control text
          // must equal the input byte for byte. Other profiles may alter theirs, as FTP does when
          // it masks a password.
          EXPECT_EQ(a->raw_control, data);
        }
      }
    }
  }
}

TEST(AnalyzeJob, ReachesTheStepsOfTheProceduresAnExplodedJobCalls) {
  // RUNPAY is defined in the deck itself, but COBUCL is not, so explode_job has to supply its
  // steps COB and LKED.
  const auto job = parse_jcl(
      "//BUILD    JOB\n"
      "//RUNPAY   PROC\n"
      "//SORT     EXEC PGM=SORT\n"
      "//SORTIN   DD DSN=PAY.IN,DISP=SHR\n"
      "//SORTOUT  DD DSN=PAY.OUT,DISP=(NEW,CATLG)\n"
      "//DB2      EXEC PGM=IKJEFT01\n"
      "//SYSTSPRT DD SYSOUT=*\n"
      "//         PEND\n"
      "//COMPILE  EXEC COBUCL\n"
      "//COB.SYSIN DD *\n"
      "       IDENTIFICATION DIVISION.\n"
      "/*\n"
      "//RUN      EXEC RUNPAY\n"
      "//SORT.SYSIN DD *\n"
      "  SORT FIELDS=(1,9,CH,A)\n"
      "/*\n"
      "//DB2.SYSTSIN DD *\n"
      "  DSN SYSTEM(DB2P)\n"
      "  RUN PROGRAM(PAYROLL) PLAN(PAYPLAN)\n"
      "/*\n");
  EXPECT_TRUE(analyze_job(*job).empty());  // procedure calls name no program

  std::vector<std::string> seen;
  for (const auto& [step, analysis] : analyze_job(*explode_job(*job))) {
    // Step names are qualified by the calling step after the explosion, as in RUN.SORT. The DDs
    // prefixed with a step name must reach that step, or PAYROLL would not be found as a program
    // run by RUN.DB2.
    seen.push_back(step->name + " " + analysis.summary);
    for (const auto& name : analysis.invoked_programs) seen.push_back("  runs " + name);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "COMPILE.COB COBOL compile (IGYCRCTL): 2 relevant DD(s)",
                      "COMPILE.LKED IEWL: link-edits 0 object module(s)",
                      "RUN.SORT SORT: sort/merge with 3 control clauses",
                      "RUN.DB2 IKJEFT01: 2 TSO/DSN commands",
                      "  runs PAYROLL",
                  }));
}

// Every string an analysis carries, for a search for secrets.
std::vector<std::string> strings_of(const ProgramAnalysis& a) {
  // A new text field in the analysis or in its dataset events has to be added to this function, or
  // the password test will not search it.
  std::vector<std::string> out{a.program, a.step_name, a.summary, a.raw_control.value_or("")};
  out.insert(out.end(), a.notes.begin(), a.notes.end());
  out.insert(out.end(), a.invoked_programs.begin(), a.invoked_programs.end());
  for (const auto& e : a.dataset_events) {
    out.insert(out.end(), {e.step_name, e.dd_name, e.action, e.disp_status, e.disp_normal, e.disp_abnormal});
  }
  return out;
}

// Each login goes through three steps: FTP and TSO inside a procedure, which get their text
// through overriding DDs, and an FTP step called directly. This covers the masking both after the
// explosion and without a procedure.
TEST(AnalyzeJob, NoFtpPasswordReachesAnyAnalysis) {
  for (const auto& c : testing::ftp_logins()) {
    // The JCL reader splits records at line ends and keeps no NUL: those forms
    // are covered on the text itself.
    if (c.control.find_first_of(std::string("\r\0", 2)) != std::string::npos) continue;
    SCOPED_TRACE(c.what);
    const std::string records = c.control.empty() || c.control.back() == '\n' ? c.control : c.control + "\n";
    const auto job = parse_jcl("//J        JOB\n"
                               "//XFER     PROC\n"
                               "//FTP      EXEC PGM=FTP\n"
                               "//TSO      EXEC PGM=IKJEFT01\n"
                               "//         PEND\n"
                               "//RUN      EXEC XFER\n"
                               "//FTP.SYSIN DD *\n" +
                               records +
                               "/*\n"
                               "//TSO.SYSTSIN DD *\n"
                               "FTP (EXIT\n" +
                               records +
                               "/*\n"
                               "//DIRECT   EXEC PGM=FTP\n"
                               "//SYSIN    DD *\n" +
                               records + "/*\n");
    const auto results = analyze_job(*explode_job(*job));
    ASSERT_EQ(results.size(), 3u);
    // In-stream data keeps no line end after its last record.
    const std::string masked = c.masked.ends_with('\n') ? c.masked.substr(0, c.masked.size() - 1) : c.masked;
    // One row holds a byte that is not UTF-8, which parsing decodes, so the expected text is
    // converted before it is compared.
    EXPECT_EQ(results[0].analysis.raw_control, testing::as_parsed(masked));
    // Under TSO the line that starts FTP stays as it is, and the login after it is masked exactly
    // as in an FTP step.
    EXPECT_EQ(results[1].analysis.raw_control, "FTP (EXIT\n" + testing::as_parsed(masked));
    for (const auto& [step, analysis] : results) {
      for (const auto& field : strings_of(analysis)) {
        for (const auto& secret : c.secrets) {
          // Both sides are put in upper case because a profile may upper-case what it copies:
          // "pw1" must also be found as "PW1". The search is for any substring, so a secret in the
          // table must not occur in ordinary output such as a program or step name.
          EXPECT_EQ(text::upper_ascii(field).find(text::upper_ascii(secret)), std::string::npos)
              << step->name << " carries " << secret << " in " << field;
        }
      }
    }
  }
}

}  // namespace
}  // namespace corvane
