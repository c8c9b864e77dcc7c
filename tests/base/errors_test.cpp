/*
 * Checks that the errors put a known position in front of what() and keep message() bare, and that
 * the details stay readable.
 */
#include "corvane/base/errors.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(Errors, WhatCarriesLineAndColumn) {
  JCLSyntaxError e("Unclosed quote in parameter: A='B", 12, 3);
  EXPECT_STREQ(e.what(), "line 12, column 3: Unclosed quote in parameter: A='B");
  EXPECT_EQ(e.message(), "Unclosed quote in parameter: A='B");
  EXPECT_EQ(e.line_number(), 12);
  EXPECT_EQ(e.column_number(), 3);
  EXPECT_STREQ(JCLStructureError("no steps").what(), "no steps");
  // Only a line is given, so the prefix has no column part.
  EXPECT_STREQ(ProcedureNotFoundError("MYPROC", 7).what(), "line 7: Procedure not found: MYPROC");
}

TEST(Errors, AllDeriveFromJclError) {
  const CircularProcedureError c("A", {"A", "B", "A"});
  // Reading what() through the base shows that the chain is part of the message itself.
  const JCLError& base = c;
  EXPECT_EQ(c.call_chain().back(), "A");
  EXPECT_NE(std::string(base.what()).find("A -> B -> A"), std::string::npos);
  const ExplosionDepthError d(6, 5, {"P1"});
  EXPECT_EQ(d.depth(), 6);
  EXPECT_EQ(UndefinedSymbolError("MEM", "LIB(&MEM)").source_text(), "LIB(&MEM)");
}

}  // namespace
}  // namespace corvane
