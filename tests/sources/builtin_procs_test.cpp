/*
 * Checks the built-in procedure templates in two forms: as raw text from builtin_utility_procs,
 * and as parsed procedures handed out by a loader. The text tests split each template into records
 * and check layout, order and the differences between related templates. The parsing tests compare
 * steps, programs and parameter counts with a table. The last two tests pin down ownership:
 * load_procedure gives a loader its own copy that callers may change, while read_procedure gives
 * one object shared by readers of different loaders. They compare dumps taken before and after a
 * copy is changed, so the reference dump has to come first.
 */
#include "corvane/sources/builtin_procs.hpp"

#include <gtest/gtest.h>

#include "corvane/base/text.hpp"
#include "corvane/model/dump.hpp"
#include "corvane/model/model.hpp"

namespace corvane {
namespace {

// Copies each line into a string of its own, because splitlines yields views into the text. The
// records carry no line ends, which is why the tests can compare them and look for trailing blanks
// directly.
std::vector<std::string> records(const std::string& text) {
  std::vector<std::string> out;
  for (std::string_view line : text::splitlines(text)) out.emplace_back(line);
  return out;
}

TEST(BuiltinProcs, TenTemplatesInOrderEachAWellFormedProcedureText) {
  std::vector<std::string> names;
  for (const auto& [name, text] : builtin_utility_procs()) {
    names.push_back(name);
    // The line feed before PEND proves that it starts a record of its own, and the one after it
    // that the last record is complete.
    ASSERT_TRUE(text.ends_with("\n// PEND\n")) << name;
    const auto recs = records(text);
    EXPECT_EQ(recs.front().substr(2, name.size()), name);
    // The offset counts from 0 and points at the blank before PROC. In "//IMSMSG   PROC" the name
    // ends at offset 7, the blanks fill 8 to 10 and PROC starts at 11, which is column 12.
    EXPECT_EQ(recs.front().find(" PROC"), 10u) << name << ": PROC starts in column 12";
    for (const auto& rec : recs) {
      EXPECT_LE(rec.size(), 69u) << name << ": " << rec;
      EXPECT_FALSE(rec.ends_with(' ')) << name << ": " << rec;
      EXPECT_EQ(rec.find('\t'), std::string::npos) << name << ": " << rec;
      EXPECT_TRUE(rec.starts_with("//")) << name << ": " << rec;
    }
  }
  // Comparing the whole list fails on a reordered, added or dropped template, not just on an
  // unknown name.
  EXPECT_EQ(names, (std::vector<std::string>{"IMSBATCH", "DLIBATCH", "DBBBATCH", "IMSMSG", "DFSMPR", "DSNUPROC",
                                             "DSNHICOB", "IGYWCL", "IGYWCLG", "COBUCL"}));
}

TEST(BuiltinProcs, RelatedTemplatesDifferOnlyInTheirOwnRecords) {
  const auto& procs = builtin_utility_procs();
  const auto rec = [&](const char* name) { return records(*procs.find(name)); };
  // Records (1-based) in which a template differs from the one it is built on.
  const auto differing = [](const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::size_t> out;
    // Runs to the longer of the two lists, so a record that only one template has counts as a
    // difference. The size checks stand before the comparison because they keep a[i] and b[i]
    // within bounds.
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
      if (i >= a.size() || i >= b.size() || a[i] != b[i]) out.push_back(i + 1);
    }
    return out;
  };
  using V = std::vector<std::size_t>;
  EXPECT_EQ(rec("IMSBATCH").size(), 15u);
  EXPECT_EQ(differing(rec("IMSBATCH"), rec("DLIBATCH")), (V{1, 6}));
  EXPECT_EQ(differing(rec("IMSBATCH"), rec("DBBBATCH")), (V{1, 4, 6}));
  EXPECT_EQ(differing(rec("IMSMSG"), rec("DFSMPR")), (V{1}));
  EXPECT_EQ(rec("IMSMSG").front(), "//IMSMSG   PROC RGN=512K,SOUT=A,CL1=001,CL2=000,CL3=000,CL4=000,");
  EXPECT_EQ(differing(rec("IGYWCL"), rec("IGYWCLG")), (V{1, 15, 16, 17, 18, 19, 20}));
  // Index 14 is record 15 in the 1-based numbering above, the first record after the heading where
  // the two templates part.
  EXPECT_EQ(rec("IGYWCLG")[14], "//GO      EXEC PGM=*.LKED.SYSLMOD,COND=((8,LT,COBOL),(8,LT,LKED)),");
}

TEST(BuiltinProcs, EveryTemplateParsesIntoItsSteps) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> steps;  // step name, program
    std::size_t parameters;
  };
  const std::vector<Case> cases = {
      {"IMSBATCH", {{"G", "DFSRRC00"}}, 26},
      {"DLIBATCH", {{"G", "DFSRRC00"}}, 26},
      {"DBBBATCH", {{"G", "DFSRRC00"}}, 25},
      {"IMSMSG", {{"REGION", "DFSRRC00"}}, 26},
      {"DFSMPR", {{"REGION", "DFSRRC00"}}, 26},
      {"DSNUPROC", {{"DSNUPROC", "DSNUTILB"}}, 4},
      {"DSNHICOB", {{"PC", "DSNHPC"}, {"COB", "IGYCRCTL"}, {"LKED", "IEWL"}}, 6},
      {"IGYWCL", {{"COBOL", "IGYCRCTL"}, {"LKED", "IEWBLINK"}}, 4},
      {"IGYWCLG", {{"COBOL", "IGYCRCTL"}, {"LKED", "IEWBLINK"}, {"GO", "*.LKED.SYSLMOD"}}, 4},
      {"COBUCL", {{"COB", "IGYCRCTL"}, {"LKED", "IEWL"}}, 0},
  };
  const auto loader = create_builtin_proc_loader();
  for (const auto& c : cases) {
    const auto proc = loader->load_procedure(c.name);
    // Has to stop the test on null, since the lines below read through the pointer.
    ASSERT_NE(proc, nullptr) << c.name;
    EXPECT_EQ(proc->name, c.name);
    EXPECT_TRUE(proc->is_external);
    EXPECT_EQ(proc->parameters.size(), c.parameters) << c.name;
    std::vector<std::pair<std::string, std::string>> steps;
    // A step without a program would show up as an empty string and fail the comparison instead of
    // throwing.
    for (const auto& step : iter_execution_steps(proc->steps)) steps.emplace_back(step->name, step->program.value_or(""));
    EXPECT_EQ(steps, c.steps) << c.name;
  }
  // The continued STEPLIB concatenation and the quoted defaults come through.
  const auto ims = loader->load_procedure("imsbatch");
  const auto& g = std::get<std::shared_ptr<Step>>(ims->steps.front());
  // Stops here on another count, because the next lines index the second DD. That DD has an empty
  // name: it continues the concatenation begun by the DD before it.
  ASSERT_EQ(g->dd_statements.size(), 6u);
  EXPECT_EQ(g->dd_statements[1]->name, "");
  EXPECT_EQ(g->dd_statements[1]->dataset_name, "IMS.&SYS2.PGMLIB");
  const auto dsnu = loader->load_procedure("DSNUPROC");
  EXPECT_EQ(*dsnu->parameters.find("LIB"), ParamValue(std::string("DSN000.SDSNLOAD")));
  EXPECT_EQ(*dsnu->parameters.find("UID"), ParamValue(std::string("")));
  EXPECT_EQ(*loader->load_procedure("IGYWCL")->parameters.find("PGMLIB"), ParamValue(std::string("&&GOSET")));
  // A name that is not among the ten templates gives null, not an error.
  EXPECT_EQ(loader->load_procedure("IMSFP"), nullptr);
}

