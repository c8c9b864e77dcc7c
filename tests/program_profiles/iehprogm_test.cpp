/*
 * Checks how dataset maintenance commands in SYSIN become notes, a two-part summary and dataset
 * events. The summary's command count is the number of notes, while its mutation count covers just
 * SCRATCH, CATLG and UNCATLG of whole datasets. Renames, member operations, BLDG and CONNECT are
 * commands without being mutations. Notes and events are ordered by kind of command, not by place
 * in the text.
 */
#include "corvane/program_profiles/iehprogm.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/profile_steps.hpp"

namespace corvane {
namespace {

using testing::event;
using testing::sysin_step;

TEST(IEHPROGMProfile, NotesAndSummaryOfControlText) {
  // A command with a dataset operand needs DSNAME= on its own line, at a name that is not quoted,
  // or it is left out of both counts. In the case with four kinds, SCRATCH and CATLG are the 2
  // mutations, and RENAME and BLDG bring the commands to 4. BLDG and CONNECT carry no operand in
  // their notes, so repeats fold into one note each.
  const testing::ControlCase cases[] = {
      {"scratch",
       " SCRATCH DSNAME=A.B,VOL=3390=VOL001\n",
       {"SCRATCH A.B"},
       "IEHPROGM: 1 dataset mutations, 1 commands"},
      {"scratch of a VTOC names no dataset",
       " SCRATCH VTOC,VOL=3390=VOL001\n",
       {},
       "IEHPROGM with no recognised commands"},
      {"DSNAME= on a continuation line",
       " SCRATCH VOL=3390=VOL001,                    X\n               DSNAME=A.B\n",
       {},
       "IEHPROGM with no recognised commands"},
      {"a label before the keyword",
       "LBL SCRATCH DSNAME=A.B,VOL=3390=VOL001\n",
       {},
       "IEHPROGM with no recognised commands"},
      {"lower case keeps the name as written",
       " scratch dsname=a.b,vol=3390=v1\n",
       {"SCRATCH a.b"},
       "IEHPROGM: 1 dataset mutations, 1 commands"},
      {"rename gives the old name",
       " RENAME DSNAME=OLD.NAME,VOL=3390=VOL001,NEWNAME=NEW.NAME\n",
       {"RENAME OLD.NAME"},
       "IEHPROGM: 0 dataset mutations, 1 commands"},
      {"catlg and uncatlg",
       " UNCATLG DSNAME=U.V\n CATLG DSNAME=A.B,VOL=3390=VOL001\n",
       {"CATLG A.B", "UNCATLG U.V"},
       "IEHPROGM: 2 dataset mutations, 2 commands"},
      {"member left out of the name",
       " SCRATCH DSNAME=A.B(MEM),VOL=3390=V\n",
       {"SCRATCH A.B"},
       "IEHPROGM: 1 dataset mutations, 1 commands"},
      {"name in apostrophes", " SCRATCH DSNAME='A.B',VOL=3390=V\n", {}, "IEHPROGM with no recognised commands"},
      {"the last DSNAME= of the line",
       " SCRATCH DSNAME=FIRST.ONE,DSNAME=LAST.ONE\n",
       {"SCRATCH LAST.ONE"},
       "IEHPROGM: 1 dataset mutations, 1 commands"},
      {"BLDG and CONNECT once each however often",
       " BLDG INDEX=A.B,ENTRIES=5\n BLDG INDEX=C.D,ENTRIES=5\n CONNECT VOL=3390=V,INDEX=X\n CONNECT VOL=3390=W\n",
       {"BLDG (build generation data group index)", "CONNECT (add user catalog connection)"},
       "IEHPROGM: 0 dataset mutations, 2 commands"},
      {"notes by kind",
       " BLDG INDEX=G.G\n CATLG DSNAME=C.C\n RENAME DSNAME=R.R,NEWNAME=S.S\n SCRATCH DSNAME=X.X\n",
       {"SCRATCH X.X", "RENAME R.R", "CATLG C.C", "BLDG (build generation data group index)"},
       "IEHPROGM: 2 dataset mutations, 4 commands"},
      {"SCRATCHX is another word", " SCRATCHX DSNAME=A.B\n", {}, "IEHPROGM with no recognised commands"},
      {"a byte that is not UTF-8 before the dataset name",
       " SCRATCH VOL=3390=\xa7,DSNAME=A.B\n UNCATLG DSNAME=C.D \xe9\n",
       {"SCRATCH A.B", "UNCATLG C.D"},
       "IEHPROGM: 2 dataset mutations, 2 commands"},
  };
  testing::expect_control_cases(IEHPROGMProfile{}, "IEHPROGM", cases);
}

// Scratching or renaming a member leaves the library itself in place, so these commands must not
// count as dataset mutations.
TEST(IEHPROGMProfile, MemberOperationsActOnTheMember) {
  // Unlike DSNAME=, MEMBER= is also found on a continuation record. The search has to stop where
  // the next statement begins, or the scratch of A.B would take MEMBER=M from the statement after
  // it and stop counting as a mutation. In that case only A.B is a mutation, which gives 1
  // mutation and 2 commands.
  const testing::ControlCase cases[] = {
      {"scratch of a member",
       " SCRATCH DSNAME=PAY.LIB,VOL=3390=VOL001,MEMBER=OLDMEM\n",
       {"SCRATCH member OLDMEM of PAY.LIB"},
       "IEHPROGM: 0 dataset mutations, 1 commands"},
      {"MEMBER= on the continuation record",
       " SCRATCH DSNAME=PAY.LIB,VOL=3390=VOL001,                               X\n"
       "               MEMBER=OLDMEM\n SCRATCH DSNAME=PAY.OLD,VOL=3390=VOL001\n",
       {"SCRATCH member OLDMEM of PAY.LIB", "SCRATCH PAY.OLD"},
       "IEHPROGM: 1 dataset mutations, 2 commands"},
      {"rename of a member",
       " RENAME DSNAME=PAY.LIB,VOL=3390=VOL001,NEWNAME=NEWMEM,MEMBER=OLDMEM\n",
       {"RENAME member OLDMEM of PAY.LIB"},
       "IEHPROGM: 0 dataset mutations, 1 commands"},
      {"a MEMBER= of the next statement is its own",
       " SCRATCH DSNAME=A.B,VOL=3390=V1\n SCRATCH DSNAME=C.D,VOL=3390=V1,MEMBER=M\n",
       {"SCRATCH A.B", "SCRATCH member M of C.D"},
       "IEHPROGM: 1 dataset mutations, 2 commands"},
  };
  testing::expect_control_cases(IEHPROGMProfile{}, "IEHPROGM", cases);
}

TEST(IEHPROGMProfile, CatalogChangesAsEvents) {
  auto step = sysin_step(" UNCATLG DSNAME=U.V\n CATLG DSNAME=A.B\n SCRATCH DSNAME=S.T\n RENAME DSNAME=R,NEWNAME=Q\n");
  // Has to be set before the analysis, because the events take their line from the step. The
  // datasets are named in control text and have no DD line of their own.
  step->line_number = 7;
  // Three events for four commands, as RENAME gives none. SCRATCH comes last but one in the text
  // yet its DELETE event is first, since events follow the same order by kind as the notes. SYSIN
  // stands in as the DD name, being where the commands were read.
  const std::vector<DatasetEvent> expected = {
      event("STEP1", "SYSIN", "DELETE", "OLD", "DELETE", 7),
      event("STEP1", "SYSIN", "ALLOCATE", "NEW", "CATLG", 7),
      event("STEP1", "SYSIN", "UNCATALOG", "OLD", "UNCATLG", 7),
  };
  EXPECT_EQ(IEHPROGMProfile{}.analyze(*step).dataset_events, expected);
}

TEST(IEHPROGMProfile, StepWithoutSysin) {
  // A step without control text gets the same summary as one whose text holds no known command.
  const auto a = IEHPROGMProfile{}.analyze(*testing::make_step("S"));
  EXPECT_EQ(
      a, (ProgramAnalysis{.program = "IEHPROGM", .step_name = "S", .summary = "IEHPROGM with no recognised commands"}));
}

}  // namespace
}  // namespace corvane
