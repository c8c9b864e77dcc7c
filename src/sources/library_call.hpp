// Private: what one call of the library's entry points (a parse, an
// explosion) shares with every library read it makes: its allowance of
// INCLUDE splices and bytes, of procedure member bytes and of library
// lookups, what its lookups learnt of the directories, and its warnings.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "corvane/base/limits.hpp"

namespace corvane::detail {

/// What one call of the library's entry points (a parse, an explosion) shares
/// with every library read it makes, the procedure texts it parses included:
/// those are read as job texts on the same thread, and draw on
/// the outermost call's allowance instead of starting a new one.
struct LibraryCall {
  std::size_t splices_left;        ///< INCLUDE members that may still be spliced
  std::size_t bytes_left;          ///< bytes of INCLUDE member text that may still be spliced
  std::size_t max_procedure_bytes; ///< the longest procedure member read
  std::optional<std::filesystem::path> base{};  ///< the library base the call was given
  std::size_t max_procedure_total_bytes = DEFAULT_MAX_PROCEDURE_TOTAL_BYTES;  ///< procedure member bytes read in all
  std::size_t procedure_bytes_left = DEFAULT_MAX_PROCEDURE_TOTAL_BYTES;       ///< what is left of them
  std::size_t max_library_lookups = DEFAULT_MAX_LIBRARY_LOOKUPS;  ///< lookups the call may make
  std::size_t library_lookups = 0;                                ///< lookups made so far
  bool lookups_stopped = false;                 ///< a lookup was refused: the allowance is spent
  std::vector<std::string> warnings{};          ///< for the job the outermost call makes
  /// Upper-cased name -> why, for each procedure found in a library but not read.
  std::map<std::string, std::string> unreadable{};
  /// Library directory -> whether it is one, asked of the file system once per call.
  std::unordered_map<std::string, bool> directories{};

  /// Adds `warning` once.
  void warn(std::string warning);

  /// True once a lookup was refused (no other is made).
  bool lookups_spent() const noexcept { return lookups_stopped; }
  /// Charges one lookup (one library, or the base directory, searched for
  /// `name`): false when the allowance is spent, with one warning for the call.
  bool charge_lookup(std::string_view name);
};

/// The allowance of a call made with `options` (a parse's or an explosion's:
/// both name their library limits alike) over the libraries under `base`.
template <typename Options>
LibraryCall allowance_of(const Options& options, std::optional<std::filesystem::path> base) {
  return {.splices_left = options.max_include_splices,
          .bytes_left = options.max_included_bytes,
          .max_procedure_bytes = options.max_procedure_bytes,
          .base = std::move(base),
          .max_procedure_total_bytes = options.max_procedure_total_bytes,
          .procedure_bytes_left = options.max_procedure_total_bytes,
          .max_library_lookups = options.max_library_lookups};
}

/// Makes `own` the thread's call while it lives, when no call is active; a
/// nested call keeps the one it finds.
class LibraryCallScope {
 public:
  explicit LibraryCallScope(LibraryCall& own) noexcept;
  ~LibraryCallScope();
  LibraryCallScope(const LibraryCallScope&) = delete;
  LibraryCallScope& operator=(const LibraryCallScope&) = delete;

  LibraryCall& call() const noexcept;
  bool outermost() const noexcept { return outermost_; }

 private:
  bool outermost_;
};

/// The thread's active call, or null outside any.
LibraryCall* active_library_call() noexcept;

/// True when `directory` is a directory; within a call the file system is
/// asked once per directory.
bool is_library_directory(const std::filesystem::path& directory);

}  // namespace corvane::detail