// A procedure as its name, its parameters and the dump of its steps.
std::string dump_procedure(const Procedure& proc) {
  // The Job is only a wrapper, since dump_job takes a job. Assigning the steps copies shared
  // pointers, so the dump shows the procedure's current steps.
  Job job;
  job.steps = proc.steps;
  return proc.name + " " + dump_parameters(proc.parameters) + "\n" + dump_job(job);
}

TEST(BuiltinProcs, EachLoaderGivesACopyOfItsOwnOfTheTemplateParsedOnce) {
  const auto a = create_builtin_proc_loader();
  const auto b = create_builtin_proc_loader();
  ASSERT_NE(a, b);
  const auto from_a = a->load_procedure("COBUCL");
  // Asking the same loader again, in another case, gives the same object. A change made through
  // one pointer is therefore visible to later callers of that loader, but not to those of another.
  EXPECT_EQ(a->load_procedure("cobucl"), from_a);
  const auto from_b = b->load_procedure("COBUCL");
  ASSERT_NE(from_b, nullptr);
  EXPECT_NE(from_b, from_a);
  // Taken before anything is changed, and from the copy that stays untouched, so it can serve as
  // the reference below.
  const std::string as_parsed = dump_procedure(*from_b);
  EXPECT_EQ(dump_procedure(*from_a), as_parsed);
  // A caller that changes its copy, down to a DD's parameters, changes no
  // other caller's, nor what the next loader gives.
  from_a->name = "MINE";
  from_a->parameters.set("X", std::string("1"));
  auto& step = std::get<std::shared_ptr<Step>>(from_a->steps.front());
  step->program = "CHANGED";
  step->parameters.set("REGION", std::string("4M"));
  step->dd_statements.front()->dataset_name = "CHANGED.DSN";
  step->dd_statements.front()->parameters.set("DSN", std::string("CHANGED.DSN"));
  step->dd_statements.push_back(std::make_shared<DDStatement>());
  // Shows that the dump notices the changes; without this, the equalities that follow would prove
  // nothing.
  EXPECT_NE(dump_procedure(*from_a), as_parsed);
  EXPECT_EQ(dump_procedure(*from_b), as_parsed);
  EXPECT_EQ(dump_procedure(*create_builtin_proc_loader()->load_procedure("COBUCL")), as_parsed);
  EXPECT_EQ(a->load_procedure(""), nullptr);
  // The whole name has to match: a template name with a letter added finds nothing.
  EXPECT_EQ(a->load_procedure("COBUCLX"), nullptr);
}

