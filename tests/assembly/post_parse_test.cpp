#include "corvane/assembly/post_parse.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "corvane/model/dump.hpp"
#include "corvane/base/errors.hpp"
#include "corvane/assembly/model_factories.hpp"
#include "corvane/frontend/parser.hpp"
#include "corvane/base/text.hpp"

namespace corvane {
namespace {

using Strings = std::vector<std::string>;

std::shared_ptr<DDStatement> dd_with_output(std::string name, ParamValue output, int line) {
  auto dd = std::make_shared<DDStatement>();
  dd->name = std::move(name);
  dd->parameters.set("OUTPUT", std::move(output));
  dd->line_number = line;
  return dd;
}

std::shared_ptr<OutputStatement> output_statement(std::string name, int line) {
  auto out = std::make_shared<OutputStatement>();
  out->name = std::move(name);
  out->line_number = line;
  return out;
}

// ---- _extract_output_ref_names ---------------------------------------------

TEST(ExtractOutputRefNames, NamesOfTheStarDotForms) {
  struct Case {
    const char* label;
    std::optional<ParamValue> value;  // nothing: no OUTPUT operand
    Strings names;
  };
  const Case cases[] = {
      {"one name", ParamValue(std::string("*.OUT1")), {"OUT1"}},
      {"step qualifier, lower case", ParamValue(std::string("*.step1.out1")), {"OUT1"}},
      {"longer qualifier", ParamValue(std::string("*.S.P.N")), {"N"}},
      {"parenthesised text", ParamValue(std::string("(*.NAME)")), {"NAME"}},
      {"blanks after the star-dot", ParamValue(std::string("*.  NAME ")), {"NAME"}},
      {"list, blanks around an item", ParamValue(Strings{"  *.A  ", "*.B"}), {"A", "B"}},
      {"list keeps repeats", ParamValue(Strings{"*.A", "NODE1", "", "*.a"}), {"A", "A"}},
      // A parenthesised list that reached the pass as one text is one item:
      // everything after its last period is the name.
      {"one text holding two references", ParamValue(std::string("(*.A,*.B)")), {"B"}},
      {"bare node name", ParamValue(std::string("NODE1")), {}},
      {"qualified form without star-dot", ParamValue(std::string("STEP.PROCSTEP.N")), {}},
      {"star-dot alone", ParamValue(std::string("*.")), {}},
      {"empty list", ParamValue(Strings{}), {}},
      {"flag", ParamValue(Flag{}), {}},
      {"no operand", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_extract_output_ref_names(c.value ? &*c.value : nullptr), c.names) << c.label;
  }
}

// ---- _resolve_output_refs --------------------------------------------------

TEST(ResolveOutputRefs, LinksEveryExecutedStepsDDs) {
  const char* jcl =
      "//J JOB\n"                                        // 1
      "//O1 OUTPUT CLASS=A\n"                            // 2
      "//O2 OUTPUT CLASS=B\n"                            // 3
      "//S1 EXEC PGM=X\n"                                // 4
      "//A DD SYSOUT=A,OUTPUT=(*.O2,*.O1)\n"             // 5: both, in operand order
      "//B DD SYSOUT=A,OUTPUT=(*.O2,*.O2)\n"             // 6: the same one twice
      "//C DD SYSOUT=A,OUTPUT=*.ELSEWHERE.O1\n"          // 7: the qualifier plays no part
      "//D DD SYSOUT=A,OUTPUT=(NODE1,*.NOPE)\n"          // 8
      "//  IF (S1.RC = 0) THEN\n"                        // 9
      "//S2 EXEC PGM=Y\n"                                // 10
      "//  ELSE\n"                                       // 11
      "//   EXEC PGM=Z\n"                                // 12
      "//E DD SYSOUT=A,OUTPUT=*.MISSING\n"               // 13
      "//F DD SYSOUT=A,OUTPUT=*.O1\n"                    // 14
      "//  ENDIF\n"                                      // 15
      "//S3 EXEC MYPROC\n"                               // 16
      "//PS.OV DD SYSOUT=A,OUTPUT=(*.O2,*.NOPE2)\n";    // 17: qualified overrides are read too
  const auto job = parse_jcl(jcl);
  EXPECT_EQ(dump_job(*job),
            "JOB J line=1\n"
            "  OUTPUT O1 line=2 CLASS=A\n"
            "  OUTPUT O2 line=3 CLASS=B\n"
            "  STEP S1 line=4 PGM=X\n"
            "    DD A line=5 SYSOUT=A OUTPUT=(*.O2,*.O1) ->OUTPUT(O2) ->OUTPUT(O1)\n"
            "    DD B line=6 SYSOUT=A OUTPUT=(*.O2,*.O2) ->OUTPUT(O2) ->OUTPUT(O2)\n"
            "    DD C line=7 SYSOUT=A OUTPUT=*.ELSEWHERE.O1 ->OUTPUT(O1)\n"
            "    DD D line=8 SYSOUT=A OUTPUT=(NODE1,*.NOPE)\n"
            "  IF (S1.RC = 0) line=9 tree=RC(S1, EQ, 0)\n"
            "    THEN\n"
            "      STEP S2 line=10 PGM=Y\n"
            "    ELSE\n"
            "      STEP (unnamed) line=12 PGM=Z\n"
            "        DD E line=13 SYSOUT=A OUTPUT=*.MISSING\n"
            "        DD F line=14 SYSOUT=A OUTPUT=*.O1 ->OUTPUT(O1)\n"
            "  STEP S3 line=16 PROC=MYPROC\n"
            "    OVERRIDE PS.OV line=17 SYSOUT=A OUTPUT=(*.O2,*.NOPE2) ->OUTPUT(O2)\n");
  // The triple holds the DD's line, not the step's, and "" for an unnamed step.
  EXPECT_EQ(job->unresolved_output_refs,
            (std::vector<UnresolvedOutputRef>{{"S1", "NOPE", 8}, {"", "MISSING", 13}, {"S3", "NOPE2", 17}}));
  // The statements themselves are shared, not copied.
  EXPECT_EQ(iter_execution_steps(job->steps)[0]->get_dd("A")->output_refs[1], job->output_statements[0]);
}

TEST(ResolveOutputRefs, WithoutOutputStatementsEveryReferenceIsUnresolved) {
  const auto job = parse_jcl("//J JOB\n//S EXEC PGM=X\n//A DD SYSOUT=A,OUTPUT=(*.A,*.S.B,NODE)\n");
  EXPECT_EQ(job->unresolved_output_refs, (std::vector<UnresolvedOutputRef>{{"S", "A", 3}, {"S", "B", 3}}));
}

TEST(ResolveOutputRefs, LaterNameWinsAndUnnamedStatementsNeverMatch) {
  Job job;
  const auto first = output_statement("dup", 1);
  const auto second = output_statement("DUP", 2);
  job.output_statements = {first, second, output_statement("", 3)};
  auto step = std::make_shared<Step>();  // no name
  const auto earlier = output_statement("EARLIER", 0);
  auto dd = dd_with_output("X", Strings{"*.Dup", "*."}, 12);
  dd->output_refs.push_back(earlier);  // entries already there stay
  step->dd_statements = {dd, dd_with_output("Y", std::string("*.UNKNOWN"), 13),
                         dd_with_output("Z", Strings{"*.unKnown", "*.dup"}, 14)};
  job.steps.push_back(step);

  _resolve_output_refs(job);
  EXPECT_EQ(dd->output_refs, (std::vector<std::shared_ptr<OutputStatement>>{earlier, second}));
  EXPECT_EQ(step->dd_statements[2]->output_refs, (std::vector<std::shared_ptr<OutputStatement>>{second}));
  // An unresolved name is recorded upper-cased, however it was written.
  EXPECT_EQ(job.unresolved_output_refs,
            (std::vector<UnresolvedOutputRef>{{"", "UNKNOWN", 13}, {"", "UNKNOWN", 14}}));
}

// ---- resolve_set_symbols ---------------------------------------------------

struct SetCase {
  const char* label;
  const char* sets;      // SET statements, each "NAME=VALUE", one per line
  const char* operands;  // the DD's operand field
  const char* dsn;       // expected dataset name after the pass
};

TEST(ResolveSetSymbols, SubstitutesFullyResolvedSymbolsIntoDatasetNames) {
  const SetCase cases[] = {
      {"chain", "HLQ=CORP\nLIB=&HLQ..DATA", "DSN=&LIB..FILE", "CORP.DATA.FILE"},
      {"forward reference", "B=&A.\nA=VALUE", "DSN=&B", "VALUE"},
      // The first pass turns &B..X into &A.X, whose period then closes &A.
      {"forward references through a chain", "C=&B..X\nB=&A\nA=V", "DSN=&C", "VX"},
      {"cycle stays as written", "A=&B\nB=&A", "DSN=&A..X", "&A..X"},
      {"self-reference stays as written", "A=X&A", "DSN=&A..X", "&A..X"},
      {"temporary dataset keeps its &&", "T=WORK", "DSN=&&TEMP&T", "&&TEMPWORK"},
      {"SET value holding &&", "T=&&WORK", "DSN=&T", "&&WORK"},
      {"system symbol stays as written", "HLQ=CORP", "DSN=&SYSUID..DATA", "&SYSUID..DATA"},
      {"value referring to a system symbol stays out", "U=&SYSUID", "DSN=&U..DATA", "&U..DATA"},
      {"lower case is no reference", "HLQ=CORP", "DSN=&hlq..DATA", "&hlq..DATA"},
      {"member part left empty is dropped", "M=", "DSN=LIB(&M)", "LIB"},
  };
  for (const auto& c : cases) {
    std::string jcl = "//J JOB\n";
    for (const auto& line : text::splitlines(c.sets)) jcl += "//  SET " + std::string(line) + "\n";
    jcl += "//S EXEC PGM=X\n//D DD " + std::string(c.operands) + "\n";
    const auto job = parse_jcl(jcl);
    const auto dd = iter_execution_steps(job->steps).at(0)->get_dd("D");
    EXPECT_EQ(dd->dataset_name, c.dsn) << c.label;
    EXPECT_EQ(job->warnings, Strings{}) << c.label;
  }
}

TEST(ResolveSetSymbols, LeavesUnresolvedReferencesAsWrittenWithoutDiagnostics) {
  const char* jcl =
      "//J JOB\n"
      "//  SET B=&A.\n"
      "//  SET A=VALUE\n"
      "//  SET C1=&C2\n"
      "//  SET C2=&C1\n"
      "//S1 EXEC PGM=X,PARM='&A,&P,&C1'\n"
      "//D1 DD DSN=&B..X,DISP=(&DSP,CATLG),UNIT=&U,VOL=SER=(&B,&V)\n"
      "//  IF (RC = 0) THEN\n"
      "//   EXEC PGM=Y,PARM=&P\n"
      "//  ENDIF\n"
      "//JOBLIB DD DSN=&A..LOAD\n";
  const auto job = parse_jcl(jcl);
  EXPECT_EQ(dump_job(*job),
            "JOB J line=1\n"
            "  SET B=&A.\n"
            "  SET A=VALUE\n"
            "  SET C1=&C2\n"
            "  SET C2=&C2\n"  // C1 was known when C2 was set
            "  DD JOBLIB line=11 DSN=VALUE.LOAD\n"
            "  STEP S1 line=6 PGM=X PARM='VALUE,&P,&C1'\n"
            "    DD D1 line=7 DSN=VALUE.X DISP=(&DSP,CATLG) UNIT=&U VOL='SER=(VALUE,&V)'\n"
            "  IF (RC = 0) line=8 tree=RC(none, EQ, 0)\n"
            "    THEN\n"
            "      STEP (unnamed) line=9 PGM=Y PARM=&P\n");
  const auto dd = iter_execution_steps(job->steps).at(0)->get_dd("D1");
  EXPECT_EQ(dd->dataset_name, "VALUE.X");
  EXPECT_EQ(dd->disposition, ParamValue(Strings{"&DSP", "CATLG"}));
  // The job's SET table keeps the values the statements gave.
  EXPECT_EQ(*job->set_statements.find("B"), "&A.");
  EXPECT_EQ(job->warnings, Strings{});
}

// With no SET symbol that has a value to give (none at all, or only values
// that still hold a reference), nothing is rewritten but an empty member part.
TEST(ResolveSetSymbols, WithoutUsableSymbolsOnlyEmptyMemberPartsGo) {
  for (const std::string sets : {"", "//  SET U=&SYSUID\n"}) {
    const auto job = parse_jcl("//J JOB\n" + sets +
                               "//S EXEC PGM=X,PARM='&P.,&&Q'\n"
                               "//A DD DSN=LIB(),DISP=(&D,KEEP),UNIT=&U.\n"
                               "//B DD DSN=&&TEMP(&M.),SPACE=(TRK,(&N,1))\n"
                               "//C DD DSN=LIB(&M)\n");
    const auto step = iter_execution_steps(job->steps).at(0);
    EXPECT_EQ(*step->parameters.find("PARM"), ParamValue("&P.,&&Q")) << sets;
    const auto a = step->get_dd("A");
    EXPECT_EQ(a->dataset_name, "LIB") << sets;
    EXPECT_EQ(*a->parameters.find("DSN"), ParamValue("LIB()")) << sets;
    EXPECT_EQ(a->disposition, ParamValue(Strings{"&D", "KEEP"})) << sets;
    EXPECT_EQ(*a->parameters.find("UNIT"), ParamValue("&U.")) << sets;
    const auto b = step->get_dd("B");
    EXPECT_EQ(b->dataset_name, "&&TEMP(&M.)") << sets;
    EXPECT_EQ(*b->parameters.find("SPACE"), ParamValue(Strings{"TRK", "(&N,1)"})) << sets;
    EXPECT_EQ(step->get_dd("C")->dataset_name, "LIB(&M)") << sets;
    EXPECT_EQ(job->warnings, Strings{}) << sets;
  }
}

TEST(ResolveSetSymbols, ChainsTheTenPassesDoNotFinishStayUnresolved) {
  // S0 -> S1 -> ... -> S2000 = END, every reference a forward one. Each pass
  // doubles how far a value reaches, so ten passes resolve S977 and later.
  std::string jcl = "//J JOB\n";
  for (int i = 0; i < 2000; ++i) jcl += fmt::format("//  SET S{}=&S{}.\n", i, i + 1);
  jcl += "//  SET S2000=END\n//S EXEC PGM=X\n//A DD DSN=&S0\n//B DD DSN=&S976\n//C DD DSN=&S977\n";
  const auto job = parse_jcl(jcl);
  const auto step = iter_execution_steps(job->steps).at(0);
  EXPECT_EQ(step->get_dd("A")->dataset_name, "&S0");
  EXPECT_EQ(step->get_dd("B")->dataset_name, "&S976");
  EXPECT_EQ(step->get_dd("C")->dataset_name, "END");
  EXPECT_EQ(job->warnings, Strings{});
}

TEST(ResolveSetSymbols, ValuesThatDoubleAtEverySetAreBounded) {
  // S0=&S1&S1, S1=&S2&S2, ... S40=X would be 2^40 bytes long. Values grow
  // to MAX_SET_VALUE_LENGTH and stop there; the rest keep their references.
  for (const bool backward : {true, false}) {
    std::string jcl = "//J JOB\n";
    if (backward) jcl += "//  SET S40=X\n";
    for (int n = 0; n < 40; ++n) {
      const int i = backward ? 39 - n : n;
      jcl += fmt::format("//  SET S{}=&S{}&S{}\n", i, i + 1, i + 1);
    }
    if (!backward) jcl += "//  SET S40=X\n";
    jcl += "//S EXEC PGM=X\n//A DD DSN=&S30\n//B DD DSN=&S29\n";
    const auto job = parse_jcl(jcl);
    const auto step = iter_execution_steps(job->steps).at(0);
    EXPECT_EQ(step->get_dd("B")->dataset_name, "&S29") << backward;
    for (const auto& [name, value] : job->set_statements) {
      EXPECT_LE(value.size(), MAX_SET_VALUE_LENGTH) << name;
    }
    if (backward) {
      // Resolved while the statements were read: S30 is 2^10 bytes, the bound.
      EXPECT_EQ(step->get_dd("A")->dataset_name, std::string(1024, 'X'));
      Strings expected;
      for (int i = 29; i >= 0; --i) {
        expected.push_back(fmt::format("SET symbol S{} left unresolved: its value would grow past 1024 bytes", i));
      }
      EXPECT_EQ(job->warnings, expected);
    }
  }
}

TEST(ResolveSetSymbols, SubstitutionIntoTheJobIsBounded) {
  // A 1000-byte symbol referred to by "&A" twenty thousand times would make a
  // 20-megabyte dataset name out of 40 kilobytes of JCL.
  std::string refs;
  for (int i = 0; i < 20000; ++i) refs += "&A";
  const auto job = parse_jcl("//J JOB\n//  SET A=" + std::string(1000, 'X') + "\n//S EXEC PGM=X\n//D DD DSN=" + refs +
                             "\n//E DD DSN=&A\n");
  const auto step = iter_execution_steps(job->steps).at(0);
  // The budget: 1 MiB plus 16 bytes per byte of the texts holding references
  // (the dataset name and the DSN parameter of D, the same two of E).
  const std::size_t budget = (1u << 20) + 16 * (2 * refs.size() + 2 * 2);
  EXPECT_EQ(job->warnings, Strings{fmt::format("SET symbols substituted up to {} bytes of values; the references "
                                               "after that stay as written",
                                               budget)});
  const std::string& dsn = *step->get_dd("D")->dataset_name;
  const std::size_t substituted = budget / 1000;  // D's dataset name is substituted first; it takes it all
  EXPECT_EQ(dsn, std::string(substituted * 1000, 'X') + refs.substr(2 * substituted)) << dsn.size();
  EXPECT_EQ(step->get_dd("E")->dataset_name, "&A");
}

TEST(ResolveSetSymbols, TheBoundCountsEveryTextAndTheRewritesFollowTheJobsOrder) {
  // The bound counts the texts of the DDs and steps that come after the one
  // where it runs out; the rewrites go JOBLIB, each step's DDs and then its
  // overrides, and the EXEC parameters last.
  std::string refs;
  for (int i = 0; i < 1100; ++i) refs += "&A";
  const auto job = parse_jcl("//J JOB\n//  SET A=" + std::string(1000, 'X') +
                             "\n"
                             "//JOBLIB DD DSN=&A\n"
                             "//S1 EXEC PGM=X,PARM=&A\n"
                             "//D1 DD DSN=" +
                             refs +
                             "\n"
                             "//S2 EXEC P\n"
                             "//P.OV DD DSN=&A\n"
                             "//D2 DD DSN=&A\n");
  // Texts holding references: 2 + 2 (JOBLIB), 2 (PARM), 2 * 2200 (D1), 2 + 2 (OV), 2 + 2 (D2).
  const std::size_t budget = (1u << 20) + 16 * (4 + 2 + 2 * refs.size() + 4 + 4);
  EXPECT_EQ(job->warnings, Strings{fmt::format("SET symbols substituted up to {} bytes of values; the references "
                                               "after that stay as written",
                                               budget)});
  // How many of the `total` references "&A" of `text` were substituted, or
  // -1 when it is not that many values followed by the other references.
  auto substituted = [](const std::string& text, std::size_t total) -> long {
    const std::size_t n = std::min(total, text.find('&') == std::string::npos ? text.size() / 1000 : text.find('&') / 1000);
    std::string expected(n * 1000, 'X');
    for (std::size_t i = n; i < total; ++i) expected += "&A";
    return text == expected ? static_cast<long>(n) : -1;
  };
  EXPECT_EQ(substituted(*job->joblib_dds.at(0)->dataset_name, 1), 1);
  EXPECT_EQ(substituted(*as_text(*job->joblib_dds.at(0)->parameters.find("DSN")), 1), 1);
  const auto steps = iter_execution_steps(job->steps);
  const auto d1 = steps.at(0)->get_dd("D1");
  EXPECT_EQ(substituted(*d1->dataset_name, 1100), 1100);
  // What is left after the JOBLIB DD and D1's dataset name.
  EXPECT_EQ(substituted(*as_text(*d1->parameters.find("DSN")), 1100), static_cast<long>((budget - 1102 * 1000) / 1000));
  EXPECT_EQ(steps.at(1)->get_dd("D2")->dataset_name, "&A");
  EXPECT_EQ(steps.at(1)->dd_overrides.find("P.OV")->get()->dataset_name, "&A");
  EXPECT_EQ(*steps.at(0)->parameters.find("PARM"), ParamValue("&A"));
}

TEST(ResolveSetSymbols, ManySetStatements) {
  // Twenty thousand symbols, each referring to the next: every pass looks up
  // only the names a value refers to.
  std::string jcl = "//J JOB\n";
  for (int i = 0; i < 20000; ++i) jcl += fmt::format("//  SET S{}=&S{}\n", i, i + 1);
  jcl += "//  SET S20000=END\n//S EXEC PGM=X\n//A DD DSN=&S19990\n";
  const auto job = parse_jcl(jcl);
  EXPECT_EQ(iter_execution_steps(job->steps).at(0)->get_dd("A")->dataset_name, "END");
}

TEST(ResolveSetSymbols, ExecParametersOfEveryExecutedStep) {
  Job job;
  job.set_statements.set("P", "VAL");
  job.set_statements.set("Q", "&P.X");
  auto named = std::make_shared<Step>();
  named->name = "S1";
  named->parameters.set("PARM", std::string("&P"));
  named->parameters.set("COND", Strings{"&Q", "LT", "&NONE"});
  named->parameters.set("*", Flag{});
  auto in_else = std::make_shared<Step>();
  in_else->parameters.set("PARM", std::string("&&T&Q"));
  auto block = std::make_shared<ConditionalBlock>();
  block->else_steps.push_back(in_else);
  job.steps = {named, block};

  resolve_set_symbols(job);
  EXPECT_EQ(dump_parameters(named->parameters), "PARM=VAL COND=(VALX,LT,&NONE) *");
  EXPECT_EQ(dump_parameters(in_else->parameters), "PARM=&&TVALX");
  EXPECT_EQ(*job.set_statements.find("Q"), "&P.X");
  EXPECT_EQ(job.warnings, Strings{});
}

TEST(ResolveSetSymbols, EveryFieldOfADDThatHoldsAReference) {
  // References in the dataset name, the disposition, texts and list items at
  // any position among many parameters; the fields without one stay alike.
  using Disp = std::optional<ParamValue>;
  struct Case {
    std::optional<std::string> dataset_name, expected_name;
    Disp disposition, expected_disposition;
    std::vector<int> text_references;  // positions of the texts holding "&A"
    std::vector<int> list_references;  // positions of the lists holding it in an item
  };
  const Case cases[] = {
      {"&A..LIB", "X.LIB", Strings{"&A", "KEEP"}, Strings{"X", "KEEP"}, {0, 5}, {7}},
      {"LIB(&A)", "LIB(X)", std::string("(SHR,&A)"), std::string("(SHR,X)"), {63, 64}, {62, 65}},
      {"PLAIN(+1)", "PLAIN(+1)", std::nullopt, std::nullopt, {69}, {}},
      {std::nullopt, std::nullopt, std::string("SHR"), std::string("SHR"), {}, {66}},
      {"LIB()", "LIB", Strings{"OLD"}, Strings{"OLD"}, {}, {}},
  };
  auto holds = [](const std::vector<int>& positions, int i) {
    return std::find(positions.begin(), positions.end(), i) != positions.end();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dataset_name.value_or("<none>"));
    auto dd = std::make_shared<DDStatement>();
    dd->dataset_name = c.dataset_name;
    dd->disposition = c.disposition;
    ParamDict expected;
    for (int i = 0; i < 70; ++i) {
      const std::string key = fmt::format("K{}", i);
      if (holds(c.list_references, i)) {
        dd->parameters.set(key, Strings{"V", "&A.&A", "&&T"});
        expected.set(key, Strings{"V", "XX", "&&T"});
      } else {
        const bool reference = holds(c.text_references, i);
        dd->parameters.set(key, std::string(reference ? "&A.V" : "V&"));
        expected.set(key, std::string(reference ? "XV" : "V&"));
      }
    }
    auto step = std::make_shared<Step>();
    step->dd_statements.push_back(dd);
    Job job;
    job.set_statements.set("A", "X");
    job.steps = {step};

    resolve_set_symbols(job);
    EXPECT_EQ(dump_parameters(dd->parameters), dump_parameters(expected));
    EXPECT_EQ(dd->dataset_name, c.expected_name);
    EXPECT_EQ(dd->disposition, c.expected_disposition);
  }
}

// ---- enforce_strict_dd_structure --------------------------------------------

TEST(EnforceStrictDdStructure, RaisesForADdLine) {
  const char* const raising[] = {
      "//DD1 DD DSN=X",
      "// DD *",
      "   //DD1 DD DSN=X",
      "//dd1 dd dsn=x",
      "\t//A\tDd",
      "//J JOB\n//* DD\n//D1 DD DSN=X\n",
      "//S EXEC PGM=X\r//A DD *",           // a carriage return alone ends a line
      "//S EXEC PGM=X\x0b//A DD *",         // so does a vertical tab
      "//S EXEC PGM=X\u2028//A DD *",       // and a line separator
  };
  for (const char* content : raising) {
    try {
      enforce_strict_dd_structure(content);
      ADD_FAILURE() << content;
    } catch (const JCLStructureError& e) {
      EXPECT_STREQ(e.what(), "DD statement found before any EXEC step. Each DD must belong to a step.");
      EXPECT_EQ(e.line_number(), 0);
    }
  }
}

TEST(EnforceStrictDdStructure, AcceptsEverythingElse) {
  const char* const accepted[] = {
      "",
      "//* DD",
      "//*DD1 DD DSN=X",
      "//STEP1 EXEC PGM=X",
      "//",
      "//ONLYONE",
      "DD1 DD DSN=X",
      "/* DD",
      "X //D DD",
      "//A DDX",
      "//A EXEC DD",
      "//J JOB\n//S EXEC PGM=X\n",
  };
  for (const char* content : accepted) EXPECT_NO_THROW(enforce_strict_dd_structure(content)) << content;
}

}  // namespace
}  // namespace corvane
