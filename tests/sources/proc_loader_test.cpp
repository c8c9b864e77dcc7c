/*
 * Checks how procedures are looked up by name and library list, through loaders that answer from
 * given objects, from in-memory text, from member files under a base directory, and through a
 * chain of these. Most tests build a loader, look a name up and tell the source by pointer
 * identity, by the program of the first step or by a dump. RecordingLoader stands in for a real
 * loader where the chain itself is tested, and its call list shows what the chain's cache kept
 * away from it. Log captures are set up before the lookups they watch, since the number of records
 * is often the proof. The tests with member files write them first, because a loader remembers
 * what it found and what it missed.
 */
#include "corvane/sources/proc_loader.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include <fmt/format.h>

#include "corvane/base/errors.hpp"
#include "corvane/base/text.hpp"
#include "corvane/model/dump.hpp"
#include "corvane/sources/builtin_procs.hpp"
#include "support/ScopedEnv.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

namespace corvane {
namespace {

using testing::TempDir;
using Libs = std::vector<std::string>;

// Has a name and nothing else. The tests compare the returned pointer, so two procedures of the
// same name still show which one answered.
std::shared_ptr<Procedure> make_proc(std::string name) {
  auto proc = std::make_shared<Procedure>();
  proc->name = std::move(name);
  return proc;
}

// The dump of a procedure, as the job dump writes the job's procedures.
std::string dump_proc(const std::shared_ptr<Procedure>& proc) {
  // The job is a bare wrapper with no name of its own, which is why the expected dumps begin with
  // "JOB (none) line=0".
  Job job;
  job.procedures.push_back(proc);
  return dump_job(job);
}

// Answers from a table and records every question.
class RecordingLoader : public ProcedureLoader {
 public:
  using ProcedureLoader::load_procedure;
  // The name is matched exactly as it arrives, letter case included, so a test can see which
  // spelling the chain passes on.
  std::shared_ptr<Procedure> load_procedure(std::string_view name, LibraryList libraries) override {
    // Recorded before the throw and before the list is changed: a failing call counts too, and the
    // entry holds the list as it came in.
    calls.emplace_back(name, libraries);
    if (throws) throw std::runtime_error("loader failed");
    // Spoils the list on purpose. If the chain let one loader's list reach the next, the next
    // recorded call would contain this extra name.
    if (libraries) libraries->push_back("CHANGED.BY.LOADER");
    const auto it = table.find(std::string(name));
    return it == table.end() ? nullptr : it->second;
  }
  std::map<std::string, std::shared_ptr<Procedure>> table;
  std::vector<std::pair<std::string, LibraryList>> calls;
  bool throws = false;
};

// "A1" and "a1" fall on one upper-cased key, so the second replaces the first and even a lookup of
// "A1" returns the object named "a1". The library list has no influence on the answer.
TEST(InlineProcedureLoader, ComparesNamesUpperCasedAndKeepsTheLaterOfTwo) {
  auto myproc = make_proc("MYPROC");
  auto first = make_proc("A1");
  auto second = make_proc("a1");
  InlineProcedureLoader loader({myproc, first, second});
  EXPECT_EQ(loader.load_procedure("myproc"), myproc);
  EXPECT_EQ(loader.load_procedure("MyProc", Libs{"ANY.LIB"}), myproc);
  EXPECT_EQ(loader.load_procedure("A1"), second);
  EXPECT_EQ(loader.load_procedure("OTHER"), nullptr);
  EXPECT_TRUE(loader.has_procedure("a1"));
  EXPECT_FALSE(loader.has_procedure("B1"));
}

// The cache key is the upper-cased name together with the library list exactly as given. Only the
// name is folded; the libraries keep their case and order.
TEST(CompositeProcedureLoader, CachesHitsUnderUpperCasedNameAndLibraryList) {
  auto p1 = make_proc("P1");
  auto inner = std::make_shared<RecordingLoader>();
  // Both spellings are in the table, so a second call to the loader would succeed as well. Only
  // the call count can show that the lookup of "p1" came from the cache.
  inner->table = {{"P1", p1}, {"p1", p1}};
  CompositeProcedureLoader chain({inner});
  test::LogCapture log("corvane.proc_loader");

  EXPECT_EQ(chain.load_procedure("P1"), p1);
  // No libraries and an empty list are one key: a hit, no loader asked, no record.
  EXPECT_EQ(chain.load_procedure("p1", Libs{}), p1);
  // Still the one call made for "P1".
  EXPECT_EQ(inner->calls.size(), 1u);
  // The whole log is compared, so a record written for the cache hit would fail here.
  EXPECT_EQ(log.text(), "debug resolved procedure 'P1' via RecordingLoader\n");

  // Library order and letter case make separate keys.
  (void)chain.load_procedure("P1", Libs{"LIB.A", "LIB.B"});
  (void)chain.load_procedure("P1", Libs{"LIB.A", "LIB.B"});
  (void)chain.load_procedure("P1", Libs{"LIB.B", "LIB.A"});
  (void)chain.load_procedure("P1", Libs{"lib.a", "LIB.B"});
  // One call from the first lookup and three for the new keys: A,B then B,A then a,B. The repeated
  // A,B is a hit and adds none.
  EXPECT_EQ(inner->calls.size(), 4u);
}

// A miss must not be cached by the chain, because loaders can be added or can learn a procedure
// between two lookups.
TEST(CompositeProcedureLoader, AsksEveryLoaderAgainAfterAMiss) {
  auto inner = std::make_shared<RecordingLoader>();
  // The same loader sits in the chain twice, so both askings of a lookup land in one call list:
  // entries 0 and 1 belong to the first lookup, 2 and 3 to the second.
  CompositeProcedureLoader chain({inner, inner});
  test::LogCapture log("corvane.proc_loader");
  const Libs libs{"LIB.A"};
  EXPECT_EQ(chain.load_procedure("NOPE"), nullptr);
  EXPECT_EQ(chain.load_procedure("NOPE", libs), nullptr);
  // Two lookups times two loaders; the first miss saved the second lookup nothing.
  EXPECT_EQ(inner->calls.size(), 4u);
  EXPECT_EQ(log.text(),
            "debug procedure 'NOPE' not found in any loader (libraries=None)\n"
            "debug procedure 'NOPE' not found in any loader (libraries=['LIB.A'])\n");
  // Each loader got its own list (or nothing); their changes reach nobody else.
  EXPECT_EQ(inner->calls[0].second, std::nullopt);
  EXPECT_EQ(inner->calls[2].second, libs);
  // This is the second loader's view of the second lookup. It would end in "CHANGED.BY.LOADER" if
  // it had received the list the first one changed.
  EXPECT_EQ(inner->calls[3].second, libs);
  EXPECT_EQ(libs, Libs{"LIB.A"});

  // A procedure that appears later is found then.
  auto late = make_proc("NOPE");
  inner->table["NOPE"] = late;
  EXPECT_EQ(chain.load_procedure("NOPE"), late);
}

// Order in the chain is precedence: the search stops at the first answer, so the loaders behind it
// are not called at all.
TEST(CompositeProcedureLoader, TakesTheFirstLoaderThatAnswersAndLoadersAddedLater) {
  auto a = std::make_shared<RecordingLoader>();
  auto b = std::make_shared<RecordingLoader>();
  auto from_a = make_proc("X");
  auto from_b = make_proc("X");
  a->table["X"] = from_a;
  b->table["X"] = from_b;
  b->table["Y"] = make_proc("Y");
  CompositeProcedureLoader chain({a, b});
  EXPECT_EQ(chain.load_procedure("X"), from_a);
  // An empty call list proves more than the right pointer does: b was not even asked.
  EXPECT_TRUE(b->calls.empty());

  CompositeProcedureLoader growing({});
  EXPECT_EQ(growing.load_procedure("Y"), nullptr);
  // The chain reads its public loader list at each lookup, and the earlier miss for "Y" left
  // nothing in the cache, so the same name is now found.
  growing.loaders.push_back(b);
  EXPECT_NE(growing.load_procedure("Y"), nullptr);
}

// An exception from a loader is not treated as a miss. It leaves the chain at once, and the
// loaders after it get no chance to answer in its place.
TEST(CompositeProcedureLoader, PassesALoadersErrorOnAndCachesNothing) {
  auto failing = std::make_shared<RecordingLoader>();
  failing->throws = true;
  auto later = std::make_shared<RecordingLoader>();
  CompositeProcedureLoader chain({failing, later});
  EXPECT_THROW((void)chain.load_procedure("X"), std::runtime_error);
  EXPECT_TRUE(later->calls.empty());
  // The same loader now answers, so a success below shows that the failure was not stored under
  // "X".
  failing->throws = false;
  failing->table["X"] = make_proc("X");
  EXPECT_TRUE(chain.has_procedure("X"));
  // has_procedure is a full lookup: the hit is cached.
  (void)chain.load_procedure("x");
  // The call that threw and the one made by has_procedure. The lookup of "x" folds to the cached
  // key "X" and adds no third.
  EXPECT_EQ(failing->calls.size(), 2u);
}

// The key's letter case does not matter, nor does the library list: later lookups give the very
// same object. The symbolic &ENV stays unresolved in the loaded procedure, as the dump shows.
TEST(DictProcedureLoader, ParsesOnFirstLookupAndKeepsTheProcedure) {
  DictProcedureLoader loader({{"Payroll",
                               "//PAYROLL PROC ENV=TEST\n"
                               "//S1 EXEC PGM=PAYPGM\n"
                               "//IN DD DSN=&ENV..IN,DISP=SHR\n"
                               "// PEND\n"}});
  const auto proc = loader.load_procedure("payroll");
  ASSERT_NE(proc, nullptr);
  EXPECT_TRUE(proc->is_external);
  EXPECT_EQ(dump_proc(proc),
            "JOB (none) line=0\n"
            "  PROC PAYROLL line=1 ENV=TEST\n"  // the lines of the procedure text
            "    STEP S1 line=2 PGM=PAYPGM\n"
            "      DD IN line=3 DSN=&ENV..IN DISP=SHR\n");
  EXPECT_EQ(loader.load_procedure("PAYROLL", Libs{"SOME.LIB"}), proc);
  EXPECT_EQ(loader.load_procedure("Payroll"), proc);
}

// A text serves its key only if it defines a procedure of that name or consists of bare steps. A
// whole job, a procedure of another name or a missing text is a quiet miss.
TEST(DictProcedureLoader, WhatATextYields) {
  DictProcedureLoader loader(std::vector<std::pair<std::string, std::optional<std::string>>>{
      {"AJOB", "//AJOB JOB\n//S1 EXEC PGM=X\n"},
      {"bare", "//S1 EXEC PGM=ONE\n//S2 EXEC PGM=TWO\n"},
      {"FOO", "//BAR PROC\n//S1 EXEC PGM=X\n// PEND\n"},
      {"SECOND", "//FIRST PROC\n//S1 EXEC PGM=A\n// PEND\n//SECOND PROC\n//S2 EXEC PGM=B\n// PEND\n"},
      {"dup", "//DUP PROC\n//OLD EXEC PGM=OLD\n// PEND\n"},
      {"DUP", "//DUP PROC\n//NEW EXEC PGM=NEW\n// PEND\n"},
      {"NULLTEXT", std::nullopt},
  });
  test::LogCapture log("corvane.proc_loader");
  EXPECT_EQ(loader.load_procedure("AJOB"), nullptr);
  EXPECT_EQ(loader.load_procedure(""), nullptr);
  // The text parses, but it defines BAR, and a procedure is not handed out under a name it does
  // not have.
  EXPECT_EQ(loader.load_procedure("FOO"), nullptr);
  EXPECT_EQ(loader.load_procedure("NULLTEXT"), nullptr);
  // None of the misses above counts as an error; a warning is kept for text that fails to parse.
  EXPECT_EQ(log.text(), "");

  const auto bare = loader.load_procedure("Bare");
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->name, "BARE");
  EXPECT_TRUE(bare->is_external);
  EXPECT_EQ(dump_proc(bare),
            "JOB (none) line=0\n"
            "  PROC BARE line=0\n"
            "    STEP S1 line=1 PGM=ONE\n"
            "    STEP S2 line=2 PGM=TWO\n");

