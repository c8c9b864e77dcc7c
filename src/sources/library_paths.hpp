// Private helpers of the procedure and member loaders: where the libraries
// are, the order they are searched in, and which names and paths may reach
// the file system.
#pragma once

#include <filesystem>
#include <optional>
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
/// then `system_libraries`, each library once (where it is first named).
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

}  // namespace corvane::detail
