/*
 * Checks how EXEC, JOB and DD statements become steps, jobs and DD records, and how SET symbols
 * are put into text. The step and DD factories move the parameter dictionary out of the statement
 * and leave it empty, so anything that inspects those parameters must run first; the job factory
 * only reads its statement. The symbol resolver is held against its length counterpart and against
 * substitute_symbols, so that their readings of "&" stay alike.
 */
#include "corvane/assembly/model_factories.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "corvane/base/utils.hpp"
#include "corvane/symbols/substitution.hpp"
#include "support/fixtures.hpp"

namespace corvane {
namespace {

using Strings = std::vector<std::string>;
using testing::make_statement;

// A name is the longest run of upper-case letters, digits and the characters @, # and $. A known
// name takes one following period with it, so "&HLQ..DATA" becomes "CORP.DATA" and "&HLQ.DATA"
// becomes "CORPDATA".
TEST(ResolveSetValue, SubstitutesKnownSymbolsLeftToRight) {
  OrderedMap<std::string> known;
  known.set("HLQ", "CORP");
  known.set("A", "&B");
  // A name may begin with a digit.
  known.set("1", "ONE");
  known.set("@#$", "SPECIAL");
  // These characters have a special meaning in regular expression replacement text, so the value
  // shows whether insertion is literal.
  known.set("SLASH", "\\1$&");
  // An empty value still makes the symbol known: the reference disappears together with its
  // period.
  known.set("EMPTY", "");
  struct Case {
    std::string value;
    std::string expected;
  };
  // Ampersands are paired from the left. In "&&&HLQ" the first two pass through as a pair and the
  // third starts a reference, giving "&&CORP", while in "&&HLQ" the pair uses up both and HLQ is
  // plain text.
  const Case cases[] = {
      {"&HLQ..DATA", "CORP.DATA"},
      {"&HLQ.DATA", "CORPDATA"},
      {"&HLQ", "CORP"},
      {"&&&HLQ", "&&CORP"},
      {"&&TEMP", "&&TEMP"},
      {"&&HLQ", "&&HLQ"},
      {"&B.", "&B."},                         // unknown name keeps its period
      {"&hlq", "&hlq"},                       // lower case is no name
      {"&HLQc", "CORPc"},                     // the name stops at the lower-case letter
      {"&HLQX", "&HLQX"},                     // the whole run is the name
      {"&A", "&B"},                           // a replacement is not scanned again
      {"&A..B", "&B.B"},
      {"&1", "ONE"},
      {"X&@#$.Y", "XSPECIALY"},
      {"&SLASH", "\\1$&"},                    // inserted verbatim
      {"&EMPTY.X", "X"},
      {"&HLQ&HLQ", "CORPCORP"},
      {"DSN=&HLQ..A(&MEM),'&&X'", "DSN=CORP.A(&MEM),'&&X'"},
      {"", ""},
      {"A&", "A&"},
      {"A& B", "A& B"},
      {"&(", "&("},
      {"&'&HLQ'", "&'CORP'"},
      {"NO SYMBOLS", "NO SYMBOLS"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_resolve_set_value(c.value, known), c.expected) << "value " << c.value;
  }
  // With no symbols at all, the text comes back unchanged, both periods included.
  EXPECT_EQ(_resolve_set_value("&HLQ..X", OrderedMap<std::string>{}), "&HLQ..X");
}

// The resolver serves as the yardstick, so a change to how it treats periods, pairs or unknown
// names must be made in the length function too.
TEST(ResolvedSetValueLength, IsTheLengthOfTheResolvedValue) {
  OrderedMap<std::string> known;
  known.set("HLQ", "CORP");
  known.set("LONG", std::string(300, 'L'));
  known.set("EMPTY", "");
  // For the last value the parts are 300 for LONG with its period, 9 for "&&&NONE.." left as it
  // is, and 4 for CORP, 313 in all. "&LONG&LONG&LONG" grows from 15 characters to 900.
  const char* const values[] = {
      "", "NO SYMBOLS", "&HLQ..DATA", "&HLQ.DATA", "&&&HLQ", "&&TEMP", "&B.", "&hlq",
      "&HLQX", "&EMPTY.X", "&LONG&LONG&LONG", "A& B", "&LONG.&&&NONE..&HLQ",
  };
  for (const char* value : values) {
    EXPECT_EQ(_resolved_set_value_length(value, known), _resolve_set_value(value, known).size()) << value;
  }
}

// Job assembly resolves SET values and explosion substitutes symbols with the
// same reading of "&": given the same symbols, keeping "&&" and unknown
// names, both write the same text.
TEST(ResolveSetValue, ReadsReferencesAsSubstituteSymbolsDoes) {
  SymbolScope scope;
  scope.set_symbols.set("HLQ", "CORP");
  scope.set_symbols.set("A", "&B.");
  scope.set_symbols.set("EMPTY", "");
  // The resolver takes no such options, so these settings bring substitute_symbols to the
  // resolver's fixed behaviour. With other settings the two texts could differ by design.
  const SubstitutionOptions keep{.allow_undefined = true, .collapse_double_amp = false};
  // The last value puts a non-ASCII letter after the ampersand. Its bytes lie above 127, which a
  // signed char holds as negative numbers, and both functions must classify them alike.
  const char* const values[] = {
      "",      "&",        "&&",      "&&&",     "&&&HLQ",  "&HLQ..X", "&HLQ.X", "&hlq",     "&HLQ&A",
      "&A.&B", "&EMPTY.X", "A& B",    "X&",      "&1.",     "&&HLQ.",  "&.HLQ",  "&HLQX.Y", "&&&&A",
      "'&HLQ'", "&$#@",    "&HLQ(&A)", "&ÄHLQ",
  };
  for (const char* value : values) {
    EXPECT_EQ(_resolve_set_value(value, scope.set_symbols), substitute_symbols(value, scope, keep)) << value;
  }
}

// A reference needs a name character right after an ampersand that is not part of a pair. No
// symbol table is consulted, so any name left in the text counts as unresolved.
TEST(HasUnresolvedSymbolRef, FindsReferencesOtherThanDoubleAmpersands) {
  struct Case {
    std::string value;
    bool expected;
  };
  // In "&&&B" the pair is skipped and the third ampersand starts B, hence true. In "&&A&&B" both
  // names follow pairs, hence false.
  const Case cases[] = {
      {"", false},         {"PLAIN.TEXT", false}, {"&&TEMP", false}, {"&&", false},
      {"&&A&&B", false},   {"&", false},          {"A& B", false},   {"&hlq", false},
      {"&(X)", false},     {"&&&B", true},        {"&B.", true},     {"X&1", true},
      {"&&T.&HLQ", true},  {"&ABc", true},        {"&$", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_has_unresolved_symbol_ref(c.value), c.expected) << "value " << c.value;
  }
}

// The presence of a key decides, not its value, so an empty PGM counts. A positional entry counts
// at any position, which is wider than the step factory, where only position 0 names what runs.
TEST(ExecHasProgramSpec, NeedsPgmProcOrAnyPositional) {
  struct Case {
    const char* label;
    ParamDict parameters;
    bool expected;
  };
  const Case cases[] = {
      {"empty", {}, false},
      {"keywords only", {{"PARM", "X"}, {"COND", Strings{"4", "LT"}}}, false},
      {"empty PGM", {{"PGM", ""}}, true},
      {"PROC", {{"PROC", "MYPROC"}}, true},
      {"positional 0", {{positional_key(0), "MYPROC"}}, true},
      {"positional after keyword", {{"PARM", "X"}, {positional_key(1), "MYPROC"}}, true},
      {"bare prefix is no position", {{std::string(POSITIONAL_PARAM_PREFIX), "X"}}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_exec_has_program_spec(c.parameters), c.expected) << c.label;
  }
}

// PGM is preferred, then PROC, then positional 0, whatever their order in the dictionary. Only the
// entry that was chosen is removed; a losing one stays among the step's parameters.
TEST(CreateStep, TakesOutTheEntryThatNamesWhatRuns) {
  struct Case {
    const char* label;
    ParamDict parameters;
    std::optional<std::string> program;
    std::optional<std::string> procedure;
    ParamDict remaining;
  };
  const std::string p0 = positional_key(0);
  const std::string p1 = positional_key(1);
  // A positional value with a period or slash is taken as a program, as with "MY.PGM" and
  // "/u/bin/tool", and a plain name such as "MYPROC" as a procedure. A list value is turned back
  // into text, so A and B become "(A,B)".
  const Case cases[] = {
      {"PGM", {{"PGM", "IEFBR14"}, {"PARM", "X"}}, "IEFBR14", std::nullopt, {{"PARM", "X"}}},
      {"PGM wins over PROC",
       {{"PROC", "P1"}, {"PGM", "iefbr14"}},
       "iefbr14",
       std::nullopt,
       {{"PROC", "P1"}}},
      {"PGM wins over positional",
       {{p0, "MYPROC"}, {"PGM", "X"}},
       "X",
       std::nullopt,
       {{p0, "MYPROC"}}},
      {"PROC", {{"PROC", "MYPROC"}, {"RGN", "0M"}}, std::nullopt, "MYPROC", {{"RGN", "0M"}}},
      {"PROC wins over positional", {{p0, "A"}, {"PROC", "B"}}, std::nullopt, "B", {{p0, "A"}}},
      {"positional procedure", {{p0, "MYPROC"}, {"COND", "(4,LT)"}}, std::nullopt, "MYPROC", {{"COND", "(4,LT)"}}},
      {"positional dotted program", {{p0, "MY.PGM"}}, "MY.PGM", std::nullopt, {}},
      {"positional path program", {{p0, "/u/bin/tool"}}, "/u/bin/tool", std::nullopt, {}},
      {"positional not at position 0",
       {{"PARM", "X"}, {p1, "MYPROC"}},
       std::nullopt,
       std::nullopt,
       {{"PARM", "X"}, {p1, "MYPROC"}}},
      {"nothing to run", {{"PARM", "X"}}, std::nullopt, std::nullopt, {{"PARM", "X"}}},
      {"program list written back", {{"PGM", Strings{"A", "B"}}}, "(A,B)", std::nullopt, {}},
      {"PGM backward reference", {{"PGM", "*.LKED.SYSLMOD"}}, "*.LKED.SYSLMOD", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    // Each case needs its own statement, because the factory empties it. The table entry stays
    // intact for the comparison.
    Statement stmt = make_statement("EXEC", "step1", c.parameters, 42);
    auto step = _create_step_from_statement(stmt);
    ASSERT_NE(step, nullptr) << c.label;
    EXPECT_EQ(step->name, "step1") << c.label;  // copied as written
    EXPECT_EQ(step->line_number, 42) << c.label;
    EXPECT_EQ(step->program, c.program) << c.label;
    EXPECT_EQ(step->procedure, c.procedure) << c.label;
    EXPECT_EQ(step->parameters, c.remaining) << c.label;
    EXPECT_TRUE(stmt.parameters.empty()) << c.label << ": the statement's parameters move to the step";
    // The factory fills only what the EXEC statement itself supplies. DD statements and explosion
    // data start out empty.
    EXPECT_TRUE(step->dd_statements.empty() && step->dd_overrides.empty() && !step->is_exploded &&
                !step->original_proc_call)
        << c.label;
  }
}

// The order matters: the check has to see the dictionary before the factory takes the positional
// entry out of it.
TEST(CreateStep, SpecCheckThenFactoryOnTheSameDictionary) {
  Statement stmt = make_statement("EXEC", "", {{positional_key(0), "MYPROC"}}, 7);
  ASSERT_TRUE(_exec_has_program_spec(stmt.parameters));
  auto step = _create_step_from_statement(stmt);
  EXPECT_EQ(step->procedure, "MYPROC");
  EXPECT_TRUE(step->is_procedure());
  // The entry that satisfied the check has become the step's procedure, so the same check on what
  // is left is false.
  EXPECT_FALSE(_exec_has_program_spec(step->parameters));
}

// Positional 0 becomes the accounting text and is left out of the job's parameters. Other
// positional entries keep their keys and are not renumbered.
TEST(CreateJob, SplitsOffAccountingInformation) {
  struct Case {
    const char* label;
    ParamDict parameters;
    std::optional<std::string> accounting;
    ParamDict job_parameters;
  };
  const std::string p0 = positional_key(0);
  const std::string p1 = positional_key(1);
  // Parentheses of either kind are stripped from both ends as runs, not as matched pairs. For
  // ")(A(B)()" the leading ")(" and the trailing ")()" go, leaving "A(B". With "()" nothing
  // remains, yet the result is an empty text and not an unset value.
  const Case cases[] = {
      {"accounting and programmer",
       {{p0, "(ACCT,DEPT)"}, {p1, "PROGRAMMER NAME"}, {"CLASS", "A"}},
       "ACCT,DEPT",
       {{p1, "PROGRAMMER NAME"}, {"CLASS", "A"}}},
      {"nested parentheses", {{p0, "((A))"}}, "A", {}},
      {"inner parenthesis stays", {{p0, "(A)B"}}, "A)B", {}},
      {"mixed parentheses at the ends", {{p0, ")(A(B)()"}}, "A(B", {}},
      {"only parentheses", {{p0, "()"}}, "", {}},
      {"plain text", {{p0, "ACCT1"}}, "ACCT1", {}},
      {"keyword first", {{"CLASS", "A"}, {p1, "X"}}, std::nullopt, {{"CLASS", "A"}, {p1, "X"}}},
      {"no operands", {}, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    // The statement is const, unlike those for steps and DDs, so its parameters must be copied and
    // not moved.
    const Statement stmt = make_statement("JOB", "myjob", c.parameters, 1);
    auto job = _create_job_from_statement(stmt);
    ASSERT_NE(job, nullptr) << c.label;
    EXPECT_EQ(job->name, "myjob") << c.label;
    EXPECT_EQ(job->line_number, 1) << c.label;
    EXPECT_EQ(job->accounting_info, c.accounting) << c.label;
    EXPECT_EQ(job->parameters, c.job_parameters) << c.label;
    EXPECT_EQ(stmt.parameters, c.parameters) << c.label << ": the statement keeps every entry";
    EXPECT_TRUE(job->steps.empty() && job->procedures.empty() && job->set_statements.empty() &&
                !job->jcllib_order && job->warnings.empty())
        << c.label;
  }
}

// The job builder hands a JOB statement to the job it has gathered so far:
// the statement's fields are written, the rest of the job stays the same,
// whatever field it is.
TEST(CreateJob, ApplyingAJobStatementKeepsEverythingElse) {
  // Fields are filled with recognisable contents first, since a field left at its default could be
  // reset without any comparison noticing.
  Job job;
  job.accounting_info = "OLD";
  job.comments = {Comment{"//* BEFORE THE JOB", 1}};
  job.warnings = {"Line 2: gathered first"};
  job.set_statements.set("HLQ", "PROD");
  job.jcllib_order = std::vector<std::string>{"MY.PROCLIB"};
  job.steps = {std::make_shared<Step>()};
  job.unresolved_output_refs = {UnresolvedOutputRef{"S", "O", 9}};
  job.sql_detections = {nullptr};
  job.explosion_map.set("S", nullptr);
  // Copying the job copies the step pointers and not the steps, so the later comparison of steps
  // requires the very same objects.
  const Job before = job;

  _apply_job_statement(job, make_statement("JOB", "PAYROLL", {{"CLASS", "A"}}, 3));
  EXPECT_EQ(job.name, "PAYROLL");
  EXPECT_EQ(job.line_number, 3);
  EXPECT_EQ(job.parameters, (ParamDict{{"CLASS", "A"}}));
  // The earlier "OLD" must be cleared and not kept, because accounting belongs to the fields the
  // statement writes.
  EXPECT_EQ(job.accounting_info, std::nullopt);  // the statement has none
  EXPECT_EQ(job.comments, before.comments);
  EXPECT_EQ(job.warnings, before.warnings);
  EXPECT_EQ(job.set_statements, before.set_statements);
  EXPECT_EQ(job.jcllib_order, before.jcllib_order);
  EXPECT_EQ(job.steps, before.steps);
  EXPECT_EQ(job.unresolved_output_refs, before.unresolved_output_refs);
  EXPECT_EQ(job.sql_detections, before.sql_detections);
  EXPECT_EQ(job.explosion_map, before.explosion_map);
}

// Unlike the step factory, this one leaves the entries it reads in the dictionary, so DSN and DISP
// are available both as fields and as parameters after the move.
TEST(CreateDD, ReadsDsnAndDispAndMovesTheDictionary) {
  struct Case {
    const char* label;
    ParamDict parameters;
    std::optional<std::string> dataset_name;
    // The disposition keeps the parameter's own form, text or list, whereas the dataset name is
    // always text when set.
    std::optional<ParamValue> disposition;
  };
  // DSN wins over DSNAME even when DSNAME comes first. In the list disposition the empty first
  // element and the lower-case "catlg" survive as written, but a list given as DSN is joined into
  // "(A,B)".
  const Case cases[] = {
      {"text disposition", {{"DSN", "A.B"}, {"DISP", "SHR"}}, "A.B", ParamValue(std::string("SHR"))},
      {"list disposition kept as the list",
       {{"DISP", Strings{"", "catlg", "DELETE"}}, {"DSN", "&&TEMP"}},
       "&&TEMP",
       ParamValue(Strings{"", "catlg", "DELETE"})},
      {"no DSN", {{"DISP", "(NEW,PASS)"}}, std::nullopt, ParamValue(std::string("(NEW,PASS)"))},
      {"DSNAME is the long form of DSN", {{"DSNAME", "A.B"}}, "A.B", std::nullopt},
      {"DSN before DSNAME", {{"DSNAME", "A.B"}, {"DSN", "C.D"}}, "C.D", std::nullopt},
      {"in-stream", {{"*", Flag{}}}, std::nullopt, std::nullopt},
      {"member name stays", {{"DSN", "LIB(MEM)"}}, "LIB(MEM)", std::nullopt},
      {"list DSN written back", {{"DSN", Strings{"A", "B"}}}, "(A,B)", std::nullopt},
  };
  for (const auto& c : cases) {
    Statement stmt = make_statement("DD", "sysut1", c.parameters, 9);
    auto dd = _create_dd_from_statement(stmt);
    ASSERT_NE(dd, nullptr) << c.label;
    EXPECT_EQ(dd->name, "sysut1") << c.label;
    EXPECT_EQ(dd->line_number, 9) << c.label;
    EXPECT_EQ(dd->dataset_name, c.dataset_name) << c.label;
    EXPECT_EQ(dd->disposition, c.disposition) << c.label;
    EXPECT_EQ(dd->parameters, c.parameters) << c.label << ": DSN and DISP are read, not removed";
    EXPECT_TRUE(stmt.parameters.empty()) << c.label;
    EXPECT_TRUE(!dd->inline_data && dd->comments.empty() && dd->output_refs.empty()) << c.label;
  }
}

// An empty name is accepted and kept as an empty text, so a DD that continues a concatenation gets
// a record of its own.
TEST(CreateDD, UnnamedConcatenationDD) {
  Statement stmt = make_statement("DD", "", {{"DSN", "SYS1.LINKLIB"}, {"DISP", "SHR"}}, 3);
  auto dd = _create_dd_from_statement(stmt);
  EXPECT_EQ(dd->name, "");
  // A text disposition without parentheses yields a list of one token.
  EXPECT_EQ(dd->_disp_tokens(), (Strings{"SHR"}));
}

}  // namespace
}  // namespace corvane