  // The text holds two procedures; the one whose name matches the key is taken, not simply the
  // first.
  const auto second = loader.load_procedure("second");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->name, "SECOND");
  // "dup" and "DUP" are one key and the later entry wins, so the step is NEW and not OLD.
  EXPECT_EQ(dump_proc(loader.load_procedure("dup")),
            "JOB (none) line=0\n"
            "  PROC DUP line=1\n"
            "    STEP NEW line=2 PGM=NEW\n");
}

// A parse failure is not remembered here: two lookups give two warnings. This differs from the
// library loader, which remembers the miss and warns once.
TEST(DictProcedureLoader, WarnsOfTextThatDoesNotParseAtEachLookup) {
  DictProcedureLoader loader({{"broken", "//BROKEN PROC\n//S1 EXEC PGM=X,PARM='OPEN\n// PEND\n"}});
  test::LogCapture log("corvane.proc_loader");
  EXPECT_EQ(loader.load_procedure("broken"), nullptr);
  EXPECT_EQ(loader.load_procedure("BROKEN"), nullptr);
  const std::string text = log.text();
  EXPECT_EQ(text.find("warning Failed to parse in-memory procedure 'BROKEN': JCLSyntaxError: line 2"), 0u) << text;
  // The leading newline can only match a second record, the one from the second lookup.
  EXPECT_NE(text.find("\nwarning Failed to parse in-memory procedure 'BROKEN'"), std::string::npos) << text;
}

