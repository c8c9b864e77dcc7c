// Fuzz target: parse_jcl reading procedure and INCLUDE libraries from disk.
//
// The input is a job, then sections "@@ NAME" that become library members
// (fuzz_support.hpp, split_sections). A section name says where its text goes:
//   LIB(MEMBER) or MEMBER   the file LIB/MEMBER.jcl (or MEMBER.jcl) under the base
//   !LIB(MEMBER)            the same file outside the base
//   ~LIB(MEMBER)            outside, with a symbolic link to it under the base
//   =ANYTHING               an in-memory INCLUDE member (any bytes as its name)
// Only names a library could hold are written to disk; the job may still name
// anything in JCLLIB ORDER, INCLUDE MEMBER= and EXEC. "@OUT@" and "@BASE@" in
// the texts stand for the absolute paths of the outside directory and the base.
//
// The parsed job is then exploded, reading the same libraries.
//
// Invariant: no file outside the base is ever opened. The outside directory is
// watched with inotify; it is also the default library base (JCL_PROCLIB_PATH)
// of parses that name none, so a nested parse that forgets the base is caught.
#include <sys/inotify.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>

#include "corvane/frontend/parser.hpp"
#include "corvane/base/errors.hpp"
#include "corvane/explosion/explosion.hpp"
#include "corvane/model/dump.hpp"
#include "corvane/sources/include_loader.hpp"
#include "fuzz_support.hpp"

namespace {

namespace fs = std::filesystem;
using corvane::fuzzing::Section;

struct Tree {
  fs::path base;
  fs::path out;
  int watch = -1;
};

const Tree& tree() {
  static const Tree t = [] {
    Tree made;
    const fs::path root = corvane::fuzzing::private_directory("corvane-fuzz-libs");
    made.base = root / "base";
    made.out = root / "out";
    fs::create_directories(made.base);
    fs::create_directories(made.out);
    // A member that names no base of its own must not reach here either.
    ::setenv("JCL_PROCLIB_PATH", made.out.c_str(), 1);
    made.watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (made.watch < 0) std::abort();
    // Files every input may aim at: the outside directory's own members.
    for (const char* name : {"CANARY.jcl", "CANARY", "LIB/CANARY.jcl"}) {
      fs::create_directories((made.out / name).parent_path());
      std::ofstream(made.out / name) << "//CANARY PROC\n//LEAKED EXEC PGM=LEAKED\n// PEND\n";
    }
    ::inotify_add_watch(made.watch, made.out.c_str(), IN_OPEN);
    ::inotify_add_watch(made.watch, (made.out / "LIB").c_str(), IN_OPEN);
    return made;
  }();
  return t;
}

bool is_member_name(std::string_view s) {
  return !s.empty() && s.size() <= 8 && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '#' || c == '@' ||
           c == '$';
  });
}

bool is_library_name(std::string_view s) {
  return s.empty() || (s.size() <= 44 && s.front() != '.' && s.find("..") == std::string_view::npos &&
                       std::all_of(s.begin(), s.end(), [](char c) { return c == '.' || is_member_name({&c, 1}); }));
}

std::string with_paths(std::string text) {
  const std::array<std::pair<std::string_view, std::string>, 2> tokens{{{"@OUT@", tree().out.string()},
                                                                         {"@BASE@", tree().base.string()}}};
  for (const auto& [token, path] : tokens) {
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + path.size())) {
      text.replace(at, token.size(), path);
    }
  }
  return text;
}

