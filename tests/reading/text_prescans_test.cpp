#include "corvane/reading/text_prescans.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

using List = std::vector<std::string>;

TEST(HasIncludeStatement, FindsIncludeInEveryLabelForm) {
  struct Case {
    std::string text;
    bool found;
  };
  const Case cases[] = {
      {"//INCLUDE MEMBER=X", true},
      {"// INCLUDE MEMBER=X", true},
      {"//LBL INCLUDE MEMBER=X", true},
      {"   //lbl include member=x", true},
      {"//LBL\tINCLUDE", true},
      {"//A JOB\n//INCLUDE", true},
      {"//LBL\nINCLUDE MEMBER=X", true},
      {"//A JOB\n\n  \n//  INCLUDE MEMBER=X\n", true},
      {"//A\n//INCLUDE MEMBER=X", true},
      {"//INCLUDE\u00a0MEMBER=X", true},  // a no-break space is white space, so a boundary
      {"//INCLUDE(X)", true},
      {"//*INCLUDE MEMBER=X", false},
      {"//* INCLUDE MEMBER=X", false},
      {"///INCLUDE", false},
      {"//STEP1 EXEC PGM=INCLUDE", false},
      {"//INCLUDES MEMBER=X", false},
      {"//INCLUDE_X", false},
      {"//INCLUDE\u00e9", false},  // a letter after the word: no boundary
      {"X //INCLUDE MEMBER=X", false},
      {"", false},
      {"//", false},
      // A lone CR ends a record in a text with no LF, as the reader reads it.
      {"//A JOB\r//INCLUDE MEMBER=X", true},
      {"//A JOB\r  //B INCLUDE MEMBER=X\r", true},
      {"//A JOB\r//* INCLUDE MEMBER=X", false},
      {"//A B INCLUDE MEMBER=X", false},
      // Runs of blanks longer than a vector, and the characters that end them.
      {"//" + std::string(20, ' ') + "INCLUDE MEMBER=X", true},
      {std::string(20, ' ') + "//INCLUDE", true},
      {"//LBL" + std::string(17, ' ') + "\u00a0INCLUDE", true},
      {"//LBL" + std::string(18, ' ') + "\tINCLUDE", true},
      {"//L\u00c9BL INCLUDE", true},
      {"//LBL" + std::string(20, ' ') + "X INCLUDE", false},
  };
  for (const auto& c : cases) EXPECT_EQ(_has_include_statement(c.text), c.found) << "[" << c.text << "]";
}

// The word is looked for first and its statement worked out from there:
// wherever the word stands (data, comments, operands, later lines than the
// "//" it belongs to), the answer is that of reading every line.
TEST(HasIncludeStatement, DecidesByTheStatementTheWordStandsIn) {
  struct Case {
    std::string text;
    bool found;
  };
  const std::string data_cards = "//S EXEC PGM=SORT\n//SYSIN DD *\n  SORT FIELDS=COPY  INCLUDE COND=(1,3,CH,EQ,C'A')\n"
                                 " INCLUDE COND=(5,1,CH,EQ,C'B')\ninclude cond=all\n/*\n";
  std::vector<Case> cases = {
      {"//A JOB\n//* INCLUDE MEMBER=X\n", false},
      {"//A JOB\n//*INCLUDE MEMBER=X\n//B EXEC PGM=INCLUDE\n", false},
      {data_cards, false},
      {data_cards + "//INC INCLUDE MEMBER=X\n", true},
      {data_cards + "//inc include member=x", true},
      {"//Lbl InClUdE MEMBER=X", true},
      {"//A DD DSN=INCLUDE,DISP=SHR  INCLUDE\n", false},
      {"//A DD *\nINCLUDE\n", false},
      {"//A INCLUDEX\n//B INCLUDE", true},
      {"//A XINCLUDE\n", false},
      {"//A IINCLUDE ININCLUDE\n", false},
      {"//INCLUDE INCLUDE", true},
      {"//A INCLUD", false},
      {"//A INCLUDE", true},
      {"INCLUDE", false},
      {"INCLUD", false},
      // The white space after the name, or after "//", may run over lines.
      {"//SYSIN\n INCLUDE", true},
      {"//\n INCLUDE", true},
      {"//\n\u3000\n\t\nINCLUDE MEMBER=X", true},
      {"//\n\u0085\n\nINCLUDE", true},
      {"//A \u00a0\n INCLUDE", true},
      {"//A\n\u00e9\nINCLUDE", false},  // a letter on the line between ends the run
      {"//A B\n\nINCLUDE", false},
      {"//\u00c9\n\nINCLUDE", true},
      {"//N\u00c9\u00c9\n \u00a0\n\u3000INCLUDE", true},
      {"  SORT INCLUDE\n\n   \n INCLUDE\n", false},
      {"//A\u00e9 INCLUDE", true},
      {"\u00e9//A INCLUDE", false},
      {"//A JOB\r//INCLUDE MEMBER=X\r\n//B INCLUDE", true},
  };
  // Every place of the word and of its statement against the blocks of bytes
  // the search tests at once (up to sixty-four, and over two of them), and
  // the text's end right after the word.
  for (std::size_t pad = 0; pad <= 140; ++pad) {
    const std::string x(pad, 'x');
    const std::string blanks(pad, ' ');
    cases.push_back({x + "\n//A INCLUDE", true});
    cases.push_back({x + " INCLUDE", false});
    cases.push_back({x + " INCLUDE\n//A " + blanks + "include M=X", true});
    cases.push_back({"//A " + blanks + "INCLUDE" + x, pad == 0});
    cases.push_back({"//A " + blanks + "INCLUDE " + x, true});
    cases.push_back({"//A" + blanks + "\n" + blanks + "INCLUDE", true});
    cases.push_back({x + "INCLUD\n//A INCLUD", false});
  }
  for (const auto& c : cases) EXPECT_EQ(_has_include_statement(c.text), c.found) << "[" << c.text << "]";
}

