/*
 * Checks how ADRDSSUProfile reads utility control text: one note for a command, holding the
 * command word and its first DATASET filter, and a summary that counts the commands. Two tables
 * pair control text with the expected notes and summary and hand them to a shared helper that runs
 * the profile on each row. The last two tests call the profile directly, for repeated commands and
 * for a step that has no control text.
 */
#include "corvane/program_profiles/adrdssu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/profile_steps.hpp"

namespace corvane {
namespace {

using testing::sysin_step;

// A command word counts only at the start of a record that does not continue the one before. After
// "DUMP OUTDDNAME(T) -" the word COMPRESS is therefore an operand and the count stays 1, while
// DEFRAG, CONVERTV and PRINT on records of their own count 3. A list with unbalanced parentheses
// drops the filter but keeps the command, so its note is the bare word DUMP.
TEST(ADRDSSUProfile, CommandsAndTheirIncludeLists) {
  // Command and filter words come out in upper case and in their long form, while dataset names
  // keep the case they were written in. Some literals are split, as in "\xa0" "DUMP", because a
  // hex escape takes in every hex digit after it and would swallow the D.
  const testing::ControlCase cases[] = {
      {"lower case command and names",
       " dump dataset(include(pay.master pay.hist)) outddname(tape)\n",
       {"DUMP DATASET(INCLUDE(pay.master pay.hist))"},
       "ADRDSSU: 1 command(s)"},
      {"list over two lines with a hyphen: the hyphen continues the list",
       " DUMP DATASET(INCLUDE(PAY.MASTER -\n                     PAY.HIST)) OUTDDNAME(TAPE)\n",
       {"DUMP DATASET(INCLUDE(PAY.MASTER PAY.HIST))"},
       "ADRDSSU: 1 command(s)"},
      {"commas separate names as blanks do",
       " COPY DATASET(INCLUDE(A.B, C.D))\n COPY DATASET(INCLUDE(A.B,C.D))\n",
       {"COPY DATASET(INCLUDE(A.B C.D))", "COPY DATASET(INCLUDE(A.B C.D))"},
       "ADRDSSU: 2 command(s)"},
      {"empty list", " RELEASE DATASET(INCLUDE())\n", {"RELEASE DATASET(INCLUDE())"}, "ADRDSSU: 1 command(s)"},
      {"white space and line ends between the words",
       " DUMP DATASET \n ( INCLUDE\n (\n  A.B ) )\n",
       {"DUMP DATASET(INCLUDE(A.B))"},
       "ADRDSSU: 1 command(s)"},
      {"abbreviations are the filters they stand for", " DUMP DS(INCL(A.B))\n", {"DUMP DATASET(INCLUDE(A.B))"},
       "ADRDSSU: 1 command(s)"},
      {"filters in the order written, BY with its criteria",
       " DUMP DATASET(EXCLUDE(X.Y) INCLUDE(A.B))\n DUMP DATASET(BY((DSORG,EQ,SAM)) INCLUDE(A))\n",
       {"DUMP DATASET(EXCLUDE(X.Y) INCLUDE(A.B))", "DUMP DATASET(BY((DSORG,EQ,SAM)) INCLUDE(A))"},
       "ADRDSSU: 2 command(s)"},
      {"the first DATASET filter of a command, every list of it",
       " DUMP DATASET(INCLUDE(A.B) EXCLUDE(C.D)) -\n   DATASET(INCLUDE(E.F))\n",
       {"DUMP DATASET(INCLUDE(A.B) EXCLUDE(C.D))"},
       "ADRDSSU: 1 command(s)"},
      {"a list missing its parenthesis names nothing",
       " DUMP DATASET(INCLUDE(A.B -\n   OUTDDNAME(TAPE)\n",
       {"DUMP"},
       "ADRDSSU: 1 command(s)"},
      {"no closing parenthesis at all", " DUMP DATASET(INCLUDE(A.B\n", {"DUMP"}, "ADRDSSU: 1 command(s)"},
      {"keywords run on into more letters; COPYDUMP is a command of its own",
       " COPYDUMP X\n DUMPX Y\n COPY_IT\n",
       {"COPYDUMP"},
       "ADRDSSU: 1 command(s)"},
      {"a keyword after other words belongs to the command before it",
       " RESTORE INDDNAME(TAPE) -\n    XDUMP DATASET(INCLUDE(A.B))\n",
       {"RESTORE DATASET(INCLUDE(A.B))"},
       "ADRDSSU: 1 command(s)"},
      {"a continuation line that begins with a command word goes on with the command",
       " DUMP OUTDDNAME(T) -\n COMPRESS DATASET(INCLUDE(A.B))\n",
       {"DUMP DATASET(INCLUDE(A.B))"},
       "ADRDSSU: 1 command(s)"},
      {"so does one after a plus sign, and the record after it begins a command again",
       " DUMP OUTDDNAME(T) +\n   PRINT\n COPY DATASET(INCLUDE(C.D))\n",
       {"DUMP", "COPY DATASET(INCLUDE(C.D))"},
       "ADRDSSU: 2 command(s)"},
      {"a command word in a record after a comment",
       "/* DUMP -\n */\n DUMP DATASET(INCLUDE(A))\n",
       {"DUMP DATASET(INCLUDE(A))"},
       "ADRDSSU: 1 command(s)"},
      {"the list of the next command is its own",
       " DEFRAG\n\n CONVERTV DATASET(INCLUDE(X))\n PRINT\n",
       {"DEFRAG", "CONVERTV DATASET(INCLUDE(X))", "PRINT"},
       "ADRDSSU: 3 command(s)"},
      {"text before the first command",
       "/* BACKUP */\n\n DUMP DATASET(INCLUDE(A))\n",
       {"DUMP DATASET(INCLUDE(A))"},
       "ADRDSSU: 1 command(s)"},
      {"bytes that are not UTF-8 are read as Latin-1: white space, and letters",
       "\xa0" "DUMP DATASET(INCLUDE(PAY.\xe9 A.B))\xa0-\n COMPRESS\n",
       {"DUMP DATASET(INCLUDE(PAY.\u00e9 A.B))"},
       "ADRDSSU: 1 command(s)"},
  };
  // In the Latin-1 row the byte \xa0 before the hyphen must count as white space, or the hyphen
  // would not continue the record and COMPRESS would become a second command.
  testing::expect_control_cases(ADRDSSUProfile{}, "ADRDSSU", cases);
}

// Abbreviated filters must give the same note as the long words, so DS(INCL(a.b)) reads as
// DATASET(INCLUDE(a.b)). A filter word inside another operand's value must not match:
// OUTDDNAME(DS) is passed over and the DATASET after it is taken.
TEST(ADRDSSUProfile, FiltersInEverySpellingNameTheirDatasets) {
  // In the three-record row each comma, hyphen and line end between names collapses to one blank,
  // which leaves three names and no empty ones. COMPRESS there stands after other operands, so the
  // count is still 1.
  const testing::ControlCase cases[] = {
      {"DATAS, INC and EXC",
       " DUMP DATAS(INC(PAY.**) EXC(PAY.TEMP.**)) OUTDD(TAPE)\n",
       {"DUMP DATASET(INCLUDE(PAY.**) EXCLUDE(PAY.TEMP.**))"},
       "ADRDSSU: 1 command(s)"},
      {"DS, INCL and EXCL in lower case",
       " copy ds(incl(a.b) excl(c.d)) -\n   outdynam(vol001)\n",
       {"COPY DATASET(INCLUDE(a.b) EXCLUDE(c.d))"},
       "ADRDSSU: 1 command(s)"},
      {"a filter continued over three records",
       " DUMP DATASET(INCLUDE(PAY.MASTER, -\n           PAY.HIST, -\n           PAY.YTD)) -\n     OUTDDNAME(TAPE) COMPRESS\n",
       {"DUMP DATASET(INCLUDE(PAY.MASTER PAY.HIST PAY.YTD))"},
       "ADRDSSU: 1 command(s)"},
      {"the filter after other operands, BY between the lists",
       " RESTORE INDDNAME(TAPE) -\n   DS(BY((DSORG EQ SAM)) INCLUDE(A.**)) REPLACE\n",
       {"RESTORE DATASET(BY((DSORG EQ SAM)) INCLUDE(A.**))"},
       "ADRDSSU: 1 command(s)"},
      {"an operand value holding a filter word is not the filter",
       " DUMP OUTDDNAME(DS) DATASET(INCLUDE(X.Y))\n",
       {"DUMP DATASET(INCLUDE(X.Y))"},
       "ADRDSSU: 1 command(s)"},
      {"COPYDUMP with its own operands",
       " COPYDUMP INDDNAME(IN) OUTDDNAME(OUT1,OUT2)\n",
       {"COPYDUMP"},
       "ADRDSSU: 1 command(s)"},
  };
  testing::expect_control_cases(ADRDSSUProfile{}, "ADRDSSU", cases);
}

// The count is of commands written, not of distinct ones: two DUMPs and a RESTORE make 3.
TEST(ADRDSSUProfile, RepeatedCommandsAllCount) {
  const auto a = ADRDSSUProfile{}.analyze(*sysin_step(" DUMP OUTDD(A)\n DUMP OUTDD(B)\n RESTORE INDD(A)\n"));
  EXPECT_EQ(a.summary, "ADRDSSU: 3 command(s)");
}

TEST(ADRDSSUProfile, StepWithoutSysin) {
  // Fields left out of the initialiser keep their defaults, so this equality also demands empty
  // notes, no invoked programs and no control text.
  EXPECT_EQ(ADRDSSUProfile{}.analyze(*testing::make_step("", "ADRDSSU")),
            (ProgramAnalysis{.program = "ADRDSSU", .summary = "ADRDSSU with no recognised commands"}));
}

}  // namespace
}  // namespace corvane
