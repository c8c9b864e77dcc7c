/*
 * Checks how ICETOOLProfile finds operators in a step's TOOLIN text and notes each with its FROM
 * and TO names. Notes follow the text order and keep duplicates, and the summary counts them.
 * SYSIN is read only when TOOLIN has no in-stream text.
 */
#include "corvane/program_profiles/icetool.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/profile_steps.hpp"

namespace corvane {
namespace {

using testing::add_dd;
using testing::make_step;

// Operands are read from the operator's own line, so a TO on a continuation line is lost. Repeated
// TO operands are joined as B,C, but a list inside one TO gives no TO at all, and INTO(X) is not
// taken for TO.
TEST(ICETOOLProfile, OperatorLines) {
  const struct {
    // A hex escape takes in every hex digit after it, so the literal with \xa0 is split before
    // COPY and FROM, whose first letters would otherwise join the escape.
    std::string line;
    std::vector<std::string> notes;
  } cases[] = {
      {"  COPY FROM(IN1) TO(OUT1)", {"COPY FROM(IN1) TO(OUT1)"}},
      {"  SORT FROM(IN) TO(OUT) USING(CTL1)", {"SORT FROM(IN) TO(OUT)"}},
      {"  copy from(in1) to(out1)", {"COPY FROM(in1) TO(out1)"}},
      {"  COUNT FROM( IN )", {"COUNT FROM(IN)"}},
      {"  COPY FROM(A) TO(B) TO(C)", {"COPY FROM(A) TO(B,C)"}},
      {"  COPY FROM(IN) TO(OUT1,OUT2)", {"COPY FROM(IN)"}},
      {"  DEFAULTS LIST(SHOWDEF)", {"DEFAULTS"}},
      {"  MODE STOP", {"MODE"}},
      {"  SELECT FROM(IN) INTO(X) ON(1,8,CH) TO(A)", {"SELECT FROM(IN) TO(A)"}},
      {"  COPYX FROM(A)", {}},
      {"  REPORT FROM(A)", {}},
      {"* COPY FROM(A)", {}},
      {"  COPY FROM(A) -\n     TO(B)", {"COPY FROM(A)"}},
      {"  COPY FROM(A) -\n  SORT FROM(B)", {"COPY FROM(A)", "SORT FROM(B)"}},
      {"\xa0" "COPY\xa0" "FROM(IN)\xe9 TO(OUT)", {"COPY FROM(IN) TO(OUT)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto step = make_step("TOOL", "ICETOOL");
    // The line as a parse of a deck holds it: bytes that are not UTF-8 read as Latin-1.
    const std::string line = testing::as_parsed(c.line);
    add_dd(*step, {.name = "TOOLIN", .data = line});
    const auto a = ICETOOLProfile{}.analyze(*step);
    EXPECT_EQ(a.notes, c.notes);
    EXPECT_EQ(a.raw_control, line);
  }
}

TEST(ICETOOLProfile, SummaryAndControlText) {
  const std::string toolin = "  COPY FROM(IN1) TO(OUT1)\n  COPY FROM(IN1) TO(OUT1)\n  MODE STOP\n";
  // The step runs SYNCTOOL, yet the result must say ICETOOL: the program name comes from the
  // profile.
  auto step = make_step("TOOL", "SYNCTOOL");
  add_dd(*step, {.name = "TOOLIN", .data = toolin});
  add_dd(*step, {.name = "SYSIN", .data = "  COUNT FROM(X)\n"});
  EXPECT_EQ(ICETOOLProfile{}.analyze(*step),
            (ProgramAnalysis{.program = "ICETOOL",
                             .step_name = "TOOL",
                             .summary = "ICETOOL: 3 operator(s)",
                             .notes = {"COPY FROM(IN1) TO(OUT1)", "COPY FROM(IN1) TO(OUT1)", "MODE"},
                             .raw_control = toolin}));

  // A TOOLIN that names a dataset: SYSIN's in-stream text is read instead.
  auto fallback = make_step("TOOL", "ICETOOL");
  add_dd(*fallback, {.name = "TOOLIN", .dsn = "PAY.CNTL(TOOLIN)"});
  add_dd(*fallback, {.name = "SYSIN", .data = "  COUNT FROM(X)\n"});
  const auto a = ICETOOLProfile{}.analyze(*fallback);
  EXPECT_EQ(a.notes, std::vector<std::string>{"COUNT FROM(X)"});
  EXPECT_EQ(a.raw_control, "  COUNT FROM(X)\n");

  EXPECT_EQ(ICETOOLProfile{}.analyze(*make_step("")),
            (ProgramAnalysis{.program = "ICETOOL", .summary = "ICETOOL with no recognised TOOLIN operators"}));
}

}  // namespace
}  // namespace corvane