TEST(ExtractJcllibOrder, ListsLibrariesInTextOrder) {
  struct Case {
    std::string text;
    List names;
  };
  const Case cases[] = {
      {"//PROCS JCLLIB ORDER=(MY.PROCLIB,SYS1.PROCLIB)", {"MY.PROCLIB", "SYS1.PROCLIB"}},
      {"// JCLLIB ORDER=MY.LIB", {"MY.LIB"}},
      {"//JCLLIB ORDER=MY.LIB", {"MY.LIB"}},
      {"//libs jcllib order=( my.lib , other.lib )", {"my.lib", "other.lib"}},
      {"//X JCLLIB ORDER=(A,,B)", {"A", "B"}},
      {"//X JCLLIB ORDER=(A.B) COMMENT", {"A.B"}},
      {"//X JCLLIB ORDER=(A.B", {"A.B"}},
      // The operand field ends at the first blank; comments and sequence
      // numbers after it are no part of a library name.
      {"//X JCLLIB ORDER=A.B COMMENT", {"A.B"}},
      {"//X JCLLIB ORDER=A.B,C.D                                              00010000", {"A.B", "C.D"}},
      {"//X JCLLIB ORDER=(A.B,\n//         C.D)", {"A.B", "C.D"}},
      {"//X JCLLIB XORDER=(A)", {"A"}},
      {"//* JCLLIB ORDER=(A)", {}},
      {"//A B JCLLIB ORDER=(X)", {}},
      {"//X JCLLIB", {}},
      {"//X JCLLIB ORDER=", {}},
      {"//X JCLLIB ORDER=()", {}},
      {"//", {}},
      {"   //X JCLLIB ORDER=(A)", {"A"}},
      {"//X JCLLIB ORDER=A\n//Y JCLLIB ORDER=(B,A)", {"A", "B", "A"}},
      {"//X JCLLIB ORDER=A\r//Y JCLLIB ORDER=B\r\n//Z JCLLIB ORDER=C\u2028//W JCLLIB ORDER=D", {"A", "B", "C", "D"}},
      {"//JCLLIB JCLLIB ORDER=(A)", {"A"}},
      // A list written over several records is read whole; comments fields,
      // sequence numbers and comment records between them are no names.
      {"//X JCLLIB ORDER=(A.B,   FIRST LIBRARY\n//* NOTE\n//         C.D,     00020000\n//         E.F)  LAST\n"
       "//         G.H",
       {"A.B", "C.D", "E.F"}},
      {"//X JCLLIB ORDER=(A.B," + std::string(50, ' ') + "00010000\n//   C.D)" + std::string(61, ' ') + "00020000",
       {"A.B", "C.D"}},
      {"//X JCLLIB ORDER=(A.B,\n//S1 EXEC PGM=X,\n//   C.D)", {"A.B"}},
      {"//X JCLLIB ORDER=(A.B,\n\n//   C.D)", {"A.B"}},
  };
  for (const auto& c : cases) EXPECT_EQ(_extract_jcllib_order(c.text), c.names) << "[" << c.text << "]";
}

}  // namespace
}  // namespace corvane
