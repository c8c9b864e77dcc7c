/*
 * Tests how INCLUDE members are found and spliced into JCL text. The first part covers the
 * loaders: one that keeps members in memory, and one that turns library names into candidate paths
 * under a base directory and reads the first usable file. The second part covers the recogniser of
 * INCLUDE records and resolve_includes, which asks a loader for each member, expands nested
 * members up to a depth and a budget, and reports names, warnings and line origins through
 * optional output pointers. File tests build their own temporary directories, and the last test
 * swaps files during a read through a hook that has to be cleared afterwards.
 */
#include "corvane/sources/include_loader.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "corvane/base/text.hpp"
#include "sources/contained_file.hpp"
#include "support/ScopedEnv.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

namespace corvane {
namespace {

using testing::TempDir;
using Libs = std::vector<std::string>;

// A dictionary of members that counts the lookups.
class CountingMembers : public IncludeMemberLoader {
 public:
  // Names are stored as given and looked up exactly, unlike in DictMemberLoader, so the tests
  // below use upper-case names to match what resolve_includes asks for.
  CountingMembers(std::initializer_list<std::pair<const std::string, std::string>> members) : members_(members) {}
  // Counts lookups that find nothing as well, and keeps the libraries of the latest call so that a
  // test can see what was passed on.
  std::optional<std::string> load_member(std::string_view name, const LibraryList& libraries) override {
    ++calls;
    last_libraries = libraries;
    const auto it = members_.find(std::string(name));
    if (it == members_.end()) return std::nullopt;
    return it->second;
  }
  int calls = 0;
  LibraryList last_libraries;

