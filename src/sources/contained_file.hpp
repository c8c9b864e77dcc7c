// Private: reading a library member without leaving its library, following a
// link or blocking on a special file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace corvane::detail {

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
}  // namespace corvane::detail