// What this run wrote outside the base, removed before the next one.
std::vector<fs::path> written_outside;

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Writes the disk members of `sections`; returns the in-memory ones.
std::vector<std::pair<std::string, std::string>> lay_out(const std::vector<Section>& sections) {
  std::error_code ignored;
  for (const auto& path : written_outside) {
    fs::remove(path, ignored);
    if (path.parent_path() != tree().out) fs::remove(path.parent_path(), ignored);  // when empty
  }
  written_outside.clear();
  fs::remove_all(tree().base, ignored);
  fs::create_directory(tree().base);

  std::vector<std::pair<std::string, std::string>> in_memory;
  for (const Section& s : sections) {
    std::string_view name = s.name;
    const char kind = name.empty() ? '\0' : name.front();
    if (kind == '=') {
      in_memory.emplace_back(std::string(name.substr(1)), with_paths(s.text));
      continue;
    }
    if (kind == '!' || kind == '~') name.remove_prefix(1);
    std::string_view library;
    std::string_view member = name;
    if (const auto open = name.find('('); open != std::string_view::npos && name.ends_with(')')) {
      library = name.substr(0, open);
      member = name.substr(open + 1, name.size() - open - 2);
    }
    if (!is_member_name(member) || !is_library_name(library)) continue;
    const fs::path relative = fs::path(library) / (std::string(member) + ".jcl");
    if (kind == '!' || kind == '~') {
      const fs::path outside = tree().out / relative;
      write_file(outside, with_paths(s.text));
      ::inotify_add_watch(tree().watch, outside.parent_path().c_str(), IN_OPEN);
      written_outside.push_back(outside);
      if (kind == '~') {
        fs::create_directories((tree().base / relative).parent_path());
        fs::create_symlink(outside, tree().base / relative, ignored);
      }
    } else {
      write_file(tree().base / relative, with_paths(s.text));
    }
  }
  return in_memory;
}

// Fails the run when a file outside the base was opened since the last call.
void check_nothing_opened_outside(bool fail) {
  alignas(inotify_event) char buffer[4096];
  for (ssize_t got; (got = ::read(tree().watch, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if (fail && (event->mask & IN_OPEN) && !(event->mask & IN_ISDIR)) {
        std::fprintf(stderr, "opened outside the base: %s\n", event->len ? event->name : "?");
        FUZZ_CHECK(!"a file outside the library base was opened");
      }
      at += sizeof(inotify_event) + event->len;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = corvane::fuzzing::split_sections(corvane::fuzzing::as_text(data, size));
  const auto in_memory = lay_out(input.sections);
  check_nothing_opened_outside(false);  // the writes above

  // A lookup allowance that JCLLIB x INCLUDE inputs reach: each call stays
  // within it, however many libraries and names the input repeats.
  constexpr std::size_t kLookups = 256;
  std::size_t parse_lookups = 0;
  std::size_t explode_lookups = 0;
  corvane::ParseOptions options{.strict_mode = size % 2 == 1,
                                .proc_base_path = tree().base,
                                .max_include_splices = corvane::fuzzing::FUZZ_FOCUSED_INCLUDE_SPLICES,
                                .max_included_bytes = corvane::fuzzing::FUZZ_FOCUSED_INCLUDED_BYTES,
                                // A member cap that inputs reach, half of the time.
                                .max_procedure_bytes = size % 4 >= 2 ? std::size_t{1} << 12 : std::size_t{64} << 20,
                                .max_library_lookups = kLookups,
                                .library_lookups = &parse_lookups};
  if (!in_memory.empty()) options.include_loader = std::make_shared<corvane::DictMemberLoader>(in_memory);
  try {
    const auto job = corvane::parse_jcl(with_paths(input.job), options);
    FUZZ_CHECK(job != nullptr);
    FUZZ_CHECK(parse_lookups <= kLookups);
    (void)corvane::dump_job(*job);
    // The explosion reads the libraries under the base the parse was given,
    // with an INCLUDE allowance of its own for the procedures it loads.
    try {
      const auto exploded =
          corvane::explode_job(*job, {.max_steps = 20,
                                      .max_include_splices = corvane::fuzzing::FUZZ_FOCUSED_INCLUDE_SPLICES,
                                      .max_included_bytes = corvane::fuzzing::FUZZ_FOCUSED_INCLUDED_BYTES,
                                      .max_procedure_bytes = options.max_procedure_bytes,
                                      .max_library_lookups = kLookups,
                                      .library_lookups = &explode_lookups,
                                      .max_statements = 20'000});
      FUZZ_CHECK(explode_lookups <= kLookups);
      (void)corvane::dump_job(*exploded);
    } catch (const corvane::JCLError&) {
    }
  } catch (const corvane::JCLSyntaxError&) {
  } catch (const corvane::JCLStructureError&) {
    FUZZ_CHECK(options.strict_mode);
  }
  check_nothing_opened_outside(true);
  return 0;
}