 private:
  std::map<std::string, std::string> members_;
};

TEST(DictMemberLoader, FindsNamesUpperCasedAndIgnoresLibraries) {
  // "inc1" and "INC1" become the same key once upper-cased, and the later entry wins.
  DictMemberLoader members({{"common", "X"}, {"inc1", "old"}, {"INC1", "new"}, {"EMPTY", ""}});
  for (const char* name : {"COMMON", "common", "Common"}) EXPECT_EQ(members.load_member(name, Libs{"ANY"}), "X");
  EXPECT_EQ(members.load_member("inc1"), "new");
  // An empty member is found and gives an empty string; only an unknown name gives nullopt.
  EXPECT_EQ(members.load_member("EMPTY"), "");
  EXPECT_EQ(members.load_member("OTHER"), std::nullopt);
}

TEST(JCLLIBMemberLoader, CandidatePathsPerLibraryThenTheBase) {
  // The base need not exist: this test only computes paths and never opens one.
  const JCLLIBMemberLoader loader(std::filesystem::path("B"));
  std::vector<std::string> paths;
  for (const auto& p : loader._candidate_paths("common", Libs{"SYS1.JCLLIB", "MYLIB"})) paths.push_back(p.string());
  // A dotted library is tried first as nested directories and then as one directory with dots in
  // its name, each with .jcl, .JCL and no extension. A name without dots yields the same directory
  // both times, hence the repeated MYLIB paths. Two libraries give 2 x 2 x 3 = 12 paths, and the
  // base adds 3.
  EXPECT_EQ(paths, (std::vector<std::string>{
                       "B/SYS1/JCLLIB/COMMON.jcl", "B/SYS1/JCLLIB/COMMON.JCL", "B/SYS1/JCLLIB/COMMON",
                       "B/SYS1.JCLLIB/COMMON.jcl", "B/SYS1.JCLLIB/COMMON.JCL", "B/SYS1.JCLLIB/COMMON",
                       "B/MYLIB/COMMON.jcl", "B/MYLIB/COMMON.JCL", "B/MYLIB/COMMON",
                       "B/MYLIB/COMMON.jcl", "B/MYLIB/COMMON.JCL", "B/MYLIB/COMMON",
                       "B/COMMON.jcl", "B/COMMON.JCL", "B/COMMON"}));
  EXPECT_EQ(loader._candidate_paths("x", std::nullopt).size(), 3u);
  EXPECT_EQ(loader._candidate_paths("x", Libs{}).size(), 3u);
}

TEST(JCLLIBMemberLoader, SystemLibrariesComeAfterTheLookupsLibraries) {
  // The explicit length keeps the NUL inside the name; a plain literal would end before it. A
  // system library whose name holds such a character is dropped, as the next line shows.
  const JCLLIBMemberLoader loader(std::filesystem::path("B"), {"SYS1.PROCLIB", std::string("BAD\0", 4)});
  EXPECT_EQ(loader.system_libraries(), Libs{"SYS1.PROCLIB"});
  const auto directories = [&](const LibraryList& libraries) {
    std::vector<std::string> out;
    for (const auto& p : loader._candidate_paths("inc", libraries)) {
      // Keeping one of the three file names per directory reduces the paths to the order of
      // directories searched.
      if (p.filename() == "INC.jcl") out.push_back(p.parent_path().string());
    }
    return out;
  };
  // A system library follows the libraries of the lookup, but still comes before the base itself.
  EXPECT_EQ(directories(Libs{"MYLIB"}), (Libs{"B/MYLIB", "B/MYLIB", "B/SYS1/PROCLIB", "B/SYS1.PROCLIB", "B"}));
  EXPECT_EQ(directories(Libs{"SYS1.PROCLIB", "MYLIB"}),
            (Libs{"B/SYS1/PROCLIB", "B/SYS1.PROCLIB", "B/MYLIB", "B/MYLIB", "B"}));
  EXPECT_EQ(directories(std::nullopt), (Libs{"B/SYS1/PROCLIB", "B/SYS1.PROCLIB", "B"}));

  TempDir dir;
  dir.write("SYS1.PROCLIB/INC.jcl", "from the system library");
  dir.write("MYLIB/INC.jcl", "from MYLIB");
  EXPECT_EQ(JCLLIBMemberLoader(dir.path(), {"SYS1.PROCLIB"}).load_member("INC"), "from the system library");
  EXPECT_EQ(JCLLIBMemberLoader(dir.path(), {"SYS1.PROCLIB"}).load_member("INC", Libs{"MYLIB"}), "from MYLIB");
  // Without system libraries the same member is not found: the base is searched for the file
  // directly, not through its subdirectories.
  EXPECT_EQ(JCLLIBMemberLoader(dir.path()).load_member("INC"), std::nullopt);
}

TEST(JCLLIBMemberLoader, ReadsTheFirstCandidateThatIsAReadableFile) {
  TempDir dir;
  dir.write("SYS1/JCLLIB/COMMON.jcl", "nested");
  dir.write("SYS1.JCLLIB/COMMON.jcl", "flat");
  dir.write("MYLIB/CASED.JCL", "upper extension");
  // Candidates use the upper-cased member name, so on a case-sensitive file system this file is
  // not found even when asked for as "lower".
  dir.write("MYLIB/lower.jcl", "lower name");
  dir.write("TOP.jcl", "in the base");
  // MYLIB/TOP matches the candidate without extension but is a directory, so the search has to
  // pass over it and go on to TOP.jcl in the base.
  std::filesystem::create_directories(dir.path() / "MYLIB" / "TOP");  // a directory candidate
  JCLLIBMemberLoader loader(dir.path());
  EXPECT_EQ(loader.load_member("common", Libs{"SYS1.JCLLIB"}), "nested");
  EXPECT_EQ(loader.load_member("CASED", Libs{"MYLIB"}), "upper extension");
  EXPECT_EQ(loader.load_member("lower", Libs{"MYLIB"}), std::nullopt);
  // No list, an empty list and a list without the member all have to end at the base directory.
  for (const LibraryList& libs : {LibraryList(), LibraryList(Libs{}), LibraryList(Libs{"MYLIB", "NONE"})}) {
    EXPECT_EQ(loader.load_member("TOP", libs), "in the base");
  }
  // Nothing is cached.
  EXPECT_EQ(loader.load_member("LATE"), std::nullopt);
  // The file has no extension, so it is found through the last of the three forms of the name.
  dir.write("LATE", "now here");
  EXPECT_EQ(loader.load_member("LATE"), "now here");
}

TEST(JCLLIBMemberLoader, PassesOverAFileItCannotRead) {
  TempDir dir;
  std::filesystem::permissions(dir.write("MYLIB/M.jcl", "locked"), std::filesystem::perms::none);
  dir.write("M.jcl", "readable");
  // Root can read a file whatever its mode bits say, so the check is handed over as a function for
  // the helper to run instead of being asserted directly.
  testing::expect_with_permissions_enforced(
      [&] { return JCLLIBMemberLoader(dir.path()).load_member("M", Libs{"MYLIB"}) == "readable"; });
}

TEST(JCLLIBMemberLoader, ReadsNothingOutsideTheBaseDirectory) {
  TempDir dir;
  TempDir outside;
  outside.write("SECRET.jcl", "secret");
  dir.write("OK.jcl", "fine");
  // One link stands for a library directory and the other for a member file, so that both ways out
  // of the base are tried.
  std::filesystem::create_directory_symlink(outside.path(), dir.path() / "LINKED");
  std::filesystem::create_symlink(outside.path() / "SECRET.jcl", dir.path() / "LEAK.jcl");
  const std::string out_name = outside.path().filename().string();
  JCLLIBMemberLoader loader(dir.path());
  // The attempts leave the base by an absolute library path, by "..", by a linked library, by a
  // linked member and by a path in the member name. The last two use control characters: "OK"
  // exists, so cutting the name at the NUL or ignoring the escape would find it. Each attempt
  // gives nullopt and no exception.
  const std::vector<std::pair<std::string, Libs>> attempts = {
      {"SECRET", Libs{outside.path().string()}},
      {"SECRET", Libs{"../" + out_name}},
      {"SECRET", Libs{"LINKED"}},
      {"LEAK", Libs{}},
      {"../" + out_name + "/SECRET", Libs{}},
      {std::string("OK\0", 3), Libs{}},
      {"OK\x1b", Libs{}},
  };
  for (const auto& [name, libs] : attempts) EXPECT_EQ(loader.load_member(name, libs), std::nullopt) << text::repr(name);
  // A library name with a control character is skipped; the base still serves.
  EXPECT_EQ(loader.load_member("OK", Libs{std::string("BAD\0", 4)}), "fine");
}

TEST(JCLLIBMemberLoader, BaseDirectoryDefaults) {
  TempDir dir;
  {
    // The inner block ends this setting before the next one is made. A path given to the
    // constructor takes precedence over the variable.
    testing::ScopedEnv env("JCL_PROCLIB_PATH", dir.path().string());
    EXPECT_EQ(JCLLIBMemberLoader().base_path(), dir.path());
    EXPECT_EQ(JCLLIBMemberLoader(std::filesystem::path("given")).base_path(), "given");
  }
  // An empty variable counts as not set, so the base falls back to the current directory. An empty
  // path passed explicitly becomes "." instead.
  testing::ScopedEnv env("JCL_PROCLIB_PATH", "");
  EXPECT_EQ(JCLLIBMemberLoader().base_path(), std::filesystem::current_path());
  EXPECT_EQ(JCLLIBMemberLoader(std::filesystem::path()).base_path(), ".");
}

TEST(ExtractIncludeMember, RecognisesIncludeRecords) {
  // The table records what the recogniser accepts, including its looser cases. INCLUDE has to be
  // the operation, directly after the slashes or after one name, so a quoted PARM or a second name
  // before it gives nothing. The operand is searched for "MEMBER=", which lets XMEMBER= match but
  // not "MEMBER =". One opening parenthesis is removed, so "((ABC))" leaves "(ABC", and the name
  // ends at a comma, a blank or a closing parenthesis. Names come back in upper case.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"// INCLUDE MEMBER=ABC", "ABC"},
      {"//INCLUDE MEMBER=ABC", "ABC"},
      {"//INC1 INCLUDE MEMBER=ABC", "ABC"},
      {"//inc1 include member=abc", "ABC"},
      {"//INC1 INCLUDE MEMBER=(ABC)", "ABC"},
      {"// INCLUDE MEMBER=(ABC,DEF)", "ABC"},
      {"// INCLUDE MEMBER= ABC", "ABC"},
      {"// INCLUDE MEMBER=ABC  TEXT OF A COMMENT", "ABC"},
      {"// INCLUDE XMEMBER=ABC", "ABC"},
      {"// INCLUDE MEMBER=((ABC))", "(ABC"},
      {"// INCLUDE MEMBER=ABC\f", "ABC"},
      {"//*INCLUDE MEMBER=ABC", std::nullopt},
      {"// INCLUDE", std::nullopt},
      {"// INCLUDE MEMBER=", std::nullopt},
      {"// INCLUDE MEMBER=()", std::nullopt},
      {"// INCLUDE MEMBER = ABC", std::nullopt},
      {"//STEP1 EXEC PGM=IEFBR14,PARM='INCLUDE MEMBER=ABC'", std::nullopt},
      {"//A B INCLUDE MEMBER=ABC", std::nullopt},
      {" // INCLUDE MEMBER=ABC", std::nullopt},
      {"//   ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [record, expected] : cases) EXPECT_EQ(_extract_include_member(record), expected) << record;
}

TEST(ResolveIncludes, CopiesTextWithoutIncludesUnchanged) {
  CountingMembers members{};
  // Mixes CR LF ends, an empty line and a last line without an end, so any normalising of the text
  // would show. The INCLUDE in the comment record must not cause a lookup.
  const std::string text = "//J JOB\r\n\r\n//S1 EXEC PGM=X\r\n//* INCLUDE MEMBER=A";
  EXPECT_EQ(resolve_includes(text, members), text);
  EXPECT_EQ(members.calls, 0);
  // At depth 0 nothing may be expanded, and the loader is not even asked.
  EXPECT_EQ(resolve_includes("// INCLUDE MEMBER=A\n", members, std::nullopt, {.max_depth = 0}),
            "// INCLUDE MEMBER=A\n");
  EXPECT_EQ(members.calls, 0);
}

TEST(ResolveIncludes, SplicesMembersInPlaceOfTheirRecords) {
  struct Case {
    std::string name;
    std::string content;
    std::string expected;
  };
  CountingMembers members({{"AB", "A\nB"}, {"EMPTY", ""}, {"CRLF", "C\r\n"}});
  // A member replaces its record together with the record's line end, and a line feed is added if
  // the member does not end in one. In the CR LF case "C\r\n" keeps its own end, while "A\nB" gets
  // a plain line feed, not the CR LF of the surrounding text. An empty member therefore leaves an
  // empty line, and an INCLUDE on an unterminated last line gains an end. A record whose member is
  // not found keeps its exact bytes.
  const std::vector<Case> cases = {
      {"member without final line feed", "1\n// INCLUDE MEMBER=AB\n2\n", "1\nA\nB\n2\n"},
      {"empty member", "1\n// INCLUDE MEMBER=EMPTY\n2\n", "1\n\n2\n"},
      {"include as last line", "1\n// INCLUDE MEMBER=AB", "1\nA\nB\n"},
      {"CR LF text", "1\r\n// INCLUDE MEMBER=CRLF\r\n// INCLUDE MEMBER=AB\r\n2\r\n", "1\r\nC\r\nA\nB\n2\r\n"},
      {"member not found", "1\n// INCLUDE MEMBER=NONE\r\n2", "1\n// INCLUDE MEMBER=NONE\r\n2"},
      {"form feed ends the record", "// INCLUDE MEMBER=AB\f2\n", "A\nB\n2\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_includes(c.content, members), c.expected) << c.name;

  const Libs libs{"MY.LIB"};
  (void)resolve_includes("// INCLUDE MEMBER=AB\n", members, libs);
  EXPECT_EQ(members.last_libraries, libs);
}

TEST(ResolveIncludes, ExpandsNestedMembersAndCollectsTheirNames) {
  CountingMembers members({{"A", "a1\n// INCLUDE MEMBER=B\na2\n"}, {"B", "b\n"}});
  std::vector<std::string> collected;
  test::LogCapture log("corvane.include_loader");
  EXPECT_EQ(resolve_includes("// INCLUDE MEMBER=A\n// INCLUDE MEMBER=NONE\n// INCLUDE MEMBER=A\n", members,
                             std::nullopt, {.collected = &collected}),
            "a1\nb\na2\n// INCLUDE MEMBER=NONE\na1\nb\na2\n");
  // Names are listed in the order they are spliced, the outer member before the one nested in it,
  // and again for each repeat. NONE is absent because nothing was spliced for it.
  EXPECT_EQ(collected, (Libs{"A", "B", "A", "B"}));
  EXPECT_EQ(log.text(),
            "debug resolved INCLUDE member 'A' (depth 0)\n"
            "debug resolved INCLUDE member 'B' (depth 1)\n"
            "debug INCLUDE member 'NONE' not found; leaving statement intact\n"
            "debug resolved INCLUDE member 'A' (depth 0)\n"
            "debug resolved INCLUDE member 'B' (depth 1)\n");

  // The limit counts levels of members: A is spliced at depth 0, while B would be at depth 1 and
  // stays as a record.
  EXPECT_EQ(resolve_includes("// INCLUDE MEMBER=A\n", members, std::nullopt, {.max_depth = 1}),
            "a1\n// INCLUDE MEMBER=B\na2\n");
}

TEST(ResolveIncludes, TellsWhereEachLineOfTheResultComesFrom) {
  DictMemberLoader members{{"A", "a1\n// INCLUDE MEMBER=B\na3"}, {"B", "b1\nb2\n"}, {"E", ""}};
  struct Case {
    const char* name;
    const char* text;
    int max_depth;
    // Each run holds a line of the result, the line it comes from and the member holding that
    // line, with an empty name for the job's own text. A run lasts until the next begins.
    std::vector<SourceLines> runs;
  } cases[] = {
      {"no INCLUDE", "x\ny\n", 8, {{1, 1, ""}}},
      {"nested members", "j1\n// INCLUDE MEMBER=A\nj3\n// INCLUDE MEMBER=A\n", 8,
       {{1, 1, ""}, {2, 1, "A"}, {3, 1, "B"}, {5, 3, "A"}, {6, 3, ""}, {7, 1, "A"}, {8, 1, "B"}, {10, 3, "A"}, {11, 5, ""}}},
      {"a member not found and an empty member", "// INCLUDE MEMBER=NONE\n// INCLUDE MEMBER=E\nj3\n", 8,
       {{1, 1, ""}, {2, 1, "E"}, {3, 3, ""}}},
      {"a member at the depth limit keeps its INCLUDE", "// INCLUDE MEMBER=A\nj2\n", 1,
       {{1, 1, "A"}, {4, 2, ""}}},
  };
  for (const auto& c : cases) {
    std::vector<SourceLines> runs;
    const std::string out = resolve_includes(c.text, members, std::nullopt,
                                             {.max_depth = c.max_depth, .source_lines = &runs});
    EXPECT_EQ(runs, c.runs) << c.name << ": " << out;
  }
}

TEST(ResolveIncludes, AMemberThatIncludesItselfStopsAtTheDepthLimit) {
  CountingMembers members({{"SELF", "x\n// INCLUDE MEMBER=SELF\n"}});
  std::vector<std::string> collected;
  std::string expected;
  // Each of the eight levels adds one "x", and the INCLUDE record of the eighth copy remains as
  // text. The chain in the warning names SELF nine times: the eight spliced copies and the one not
  // expanded.
  for (int i = 0; i < 8; ++i) expected += "x\n";
  expected += "// INCLUDE MEMBER=SELF\n";
  std::vector<std::string> warnings;
  EXPECT_EQ(resolve_includes("// INCLUDE MEMBER=SELF\n", members, std::nullopt,
                             {.collected = &collected, .warnings = &warnings}),
            expected);
  EXPECT_EQ(collected.size(), 8u);
  EXPECT_EQ(warnings, (Libs{"INCLUDE member 'SELF' not expanded: members nested deeper than 8 levels (SELF -> SELF -> "
                            "SELF -> SELF -> SELF -> SELF -> SELF -> SELF -> SELF); the INCLUDE statements at that "
                            "depth stay as written"}));

  // Two members that include each other, and a depth of 0 that expands nothing
  // on purpose and says nothing.
  CountingMembers pair({{"A", "a\n// INCLUDE MEMBER=B\n"}, {"B", "b\n// INCLUDE MEMBER=A\n"}});
  warnings.clear();
  // Three levels splice A, B and A again; the B that would come fourth is the one named in the
  // warning.
  EXPECT_EQ(resolve_includes("// INCLUDE MEMBER=A\n", pair, std::nullopt, {.max_depth = 3, .warnings = &warnings}),
            "a\nb\na\n// INCLUDE MEMBER=B\n");
  EXPECT_EQ(warnings, (Libs{"INCLUDE member 'B' not expanded: members nested deeper than 3 levels (A -> B -> A -> B); "
                            "the INCLUDE statements at that depth stay as written"}));
  warnings.clear();
  EXPECT_EQ(resolve_includes("// INCLUDE MEMBER=A\n", pair, std::nullopt, {.max_depth = 0, .warnings = &warnings}),
            "// INCLUDE MEMBER=A\n");
  EXPECT_TRUE(warnings.empty());

  // A caller's depth is clamped.
  collected.clear();
  (void)resolve_includes("// INCLUDE MEMBER=SELF\n", members, std::nullopt, {.max_depth = 1'000'000, .collected = &collected});
  // SELF is spliced once per level, so the number of collected names equals the depth that was
  // really reached.
  EXPECT_EQ(collected.size(), static_cast<std::size_t>(MAX_INCLUDE_DEPTH));
}

TEST(ResolveIncludes, ASpliceBudgetStopsRunawayExpansionWithAWarning) {
  // Each level includes the member ten times: 10^8 copies at the default depth.
  std::string body;
  for (int i = 0; i < 10; ++i) body += "// INCLUDE MEMBER=FAN\n";
  CountingMembers members({{"FAN", body}});
  std::vector<std::string> warnings;
  test::LogCapture log("corvane.include_loader");
  const std::string out =
      resolve_includes("// INCLUDE MEMBER=FAN\n", members, std::nullopt, {.warnings = &warnings, .max_splices = 500});
  // The lookup is remembered by resolve_includes for the length of one call; the library loader
  // itself reads the file afresh each time.
  EXPECT_EQ(members.calls, 1);  // looked up once, however often it is spliced
  // The first copies reach the depth limit before the budget runs out.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_TRUE(warnings[0].starts_with("INCLUDE member 'FAN' not expanded: members nested deeper than 8 levels"));
  EXPECT_EQ(warnings[1],
            "INCLUDE expansion stopped at member 'FAN': more than 500 members or 67108864 bytes would be spliced; "
            "the INCLUDE statements from there on stay as written");
  // A splice puts in at most one body, so 500 splices stay below 500 bodies plus the short
  // starting text. The factor of 600 leaves some room above that.
  EXPECT_LT(out.size(), 600u * body.size());

  // The byte budget works the same way.
  warnings.clear();
  // The member has 1001 bytes with its line feed. The first copy fits in the budget of 1500, the
  // second would bring the total to 2002 and is left as written.
  CountingMembers big({{"BIG", std::string(1000, 'x') + "\n"}});
  const std::string two = "// INCLUDE MEMBER=BIG\n// INCLUDE MEMBER=BIG\n";
  EXPECT_EQ(resolve_includes(two, big, std::nullopt, {.warnings = &warnings, .max_spliced_bytes = 1500}),
            std::string(1000, 'x') + "\n// INCLUDE MEMBER=BIG\n");
  EXPECT_EQ(warnings.size(), 1u);
}

// Called on its own, resolve_includes tells what its loader could not do
// through its own warnings: a member file that cannot be read, named with why,
// and member names that are paths, refused whatever the loader.
TEST(ResolveIncludes, WarnsOfMembersItCannotReadAndNamesThatArePaths) {
  TempDir dir;
  const auto locked = dir.write("LIB/LOCKED.jcl", "locked\n");
  dir.write("LIB/OPEN.jcl", "open\n");
  dir.write("OTHER/X.jcl", "another library\n");
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  const std::string text = "// INCLUDE MEMBER=LOCKED\n// INCLUDE MEMBER=../OTHER/X\n// INCLUDE MEMBER=OPEN\n";
  const std::string refused =
      "INCLUDE member '../OTHER/X' refused: a member name holds neither '/' nor '..'; the INCLUDE statement stays as "
      "written";
  testing::expect_with_permissions_enforced([&] {
    // Loader and warnings are created inside the function, so each run of it starts with an empty
    // list.
    JCLLIBMemberLoader loader(dir.path());
    std::vector<std::string> warnings;
    const std::string out = resolve_includes(text, loader, Libs{"LIB"}, {.warnings = &warnings});
    // The refusal comes first although LOCKED stands earlier in the text: these warnings do not
    // follow the order of the records.
    const std::vector<std::string> expected = {
        refused, "INCLUDE member " + locked.string() + " of 'LOCKED' not read: Permission denied"};
    // The function returns a single bool, so the warnings are printed here to show what differed.
    if (warnings != expected) ADD_FAILURE() << text::repr(warnings);
    return warnings == expected && out == "// INCLUDE MEMBER=LOCKED\n// INCLUDE MEMBER=../OTHER/X\nopen\n";
  });
  // The loader does hold a member under this very name, so text spliced into the result would show
  // that the name had been accepted.
  DictMemberLoader in_memory({{"../OTHER/X", "never spliced\n"}});
  std::vector<std::string> warnings;
  EXPECT_EQ(resolve_includes("// INCLUDE MEMBER=../OTHER/X\n// INCLUDE MEMBER=../OTHER/X\n", in_memory, std::nullopt,
                             {.warnings = &warnings}),
            "// INCLUDE MEMBER=../OTHER/X\n// INCLUDE MEMBER=../OTHER/X\n");
  EXPECT_EQ(warnings, std::vector<std::string>{refused});  // once per name
}

// What is read is what was checked: a member, or its library directory,
// swapped for a link to outside the base or for a FIFO between the check and
// the open gives nothing, and the read never blocks; a swap once the file is
// open changes nothing of what is read.
TEST(JCLLIBMemberLoaderTest, AMemberSwappedBetweenTheCheckAndTheReadGivesNothing) {
  TempDir base;
  TempDir outside;
  // Has the same relative path, LIB/M.jcl, as the member in the base. Once LIB is a link to the
  // outside library, the unchanged candidate path leads to this file.
  const auto secret = outside.write("LIB/M.jcl", "//LEAKED EXEC PGM=LEAKED\n");
  const auto member = base.path() / "LIB" / "M.jcl";
  // A copy kept apart from LIB, so that the member can be restored after each swap.
  const auto keep = base.write("KEEP/M.jcl", "//FINE EXEC PGM=FINE\n");
  namespace fs = std::filesystem;
  const auto to_file = [&] {
    // A linked LIB has to go first; otherwise removing the member would follow the link and delete
    // the outside file. The member is then removed before copying, because copy_file fails if its
    // target exists, and a link or FIFO from the case before may still be there.
    if (fs::is_symlink(base.path() / "LIB")) fs::remove(base.path() / "LIB");
    fs::create_directories(base.path() / "LIB");
    fs::remove(member);
    fs::copy_file(keep, member);
  };
  const auto to_link = [&] {
    fs::remove(member);
    fs::create_symlink(secret, member);
  };
  const auto to_fifo = [&] {
    fs::remove(member);
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a loader
    // that opened it in the ordinary way would hang the test.
    ASSERT_EQ(::mkfifo(member.c_str(), 0600), 0);
  };
  const auto to_linked_library = [&] {
    fs::remove_all(base.path() / "LIB");
    fs::create_directory_symlink(outside.path() / "LIB", base.path() / "LIB");
  };
  const std::optional<std::string> none;
  // Expected when the swap comes after the open: the open file stays the one that was checked,
  // whatever its path leads to afterwards.
  const std::optional<std::string> fine = "//FINE EXEC PGM=FINE\n";
  struct Case {
    std::string name;
    std::function<void()> before;  // how the member starts
    detail::ReadStage stage;
    std::function<void()> swap;
    std::optional<std::string> found;
  };
  for (const Case& c : std::vector<Case>{
           {"a link to outside before the open", to_file, detail::ReadStage::before_open, to_link, none},
           {"a FIFO before the open", to_file, detail::ReadStage::before_open, to_fifo, none},
           {"the library a link to outside before the open", to_file, detail::ReadStage::before_open,
            to_linked_library, none},
           {"a link to outside once it is open", to_file, detail::ReadStage::after_open, to_link, fine},
       }) {
    SCOPED_TRACE(c.name);
    c.before();
    bool swapped = false;
    detail::library_read_seam = [&](detail::ReadStage stage, const fs::path& candidate) {
      // Acts at the chosen stage and for this one path, not for the other candidates. LIB has no
      // dots and is tried twice, so the same path can come up again; the flag limits the test to
      // one swap.
      if (stage != c.stage || candidate != member || swapped) return;
      swapped = true;
      c.swap();
    };
    const auto text = JCLLIBMemberLoader(base.path()).load_member("M", Libs{"LIB"});
    // The hook is global and refers to locals of this loop by reference, so it has to be cleared
    // before they go out of scope and before the plain read at the end.
    detail::library_read_seam = nullptr;
    // Without this check the last case could pass with no swap at all, since it expects the
    // original text.
    EXPECT_TRUE(swapped);
    EXPECT_EQ(text, c.found);
  }
  // Without a swap the member is read.
  to_file();
  // The last case leaves a link in place of the member, so the file had to be restored before this
  // read.
  EXPECT_EQ(JCLLIBMemberLoader(base.path()).load_member("M", Libs{"LIB"}), "//FINE EXEC PGM=FINE\n");
}

}  // namespace
}  // namespace corvane
