// corvane procedure loaders: inline procedures, JCLLIB directory libraries,
// an in-memory dictionary and the cached chain that asks them in order.
//
//   auto chain = corvane::create_default_loader(job->procedures, {.base_path = "/proclibs"});
//   auto proc = chain->load_procedure("PAYPOST", std::vector<std::string>{"PROD.PROCLIB"});
//   // inline PAYPOST first, then /proclibs/PROD.PROCLIB/PAYPOST.jcl, then the system
//   // library /proclibs/SYS1.PROCLIB/PAYPOST.jcl, then the built-in templates
//
//   corvane::DictProcedureLoader mem({{"MYPROC", "//MYPROC PROC\n//S1 EXEC PGM=X\n// PEND\n"}});
//   mem.load_procedure("myproc");        // parsed on first lookup, the same object afterwards
//
// Procedure names compare upper-cased, library names exactly. A loader built
// from text reads it as parse_jcl reads a job, in non-strict mode. Loaders
// cache, and guard their caches: several threads may look procedures up
// through one loader at once (a chain's `loaders` list excepted, which only
// its owner changes, between lookups). Lookups from disk are charged to the
// library-lookup allowance of the parse or explosion they serve.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/base/limits.hpp"
#include "corvane/base/ordered_map.hpp"
#include "corvane/model/model.hpp"
#include "corvane/model/procedure_loader.hpp"

namespace corvane {

namespace detail {
struct LibraryFile;
}  // namespace detail

/// Serves a job's inline procedures by name. The procedures are the caller's
/// own objects, shared and never copied; of two with the same upper-cased name
/// the later one is kept.
class InlineProcedureLoader : public ProcedureLoader {
 public:
  explicit InlineProcedureLoader(const std::vector<std::shared_ptr<Procedure>>& procedures);

  using ProcedureLoader::load_procedure;
  /// The inline procedure `name` (upper-cased), or null. `libraries` is ignored.
  [[nodiscard]]
  std::shared_ptr<Procedure> load_procedure(std::string_view name, LibraryList libraries) override;

 private:
  std::map<std::string, std::shared_ptr<Procedure>, std::less<>> procedures_;
};

/// Asks an ordered chain of loaders and caches what they find under the
/// upper-cased name and the library list (names in their order and case; no
/// list and an empty list are the same key; each distinct list is kept once,
/// for at most 64 lists, past which lookups go uncached). Misses are not
/// cached, so a procedure that appears later is found then.
class CompositeProcedureLoader : public ProcedureLoader {
 public:
  explicit CompositeProcedureLoader(std::vector<std::shared_ptr<ProcedureLoader>> loaders);

  using ProcedureLoader::load_procedure;
  /// The first procedure a loader of the chain gives, or null. Each loader gets
  /// a copy of `libraries`, or nothing when it is empty. What a loader throws
  /// reaches the caller, and nothing is cached for that lookup.
  [[nodiscard]]
  std::shared_ptr<Procedure> load_procedure(std::string_view name, LibraryList libraries) override;
  /// The same lookup through each loader's read_procedure, cached apart from
  /// load_procedure's (whose procedure, cached first, it gives too).
  [[nodiscard]]
  std::shared_ptr<const Procedure> read_procedure(std::string_view name, LibraryList libraries) override;

  /// The chain, asked in order at each lookup; loaders appended later take part
  /// in later lookups. Null entries are skipped.
  std::vector<std::shared_ptr<ProcedureLoader>> loaders;

 private:
  using CacheKey = std::pair<std::string, std::size_t>;  // name, order number
  template <typename Found, typename Ask>
  Found lookup(std::string_view name, LibraryList& libraries, std::map<CacheKey, Found>& cache, const Ask& ask);

