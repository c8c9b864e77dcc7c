#include "corvane/base/utils.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string_view>
#include <type_traits>

namespace corvane {
namespace {

namespace fs = std::filesystem;

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("corvane_utils_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path write(const std::string& name, const std::string& bytes) {
    auto p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  fs::path dir_;
};

TEST(Utils, PositionalKeys) {
  EXPECT_EQ(positional_key(3), std::string(POSITIONAL_PARAM_PREFIX) + "3");
  EXPECT_TRUE(is_positional_key(positional_key(12)));
  EXPECT_FALSE(is_positional_key(POSITIONAL_PARAM_PREFIX));
  EXPECT_FALSE(is_positional_key("DSN"));
  EXPECT_FALSE(is_positional_key(std::string(POSITIONAL_PARAM_PREFIX) + "1A"));
}

TEST_F(TempDir, ReadsUtf8AndFallsBackToLatin1) {
  EXPECT_EQ(_read_file_with_fallback(write("u.jcl", "//A ¬")), "//A ¬");
  EXPECT_EQ(_read_file_with_fallback(write("l.jcl", "//A \xac")), "//A ¬");
  EXPECT_THROW(_read_file_with_fallback(dir_ / "missing.jcl"), fs::filesystem_error);
  EXPECT_THROW(_read_file_with_fallback(dir_), fs::filesystem_error);
}

// Bytes from a file and text from memory are read one way: kept when UTF-8
// (in memory, without a copy), else as Latin-1, a UTF-8 byte-order mark kept.
TEST(Utils, TextIsDecodedAsAFileIs) {
  const struct {
    const char* what;
    std::string bytes;
    std::string read;
  } cases[] = {
      {"ASCII", "//A B", "//A B"},
      {"UTF-8", "//A \u00ac\u20ac", "//A \u00ac\u20ac"},
      {"Latin-1", "//A \xac\xe9", "//A \u00ac\u00e9"},
      {"a UTF-8 sequence cut at the end", "//A \xe2\x82", "//A \u00e2\u0082"},
      {"a byte-order mark before Latin-1", "\xEF\xBB\xBF//A \xe9", "\xEF\xBB\xBF//A \u00e9"},
      {"a byte-order mark alone", "\xEF\xBB\xBF", "\xEF\xBB\xBF"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(_decode_file_bytes(c.bytes), c.read);
    std::string storage;
    const std::string_view read = _decode_text(c.bytes, storage);
    EXPECT_EQ(read, c.read);
    if (c.bytes == c.read) {
      EXPECT_EQ(read.data(), c.bytes.data());
    }
  }
}

TEST_F(TempDir, ReadSourceTakesTextPathsAndStreams) {
  EXPECT_EQ(read_source("//J JOB"), "//J JOB");
  EXPECT_EQ(read_source(write("a.jcl", "//P PROC")), "//P PROC");
  std::istringstream in("//S EXEC PGM=X");
  EXPECT_EQ(read_source(in), "//S EXEC PGM=X");
  try {
    read_source(nullptr);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Source cannot be None");
  }
}

// A Source kept beyond the expression that built it still reads what it was
// given: built from a temporary string or path, it holds its own copy.
TEST_F(TempDir, SourceBuiltFromATemporaryOwnsWhatItReads) {
  const std::string job = "//PAYROLL JOB (ACCT42),'A NAME LONG ENOUGH TO LIVE ON THE HEAP'\n";
  const Source text = std::string(job);
  const Source path = fs::path(write("j.jcl", job));
  const Source view = std::string_view(std::string(job));
  EXPECT_EQ(read_source(text), job);
  EXPECT_EQ(read_source(path), job);
  EXPECT_EQ(read_source(view), job);
  ASSERT_NE(text.text(), nullptr);
  EXPECT_EQ(*text.text(), job);
  EXPECT_EQ(path.text(), nullptr);
}

// A stream is read when the Source is read, so a Source may only refer to one
// that outlives it: a temporary stream does not convert.
static_assert(std::is_constructible_v<Source, std::istringstream&>);
static_assert(!std::is_constructible_v<Source, std::istringstream&&>);
static_assert(!std::is_constructible_v<Source, std::istream&&>);

TEST_F(TempDir, WithinDirectoryResolvesDotDotAndLinks) {
  fs::create_directories(dir_ / "lib");
  write("lib/M.jcl", "x");
  write("outside.jcl", "x");
  EXPECT_TRUE(is_within_directory(dir_ / "lib" / "M.jcl", dir_ / "lib"));
  EXPECT_FALSE(is_within_directory(dir_ / "lib" / ".." / "outside.jcl", dir_ / "lib"));
  fs::create_symlink(dir_ / "outside.jcl", dir_ / "lib" / "link.jcl");
  EXPECT_FALSE(is_within_directory(dir_ / "lib" / "link.jcl", dir_ / "lib"));
}

}  // namespace
}  // namespace corvane
