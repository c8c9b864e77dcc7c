#include "base/byte_scan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::text {
namespace {

// The block scans read sixteen bytes at a time and the rest one by one: every
// length around a block, every start and every place of the byte sought must
// give the answer of a plain loop, and no scan may read outside the text
// (each text is a heap block of exactly its length, so that the address
// sanitizer sees a read past it).
TEST(ByteScan, BlockScansAgreeWithByteLoops) {
  for (std::size_t len = 0; len <= 40; ++len) {
    for (std::size_t mark = 0; mark <= len; ++mark) {  // mark == len: none
      std::string blanks(len, ' ');
      std::string word(len, 'A');
      std::string ascii(len, 'A');
      if (mark < len) {
        blanks[mark] = 'X';
        word[mark] = mark % 2 == 0 ? '\'' : '\t';
        ascii[mark] = '\xC3';
      }
      const std::vector<char> bytes_b(blanks.begin(), blanks.end());
      const std::vector<char> bytes_w(word.begin(), word.end());
      const std::vector<char> bytes_a(ascii.begin(), ascii.end());
      const std::string_view b(bytes_b.data(), len);
      const std::string_view w(bytes_w.data(), len);
      EXPECT_EQ(is_ascii(std::string_view(bytes_a.data(), len)), mark == len) << len << " " << mark;
      for (std::size_t from = 0; from <= len; ++from) {
        const std::size_t expect = mark >= from ? mark : len;
        EXPECT_EQ((skip_any_byte<' ', '\t'>(b, from)), expect) << len << " " << mark << " " << from;
        EXPECT_EQ((find_any_byte<'\'', ' ', '\t'>(w, from)), expect) << len << " " << mark << " " << from;
      }
    }
  }
}

}  // namespace
}  // namespace corvane::text