TEST(BuiltinProcs, ReadersShareTheTemplateParsedOnceThatNoCopyReaches) {
  for (const auto& [name, text] : builtin_utility_procs()) {
    const auto a = create_builtin_proc_loader();
    const auto b = create_builtin_proc_loader();
    std::string lower = name;
    // Lowers ASCII letters by hand and leaves digits and other characters alone, so IMSBATCH
    // becomes "imsbatch" whatever the locale.
    for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    const auto read = a->read_procedure(lower, std::nullopt);
    ASSERT_NE(read, nullptr) << name;
    // One object for every reader, from any loader, in any case.
    EXPECT_EQ(b->read_procedure(name, std::vector<std::string>{"ANY.LIB"}), read) << name;
    // Has to be taken before the copy is changed, or a leak into the shared template would go
    // unnoticed.
    const std::string as_parsed = dump_procedure(*read);
    // A loader's copy is its own object, equal to what readers get; a caller
    // that changes it changes nothing a reader sees.
    const auto copy = a->load_procedure(name);
    ASSERT_NE(copy, nullptr) << name;
    EXPECT_NE(copy.get(), read.get()) << name;
    EXPECT_EQ(dump_procedure(*copy), as_parsed) << name;
    // The steps come back as pointers into the copy, so setting parameters here changes the copy
    // itself, down to its DD statements.
    for (const auto& step : iter_execution_steps(copy->steps)) {
      step->parameters.set("REGION", std::string("1M"));
      for (const auto& dd : step->dd_statements) dd->parameters.set("DSN", std::string("CHANGED.DSN"));
    }
    copy->parameters.set("ADDED", std::string("1"));
    EXPECT_NE(dump_procedure(*copy), as_parsed) << name;
    EXPECT_EQ(dump_procedure(*read), as_parsed) << name;
    // Loader b makes its copy only now, after a's copy was changed, so this also shows that new
    // copies start from the untouched template.
    EXPECT_EQ(dump_procedure(*b->load_procedure(name)), as_parsed) << name;
    EXPECT_EQ(a->read_procedure(name, std::nullopt), read) << name;
  }
  const auto loader = create_builtin_proc_loader();
  EXPECT_EQ(loader->read_procedure("", std::nullopt), nullptr);
  EXPECT_EQ(loader->read_procedure("IGYWCLGX", std::nullopt), nullptr);
}

}  // namespace
}  // namespace corvane
