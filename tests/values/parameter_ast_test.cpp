/*
 * Pins how ParameterParser cuts a parameter string at commas: pieces are trimmed, and commas
 * inside quotes or balanced parentheses do not cut.
 */
#include "corvane/values/parameter_ast.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(SplitParameters, CutsAtTopLevelCommas) {
  struct Case { const char* in; std::vector<std::string> parts; };
  // Empty pieces keep their place at the front and in the middle but are dropped at the end, so
  // ",," gives none. An unclosed quote or unbalanced parenthesis, even a stray closing one, leaves
  // later commas uncut.
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"A,B", {"A", "B"}},
      {" A , B ", {"A", "B"}},
      {"A,,B", {"A", "", "B"}},
      {",A", {"", "A"}},
      {"A,B,,", {"A", "B"}},
      {",,", {}},
      {",'PROGRAMMER',CLASS=A", {"", "'PROGRAMMER'", "CLASS=A"}},
      {"DISP=(NEW,CATLG,DELETE),UNIT=SYSDA", {"DISP=(NEW,CATLG,DELETE)", "UNIT=SYSDA"}},
      {"SPACE=(CYL,(10,5)),RLSE", {"SPACE=(CYL,(10,5))", "RLSE"}},
      {"PARM='A,B',REGION=0M", {"PARM='A,B'", "REGION=0M"}},
      {"'IT''S, OK',CLASS=A", {"'IT''S, OK'", "CLASS=A"}},
      {"A='',B", {"A=''", "B"}},
      {"A B,C", {"A B", "C"}},
      {"A=(1,2", {"A=(1,2"}},
      {"A='X,Y", {"A='X,Y"}},
      {"A),B,C", {"A),B,C"}},
  };
  const ParameterParser parser;
  for (const auto& c : cases) EXPECT_EQ(parser._split_parameters(c.in), c.parts) << c.in;
}

}  // namespace
}  // namespace corvane
