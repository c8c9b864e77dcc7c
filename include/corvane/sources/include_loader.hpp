// corvane INCLUDE members: where member text comes from, and the splicing of
// members into JCL text in place of their INCLUDE statements.
//
//   corvane::JCLLIBMemberLoader members("/proclibs");
//   std::vector<std::string> spliced;
//   std::string text = corvane::resolve_includes(jcl, members, std::vector<std::string>{"PROD.PROCLIB"},
//                                                {.collected = &spliced});
//   // each "// INCLUDE MEMBER=NAME" whose member is found is replaced by the
//   // member's text (itself expanded); the others stay as written
//
// parse_jcl does this itself when the text holds an INCLUDE statement.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/assembly/job_builder.hpp"
#include "corvane/base/limits.hpp"
#include "corvane/model/procedure_loader.hpp"

namespace corvane {

/// Abstract source of INCLUDE member text.
class IncludeMemberLoader {
 public:
  virtual ~IncludeMemberLoader() = default;

  /// The whole text of member `member_name` (compared upper-cased), searched in
  /// `libraries` where the loader has libraries; nothing when it has no such member.
  [[nodiscard]]
  virtual std::optional<std::string> load_member(std::string_view member_name,
                                                 const LibraryList& libraries = std::nullopt) = 0;

  /// What load_member_within found.
  struct Found {
    std::optional<std::string> text{};  ///< the member's text, when found and within the bytes asked for
    bool too_large = false;             ///< found, but longer than the bytes asked for
  };

  /// The lookup of load_member for a caller that takes at most `max_bytes`
  /// bytes of text: a longer member comes back as `too_large`, without its
  /// text. The default asks load_member and measures; a loader that reads
  /// files reads no more than `max_bytes` + 1 bytes.
  virtual Found load_member_within(std::string_view member_name, const LibraryList& libraries,
                                   std::size_t max_bytes);

 protected:
  IncludeMemberLoader() = default;
  IncludeMemberLoader(const IncludeMemberLoader&) = default;
  IncludeMemberLoader& operator=(const IncludeMemberLoader&) = default;
};

/// Serves members from texts held in memory; libraries play no part. Of two
/// names that differ only in case the later one wins.
class DictMemberLoader : public IncludeMemberLoader {
 public:
  /// `members` is any range of (name, text) pairs; it is copied, not kept.
  template <typename Range>
    requires requires(const Range& r) { r.begin(); r.end(); }
  explicit DictMemberLoader(const Range& members) {
    for (const auto& [name, content] : members) add(name, content);
  }
  DictMemberLoader(std::initializer_list<std::pair<std::string, std::string>> members) {
    for (const auto& [name, content] : members) add(name, content);
  }

  [[nodiscard]]
  std::optional<std::string> load_member(std::string_view member_name,
                                         const LibraryList& libraries = std::nullopt) override;

 private:
  void add(std::string_view name, std::string_view content);
  std::map<std::string, std::string, std::less<>> members_;
};

/// Finds member files under a base directory. For each library in order (the
/// libraries of the lookup, then the loader's system libraries) it tries the
/// library name with each "." as a directory level (SYS1.JCLLIB ->
/// SYS1/JCLLIB), then the library name as one directory, and after all
/// libraries the base directory itself; in each directory the files NAME.jcl,
/// NAME.JCL and NAME (upper-cased member name); a library named twice is
/// searched once. Only files inside the base
/// directory (symbolic links and ".." resolved) are read, checked as the file
/// opened, and only regular files; a name holding a control character, "/" or
/// ".." finds nothing; a file that cannot be read is passed over, with a
/// warning naming it and why for the job of the parse or explosion the lookup
/// serves. load_member reads no
/// member longer than MAX_MEMBER_BYTES (a longer one is not found, with a
/// warning logged). No member is cached; within a parse or explosion each
/// library searched is one lookup of its allowance (past it nothing is found)
/// and whether a library directory exists is asked once.
class JCLLIBMemberLoader : public IncludeMemberLoader {
 public:
  /// `base_path` nothing: JCL_PROCLIB_PATH when set and not empty, else the
  /// current directory (made absolute now). An empty path is the current
  /// directory. `system_libraries` are searched after the libraries of every
  /// lookup (those a lookup already names are not searched twice); none by
  /// default, and a name holding a control character is left out.
  explicit JCLLIBMemberLoader(std::optional<std::filesystem::path> base_path = std::nullopt,
                              std::vector<std::string> system_libraries = {});

