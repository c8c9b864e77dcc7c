/*
 * Exercises the job model on objects built by hand, without a parser. Steps and conditional blocks
 * are held by shared_ptr in one list type, so the tests cover walking nested blocks in order as
 * well as what a copy may share. The rest pins down text forms of parameter values, lookups by
 * name and the insertion order of OrderedMap.
 */
#include "corvane/model/model.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

std::shared_ptr<Step> step(const std::string& name) {
  auto s = std::make_shared<Step>();
  s->name = name;
  return s;
}

TEST(Model, IterExecutionStepsFlattensBranchesInOrder) {
  // The outer block yields B, then C from the nested block, and only then D from its else branch.
  auto inner = std::make_shared<ConditionalBlock>();
  inner->then_steps = {step("C")};
  auto block = std::make_shared<ConditionalBlock>();
  block->then_steps = {step("B"), inner};
  block->else_steps = {step("D")};
  std::vector<StepItem> items{step("A"), block, step("E")};
  std::vector<std::string> names;
  for (const auto& s : iter_execution_steps(items)) names.push_back(s->name);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C", "D", "E"}));
}

TEST(Model, DeepNestingDoesNotUseTheCallStack) {
  std::vector<StepItem> items{step("LAST")};
  // Each turn moves the whole list into a new block, so `items` keeps one entry while LAST sinks
  // one level, 200000 in the end.
  for (int i = 0; i < 200000; ++i) {
    auto block = std::make_shared<ConditionalBlock>();
    block->then_steps = std::move(items);
    items = {block};
  }
  EXPECT_EQ(iter_execution_steps(items).size(), 1u);
  // Unwind the chain iteratively: the nested shared_ptr destructors would recurse.
  while (!items.empty()) {
    auto* b = std::get_if<std::shared_ptr<ConditionalBlock>>(&items.front());
    if (!b) break;
    // The list is moved to a local first because assigning to `items` releases the block that owns
    // it. That block then dies with an empty branch, so its destructor goes no deeper.
    auto next = std::move((*b)->then_steps);
    items = std::move(next);
  }
}

TEST(Model, DispTokens) {
  // Tokens come back in upper case, and an omitted position stays as an empty token: "(,KEEP)"
  // keeps KEEP at index 1.
  struct Case { ParamValue disp; std::vector<std::string> tokens; };
  const Case cases[] = {
      {std::string("(new,catlg,delete)"), {"NEW", "CATLG", "DELETE"}},
      {std::string("SHR"), {"SHR"}},
      {std::string("(,KEEP)"), {"", "KEEP"}},
      {std::vector<std::string>{"", "catlg", "delete"}, {"", "CATLG", "DELETE"}},
  };
  for (const auto& c : cases) {
    DDStatement dd;
    dd.disposition = c.disp;
    EXPECT_EQ(dd._disp_tokens(), c.tokens);
  }
  EXPECT_TRUE(DDStatement{}._disp_tokens().empty());
}

TEST(Model, TemporaryDatasetAndGetDd) {
  auto dd = std::make_shared<DDStatement>();
  dd->name = "SYSIN";
  dd->dataset_name = "&&TEMP";
  EXPECT_TRUE(dd->is_temporary());
  Step s;
  s.dd_statements = {dd};
  EXPECT_EQ(s.get_dd("SYSIN"), dd);
  EXPECT_EQ(s.get_dd("sysin"), dd);
  EXPECT_EQ(s.get_dd("SYSUT1"), nullptr);
}

TEST(Model, DeepCopySharesNothing) {
  DDStatement dd;
  dd.name = "OUT";
  auto out = std::make_shared<OutputStatement>();
  out->name = "O1";
  dd.output_refs = {out};
  auto copy = dd.deep_copy();
  // Were the pointer in output_refs shared, this new name would show through in `out`.
  copy->output_refs[0]->name = "CHANGED";
  copy->parameters.set("X", std::string("1"));
  EXPECT_EQ(out->name, "O1");
  EXPECT_FALSE(dd.parameters.contains("X"));
}

TEST(Model, ListValuesWriteBackAsJcl) {
  EXPECT_EQ(to_jcl_text(std::vector<std::string>{"SYSDA", "2"}), "(SYSDA,2)");
  EXPECT_EQ(to_jcl_text(std::vector<std::string>{"", "CATLG"}), "(,CATLG)");
  EXPECT_EQ(to_jcl_text(std::vector<std::string>{"CYL", "(10,5)"}), "(CYL,(10,5))");
  // A blank, an apostrophe or a comma forces quotes, and the apostrophe is doubled; "(10,5)" above
  // has a comma but stays bare as a parenthesised sublist.
  EXPECT_EQ(to_jcl_text(std::vector<std::string>{"A B", "IT'S", "X,Y"}), "('A B','IT''S','X,Y')");
  EXPECT_EQ(to_jcl_text(std::string("SHR")), "SHR");
}

TEST(Model, JobFindsProceduresCaseInsensitively) {
  Job job;
  auto p = std::make_shared<Procedure>();
  p->name = "MyProc";
  job.add_procedure(p);
  EXPECT_EQ(job.get_procedure("MYPROC"), p);
  EXPECT_EQ(job.get_procedure("OTHER"), nullptr);
}

TEST(OrderedMapTest, KeepsFirstPlaceAndIndexesLargeMaps) {
  OrderedMap<int> m;
  m.set("A", 1);
  m.set("B", 2);
  // Setting A again replaces 1 with 3 but adds no entry and keeps A in front of B.
  m.set("A", 3);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m.begin()->first, "A");
  EXPECT_EQ(*m.find("A"), 3);
  for (int i = 0; i < 100; ++i) m.set("K" + std::to_string(i), i);
  EXPECT_EQ(*m.find("K77"), 77);
  // K5 leaves from the middle of the map, so K99 must still be found with its own value although
  // entries before it have gone.
  EXPECT_TRUE(m.erase("K5"));
  EXPECT_EQ(m.find("K5"), nullptr);
  EXPECT_EQ(*m.find("K99"), 99);
  OrderedMap<int> copy = m;
  EXPECT_EQ(*copy.find("K98"), 98);
  EXPECT_TRUE(copy == m);
}

}  // namespace
}  // namespace corvane