// A base directory with libraries, removed at the end of each test.
class JCLLIBLoaderTest : public ::testing::Test {
 protected:
  // The program name serves as a label: each file a test writes runs a different program, so the
  // loaded step tells which file was read.
  static std::string proc_text(std::string_view name, std::string_view program) {
    return fmt::format("//{} PROC\n//S1 EXEC PGM={}\n// PEND\n", name, program);
  }
  // The program of the procedure's first step, or "" when there is none.
  static std::string program_of(const std::shared_ptr<Procedure>& proc) {
    if (!proc || proc->steps.empty()) return "";
    // std::get throws if the first entry is not a plain step, so this suits only procedures that
    // begin with an EXEC statement.
    return std::get<std::shared_ptr<Step>>(proc->steps.front())->program.value_or("");
  }

  TempDir dir;
};

// The rows pin this order: upper case with a suffix, the name as given with .jcl then .JCL, lower
// case with .jcl then .JCL, and last the names without a suffix, lower case before upper. For
// "Foo" among FOO, foo and foo.JCL the answer is foo.JCL, index 2. The file system must tell
// letter case apart, or the files of one row would overwrite each other.
TEST_F(JCLLIBLoaderTest, TriesTheMemberFileNamesInOrder) {
  // Each row writes its files (the file of index i runs program Pi); the lookup
  // of `name` must read the file of index `expected`.
  struct Case {
    std::vector<std::string> files;
    std::string name;
    std::size_t expected;
  };
  const std::vector<Case> cases = {
      {{"foo.jcl", "FOO.jcl"}, "foo", 1},
      {{"Foo.jcl", "FOO.JCL"}, "Foo", 1},
      {{"foo.jcl", "Foo.JCL", "Foo.jcl"}, "Foo", 2},
      {{"foo.jcl", "Foo.JCL"}, "Foo", 1},
      {{"FOO", "foo", "foo.JCL", "foo.jcl"}, "Foo", 3},
      {{"FOO", "foo", "foo.JCL"}, "Foo", 2},
      {{"FOO", "foo"}, "FOO", 1},
      {{"FOO"}, "foo", 0},
  };
  for (const auto& c : cases) {
    // A fresh directory for each row; in the fixture's shared one, files left by earlier rows
    // would win later lookups.
    TempDir base;
    for (std::size_t i = 0; i < c.files.size(); ++i) base.write("LIB/" + c.files[i], proc_text(c.name, fmt::format("P{}", i)));
    const auto proc = JCLLIBProcedureLoader(base.path()).load_procedure(c.name, Libs{"LIB"});
    EXPECT_EQ(program_of(proc), fmt::format("P{}", c.expected)) << c.name << " among " << text::repr(c.files);
  }
}

