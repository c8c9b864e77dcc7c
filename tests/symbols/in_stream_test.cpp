/*
 * Parses small JCL decks and checks the text a program reads from its in-stream DD. The path runs
 * from the deck through the parsed job to the first execution step and its SYSIN, and
 * in_stream_text replaces symbols only at that last stage. The model keeps the data as written, so
 * the same DD can be read before and after the job is exploded and must give the same text. Later
 * tests check that the profiles see the substituted text, that an override brings its own symbol
 * setting, and that odd bytes survive.
 */
#include "corvane/symbols/in_stream.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/explosion/explosion.hpp"
#include "corvane/frontend/parser.hpp"
#include "corvane/program_profiles/dispatch.hpp"

namespace corvane {
namespace {

// The in-stream data of the first step's SYSIN as the program reads it.
std::string sysin_as_read(const Job& job) {
  // Neither the step list nor the DD is checked before use, so a deck passed here must hold at
  // least one execution step with a SYSIN DD.
  return in_stream_text(*iter_execution_steps(job.steps).front()->get_dd("SYSIN"));
}

// One period after a symbol closes its name and is dropped, so &HLQ..OLD.MASTER needs two to give
// PAY.OLD.MASTER.
TEST(InStreamText, SymbolsSubstitutedWhereSymbolsAsksForThem) {
  const struct {
    const char* what;
    std::string jcl;
    std::string read;
  } cases[] = {
      {"JCLONLY with an exported symbol",
       "//J JOB\n// EXPORT SYMLIST=(HLQ)\n// SET HLQ=PAY\n//S EXEC PGM=IDCAMS\n"
       "//SYSIN DD *,SYMBOLS=JCLONLY\n  DELETE &HLQ..OLD.MASTER\n/*\n",
       "  DELETE PAY.OLD.MASTER"},
      {"SYMLIST=* exports every symbol",
       "//J JOB\n// EXPORT SYMLIST=*\n// SET HLQ=PAY,ENV=PROD\n//S EXEC PGM=IDCAMS\n"
       "//SYSIN DD *,SYMBOLS=(JCLONLY,LOG)\n  DELETE &HLQ..&ENV..X\n/*\n",
       "  DELETE PAY.PROD.X"},
      {"a symbol no EXPORT lists stays as written",
       "//J JOB\n// EXPORT SYMLIST=(ENV)\n// SET HLQ=PAY,ENV=PROD\n//S EXEC PGM=IDCAMS\n"
       "//SYSIN DD *,SYMBOLS=JCLONLY\n  DELETE &HLQ..&ENV..X\n/*\n",
       "  DELETE &HLQ..PROD.X"},
      {"JCLONLY leaves system symbols",
       "//J JOB\n//S EXEC PGM=IDCAMS\n//SYSIN DD *,SYMBOLS=JCLONLY\n  DELETE &SYSUID..X\n/*\n",
       "  DELETE &SYSUID..X"},
      {"EXECSYS reads system symbols too",
       "//J JOB\n// EXPORT SYMLIST=(HLQ)\n// SET HLQ=PAY\n//S EXEC PGM=IDCAMS\n"
       "//SYSIN DD DATA,SYMBOLS=EXECSYS\n  DELETE &HLQ..&SYSUID..X\n/*\n",
       "  DELETE PAY.TESTUSER.X"},
      {"CNVTSYS as EXECSYS", "//J JOB\n//S EXEC PGM=IDCAMS\n//SYSIN DD *,SYMBOLS=CNVTSYS\n  DELETE &SYSUID..X\n/*\n",
       "  DELETE TESTUSER.X"},
      {"without SYMBOLS nothing is substituted",
       "//J JOB\n// EXPORT SYMLIST=(HLQ)\n// SET HLQ=PAY\n//S EXEC PGM=IDCAMS\n//SYSIN DD *\n  DELETE &HLQ..X\n/*\n",
       "  DELETE &HLQ..X"},
      {"a SYMBOLS value z/OS does not know substitutes nothing",
       "//J JOB\n// EXPORT SYMLIST=(HLQ)\n// SET HLQ=PAY\n//S EXEC PGM=IDCAMS\n"
       "//SYSIN DD *,SYMBOLS=YES\n  DELETE &HLQ..X\n/*\n",
       "  DELETE &HLQ..X"},
      {"the SET in force at the DD, not a later one",
       "//J JOB\n// EXPORT SYMLIST=(HLQ)\n// SET HLQ=PAY\n//S EXEC PGM=IDCAMS\n"
       "//SYSIN DD *,SYMBOLS=JCLONLY\n  DELETE &HLQ..X\n/*\n// SET HLQ=TEST\n//S2 EXEC PGM=IEFBR14\n",
       "  DELETE PAY.X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto job = parse_jcl(c.jcl);
    EXPECT_EQ(sysin_as_read(*job), c.read);
    // Exploding must carry the symbols in force at the DD along with its data, or the exploded job
    // would read differently from the parsed one.
    EXPECT_EQ(sysin_as_read(*explode_job(*job)), c.read);
  }
}

TEST(InStreamText, TheModelKeepsTheDataAsWrittenAndTheProfilesReadItSubstituted) {
  const auto job = parse_jcl(
      "//J JOB\n// EXPORT SYMLIST=(HLQ)\n// SET HLQ=PAY\n//S EXEC PGM=IDCAMS\n"
      "//SYSIN DD *,SYMBOLS=JCLONLY\n  DELETE &HLQ..OLD.MASTER\n/*\n");
  const auto step = iter_execution_steps(job->steps).front();
  // Substitution must not write back into the model: the DD still holds &HLQ after the parse.
  EXPECT_EQ(step->get_dd("SYSIN")->inline_data, "  DELETE &HLQ..OLD.MASTER");
  const auto results = analyze_job(*job);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].analysis.notes, (std::vector<std::string>{"IDCAMS DELETE PAY.OLD.MASTER"}));
  EXPECT_EQ(results[0].analysis.raw_control, "  DELETE PAY.OLD.MASTER");
}

// The procedure's SYSIN has no SYMBOLS and would read &HLQ..KEEP unchanged. The overriding DD
// replaces both the data and that setting, so PAY.OLD comes out.
TEST(InStreamText, AnOverrideBringsItsOwnSymbols) {
  const auto job = parse_jcl(
      "//J JOB\n// EXPORT SYMLIST=(HLQ)\n// SET HLQ=PAY\n"
      "//CLEAN PROC\n//DEL EXEC PGM=IDCAMS\n//SYSIN DD *\n  DELETE &HLQ..KEEP\n/*\n// PEND\n"
      "//RUN EXEC CLEAN\n//DEL.SYSIN DD *,SYMBOLS=JCLONLY\n  DELETE &HLQ..OLD\n/*\n");
  const auto exploded = explode_job(*job);
  const auto results = analyze_job(*exploded);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].analysis.notes, (std::vector<std::string>{"IDCAMS DELETE PAY.OLD"}));
}

