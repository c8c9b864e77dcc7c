// Helpers shared by the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

#include "corvane/assembly/parser.hpp"

namespace corvane::fuzzing {

/// The fuzzer's bytes as text: the library takes any bytes, UTF-8 or not.
inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

/// Ends the run: a broken invariant is a finding, as a crash is.
[[noreturn]] inline void invariant_broken(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
  std::abort();
}

/// Options for parse_jcl under the fuzzer: procedure and INCLUDE libraries
/// under an empty directory of its own, so that what a run reads never
/// depends on the files around it.
inline const ParseOptions& parse_options() {
  static const ParseOptions options = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "corvane-fuzz-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) std::abort();
    static const std::filesystem::path base = dir;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(base, ignored);
    });
    return ParseOptions{.proc_base_path = base};
  }();
  return options;
}

}  // namespace corvane::fuzzing

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::corvane::fuzzing::invariant_broken(#condition, __FILE__, __LINE__))
