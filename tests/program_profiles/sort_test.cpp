/*
 * Checks what SortProfile reads from a sort step: control clauses, dataset notes and the summary
 * line. Control text runs through the shared table of cases first, then whole steps built with
 * make_step and add_dd go through analyze. The expected notes hold the clauses first, then the
 * input, then the output, and the count in the summary is the number of notes.
 */
#include "corvane/program_profiles/sort.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/profile_steps.hpp"

namespace corvane {
namespace {

using testing::add_dd;
using testing::make_step;

TEST(SortProfile, ControlStatements) {
  // The second case shuffles its statements and gives OMIT twice, yet expects six notes in the
  // profile's own order with no repeat. It also puts a line break and lower case between sort and
  // fields, which must still match.
  const testing::ControlCase cases[] = {
      {"sort", "  SORT FIELDS=(1,9,CH,A)\n", {"SORT FIELDS"}, "SORT: sort/merge with 1 control clauses"},
      {"table order, once each",
       "  INCLUDE COND=(1,1,CH,EQ,C'A')\n  OMIT COND=(2,1,CH,EQ,C'B')\n  OMIT COND=(3,1,CH,EQ,C'C')\n"
       "  sort\n fields = (1,4,CH,A)\n  OUTFIL INCLUDE=(5,1,CH,EQ,C'X'),OUTREC=(1,80)\n  INREC FIELDS=(1,80)\n"
       "  MERGE FIELDS=COPY\n",
       {"SORT FIELDS", "MERGE FIELDS", "INCLUDE filter", "OMIT filter", "INREC reformat", "OUTREC reformat"},
       "SORT: sort/merge with 6 control clauses"},
      {"whole words only", "  SORTFIELDS=(1,4)\n  SORT FIELDS (1,4)\n  OUTRECS XOMIT INCLUDED\n", {},
       "SORT with no recognised control statements"},
      {"anywhere, comments too", "* OMIT NOTHING HERE\n", {"OMIT filter"}, "SORT: sort/merge with 1 control clauses"},
      {"a byte that is not UTF-8 between the words", " SORT\xa0" "FIELDS=(1,4,CH,A)\n* \xe9T\xe9\n",
       {"SORT FIELDS"}, "SORT: sort/merge with 1 control clauses"},
  };
  testing::expect_control_cases(SortProfile{}, "SORT", cases);
}

TEST(SortProfile, InputAndOutputDatasets) {
  auto step = make_step("SORTEXT", "ICEMAN");
  // SORTOUT is added before SORTIN, but the input note must still come first.
  add_dd(*step, {.name = "SORTOUT", .dsn = "&&SORTED"});
  add_dd(*step, {.name = "SORTIN", .dsn = "PAY.EXTRACT(+0)"});
  add_dd(*step, {.name = "SYSIN", .data = "  SORT FIELDS=(1,9,CH,A)\n"});
  const auto a = SortProfile{}.analyze(*step);
  EXPECT_EQ(a.notes, (std::vector<std::string>{"SORT FIELDS", "input: PAY.EXTRACT(+0)", "output: &&SORTED"}));
  EXPECT_EQ(a.summary, "ICEMAN: sort/merge with 3 control clauses");

  // SORTIN has no dataset name here, so it gives no input note, and the one clause counted is the
  // output.
  auto no_sysin = make_step("S", "DFSORT");
  add_dd(*no_sysin, {.name = "SORTIN", .data = "  SORT FIELDS=(1,9,CH,A)\n"});  // data, not control
  add_dd(*no_sysin, {.name = "SORTOUT", .dsn = "PAY.OUT"});
  EXPECT_EQ(SortProfile{}.analyze(*no_sysin),
            (ProgramAnalysis{.program = "DFSORT",
                             .step_name = "S",
                             .summary = "DFSORT: sort/merge with 1 control clauses",
                             .notes = {"output: PAY.OUT"}}));

  // No program is passed, and the analysis must still name SORT.
  EXPECT_EQ(SortProfile{}.analyze(*make_step("")),
            (ProgramAnalysis{.program = "SORT", .summary = "SORT with no recognised control statements"}));
}

}  // namespace
}  // namespace corvane