TEST(InStreamText, BytesThatAreNotUtf8AreReadAsLatin1) {
  DDStatement dd;
  // A DD with no in-stream data reads as empty text.
  EXPECT_EQ(in_stream_text(dd), "");
  // The parse of a deck decoded them where it started.
  const auto job = parse_jcl(std::string("//J JOB\n//S EXEC PGM=IDCAMS\n//SYSIN DD *\nDELETE CAF\xc9\n/*\n"));
  // The byte C9 is a capital E with acute accent in Latin-1; the parse turns it into the two-byte
  // UTF-8 form.
  EXPECT_EQ(in_stream_text(*iter_execution_steps(job->steps).at(0)->get_dd("SYSIN")), "DELETE CAF\u00c9");
  dd.inline_data = "DELETE CAF\u00c9";
  EXPECT_EQ(in_stream_text(dd), "DELETE CAF\u00c9");
  // A DD built by hand is read as its bytes are, symbols substituted around them.
  dd.inline_data = "DELETE CAF\xc9";
  EXPECT_EQ(in_stream_text(dd), "DELETE CAF\xc9");
  // A scope attached to the DD is enough to turn substitution on; no SYMBOLS operand is involved
  // here.
  auto scope = std::make_shared<SymbolScope>();
  // The value ends in the first two bytes of a three-byte UTF-8 sequence, so code that validated
  // or repaired UTF-8 while inserting it would change the result.
  scope->set_symbols.set("HLQ", "PAY\xe2\x82");
  dd.in_stream_symbols = scope;
  dd.inline_data = "DELETE &HLQ..\xc9\xff&HLQ";
  EXPECT_EQ(in_stream_text(dd), "DELETE PAY\xe2\x82.\xc9\xffPAY\xe2\x82");
}

}  // namespace
}  // namespace corvane