TEST_F(JCLLIBLoaderTest, AProcedureKeepsTheLinesOfItsMemberFile) {
  struct Case {
    const char* name;
    const char* member;
    std::vector<int> lines;  // the procedure's, then each step's
  } cases[] = {
      {"a PROC statement", "//* first\n//LINES PROC\n//S1 EXEC PGM=A\n//D1 DD DUMMY\n//S2 EXEC PGM=B\n", {2, 3, 5}},
      {"bare steps", "//S1 EXEC PGM=A\n//* two\n//S2 EXEC PGM=B\n", {0, 1, 3}},
      {"an INCLUDE member within", "//LINES PROC\n//  JCLLIB ORDER=LIB\n// INCLUDE MEMBER=TWO\n//S3 EXEC PGM=C\n",
       {1, 1, 2, 4}},
  };
  for (const auto& c : cases) {
    TempDir base;
    base.write("LIB/LINES.jcl", c.member);
    // Written for each row, though only the last one includes it.
    base.write("LIB/TWO.jcl", "//S1 EXEC PGM=A\n//S2 EXEC PGM=B\n");
    const auto proc = JCLLIBProcedureLoader(base.path()).load_procedure("LINES", Libs{"LIB"});
    ASSERT_NE(proc, nullptr) << c.name;
    std::vector<int> lines{proc->line_number};
    for (const auto& step : iter_execution_steps(proc->steps)) lines.push_back(step->line_number);
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

TEST_F(JCLLIBLoaderTest, SearchesLibrariesInOrderAndCachesEachList) {
  dir.write("A/FOO.jcl", proc_text("FOO", "FROM_A"));
  dir.write("B/FOO.jcl", proc_text("FOO", "FROM_B"));
  JCLLIBProcedureLoader loader(dir.path());
  // A library with no directory is passed over without ending the search.
  const auto ab = loader.load_procedure("FOO", Libs{"MISSING", "A", "B"});
  EXPECT_EQ(program_of(ab), "FROM_A");
  EXPECT_TRUE(ab->is_external);
  // The same name with the libraries reversed is a key of its own, so the answer cached for the
  // other order does not leak into it.
  EXPECT_EQ(program_of(loader.load_procedure("foo", Libs{"B", "A"})), "FROM_B");
  EXPECT_EQ(loader.load_procedure("FOO", Libs{"MISSING", "A", "B"}), ab);

  // Misses are remembered: a file that appears later is not seen for that key.
  EXPECT_EQ(loader.load_procedure("NEW", Libs{"A"}), nullptr);
  dir.write("A/NEW.jcl", proc_text("NEW", "LATE"));
  EXPECT_EQ(loader.load_procedure("NEW", Libs{"A"}), nullptr);
  // A new loader finds the file, so the nullptr above came from the old loader's memory. A chain
  // that holds such a loader asks it again after a miss, but still gets the remembered answer.
  EXPECT_EQ(program_of(JCLLIBProcedureLoader(dir.path()).load_procedure("NEW", Libs{"A"})), "LATE");

  // Without libraries nothing is searched.
  EXPECT_EQ(loader.load_procedure("FOO"), nullptr);
  EXPECT_EQ(loader.load_procedure("FOO", Libs{}), nullptr);
}

// The libraries searched are those of the lookup, then the system libraries in their given order.
// With no list or an empty one, the system libraries are all there is.
TEST_F(JCLLIBLoaderTest, SystemLibrariesFollowTheLibrariesOfEachLookup) {
  dir.write("A/FOO.jcl", proc_text("FOO", "FROM_A"));
  dir.write("SYS1.PROCLIB/FOO.jcl", proc_text("FOO", "FROM_SYS1"));
  dir.write("SYS1.PROCLIB/BAR.jcl", proc_text("BAR", "FROM_SYS1"));
  dir.write("SITE/BAR.jcl", proc_text("BAR", "FROM_SITE"));
  dir.write("SYS1.PROCLIB/BAD.jcl", "//BAD PROC\n//S1 EXEC PGM=X,PARM='OPEN\n// PEND\n");
  JCLLIBProcedureLoader loader(dir.path(), {"SITE", "SYS1.PROCLIB"});
  EXPECT_EQ(loader.system_libraries(), (Libs{"SITE", "SYS1.PROCLIB"}));
  EXPECT_EQ(program_of(loader.load_procedure("FOO")), "FROM_SYS1");
  EXPECT_EQ(program_of(loader.load_procedure("FOO", Libs{})), "FROM_SYS1");
  EXPECT_EQ(program_of(loader.load_procedure("FOO", Libs{"A"})), "FROM_A");
  // A has no BAR, so the system libraries decide, and SITE stands before SYS1.PROCLIB.
  EXPECT_EQ(program_of(loader.load_procedure("BAR", Libs{"A"})), "FROM_SITE");
  // Naming SYS1.PROCLIB in the lookup moves it ahead of SITE, which would otherwise win.
  EXPECT_EQ(program_of(loader.load_procedure("BAR", Libs{"SYS1.PROCLIB"})), "FROM_SYS1");
  EXPECT_EQ(loader.load_procedure("NONE", Libs{"A"}), nullptr);
  // A library the lookup names is not searched again as a system library: one warning.
  test::LogCapture log("corvane.proc_loader");
  EXPECT_EQ(loader.load_procedure("BAD", Libs{"SYS1.PROCLIB", "A"}), nullptr);
  const std::string text = log.text();
  EXPECT_TRUE(text.starts_with("warning Failed to load procedure 'BAD'")) << text;
  EXPECT_EQ(text.find("\nwarning"), std::string::npos) << "one warning only: " << text;
  // Without system libraries a lookup without libraries searches nothing.
  EXPECT_EQ(JCLLIBProcedureLoader(dir.path()).load_procedure("FOO"), nullptr);
}

// Within a library the first file name that exists decides. If that file holds no usable
// procedure, the search goes on with the next library, not with another spelling in the same one.
TEST_F(JCLLIBLoaderTest, AMemberThatCannotServeEndsItsLibrary) {
  dir.write("A/FOO.jcl", "//FOO JOB\n//S1 EXEC PGM=X\n");  // a whole job
  dir.write("B/FOO.jcl", proc_text("FOO", "FROM_B"));
  dir.write("C/BAD.jcl", "//BAD PROC\n//S1 EXEC PGM=X,PARM='OPEN\n// PEND\n");
  // A good procedure under a spelling tried later than BAD.jcl. Finding it would mean the loader
  // went on in C after the failure.
  dir.write("C/bad.jcl", proc_text("BAD", "NEVER_READ"));
  JCLLIBProcedureLoader loader(dir.path());
  test::LogCapture log("corvane.proc_loader");
  EXPECT_EQ(program_of(loader.load_procedure("FOO", Libs{"A", "B"})), "FROM_B");
  // A member that is a whole job is passed over silently, unlike one that fails to parse.
  EXPECT_EQ(log.text(), "");

  EXPECT_EQ(loader.load_procedure("bad", Libs{"C"}), nullptr);
  // The second lookup is answered from the remembered miss, so the file is not parsed again and no
  // second warning appears.
  EXPECT_EQ(loader.load_procedure("bad", Libs{"C"}), nullptr);
  const std::string text = log.text();
  EXPECT_EQ(text.find(fmt::format("warning Failed to load procedure 'bad' from {}: JCLSyntaxError: line 2",
                                  (dir.path() / "C" / "BAD.jcl").string())),
            0u)
      << text;
  // The first newline is also the last character, so the log holds exactly one record.
  EXPECT_EQ(text.find('\n'), text.size() - 1) << "one warning only: " << text;
}

// The files asked for do exist outside the base, so a nullptr means the path was refused and not
// that nothing was there. The check has to apply to the resolved path, since two of the cases
// leave the base only through a symbolic link.
TEST_F(JCLLIBLoaderTest, ReadsNothingOutsideTheBaseDirectory) {
  TempDir outside;
  outside.write("PASSWD", proc_text("PASSWD", "SECRET"));
  outside.write("LIB/PASSWD.jcl", proc_text("PASSWD", "SECRET"));
  dir.write("LIB/OK.jcl", proc_text("OK", "FINE"));
  std::filesystem::create_directory_symlink(outside.path() / "LIB", dir.path() / "LINKED");
  std::filesystem::create_symlink(outside.path() / "PASSWD", dir.path() / "LIB" / "LEAK.jcl");
  // Climbs one level from the base and down into the other directory. It reaches a real file only
  // when both temporary directories share a parent.
  const std::string relative_out = "../" + outside.path().filename().string() + "/LIB";

  JCLLIBProcedureLoader loader(dir.path());
  const std::vector<std::pair<std::string, Libs>> attempts = {
      {"PASSWD", Libs{outside.path().string()}},        // an absolute library name
      {"PASSWD", Libs{relative_out}},                   // a library that climbs out
      {"PASSWD", Libs{"LINKED"}},                       // a library linked outside
      {"LEAK", Libs{"LIB"}},                            // a member linked outside
      {"../../" + outside.path().filename().string() + "/PASSWD", Libs{"LIB"}},
      {std::string("OK\0", 3), Libs{"LIB"}},            // control characters
      {"OK\n", Libs{"LIB"}},
      {"OK", Libs{std::string("LIB\0", 4)}},
  };
  for (const auto& [name, libs] : attempts) {
    EXPECT_EQ(loader.load_procedure(name, libs), nullptr) << text::repr(name) << " in " << libs.front();
  }
  // The same loader still serves a plain name, and the refused "OK" variants with control
  // characters did not spoil its entry.
  EXPECT_EQ(program_of(loader.load_procedure("OK", Libs{"LIB"})), "FINE");
  // A link that stays inside the base is followed.
  std::filesystem::create_directory_symlink(dir.path() / "LIB", dir.path() / "ALIAS");
  EXPECT_EQ(program_of(loader.load_procedure("OK", Libs{"ALIAS"})), "FINE");
}

TEST_F(JCLLIBLoaderTest, AMembersOwnLibrariesStayUnderItsBase) {
  // A member's own JCLLIB ORDER, INCLUDE and procedure calls read the
  // libraries of the base it came from, never those of the default base
  // (the environment variable or the current directory).
  TempDir elsewhere;
  // Both members exist here too, so a lookup that slipped to this base would put LEAKED into the
  // dump.
  elsewhere.write("LIB/SECRET.jcl", "//LEAKED EXEC PGM=LEAKED\n");
  elsewhere.write("LIB/OTHER.jcl", proc_text("OTHER", "LEAKED"));
  dir.write("LIB/OUTER.jcl",
            "//OUTER PROC\n//  JCLLIB ORDER=LIB\n//  INCLUDE MEMBER=SECRET\n//  INCLUDE MEMBER=SITE\n"
            "//O1 EXEC OTHER\n// PEND\n");
  dir.write("LIB/SITE.jcl", "//O0 EXEC PGM=SITE\n");
  // This is the base a loader takes when it is given none, so it catches any nested read that
  // forgets to pass the base on.
  testing::ScopedEnv env("JCL_PROCLIB_PATH", elsewhere.path().string());
  const auto proc = JCLLIBProcedureLoader(dir.path()).load_procedure("OUTER", Libs{"LIB"});
  ASSERT_NE(proc, nullptr);
  EXPECT_EQ(dump_proc(proc),
            "JOB (none) line=0\n"
            "  PROC OUTER line=1\n"  // the lines of the member file, not of the text read
            "    STEP O0 line=1 member=SITE PGM=SITE\n"    // line 1 of member SITE
            "    STEP O1 line=5 PROC=OTHER\n");
}

// A file that exists but cannot be opened acts like one that fails to parse: a warning, no other
// spelling from LIB, then the next library.
TEST_F(JCLLIBLoaderTest, WarnsOfAMemberItCannotRead) {
  const auto file = dir.write("LIB/LOCKED.jcl", proc_text("LOCKED", "X"));
  dir.write("LIB/locked.jcl", proc_text("LOCKED", "NEVER_READ"));
  dir.write("NEXT/LOCKED.jcl", proc_text("LOCKED", "FROM_NEXT"));
  std::filesystem::permissions(file, std::filesystem::perms::none);
  // Permission bits do not bind a privileged user such as root, so the check is handed over as a
  // function that returns whether it held, rather than using expectations directly.
  testing::expect_with_permissions_enforced([&] {
    test::LogCapture log("corvane.proc_loader");
    const auto proc = JCLLIBProcedureLoader(dir.path()).load_procedure("LOCKED", Libs{"LIB", "NEXT"});
    return program_of(proc) == "FROM_NEXT" &&
           log.text().starts_with(fmt::format("warning Failed to load procedure 'LOCKED' from {}: filesystem_error: ",
                                              file.string()));
  });
}

TEST_F(JCLLIBLoaderTest, BaseDirectoryDefaultsToTheEnvironmentThenTheCurrentDirectory) {
  {
    // The inner block limits the variable to these two checks, so its value is gone before the
    // cases below set their own.
    testing::ScopedEnv env("JCL_PROCLIB_PATH", dir.path().string());
    EXPECT_EQ(JCLLIBProcedureLoader().base_path(), dir.path());
    // A path given to the constructor wins over the variable, which is still set here.
    EXPECT_EQ(JCLLIBProcedureLoader(std::filesystem::path("/given")).base_path(), "/given");
  }
  for (const std::optional<std::string>& value : {std::optional<std::string>(""), std::optional<std::string>()}) {
    testing::ScopedEnv env("JCL_PROCLIB_PATH", value);
    EXPECT_EQ(JCLLIBProcedureLoader().base_path(), std::filesystem::current_path());
  }
}

TEST_F(JCLLIBLoaderTest, ListsEveryLibraryAndItsMembers) {
  for (const char* file : {"SYS1.PROCLIB/b.jcl", "SYS1.PROCLIB/A.JCL", "SYS1.PROCLIB/C.txt", "SYS1.PROCLIB/README",
                           "SYS1.PROCLIB/.profile", "MY.LIB/FOO.jcl", "MY.LIB/foo", "TOP.jcl"}) {
    dir.write(file, "");
  }
  // A library without members gets no entry, not an empty one.
  std::filesystem::create_directory(dir.path() / "EMPTY");
  const std::map<std::string, std::vector<std::string>> expected = {
      {"MY.LIB", {"FOO", "FOO"}},
      {"SYS1.PROCLIB", {".PROFILE", "A", "B", "README"}},
  };
  EXPECT_EQ(JCLLIBProcedureLoader(dir.path()).list_all_procedures(), expected);
  // A base that does not exist gives an empty result instead of an exception.
  EXPECT_TRUE(JCLLIBProcedureLoader(dir.path() / "missing").list_all_procedures().empty());
}

// The order is precedence: DSNUPROC exists as a library member and as a template, and the program
// of its first step shows which one was chosen.
TEST(CreateDefaultLoader, ChainsInlineLibrariesAndTemplatesInThatOrder) {
  TempDir dir;
  dir.write("LIB/DSNUPROC.jcl", "//DSNUPROC PROC\n//S1 EXEC PGM=FROMLIB\n// PEND\n");
  auto inline_ims = make_proc("IMSBATCH");
  const std::vector<std::shared_ptr<Procedure>> procs = {inline_ims};
  test::LogCapture log("corvane.proc_loader");

  const auto chain = create_default_loader(procs, {.base_path = dir.path()});
  EXPECT_EQ(chain->load_procedure("IMSBATCH"), inline_ims);
  EXPECT_EQ(log.text(), "debug resolved procedure 'IMSBATCH' via InlineProcedureLoader\n");
  const auto from_lib = chain->load_procedure("DSNUPROC", Libs{"LIB"});
  ASSERT_NE(from_lib, nullptr);
  EXPECT_EQ(std::get<std::shared_ptr<Step>>(from_lib->steps.front())->program, "FROMLIB");
  // No library list is given and SYS1.PROCLIB has not been written yet, so the lookup falls
  // through to the template. The FROMLIB answer is cached under the list with LIB and does not
  // apply here.
  const auto builtin = chain->load_procedure("DSNUPROC");
  ASSERT_NE(builtin, nullptr);
  EXPECT_EQ(std::get<std::shared_ptr<Step>>(builtin->steps.front())->program, "DSNUTILB");

  // The system library comes after the JCLLIB order and before the templates.
  dir.write("SYS1.PROCLIB/DSNUPROC.jcl", "//DSNUPROC PROC\n//S1 EXEC PGM=FROMSYS\n// PEND\n");
  // A new chain is needed: the first one has already cached the template for DSNUPROC without
  // libraries and would not look at the new file.
  const auto with_system = create_default_loader(procs, {.base_path = dir.path()});
  EXPECT_EQ(std::get<std::shared_ptr<Step>>(with_system->load_procedure("DSNUPROC")->steps.front())->program,
            "FROMSYS");
  EXPECT_EQ(std::get<std::shared_ptr<Step>>(with_system->load_procedure("DSNUPROC", Libs{"LIB"})->steps.front())
                ->program,
            "FROMLIB");
  // An explicit empty list switches off the default system library, so the file in SYS1.PROCLIB is
  // ignored and the template answers again.
  const auto no_system = create_default_loader(procs, {.base_path = dir.path(), .system_libraries = {}});
  EXPECT_EQ(std::get<std::shared_ptr<Step>>(no_system->load_procedure("DSNUPROC")->steps.front())->program,
            "DSNUTILB");

  const auto inline_only = create_default_loader(procs, {.include_jcllib = false, .include_builtins = false});
  // With both options off, just the loader of the inline procedures is left.
  EXPECT_EQ(inline_only->loaders.size(), 1u);
  EXPECT_EQ(inline_only->load_procedure("DSNUPROC"), nullptr);
  EXPECT_EQ(inline_only->load_procedure("imsbatch"), inline_ims);
}

// A read may hand out a shared object, while a load of a template gives a copy the caller owns.
// The chain must keep the two apart, or a caller could change a template that others are reading.
TEST(CompositeProcedureLoader, ReadsThroughEachLoaderAndCachesApartFromLoads) {
  auto inline_ims = make_proc("IMSBATCH");
  auto recording = std::make_shared<RecordingLoader>();
  auto from_table = make_proc("MINE");
  recording->table["MINE"] = from_table;
  const auto chain = create_default_loader({inline_ims}, {.include_jcllib = false});
  // Placed behind the inline procedures and ahead of the templates, so it is asked for "MINE"
  // before them.
  chain->loaders.insert(chain->loaders.begin() + 1, recording);

  // A loader that knows only load_procedure reads what it loads; the inline
  // procedures are the job's own objects either way.
  EXPECT_EQ(chain->read_procedure("imsbatch", std::nullopt), inline_ims);
  EXPECT_EQ(chain->read_procedure("MINE", std::nullopt), from_table);
  EXPECT_EQ(chain->read_procedure("mine", Libs{}), from_table);
  // Reads are cached under the same kind of key as loads: "mine" with an empty list is the earlier
  // "MINE" without one.
  EXPECT_EQ(recording->calls.size(), 1u);

  // The templates: readers share the one parsed for the process, and a load
  // after a read still gets a copy of its own.
  const auto read = chain->read_procedure("DSNUPROC", std::nullopt);
  ASSERT_NE(read, nullptr);
  // A separately created loader returns the same pointer, so the sharing goes beyond this chain
  // and its cache.
  EXPECT_EQ(create_builtin_proc_loader()->read_procedure("DSNUPROC", std::nullopt), read);
  EXPECT_EQ(chain->read_procedure("dsnuproc", std::nullopt), read);
  const auto loaded = chain->load_procedure("DSNUPROC");
  ASSERT_NE(loaded, nullptr);
  EXPECT_NE(loaded.get(), read.get());
  // A different object with the same content: the copy loses nothing the dump shows.
  EXPECT_EQ(dump_proc(loaded), dump_proc(std::make_shared<Procedure>(*read)));
  // Once loaded, the procedure is what both kinds of lookup give.
  EXPECT_EQ(chain->read_procedure("DSNUPROC", std::nullopt), loaded);
  EXPECT_EQ(chain->read_procedure("NOPE", std::nullopt), nullptr);
}

}  // namespace
}  // namespace corvane