  std::mutex mutex_;  // guards orders_, cache_ and read_cache_
  std::vector<std::vector<std::string>> orders_;
  std::map<CacheKey, std::shared_ptr<Procedure>> cache_;
  std::map<CacheKey, std::shared_ptr<const Procedure>> read_cache_;
};

/// Serves procedures from texts held in memory (procedure name -> procedure
/// text; one that is not UTF-8 is read as Latin-1, as a file's is). A text
/// is parsed on the first lookup of its name and the procedure is kept; a
/// text that fails to parse is logged at WARNING (without its text) and
/// parsed again at the next lookup. A text's own JCLLIB ORDER and INCLUDE
/// statements read the libraries under the base of the parse or explosion
/// the lookup serves (the default base only when that call was given none).
class DictProcedureLoader : public ProcedureLoader {
 public:
  /// `data` is any range of (name, text) pairs, the text a string or an
  /// optional string (nothing reads as absent). Of two names that differ only
  /// in case the later one wins. The range is copied, not kept.
  template <typename Range>
    requires requires(const Range& r) { r.begin(); r.end(); }
  explicit DictProcedureLoader(const Range& data) {
    for (const auto& [name, content] : data) add(name, to_optional(content));
  }
  DictProcedureLoader(std::initializer_list<std::pair<std::string, std::string>> data) {
    for (const auto& [name, content] : data) add(name, content);
  }

  using ProcedureLoader::load_procedure;
  /// The procedure `name` (upper-cased) built from its text, or null for an
  /// empty name, a name without text, a text that is a whole job, and a text
  /// that cannot be parsed. `libraries` is ignored.
  [[nodiscard]]
  std::shared_ptr<Procedure> load_procedure(std::string_view name, LibraryList libraries) override;

 private:
  static std::optional<std::string> to_optional(const std::string& s) { return s; }
  static std::optional<std::string> to_optional(std::string_view s) { return std::string(s); }
  static std::optional<std::string> to_optional(const char* s) { return std::string(s); }
  static std::optional<std::string> to_optional(const std::optional<std::string>& s) { return s; }
  void add(std::string_view name, std::optional<std::string> content);

  std::map<std::string, std::optional<std::string>, std::less<>> content_;
  std::mutex mutex_;  // guards parsed_
  std::map<std::string, std::shared_ptr<Procedure>, std::less<>> parsed_;
};

/// Finds procedures in directory libraries on disk: under `base_path`, one
/// directory per library, named by the library name unchanged (SYS1.PROCLIB is
/// one directory), holding one file per procedure member named NAME.jcl,
/// NAME.JCL, name.jcl, name.JCL, name or NAME (tried in the order upper, as
/// given, lower case with ".jcl" and ".JCL", then lower and upper case without
/// an extension). The libraries searched are those of the lookup (the job's
/// JCLLIB ORDER) and then the loader's system libraries, as z/OS searches its
/// system procedure library after the JCLLIB order. A member is the procedure
/// named by its file name: the name on its PROC statement is only a label, and
/// the procedure comes back under the name looked up (a member that holds a
/// whole job gives none). Every file read lies inside the base directory
/// once symbolic links and ".." are resolved, and is checked as the file opened
/// (so a member swapped for a link or a FIFO meanwhile gives nothing); only
/// regular files are read, and none longer than the member cap. Names holding a
/// control character or that would lead outside the base find nothing. A member's own JCLLIB
/// ORDER and INCLUDE statements read the libraries under the same base (never
/// the default base), so no member leads to files elsewhere; its INCLUDE
/// members are searched in the lookup's libraries first (the JCLLIB order of
/// the job that calls it), as z/OS searches them. Hits and misses are cached
/// per upper-cased name and library list for the loader's lifetime (each
/// distinct list kept once). Each library searched for a name not cached is
/// one lookup of the allowance of the parse or explosion the lookup serves;
/// past that allowance nothing is searched (and nothing cached).
class JCLLIBProcedureLoader : public ProcedureLoader {
 public:
  /// `base_path` nothing: the environment variable JCL_PROCLIB_PATH when set and
  /// not empty, else the current directory (made absolute now). A relative base
  /// is taken against the current directory of each lookup. A base that exists
  /// and is not a directory throws std::filesystem::filesystem_error.
  /// `system_libraries` are searched after the libraries of every lookup (those
  /// a lookup already names are not searched twice); none by default. A member
  /// file longer than `max_member_bytes` is not read (nor one longer than the
  /// cap of the parse or explosion the lookup belongs to, nor one past what is
  /// left of that call's total for procedure members).
  explicit JCLLIBProcedureLoader(std::optional<std::filesystem::path> base_path = std::nullopt,
                                 std::vector<std::string> system_libraries = {},
                                 std::size_t max_member_bytes = DEFAULT_MAX_PROCEDURE_BYTES);

