/*
 * Pins down how system symbols such as SYSUID or SYSDATE are looked up through three providers
 * behind one interface: a sample table, a table built from options, environment and clock, and a
 * reader of prefixed environment variables with a fallback. Several tests compare a provider as a
 * whole by dumping the well-known names in a fixed order and matching an expected list. The
 * default provider and the environment are shared by the whole process, so tests change them
 * through scoped guards. The order of guards and constructors matters, since the runtime provider
 * reads its inputs when it is built.
 */
#include "corvane/symbols/system_symbols.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <type_traits>

#include "support/ScopedEnv.hpp"
#include "support/fixtures.hpp"

namespace corvane {
namespace {

using testing::RecordingProvider;
using testing::ScopedEnv;
using Opt = std::optional<std::string>;

// The expected symbol lists below are matched with this table by position, so a name added or
// moved here needs the same change in them.
const char* const kNames[] = {"SYSUID",  "SYSDATE", "SYSTIME",  "SYSJOBID",  "SYSJOBNAME",
                              "SYSNODE", "SYSPLEX", "SYSCLONE", "SYSSYMDEF"};

// Every well-known symbol of a provider, in table order, absent ones as nothing.
std::vector<Opt> dump(const SystemSymbolProvider& p) {
  std::vector<Opt> out;
  // An absent name still takes a slot, so later positions do not shift and "absent" stays distinct
  // from an empty text.
  for (const char* name : kNames) out.push_back(p.get_symbol(name));
  return out;
}

const std::vector<Opt> kSampleValues = {"TESTUSER", "25/12/09", "14:30", "JOB12345", "TESTJOB",
                                        "NODE01",   "PLEX01",   "A",     "STATIC"};

// Makes a clock stuck at one moment that can count its calls. The counter is captured as a bare
// pointer, so it has to outlive any provider that may still call the clock.
LocalClock fixed_clock(LocalDateTime at, int* calls = nullptr) {
  return [at, calls] {
    if (calls) ++*calls;
    return at;
  };
}

TEST(SystemSymbolProvider, IsAbstract) {
  // Checked at compile time: a broken hierarchy stops the build instead of failing a test run.
  static_assert(std::is_abstract_v<SystemSymbolProvider>);
  static_assert(std::is_base_of_v<SystemSymbolProvider, MockSystemSymbolProvider>);
  static_assert(std::is_base_of_v<SystemSymbolProvider, RuntimeSystemSymbolProvider>);
  static_assert(std::is_base_of_v<SystemSymbolProvider, EnvironmentSystemSymbolProvider>);
}

TEST(MockSystemSymbolProvider, SampleTableInAnyCase) {
  MockSystemSymbolProvider p;
  EXPECT_EQ(dump(p), kSampleValues);
  struct Case { const char* name; Opt value; };
  const Case cases[] = {
      {"sysuid", "TESTUSER"}, {"SysDate", "25/12/09"}, {"sysclone", "A"},
      {"&SYSUID", std::nullopt},   // the "&" is not stripped
      {"NOSUCH", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(p.get_symbol(c.name), c.value);
    EXPECT_EQ(p.has_symbol(c.name), c.value.has_value());
  }
}

TEST(MockSystemSymbolProvider, CustomSymbolsMergeUnderTheirKeyAsWritten) {
  // An empty custom map leaves the sample values in place, so custom symbols are laid over the
  // defaults and do not replace the table.
  EXPECT_EQ(dump(MockSystemSymbolProvider(OrderedMap<std::string>{})), kSampleValues);

  MockSystemSymbolProvider p({{"SYSUID", "ALICE"}, {"MYSYM", "V1"}, {"lower", "hidden"}});
  auto expected = kSampleValues;
  expected[0] = "ALICE";
  EXPECT_EQ(dump(p), expected);
  EXPECT_EQ(p.get_symbol("mysym"), "V1");
  // Stored but never found: lookups upper-case the name, the merge did not.
  EXPECT_EQ(p.get_symbol("lower"), std::nullopt);
  EXPECT_EQ(p.get_symbol("LOWER"), std::nullopt);
}

TEST(MockSystemSymbolProvider, SetSymbolUpperCasesTheName) {
  MockSystemSymbolProvider p;
  p.set_symbol("mysym", "X");
  p.set_symbol("sysclone", "B");
  // An empty value is still a value: get_symbol returns an empty text, not nothing, and has_symbol
  // says true.
  p.set_symbol("EMPTY", "");
  EXPECT_EQ(p.get_symbol("MYSYM"), "X");
  EXPECT_EQ(p.get_symbol("MySym"), "X");
  EXPECT_EQ(p.get_symbol("SYSCLONE"), "B");
  EXPECT_EQ(p.get_symbol("EMPTY"), "");
  EXPECT_TRUE(p.has_symbol("empty"));
  // Each instance owns its table.
  EXPECT_EQ(MockSystemSymbolProvider().get_symbol("SYSCLONE"), "A");
  EXPECT_EQ(MockSystemSymbolProvider().get_symbol("MYSYM"), std::nullopt);
}

TEST(DefaultProvider, SharedUntilReplacedAndRestoredByScope) {
  const auto before = get_default_provider();
  ASSERT_NE(before, nullptr);
  // A provider made on demand has to be kept, otherwise what one caller sets would be lost to the
  // next.
  EXPECT_EQ(get_default_provider(), before);
  {
    auto mine = std::make_shared<RecordingProvider>();
    ScopedDefaultProvider guard(mine);
    EXPECT_EQ(get_default_provider(), mine);
    set_default_provider(std::make_shared<MockSystemSymbolProvider>());  // replaced again inside the scope
    EXPECT_NE(get_default_provider(), mine);
  }
  // The guard brings back the provider that was current when it was made, even though the slot was
  // overwritten in between.
  EXPECT_EQ(get_default_provider(), before);
}

TEST(DefaultProvider, EmptySlotGivesAFreshSampleProvider) {
  ScopedDefaultProvider guard(nullptr);
  auto first = std::dynamic_pointer_cast<MockSystemSymbolProvider>(get_default_provider());
  ASSERT_NE(first, nullptr);
  first->set_symbol("SYSUID", "CHANGED");
  // A change through the default is seen by every later user of the default.
  EXPECT_EQ(get_default_provider()->get_symbol("SYSUID"), "CHANGED");

  // first still holds the old provider here, so the inequality below compares two live objects and
  // cannot be fooled by a reused address.
  set_default_provider(nullptr);
  auto second = get_default_provider();
  EXPECT_NE(second, first);
  EXPECT_EQ(dump(*second), kSampleValues);
}

TEST(DefaultProvider, ConcurrentUsersSeeOneProvider) {
  // Starts from an empty slot, so the threads race to create the provider and do not merely read
  // an existing one.
  ScopedDefaultProvider guard(nullptr);
  // Sized before the threads start: each thread writes its own element, so no lock is needed as
  // long as the vector does not grow.
  std::vector<std::shared_ptr<SystemSymbolProvider>> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] {
      for (int k = 0; k < 200; ++k) {
        seen[i] = get_default_provider();
        if (seen[i]->get_symbol("SYSUID") != "TESTUSER") return;
      }
    });
  }
  // The results may be read once the writers are done, and destroying a thread that is still
  // joinable would end the program.
  for (auto& t : threads) t.join();
  for (const auto& p : seen) EXPECT_EQ(p, seen[0]);
}

