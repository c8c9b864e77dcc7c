/*
 * Checks the shared steps that read program calls and SQL out of control text. One function
 * gathers the text from a step's SYSTSIN and SYSIN, another extracts the programs named by RUN
 * PROGRAM and CALL, and a third turns such text into note lines for programs and SQL. The
 * extraction tests work on plain strings, so only the gathering test needs a step.
 */
#include "corvane/program_profiles/invoked.hpp"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "support/profile_steps.hpp"

namespace corvane {
namespace {

using testing::add_dd;
using testing::make_step;

// Drops the record of how each program was started but keeps order and repeats, so a comparison of
// names still notices a duplicate.
std::vector<std::string> names_of(const std::vector<InvokedProgram>& programs) {
  std::vector<std::string> names;
  for (const auto& p : programs) names.push_back(p.name);
  return names;
}

// A quoted dataset or an asterisk gives the member in parentheses, while a plain name stands for
// itself, so PROC(1) gives PROC. A dataset name without a member gives nothing. The operand must
// be on the line of its CALL, and an accented letter after a name spoils the match instead of
// cutting the name short.
TEST(ExtractInvokedPrograms, CallOperands) {
  const struct {
    std::string text;
    std::vector<std::string> names;
  } cases[] = {
      {"CALL 'HLQ.LOADLIB(MEMBER)'", {"MEMBER"}},
      {"CALL *(MEMBER)", {"MEMBER"}},
      {"CALL MEMBER", {"MEMBER"}},
      {"CALL 'MEMBER'", {"MEMBER"}},
      {"CALL PGM,'PARM(MEM)'", {"PGM"}},
      {"CALL PROC(1)", {"PROC"}},
      {"call 'prod.load(paycalc)'", {"PAYCALC"}},
      {"CALL 'A.B(PGMA)' 'X,Y'", {"PGMA"}},
      {"CALL PGMB,X Y", {"PGMB"}},
      {"CALL HLQ.LOADLIB", {}},
      {"CALL (MEMBER)", {}},
      {"CALL X*(MEMBER)", {}},
      {"CALL &PGM", {}},
      {"CALL ''", {}},
      {"CALL '''", {}},
      {"RECALL PGMX", {}},
      // Latin-1 bytes of a deck as its parse holds them: a letter, and a no-break space.
      {"CALL PGM\u00e9X", {}},
      {"CALL\u00a0PAYX\n\u00e9", {"PAYX"}},
      {"CALL", {}},
      {"CALL   \n  ", {}},
      {"CALL 'UNCLOSED(PGM)", {"UNCLOSED"}},
      {"CALL 'A.B(\nPGM)'", {}},
      {"CALL 'A.B(P1)'\nCALL P2\nCALL 'C.D(P3)'", {"P1", "P2", "P3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(names_of(extract_invoked_programs(c.text)), c.names);
  }
}

TEST(ExtractInvokedPrograms, RunProgramFirstThenCallsWithoutDuplicates) {
  // All RUN programs come before all CALL programs, with names in upper case. PGMA is both run and
  // called and stays as a RUN entry only, and the second call of PGMC is dropped. RUN, PROGRAM and
  // the parenthesis may be on separate lines.
  EXPECT_EQ(extract_invoked_programs("CALL 'X.Y(PGMC)'\n  RUN PROGRAM ( pgma ) PLAN(P)\nCALL PGMA\ncall pgmc\n"
                                     "run\n program\n(PGMB)"),
            (std::vector<InvokedProgram>{{"PGMA", "RUN PROGRAM"}, {"PGMB", "RUN PROGRAM"}, {"PGMC", "CALL"}}));
  // A quoted name, a symbol and a name with a blank inside are each rejected whole, not cut down
  // to a usable part.
  EXPECT_EQ(extract_invoked_programs("RUN PROGRAM('PGMA') RUN PROGRAM(&P) RUN PROGRAM(PG MA)"),
            std::vector<InvokedProgram>{});
  EXPECT_TRUE(extract_invoked_programs("").empty());
}

TEST(ExtractInvokedPrograms, RecordsCompareAndHashOnBothFields) {
  // Equal records must also hash alike for the set to merge them. Of the three entries the first
  // two are equal and the third differs only in how it was started, which leaves 2.
  const std::unordered_set<InvokedProgram> set{{"A", "CALL"}, {"A", "CALL"}, {"A", "RUN PROGRAM"}};
  EXPECT_EQ(set.size(), 2u);
  EXPECT_NE((InvokedProgram{"A", "CALL"}), (InvokedProgram{"A", "RUN PROGRAM"}));
}

TEST(CollectControlText, SystsinThenSysin) {
  auto both = make_step();
  // SYSIN is added first on purpose, to show that the text order does not depend on the order of
  // the DDs.
  add_dd(*both, {.name = "SYSIN", .data = "SELECT 1"});
  add_dd(*both, {.name = "SYSTSIN", .data = "DSN SYSTEM(DB2P)"});
  EXPECT_EQ(collect_control_text(*both), "DSN SYSTEM(DB2P)\nSELECT 1");

  auto sysin_only = make_step();
  // An empty SYSTSIN must add nothing, not even a line end before the SYSIN text.
  add_dd(*sysin_only, {.name = "SYSTSIN", .dsn = "PAY.CNTL(RUN)", .data = ""});
  add_dd(*sysin_only, {.name = "SYSIN", .data = "SELECT 1"});
  EXPECT_EQ(collect_control_text(*sysin_only), "SELECT 1");

  EXPECT_EQ(collect_control_text(*make_step()), "");
}

TEST(InvokedAndSqlNotes, ProgramsThenOneSqlLine) {
  // However many SQL statements there are, they share one line that names each category once, in
  // alphabetical order: SELECT, GRANT and select give "DCL, DML". A line that starts as an SQL
  // comment adds no category.
  const struct {
    std::string text;
    std::vector<std::string> notes;
  } cases[] = {
      {"RUN PROGRAM(PAYROLL)\nCALL 'A.B(IEFBR14)'", {"RUN PROGRAM(PAYROLL)", "CALL(IEFBR14)"}},
      {"  SELECT * FROM T;\n GRANT SELECT ON T TO U;\n  select 1", {"embedded SQL: DCL, DML"}},
      {"BIND PACKAGE(C)\nREBIND PLAN(P)", {"embedded SQL: UTILITY"}},
      {"-- SELECT * FROM T\nEND", {}},
      {"RUN PROGRAM(P)\nEXEC SQL INCLUDE X\nCREATE TABLE T", {"RUN PROGRAM(P)", "embedded SQL: DDL, EMBEDDED"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(invoked_and_sql_notes(c.text).notes, c.notes);
  }
  EXPECT_EQ(invoked_and_sql_notes(""), InvokedNotes{});
}

}  // namespace
}  // namespace corvane