  [[nodiscard]]
  std::optional<std::string> load_member(std::string_view member_name,
                                         const LibraryList& libraries = std::nullopt) override;
  Found load_member_within(std::string_view member_name, const LibraryList& libraries,
                           std::size_t max_bytes) override;

  /// The longest member load_member reads (the INCLUDE budget of a parse).
  static constexpr std::size_t MAX_MEMBER_BYTES = DEFAULT_MAX_INCLUDED_BYTES;

  /// The files `load_member` may try, in order: 6 for each library (those of
  /// the lookup, then the system libraries, each once), then 3. A library
  /// without a dot names one directory twice; the search reads it once.
  std::vector<std::filesystem::path> _candidate_paths(std::string_view member_name,
                                                      const LibraryList& libraries) const;

  /// The base directory of the libraries.
  const std::filesystem::path& base_path() const noexcept { return base_; }
  /// The libraries searched after those of each lookup.
  const std::vector<std::string>& system_libraries() const noexcept { return system_libraries_; }

 private:
  std::filesystem::path base_;
  std::vector<std::string> system_libraries_;
};

/// Options of resolve_includes.
struct IncludeOptions {
  /// INCLUDE nesting levels expanded (clamped to 0..MAX_INCLUDE_DEPTH): members
  /// at this depth are inserted with their own INCLUDE statements as written.
  int max_depth = DEFAULT_INCLUDE_DEPTH;
  /// When given, the name of every member spliced in, at any depth, in order.
  std::vector<std::string>* collected = nullptr;
  /// When given, receives a warning when the splice budget stops the expansion,
  /// and one when the depth limit leaves an INCLUDE statement of a member as
  /// written (a member that includes itself, or a chain of members longer
  /// than the limit; not for a depth of 0, which expands nothing).
  std::vector<std::string>* warnings = nullptr;
  /// At most this many members are spliced into one text, in all; the INCLUDE
  /// statements met after that stay as written.
  std::size_t max_splices = DEFAULT_MAX_INCLUDE_SPLICES;
  /// At most this many bytes of member text are spliced into one text, in all.
  std::size_t max_spliced_bytes = DEFAULT_MAX_INCLUDED_BYTES;
  /// When given, receives the number of members spliced in and the bytes of
  /// member text they brought, at every depth (what the call took of the budget).
  std::size_t* spliced_members = nullptr;
  std::size_t* spliced_bytes = nullptr;
  /// When given, receives where each line of the result comes from: runs of
  /// lines of `content` (member "") and of each member spliced in, with their
  /// lines in their own text (lines end at line feeds), in order.
  std::vector<SourceLines>* source_lines = nullptr;
};

/// `content` with each INCLUDE record whose member `loader` finds replaced by
/// the member's text, expanded in turn (a line feed is added when it lacks a
/// final one; a text that is not UTF-8 is read as Latin-1, as a file's is);
/// every other record is copied unchanged, line terminators included.
/// `libraries` is handed to every lookup, and each member name is looked up
/// once per call, misses included. A member that is not found
/// leaves its INCLUDE record in place (logged at DEBUG); so does a member name
/// holding "/" or "..", which is no member name, with one warning per name
/// (logged and added to `options.warnings`), where the warnings of a
/// JCLLIBMemberLoader (a member it could not read) go too when no parse or
/// explosion is under way. A member that includes
/// itself is expanded again at each level up to the depth limit, where its
/// INCLUDE record stays as written with one warning (logged and added to
/// `options.warnings`); when the
/// splice budget is reached the rest stays as written, with one warning (logged
/// and added to `options.warnings`). Members are asked for through
/// load_member_within with the bytes the budget has left, so a member longer
/// than that is never read whole. What the loader throws reaches the caller.
[[nodiscard]]
std::string resolve_includes(std::string_view content, IncludeMemberLoader& loader,
                             const LibraryList& libraries = std::nullopt, const IncludeOptions& options = {});

/// The member name of an INCLUDE record ("//[label] INCLUDE MEMBER=NAME ..."),
/// upper-cased, or nothing when the record is not an INCLUDE statement with a
/// usable MEMBER= operand.
std::optional<std::string> _extract_include_member(std::string_view line);

}  // namespace corvane