// Expected as 26/12/14 and 21:05: the 30 seconds are dropped, not rounded up to 21:06.
constexpr LocalDateTime kAt2105{2026, 12, 14, 21, 5, 30};

TEST(RuntimeSystemSymbolProvider, TableFromArgumentsEnvironmentAndClock) {
  struct Case {
    const char* what;
    Opt user, username;
    RuntimeSymbolOptions options;
    std::string userid_field;
    std::vector<Opt> symbols;
  };
  // The user comes from the option, then USER, then USERNAME, then UNKNOWN, and an empty text
  // passes on to the next source. SYSUID and SYSJOBNAME are upper-cased and cut to eight
  // characters, so nightlybatch becomes NIGHTLYB, while job123456789 keeps its length and case.
  // The userid field keeps the full text. SYSPLEX and SYSCLONE have no default.
  const Case cases[] = {
      {"defaults, long lower-case USER", "abcdefghij", std::nullopt, {}, "abcdefghij",
       {"ABCDEFGH", "26/12/14", "21:05", "JOB00000", "RUNTIME", "NODE01", std::nullopt, std::nullopt, "DYNAMIC"}},
      {"USER empty falls to USERNAME", "", "bob", {}, "bob",
       {"BOB", "26/12/14", "21:05", "JOB00000", "RUNTIME", "NODE01", std::nullopt, std::nullopt, "DYNAMIC"}},
      {"no user anywhere", std::nullopt, "", {}, "UNKNOWN",
       {"UNKNOWN", "26/12/14", "21:05", "JOB00000", "RUNTIME", "NODE01", std::nullopt, std::nullopt, "DYNAMIC"}},
      {"explicit values", "envuser", "other",
       {.userid = "ops01", .jobid = "job123456789", .jobname = "nightlybatch", .node = "node-long-name",
        .sysplex = "plexa", .clone = "b1"},
       "ops01",
       {"OPS01", "26/12/14", "21:05", "job123456789", "NIGHTLYB", "node-long-name", "plexa", "b1", "DYNAMIC"}},
      {"empty texts count as not given", "u", std::nullopt,
       {.userid = "", .jobid = "", .jobname = "", .node = "", .sysplex = "", .clone = ""}, "u",
       {"U", "26/12/14", "21:05", "JOB00000", "RUNTIME", "NODE01", std::nullopt, std::nullopt, "DYNAMIC"}},
      {"cut counts characters, upper-casing only a-z", "m\xC3\xBCllerxyzw", std::nullopt, {}, "m\xC3\xBCllerxyzw",
       {"M\xC3\xBCLLERXY", "26/12/14", "21:05", "JOB00000", "RUNTIME", "NODE01", std::nullopt, std::nullopt,
        "DYNAMIC"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both variables are settled before construction, or the USER of the machine running the tests
    // would decide the result.
    ScopedEnv user("USER", c.user);
    ScopedEnv username("USERNAME", c.username);
    RuntimeSymbolOptions options = c.options;
    options.clock = fixed_clock(kAt2105);
    RuntimeSystemSymbolProvider p(options);
    EXPECT_EQ(dump(p), c.symbols);
    EXPECT_EQ(p.userid, c.userid_field);
  }
}

TEST(RuntimeSystemSymbolProvider, ReadsClockAndEnvironmentOnceAtConstruction) {
  ScopedEnv user("USER", "first");
  int calls = 0;
  RuntimeSystemSymbolProvider p({.clock = fixed_clock(kAt2105, &calls)});
  ScopedEnv later_user("USER", "second");
  p.jobname = "CHANGED";  // fields do not feed the table after construction
  // If a lookup asked the clock, these rounds would raise the count above the single call made by
  // the constructor. One reading for both symbols also means date and time cannot fall on
  // different sides of midnight.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(p.get_symbol("sysdate"), "26/12/14");
    EXPECT_EQ(p.get_symbol("SysTime"), "21:05");
    EXPECT_EQ(p.get_symbol("SYSUID"), "FIRST");
    EXPECT_EQ(p.get_symbol("SYSJOBNAME"), "RUNTIME");
  }
  EXPECT_EQ(calls, 1);
}

TEST(RuntimeSystemSymbolProvider, DateAndTimeAreZeroPadded) {
  struct Case { LocalDateTime at; const char* date; const char* time; };
  // The year loses its century: 2005 gives 05, 2000 gives 00 and 1999 gives 99.
  const Case cases[] = {
      {{2005, 1, 2, 3, 4, 0}, "05/01/02", "03:04"},
      {{2000, 10, 31, 0, 0, 0}, "00/10/31", "00:00"},
      {{1999, 12, 31, 23, 59, 59}, "99/12/31", "23:59"},
  };
  for (const auto& c : cases) {
    RuntimeSystemSymbolProvider p({.userid = "U", .clock = fixed_clock(c.at)});
    EXPECT_EQ(p.get_symbol("SYSDATE"), c.date);
    EXPECT_EQ(p.get_symbol("SYSTIME"), c.time);
  }
}

TEST(RuntimeSystemSymbolProvider, SystemClockIsTheDefault) {
  // The two readings bracket the one made by the constructor, so the test also holds when the
  // month changes in between.
  const LocalDateTime before = system_local_time();
  RuntimeSystemSymbolProvider p({.userid = "U"});
  const LocalDateTime after = system_local_time();
  const auto date = p.get_symbol("SYSDATE");
  ASSERT_TRUE(date.has_value());
  ASSERT_EQ(date->size(), 8u);
  // In yy/mm/dd the month starts at index 3: 26/12/14 gives 12.
  const int month = std::stoi(date->substr(3, 2));
  EXPECT_TRUE(month == before.month || month == after.month) << *date;
}

TEST(EnvironmentSystemSymbolProvider, VariableFirstThenFallback) {
  auto fallback = std::make_shared<RecordingProvider>(OrderedMap<std::string>{{"SYSNODE", "FBNODE"}});
  EnvironmentSystemSymbolProvider p("JCL_SYS_", fallback);
  ScopedEnv uid("JCL_SYS_SYSUID", "envuser");
  // Unset, so that a variable from the surroundings cannot answer in place of the fallback.
  ScopedEnv node("JCL_SYS_SYSNODE", std::nullopt);
  ScopedEnv other("JCL_SYS_NOSUCH", std::nullopt);

  EXPECT_EQ(p.get_symbol("sysuid"), "envuser");
  EXPECT_EQ(p.get_symbol("SYSUID"), "envuser");
  EXPECT_EQ(p.get_symbol("SYSNODE"), "FBNODE");
  EXPECT_EQ(p.get_symbol("nosuch"), std::nullopt);
  // has_symbol asks the fallback too, hence the second "nosuch" in the list below. The SYSUID
  // lookups are missing there because the variable answered them.
  EXPECT_FALSE(p.has_symbol("nosuch"));
  // The fallback is asked with the name as the caller wrote it.
  EXPECT_EQ(fallback->asked, (std::vector<std::string>{"SYSNODE", "nosuch", "nosuch"}));

  fallback->asked.clear();
  {
    // A variable set to empty text counts as found, unlike an empty USER in the runtime provider,
    // which passes on to the next source.
    ScopedEnv empty("JCL_SYS_SYSUID", "");
    EXPECT_EQ(p.get_symbol("SYSUID"), "");
    EXPECT_TRUE(p.has_symbol("SYSUID"));
  }
  {
    ScopedEnv set_late("JCL_SYS_SYSNODE", "LATE");  // seen at the next lookup
    EXPECT_EQ(p.get_symbol("SYSNODE"), "LATE");
  }
  EXPECT_TRUE(fallback->asked.empty());
}

TEST(EnvironmentSystemSymbolProvider, PrefixIsUsedAsWritten) {
  auto fallback = std::make_shared<RecordingProvider>();
  ScopedEnv bare("SYSUID", "bare");
  // The symbol name is upper-cased but the prefix is not: "my_" with "sysuid" reads my_SYSUID.
  ScopedEnv custom("my_SYSUID", "custom");
  EXPECT_EQ(EnvironmentSystemSymbolProvider("", fallback).get_symbol("sysuid"), "bare");
  EXPECT_EQ(EnvironmentSystemSymbolProvider("my_", fallback).get_symbol("sysuid"), "custom");
  EnvironmentSystemSymbolProvider changing("nope_", fallback);
  changing.prefix = "my_";  // every lookup uses the prefix of that moment
  EXPECT_EQ(changing.get_symbol("SYSUID"), "custom");
}

TEST(EnvironmentSystemSymbolProvider, OwnRuntimeFallbackIsFixedAtConstruction) {
  ScopedEnv jobid("JCL_SYS_SYSJOBID", std::nullopt);
  ScopedEnv sysuid("JCL_SYS_SYSUID", std::nullopt);
  ScopedEnv user("USER", "builder");
  // The fallback made here reads USER at once, so the later change to "someone" does not reach it.
  EnvironmentSystemSymbolProvider p;
  ScopedEnv later("USER", "someone");
  EXPECT_EQ(p.prefix, "JCL_SYS_");
  ASSERT_NE(std::dynamic_pointer_cast<RuntimeSystemSymbolProvider>(p.fallback), nullptr);
  EXPECT_EQ(p.get_symbol("SYSJOBID"), "JOB00000");
  EXPECT_EQ(p.get_symbol("SYSUID"), "BUILDER");
  EXPECT_EQ(p.get_symbol("SYSPLEX"), std::nullopt);
}

TEST(EnvironmentSystemSymbolProvider, NameThatCannotBeAVariableIsNotReadFromTheEnvironment) {
  // glibc would answer getenv("JCL_SYS_A=B") with the value of JCL_SYS_A past "B=".
  ScopedEnv a("JCL_SYS_A", "B=C");
  // A C string ends at its first NUL, so the name "X\0Y" handed to getenv would read this variable
  // and give "cut".
  ScopedEnv b("JCL_SYS_X", "cut");
  auto fallback = std::make_shared<RecordingProvider>();
  EnvironmentSystemSymbolProvider p("JCL_SYS_", fallback);
  EXPECT_EQ(p.get_symbol("A=B"), std::nullopt);
  EXPECT_EQ(p.get_symbol(std::string_view("X\0Y", 3)), std::nullopt);
  // Both names still reached the fallback: the environment is skipped for them, but the lookup
  // goes on.
  EXPECT_EQ(fallback->asked.size(), 2u);
}

}  // namespace
}  // namespace corvane