  using ProcedureLoader::load_procedure;
  /// The procedure from the first library of `libraries`, then of the system
  /// libraries, whose directory holds a member file for `name`, or null. The
  /// search of a library ends at its first member file: one that cannot be read
  /// or parsed is logged at WARNING and gives nothing from that library; one
  /// that cannot be read (or is longer than the cap) also gives a warning,
  /// naming the member, to the job of the parse or explosion the lookup belongs
  /// to, and is not cached as a miss. No libraries and no system libraries:
  /// null, without touching disk.
[[nodiscard]]
  std::shared_ptr<Procedure> load_procedure(std::string_view name, LibraryList libraries) override;

  /// Library directory name -> sorted upper-cased member names (file name
  /// without its ".jcl" extension in any case, or without extension) of every
  /// directory under the base; libraries without members are left out. A
  /// directory that cannot be listed is left out with a warning (logged).
  std::map<std::string, std::vector<std::string>> list_all_procedures() const;

  /// The base directory of the libraries.
  const std::filesystem::path& base_path() const noexcept { return base_path_; }
  /// The libraries searched after those of each lookup.
  const std::vector<std::string>& system_libraries() const noexcept { return system_libraries_; }

 private:
  std::shared_ptr<Procedure> _load_from_library(std::string_view name, const std::string& library,
                                                const LibraryList& libraries);
  std::shared_ptr<Procedure> _parse_procedure_file(const detail::LibraryFile& file,
                                                   const std::filesystem::path& shown_path,
                                                   std::string_view proc_name, const LibraryList& libraries);

  std::filesystem::path base_path_;
  std::vector<std::string> system_libraries_;
  std::size_t max_member_bytes_;
  std::mutex mutex_;  // guards orders_ and cache_
  std::vector<std::vector<std::string>> orders_;
  std::map<std::pair<std::string, std::size_t>, std::shared_ptr<Procedure>> cache_;  // name, order number
};

/// Options of create_default_loader.
struct DefaultLoaderOptions {
  /// Base directory of the libraries; nothing for JCL_PROCLIB_PATH or the current directory.
  std::optional<std::filesystem::path> base_path = std::nullopt;
  /// The longest procedure member read from the directory libraries.
  std::size_t max_procedure_bytes = DEFAULT_MAX_PROCEDURE_BYTES;
  bool include_jcllib = true;    ///< ask the directory libraries (JCLLIB order, then system libraries)
  bool include_builtins = true;  ///< ask the built-in IBM procedure templates last
  /// Directory libraries under `base_path` searched after the JCLLIB order of
  /// each lookup, and alone when a lookup has none; empty: the JCLLIB order only.
  std::vector<std::string> system_libraries{std::string(SYSTEM_PROCEDURE_LIBRARY)};
};

/// The standard chain behind one new cache: the inline procedures, then the
/// directory libraries (the JCLLIB order of the lookup, then the system
/// libraries), then the built-in templates. An inline procedure hides a library
/// member of the same name, and a member hides a template.
[[nodiscard]]
std::shared_ptr<CompositeProcedureLoader> create_default_loader(
    const std::vector<std::shared_ptr<Procedure>>& inline_procedures, const DefaultLoaderOptions& options = {});

}  // namespace corvane
