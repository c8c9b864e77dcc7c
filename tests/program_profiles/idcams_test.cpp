/*
 * Checks how IDCAMSProfile reads the commands in a step's SYSIN text and reports them as notes,
 * dataset events and a summary. Three tests hand tables of control text, expected notes and
 * summary to testing::expect_control_cases. The others build their steps by hand, because the
 * result depends on further DDs, on the step's line number or on there being no in-stream text.
 * Notes are grouped by kind and not by position, so a row that mixes commands must list its
 * expected notes in that order.
 */
#include "corvane/program_profiles/idcams.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/profile_steps.hpp"

namespace corvane {
namespace {

using testing::make_step;
using testing::sysin_step;

// The summary holds two counts. The first takes in each DEFINE and each DELETE of a whole dataset;
// the second equals the number of notes. A list of two names therefore counts as two commands,
// while deleting member MEM of A.B gives 0 mutations and 1 command, since the library itself
// stays.
TEST(IDCAMSProfile, NotesAndSummaryOfControlText) {
  // A DEFINE takes the first NAME( among its own operands, so the cluster's name wins over that of
  // its DATA part. The search ends at the next command: without that limit, DEFINE GDG (LIMIT(5))
  // would borrow X.Y from the DEFINE after it, or R.S from the NEWNAME( of an ALTER. A DEFINE that
  // finds no name is still noted and counted, as (unknown).
  const testing::ControlCase cases[] = {
      {"lower case, blanks before, apostrophes removed",
       "   delete 'my.data.set' purge\n",
       {"IDCAMS DELETE my.data.set"},
       "IDCAMS: 1 dataset mutations, 1 commands"},
      {"a member deletes the member, not the library",
       " DELETE A.B(MEM)",
       {"IDCAMS DELETE member MEM of A.B"},
       "IDCAMS: 0 dataset mutations, 1 commands"},
      {"each name of a parenthesised list",
       " DELETE (A.B C.D)",
       {"IDCAMS DELETE A.B", "IDCAMS DELETE C.D"},
       "IDCAMS: 2 dataset mutations, 2 commands"},
      {"name on the next line", " DELETE\n A.B\n", {"IDCAMS DELETE A.B"}, "IDCAMS: 1 dataset mutations, 1 commands"},
      {"name after a continuation hyphen",
       " DELETE -\n    A.B\n",
       {"IDCAMS DELETE A.B"},
       "IDCAMS: 1 dataset mutations, 1 commands"},
      {"two deletes in text order",
       " DELETE A.ONE\n DELETE A.TWO\n",
       {"IDCAMS DELETE A.ONE", "IDCAMS DELETE A.TWO"},
       "IDCAMS: 2 dataset mutations, 2 commands"},
      {"a delete after THEN on its record", " IF LASTCC = 0 THEN DELETE A.B\n", {"IDCAMS DELETE A.B"},
       "IDCAMS: 1 dataset mutations, 1 commands"},
      {"first NAME( after the keyword",
       " DEFINE CLUSTER (NAME(A.B) INDEXED) -\n   DATA (NAME(A.B.DATA))\n",
       {"IDCAMS DEFINE CLUSTER A.B"},
       "IDCAMS: 1 dataset mutations, 1 commands"},
      {"NAME( only among the DEFINE's own operands",
       " DEFINE GDG (LIMIT(5))\n DEFINE NONVSAM (NAME(X.Y))\n",
       {"IDCAMS DEFINE GDG (unknown)", "IDCAMS DEFINE NONVSAM X.Y"},
       "IDCAMS: 2 dataset mutations, 2 commands"},
      {"a later command's NEWNAME( lends no name",
       " DEFINE GDG (LIMIT(5))\n ALTER P.Q NEWNAME(R.S)\n",
       {"IDCAMS DEFINE GDG (unknown)", "IDCAMS ALTER P.Q"},
       "IDCAMS: 1 dataset mutations, 2 commands"},
      {"each DEFINE gets its own NAME(",
       " DEFINE GDG (LIMIT(5))\n DEFINE CLUSTER (NAME(A))\n DEFINE PATH (NAME(B))\n DEFINE AIX (NAME(C))\n",
       {"IDCAMS DEFINE GDG (unknown)", "IDCAMS DEFINE CLUSTER A", "IDCAMS DEFINE PATH B", "IDCAMS DEFINE AIX C"},
       "IDCAMS: 4 dataset mutations, 4 commands"},
      {"no NAME( anywhere after it",
       " DEFINE CLUSTER (INDEXED)\n DEFINE USERCATALOG (VOL(X))\n",
       {"IDCAMS DEFINE CLUSTER (unknown)", "IDCAMS DEFINE USERCATALOG (unknown)"},
       "IDCAMS: 2 dataset mutations, 2 commands"},
      {"lower case define",
       " define nonvsam (name('a.b'))",
       {"IDCAMS DEFINE NONVSAM a.b"},
       "IDCAMS: 1 dataset mutations, 1 commands"},
      {"kinds that are not recognised",
       " DEFINE ALIAS (NAME(B))\n DEFINE CLUSTERX (NAME(C))\n",
       {},
       "IDCAMS with no recognised commands"},
      {"each REPRO with what it copies",
       " REPRO INFILE(A) OUTFILE(B)\n REPRO IDS(X) ODS(Y)\n repro ids(z)\n",
       {"IDCAMS REPRO DD A -> DD B", "IDCAMS REPRO X -> Y", "IDCAMS REPRO z -> (unknown)"},
       "IDCAMS: 0 dataset mutations, 3 commands"},
      {"ALTER makes no event",
       " ALTER 'A.B' NEWNAME(C.D)\n",
       {"IDCAMS ALTER A.B"},
       "IDCAMS: 0 dataset mutations, 1 commands"},
      {"LISTCAT alone", " LISTCAT ENTRIES(A.B) ALL\n", {"IDCAMS LISTCAT"}, "IDCAMS: 0 dataset mutations, 1 commands"},
      {"notes by kind, not by position",
       " LISTCAT\n ALTER A.B\n REPRO IDS(X)\n DEFINE CLUSTER (NAME(N.C))\n DELETE D.X\n",
       {"IDCAMS DELETE D.X", "IDCAMS DEFINE CLUSTER N.C", "IDCAMS REPRO X -> (unknown)", "IDCAMS ALTER A.B",
        "IDCAMS LISTCAT"},
       "IDCAMS: 2 dataset mutations, 5 commands"},
      {"an apostrophe alone is an empty name",
       " DELETE '\n",
       {"IDCAMS DELETE "},
       "IDCAMS: 1 dataset mutations, 1 commands"},
      {"blank lines only", "   \n\n  \n", {}, "IDCAMS with no recognised commands"},
  };
  testing::expect_control_cases(IDCAMSProfile{}, "IDCAMS", cases);
}

// Long and short spellings end in one form: GENERATIONDATAGROUP is noted as GDG, UCAT as
// USERCATALOG, DEL as DELETE. Code that reads the notes then has one word for each kind.
TEST(IDCAMSProfile, CommandsAsEngineersWriteThem) {
  // A hyphen or plus sign at the end of a record carries the command on, and a word that opens the
  // next record is then an operand: DELETE after ALTER A.B - gives no note. After THEN - or ELSE -
  // a new command is still due, so there the first word counts. In the list over several records,
  // A.ONE and A.THREE are mutations and A.TWO(MEM) is a member, hence 2 mutations and 3 commands.
  const testing::ControlCase cases[] = {
      {"long object words and abbreviations of DEFINE",
       " DEFINE GENERATIONDATAGROUP (NAME(G.ROOT) LIMIT(5))\n DEF ALTERNATEINDEX (NAME(X.AIX))\n"
       " DEFINE USERCATALOG (NAME(U.CAT))\n DEFINE UCAT (NAME(U.CAT2))\n DEF CL (NAME(C.L))\n"
       " DEFINE NVSAM (NAME(N.V))\n",
       {"IDCAMS DEFINE GDG G.ROOT", "IDCAMS DEFINE AIX X.AIX", "IDCAMS DEFINE USERCATALOG U.CAT",
        "IDCAMS DEFINE USERCATALOG U.CAT2", "IDCAMS DEFINE CLUSTER C.L", "IDCAMS DEFINE NONVSAM N.V"},
       "IDCAMS: 6 dataset mutations, 6 commands"},
      {"abbreviated commands",
       " DEL A.B PURGE\n ALT C.D NEWNAME(E.F)\n LISTC ENT(A.B)\n",
       {"IDCAMS DELETE A.B", "IDCAMS ALTER C.D", "IDCAMS LISTCAT"},
       "IDCAMS: 1 dataset mutations, 3 commands"},
      {"kind and name on continued records",
       " DEFINE -\n   GENERATIONDATAGROUP -\n   (NAME(P.GDG) -\n   LIMIT(10) SCRATCH)\n",
       {"IDCAMS DEFINE GDG P.GDG"},
       "IDCAMS: 1 dataset mutations, 1 commands"},
      {"plus sign continuation and a list over records",
       " DELETE +\n   ('A.ONE', -\n    A.TWO(MEM) A.THREE) PURGE\n",
       {"IDCAMS DELETE A.ONE", "IDCAMS DELETE member MEM of A.TWO", "IDCAMS DELETE A.THREE"},
       "IDCAMS: 2 dataset mutations, 3 commands"},
      {"an operand word on a continued record is no command",
       " ALTER A.B -\n   DELETE\n REPRO IDS(X) -\n   LISTCAT\n",
       {"IDCAMS REPRO X -> (unknown)", "IDCAMS ALTER A.B"},
       "IDCAMS: 0 dataset mutations, 2 commands"},
      {"a command on the record after THEN or ELSE",
       " IF LASTCC = 0 THEN -\n   DELETE A.B\n ELSE -\n   DEFINE GDG (NAME(C.D))\n",
       {"IDCAMS DELETE A.B", "IDCAMS DEFINE GDG C.D"},
       "IDCAMS: 2 dataset mutations, 2 commands"},
      {"a DEFINE's name stops at the next command",
       " DEFINE CLUSTER (INDEXED)\n DELETE X.Y\n DEFINE PATH (NAME(P.A))\n",
       {"IDCAMS DELETE X.Y", "IDCAMS DEFINE CLUSTER (unknown)", "IDCAMS DEFINE PATH P.A"},
       "IDCAMS: 3 dataset mutations, 3 commands"},
      {"a byte that is not UTF-8 is one character",
       " DELETE\xa0" "A.B PURGE /* \xa7 */\n DEFINE NONVSAM (NAME(N.V) /* \xe9 */)\n",
       {"IDCAMS DELETE A.B", "IDCAMS DEFINE NONVSAM N.V"},
       "IDCAMS: 2 dataset mutations, 2 commands"},
      {"a list with no names", " DELETE ( )\n", {}, "IDCAMS with no recognised commands"},
  };
  testing::expect_control_cases(IDCAMSProfile{}, "IDCAMS", cases);
}

// THEN and ELSE put the reader back at the start of a command, even in the middle of a record or
// on a continued one. THEN DO needs nothing more, because the commands after it begin their own
// records. In the last row SET is not a command that gets a note, so the whole text counts as
// having none.
TEST(IDCAMSProfile, CommandsAfterThenAndElseOnTheirRecord) {
  const testing::ControlCase cases[] = {
      {"THEN and ELSE",
       " IF LASTCC = 0 THEN DELETE PAY.OLD PURGE\n ELSE DELETE PAY.NEW\n",
       {"IDCAMS DELETE PAY.OLD", "IDCAMS DELETE PAY.NEW"},
       "IDCAMS: 2 dataset mutations, 2 commands"},
      {"THEN on a continued record of the IF",
       " IF MAXCC > 4 -\n    THEN DEFINE GDG (NAME(PAY.G) LIMIT(5))\n",
       {"IDCAMS DEFINE GDG PAY.G"},
       "IDCAMS: 1 dataset mutations, 1 commands"},
      {"THEN DO, the commands on the records after it",
       " IF LASTCC = 0 THEN DO\n   DELETE A.B\n END\n",
       {"IDCAMS DELETE A.B"},
       "IDCAMS: 1 dataset mutations, 1 commands"},
      {"SET after THEN is no command the profile reads",
       " IF LASTCC = 8 THEN SET MAXCC = 0\n",
       {},
       "IDCAMS with no recognised commands"},
  };
  testing::expect_control_cases(IDCAMSProfile{}, "IDCAMS", cases);
}

TEST(IDCAMSProfile, ReproAndPrintNameTheirDatasets) {
  // INFILE, IFILE, OUTFILE and OFILE name a DD, which is looked up in the step; INDATASET, IDS and
  // OUTDATASET name the dataset itself. The text after the slash in PAY.LOG/SECRET must not reach
  // the note.
  auto step = sysin_step(" REPRO INFILE(IN) OUTFILE(OUT)\n REPRO INDATASET('PAY.MASTER') -\n   OUTDATASET(PAY.BACKUP)\n"
                         " PRINT INFILE(IN) CHARACTER COUNT(10)\n PRINT IDS(PAY.LOG/SECRET) DUMP\n"
                         " REPRO IFILE(TEMP) OFILE(NONE)\n PRINT\n");
  // The DDs have to be on the step before analyze runs. IN then resolves to PAY.TRANS and TEMP,
  // which has data but no dataset, to in-stream data. NONE is left out on purpose and stays as DD
  // NONE.
  testing::add_dd(*step, {.name = "IN", .dsn = "PAY.TRANS", .disp = ParamValue{"SHR"}});
  testing::add_dd(*step, {.name = "OUT", .dsn = "PAY.TRANS.COPY"});
  testing::add_dd(*step, {.name = "TEMP", .data = "RECORD"});
  const auto a = IDCAMSProfile{}.analyze(*step);
  // REPRO and PRINT share one group and keep their text order within it, so the third REPRO stands
  // between two PRINT notes.
  EXPECT_EQ(a.notes, (std::vector<std::string>{"IDCAMS REPRO PAY.TRANS -> PAY.TRANS.COPY",
                                               "IDCAMS REPRO PAY.MASTER -> PAY.BACKUP", "IDCAMS PRINT PAY.TRANS",
                                               "IDCAMS PRINT PAY.LOG", "IDCAMS REPRO in-stream data -> DD NONE",
                                               "IDCAMS PRINT"}));
  // Copying into a dataset is not counted as a mutation, so six commands leave the first number at
  // 0.
  EXPECT_EQ(a.summary, "IDCAMS: 0 dataset mutations, 6 commands");
}

// Both events carry SYSIN as their DD and 42, the line of the step, rather than a line within the
// control text. The DELETE event comes first although the DEFINE is written first, the same order
// by kind as in the notes.
TEST(IDCAMSProfile, DeleteAndDefineEventsNameSysinAndTheExecLine) {
  auto step = sysin_step(" DEFINE CLUSTER (NAME(NEW.C))\n DELETE OLD.C\n", "");
  step->line_number = 42;
  const auto a = IDCAMSProfile{}.analyze(*step);
  const std::vector<DatasetEvent> expected = {
      testing::event("", "SYSIN", "DELETE", "OLD", "DELETE", 42),
      testing::event("", "SYSIN", "ALLOCATE", "NEW", "CATLG", 42),
  };
  EXPECT_EQ(a.dataset_events, expected);
  EXPECT_EQ(a.step_name, "");
}

TEST(IDCAMSProfile, StepWithoutInStreamSysin) {
  auto step = make_step("S", "IDCAMS");
  ProgramAnalysis expected{.program = "IDCAMS", .step_name = "S", .summary = "IDCAMS with no recognised commands"};
  EXPECT_EQ(IDCAMSProfile{}.analyze(*step), expected);
  // The same step is used again with a SYSIN that names a dataset. The result must not change: the
  // member's content is not at hand, so there are no commands to read and raw_control stays unset.
  testing::add_dd(*step, {.name = "SYSIN", .dsn = "CTL.LIB(DELETES)"});
  EXPECT_EQ(IDCAMSProfile{}.analyze(*step), expected);
}

}  // namespace
}  // namespace corvane
