#include "corvane/program_profiles/idcams.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/profile_steps.hpp"

namespace corvane {
namespace {

using testing::make_step;
using testing::sysin_step;

TEST(IDCAMSProfile, NotesAndSummaryOfControlText) {
  const testing::ControlCase cases[] = {
      {"lower case, blanks before, apostrophes removed",
       "   delete 'my.data.set' purge\n",
       {"IDCAMS DELETE my.data.set"},
       "IDCAMS: 1 dataset mutations, 1 commands"},
      {"member name not part of the name",
       " DELETE A.B(MEM)",
       {"IDCAMS DELETE A.B"},
       "IDCAMS: 1 dataset mutations, 1 commands"},
      {"a parenthesised list is no name", " DELETE (A.B C.D)", {}, "IDCAMS with no recognised commands"},
      {"name on the next line", " DELETE\n A.B\n", {"IDCAMS DELETE A.B"}, "IDCAMS: 1 dataset mutations, 1 commands"},
      {"continuation hyphen taken as the name",
       " DELETE -\n    A.B\n",
       {"IDCAMS DELETE -"},
       "IDCAMS: 1 dataset mutations, 1 commands"},
      {"two deletes in text order",
       " DELETE A.ONE\n DELETE A.TWO\n",
       {"IDCAMS DELETE A.ONE", "IDCAMS DELETE A.TWO"},
       "IDCAMS: 2 dataset mutations, 2 commands"},
      {"delete after other words", " IF LASTCC = 0 THEN DELETE A.B\n", {}, "IDCAMS with no recognised commands"},
      {"first NAME( after the keyword",
       " DEFINE CLUSTER (NAME(A.B) INDEXED) -\n   DATA (NAME(A.B.DATA))\n",
       {"IDCAMS DEFINE CLUSTER A.B"},
       "IDCAMS: 1 dataset mutations, 1 commands"},
      {"NAME( searched to the end of the text",
       " DEFINE GDG (LIMIT(5))\n DEFINE NONVSAM (NAME(X.Y))\n",
       {"IDCAMS DEFINE GDG X.Y", "IDCAMS DEFINE NONVSAM X.Y"},
       "IDCAMS: 2 dataset mutations, 2 commands"},
      {"NEWNAME( lends its name",
       " DEFINE GDG (LIMIT(5))\n ALTER P.Q NEWNAME(R.S)\n",
       {"IDCAMS DEFINE GDG R.S", "IDCAMS ALTER P.Q"},
       "IDCAMS: 1 dataset mutations, 2 commands"},
      {"a later DEFINE gets the NAME( after itself",
       " DEFINE GDG (LIMIT(5))\n DEFINE CLUSTER (NAME(A))\n DEFINE PATH (NAME(B))\n DEFINE AIX (NAME(C))\n",
       {"IDCAMS DEFINE GDG A", "IDCAMS DEFINE CLUSTER A", "IDCAMS DEFINE PATH B", "IDCAMS DEFINE AIX C"},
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
       " DEFINE ALTERNATEINDEX (NAME(A))\n DEFINE ALIAS (NAME(B))\n DEFINE CLUSTERX (NAME(C))\n",
       {},
       "IDCAMS with no recognised commands"},
      {"REPRO once however often",
       " REPRO INFILE(A) OUTFILE(B)\n REPRO IDS(X) ODS(Y)\n repro ids(z)\n",
       {"IDCAMS REPRO (copy INFILE -> OUTFILE)"},
       "IDCAMS: 0 dataset mutations, 1 commands"},
      {"ALTER makes no event",
       " ALTER 'A.B' NEWNAME(C.D)\n",
       {"IDCAMS ALTER A.B"},
       "IDCAMS: 0 dataset mutations, 1 commands"},
      {"LISTCAT alone", " LISTCAT ENTRIES(A.B) ALL\n", {"IDCAMS LISTCAT"}, "IDCAMS: 0 dataset mutations, 1 commands"},
      {"notes by kind, not by position",
       " LISTCAT\n ALTER A.B\n REPRO IDS(X)\n DEFINE CLUSTER (NAME(N.C))\n DELETE D.X\n",
       {"IDCAMS DELETE D.X", "IDCAMS DEFINE CLUSTER N.C", "IDCAMS REPRO (copy INFILE -> OUTFILE)", "IDCAMS ALTER A.B",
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
  testing::add_dd(*step, {.name = "SYSIN", .dsn = "CTL.LIB(DELETES)"});
  EXPECT_EQ(IDCAMSProfile{}.analyze(*step), expected);
}

}  // namespace
}  // namespace corvane
