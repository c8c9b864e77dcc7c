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
#include <utility>
#include <vector>

#include "corvane/frontend/parser.hpp"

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
inline const ParseOptions& parse_options();

/// One member of a multi-part input: the name its header line gives, and the
/// text up to the next header.
struct Section {
  std::string name;
  std::string text;
};

/// An input that carries libraries beside its job: the job text, then
/// sections each opened by a line "@@ NAME" (the rest of that line is the
/// name, any bytes). Lets one input hold a job and the procedures and INCLUDE
/// members it reaches, so the fuzzer mutates all of them together.
struct SplitInput {
  std::string job;
  std::vector<Section> sections;
};

inline SplitInput split_sections(std::string_view text) {
  constexpr std::string_view header = "@@ ";
  SplitInput out;
  std::string* into = &out.job;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t eol = text.find('\n', pos);
    const std::size_t next = eol == std::string_view::npos ? text.size() : eol + 1;
    const std::string_view line = text.substr(pos, next - pos);
    if (line.starts_with(header)) {
      std::string_view name = line.substr(header.size());
      if (name.ends_with('\n')) name.remove_suffix(1);
      out.sections.push_back({std::string(name), {}});
      into = &out.sections.back().text;
    } else {
      into->append(line);
    }
    pos = next;
  }
  return out;
}

/// The (name, text) pairs of the sections, for the in-memory loaders.
inline std::vector<std::pair<std::string, std::string>> section_pairs(const std::vector<Section>& sections) {
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(sections.size());
  for (const auto& s : sections) out.emplace_back(s.name, s.text);
  return out;
}

/// A new empty directory under the temporary directory, removed at exit.
inline std::filesystem::path private_directory(const char* stem) {
  std::string dir = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  if (::mkdtemp(dir.data()) == nullptr) std::abort();
  static std::vector<std::filesystem::path> made;
  if (made.empty()) {
    std::atexit([] {
      for (const auto& path : made) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
      }
    });
  }
  made.emplace_back(dir);
  return dir;
}

/// Points the default procedure and INCLUDE library base (used by the parses
/// that name no base of their own) at an empty directory, so that what a run
/// reads never depends on the files around the fuzzer.
inline void isolate_default_libraries() {
  static const bool done = [] {
    ::setenv("JCL_PROCLIB_PATH", private_directory("corvane-fuzz-env").c_str(), 1);
    return true;
  }();
  (void)done;
}

/// The INCLUDE budget of the fuzzers' parses. Members that include each other
/// can splice a 2 KB input into the library's default 64 MiB; at that volume a
/// sanitized parse takes seconds, which the one-input timeout reports as a hang,
/// and adds no paths. The tests hold the default budget.
inline constexpr std::size_t FUZZ_INCLUDE_SPLICES = 1000;
inline constexpr std::size_t FUZZ_INCLUDED_BYTES = std::size_t{1} << 20;

/// The INCLUDE budget of the targets whose subject is not that volume: where
/// libraries and members are found, and the passes past parsing. Members that
/// include each other reach the budget above in most inputs a mutation makes of
/// them, and a sanitized parse of 1 MiB takes most of a second; these targets
/// stop far below it and run ten times as many inputs.
inline constexpr std::size_t FUZZ_FOCUSED_INCLUDE_SPLICES = 100;
inline constexpr std::size_t FUZZ_FOCUSED_INCLUDED_BYTES = std::size_t{64} << 10;

inline const ParseOptions& parse_options() {
  static const ParseOptions options{.proc_base_path = private_directory("corvane-fuzz"),
                                    .max_include_splices = FUZZ_INCLUDE_SPLICES,
                                    .max_included_bytes = FUZZ_INCLUDED_BYTES};
  return options;
}

}  // namespace corvane::fuzzing

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::corvane::fuzzing::invariant_broken(#condition, __FILE__, __LINE__))
