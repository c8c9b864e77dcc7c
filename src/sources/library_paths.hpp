// Private helpers of the procedure and member loaders: where the libraries are,
// which names may reach the file system, which paths may be read, how they are
// read, and what one call of the library shares with every read it makes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/model/procedure_loader.hpp"

namespace corvane::detail {

/// The base directory of procedure and INCLUDE libraries for a loader built
/// without one: JCL_PROCLIB_PATH when set and not empty, else the current
/// directory as an absolute path. An empty `given` path is the current directory.
/// Throws std::filesystem::filesystem_error (not_a_directory) when the base
/// exists and is not a directory: a file is no library base.
std::filesystem::path library_base(const std::optional<std::filesystem::path>& given);

/// The libraries a lookup searches, in order: `libraries` (the JCLLIB order),
/// then each of `system_libraries` not named before it.
std::vector<std::string> search_order(const LibraryList& libraries, const std::vector<std::string>& system_libraries);

/// False for a name that must not reach the file system: empty, or holding a
/// NUL or another control character (C0, DEL, C1).
bool is_usable_name(std::string_view name) noexcept;

/// `directory` with symbolic links and ".." resolved, for read_contained_file;
/// nothing when it cannot be resolved.
std::optional<std::filesystem::path> resolved_directory(const std::filesystem::path& directory);

/// True when the resolved path `resolved` lies inside `resolved_dir` (the
/// directory itself is not inside itself).
bool is_inside(const std::filesystem::path& resolved, const std::filesystem::path& resolved_dir);

/// How reading a library file went.
enum class ReadStatus {
  ok,          ///< read whole
  absent,      ///< no regular file inside the directory by that name (or not the file that was checked)
  too_large,   ///< longer than the bytes allowed: not read, or read no further than one byte past them
  unreadable,  ///< there, but it could not be opened or read
};

/// A library file as read_contained_file found it.
struct LibraryFile {
  ReadStatus status = ReadStatus::absent;
  std::string text{};                    ///< the text (UTF-8, or Latin-1 made UTF-8) when `ok`
  std::filesystem::path resolved{};      ///< the checked path, when the file was opened
  std::string reason{};                  ///< why it could not be read, when `unreadable`
};

/// Reads `candidate` when it is a regular file inside `resolved_dir` (resolved
/// by resolved_directory). The candidate's resolved path is checked, then
/// opened beneath the directory one component at a time without following a
/// symbolic link, and without blocking: so a name swapped meanwhile for a link
/// to elsewhere or a FIFO gives nothing, and no file outside the directory is
/// opened. Only a regular file is read. A file longer than `max_bytes` is
/// refused from its size, and no more than `max_bytes` + 1 bytes are ever
/// read. A missing candidate costs one file-status query.
LibraryFile read_contained_file(const std::filesystem::path& candidate, const std::filesystem::path& resolved_dir,
                                std::size_t max_bytes);

/// The two moments of read_contained_file at which another process may swap
/// the file: after the path is checked (before the open) and after the open
/// (before the opened file is read).
enum class ReadStage { before_open, after_open };

/// Test seam: when set, called with the candidate at each ReadStage on this
/// thread, so that a test can swap the file at exactly that moment.
extern thread_local std::function<void(ReadStage, const std::filesystem::path&)> library_read_seam;

/// What one call of the library's entry points (a parse, an explosion) shares
/// with every library read it makes, the procedure texts it parses included:
/// those are read as job texts on the same thread, and draw on
/// the outermost call's allowance instead of starting a new one.
struct LibraryCall {
  std::size_t splices_left;        ///< INCLUDE members that may still be spliced
  std::size_t bytes_left;          ///< bytes of INCLUDE member text that may still be spliced
  std::size_t max_procedure_bytes; ///< the longest procedure member read
  std::optional<std::filesystem::path> base{};  ///< the library base the call was given
  std::vector<std::string> warnings{};          ///< for the job the outermost call makes
  /// Upper-cased name -> why, for each procedure found in a library but not read.
  std::map<std::string, std::string> unreadable{};

  /// Adds `warning` once.
  void warn(std::string warning);
};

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

}  // namespace corvane::detail
