/*
 * Checks that change control statements in SYSIN become one note per member operation, and that
 * the SYSUT DDs become dataset events. The two results are independent: the summary counts the
 * notes alone, so a step can have events and still be reported as having no control statements.
 * The table covers the text rules, and the later tests build steps with DDs to cover events and
 * concatenated input.
 */
#include "corvane/program_profiles/iebupdte.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/profile_steps.hpp"

namespace corvane {
namespace {

using testing::add_dd;
using testing::event;
using testing::sysin_step;

TEST(IEBUPDTEProfile, NotesOfChangeControlStatements) {
  // A statement counts only when ./ stands at the very start of a line, and NAME= is looked for on
  // that same line, so a name on a continuation record is not picked up. ENDUP and data records
  // give no note. Repeats are kept: two ADD statements for A and one REPL for B make 3 operations.
  const testing::ControlCase cases[] = {
      {"add with list", "./ ADD NAME=PAYROLL,LIST=ALL\n", {"ADD NAME=PAYROLL"}, "IEBUPDTE: 1 member operation(s)"},
      {"operation upper-cased, member not",
       "./ add name=pay01\n",
       {"ADD NAME=pay01"},
       "IEBUPDTE: 1 member operation(s)"},
      {"number without a name", "./ NUMBER SEQ1=ALL,NEW1=10,INCR=10\n", {"NUMBER"}, "IEBUPDTE: 1 member operation(s)"},
      {"member name ends at a period",
       "./ CHANGE NAME=PAY.ROLL\n",
       {"CHANGE NAME=PAY"},
       "IEBUPDTE: 1 member operation(s)"},
      {"no blank after ./", "./ADD NAME=X\n", {"ADD NAME=X"}, "IEBUPDTE: 1 member operation(s)"},
      {"./ alone, the word on the next line", "./\nREPL NAME=Y\n", {"REPL NAME=Y"}, "IEBUPDTE: 1 member operation(s)"},
      {"blanks before ./, and REPLACE",
       "  ./ ADD NAME=X\n./ REPLACE NAME=X\n./ ADDX NAME=Y\n",
       {},
       "IEBUPDTE with no recognised control statements"},
      {"NEWNAME= is not NAME=", "./ REPL NEWNAME=Z\n", {"REPL"}, "IEBUPDTE: 1 member operation(s)"},
      {"the last NAME= on the line",
       "./ ADD NAME=FIRST,NAME=LAST\n",
       {"ADD NAME=LAST"},
       "IEBUPDTE: 1 member operation(s)"},
      {"NAME= on a continuation record",
       "./ ADD LIST=ALL,\n./        NAME=LATE\n",
       {"ADD"},
       "IEBUPDTE: 1 member operation(s)"},
      {"repeated statements and data records",
       "./ ADD NAME=A\nDATA RECORD ONE\n./ ADD NAME=A\nDATA RECORD TWO\n./ ENDUP\n./ REPL NAME=B\n",
       {"ADD NAME=A", "ADD NAME=A", "REPL NAME=B"},
       "IEBUPDTE: 3 member operation(s)"},
      {"a byte that is not UTF-8 before NAME=",
       "./ ADD LIST=ALL,\xa7,NAME=PAYA\nDATA \xe9\n./ REPL NAME=B\n",
       {"ADD NAME=PAYA", "REPL NAME=B"},
       "IEBUPDTE: 2 member operation(s)"},
  };
  testing::expect_control_cases(IEBUPDTEProfile{}, "IEBUPDTE", cases);
}

TEST(IEBUPDTEProfile, SysutEventsWithoutNotes) {
  // The second argument is the step name, left empty here, and the events and the analysis must
  // carry that empty name through.
  auto step = sysin_step("./ REPL NAME=M\n", "");
  add_dd(*step, {.name = "SYSUT1", .dsn = "SRC.LIB", .disp = ParamValue{"OLD"}, .line = 20});
  add_dd(*step, {.name = "SYSUT2", .dsn = "SRC.LIB", .disp = ParamValue{"MOD"}, .line = 21});
  const auto a = IEBUPDTEProfile{}.analyze(*step);
  // The event type follows DISP, with OLD giving OPEN_SHARED and MOD giving EXTEND. Each event
  // takes the line of its own DD, 20 and 21, not that of the step.
  EXPECT_EQ(a.dataset_events, (std::vector<DatasetEvent>{event("", "SYSUT1", "OPEN_SHARED", "OLD", "", 20),
                                                         event("", "SYSUT2", "EXTEND", "MOD", "", 21)}));
  EXPECT_EQ(a.notes, (std::vector<std::string>{"REPL NAME=M"}));
  EXPECT_EQ(a.step_name, "");
}

TEST(IEBUPDTEProfile, AConcatenatedSysinIsReadWhole) {
  auto step = testing::make_step("S");
  add_dd(*step, {.name = "SYSIN", .data = "./ ADD NAME=FIRST\nDATA ONE"});
  // Unnamed DDs continue SYSIN. This one has a dataset but no instream data, so it adds nothing to
  // the text and must not end the concatenation before the third DD is read.
  add_dd(*step, {.name = "", .dsn = "CTL.LIB(MORE)"});
  add_dd(*step, {.name = "", .data = "./ REPL NAME=SECOND\nDATA TWO\n./ ENDUP"});
  add_dd(*step, {.name = "SYSUT2", .dsn = "NEW.LIB", .line = 4});
  const auto a = IEBUPDTEProfile{}.analyze(*step);
  EXPECT_EQ(a.notes, (std::vector<std::string>{"ADD NAME=FIRST", "REPL NAME=SECOND"}));
  EXPECT_EQ(a.summary, "IEBUPDTE: 2 member operation(s)");
  // The first part has no final line end, so the parts are joined with one. Without it the REPL
  // statement would follow DATA ONE on the same line and no longer start a record.
  EXPECT_EQ(a.raw_control, "./ ADD NAME=FIRST\nDATA ONE\n./ REPL NAME=SECOND\nDATA TWO\n./ ENDUP");
}

TEST(IEBUPDTEProfile, EventsEvenWithoutControlStatements) {
  auto step = testing::make_step("S");
  // With no DISP given, the dataset is taken as NEW, which makes the event an ALLOCATE.
  add_dd(*step, {.name = "SYSUT2", .dsn = "NEW.LIB", .line = 4});
  const ProgramAnalysis expected{.program = "IEBUPDTE",
                                 .step_name = "S",
                                 .summary = "IEBUPDTE with no recognised control statements",
                                 .dataset_events = {event("S", "SYSUT2", "ALLOCATE", "NEW", "", 4)}};
  EXPECT_EQ(IEBUPDTEProfile{}.analyze(*step), expected);
}

}  // namespace
}  // namespace corvane
