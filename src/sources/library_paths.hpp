// Private helpers of the procedure and member loaders: where the libraries are,
// which names may reach the file system, and which paths may be read.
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
std::filesystem::path library_base(const std::optional<std::filesystem::path>& given);

/// The libraries a lookup searches, in order: `libraries` (the JCLLIB order),
/// then each of `system_libraries` not named before it.
std::vector<std::string> search_order(const LibraryList& libraries, const std::vector<std::string>& system_libraries);

/// False for a name that must not reach the file system: empty, or holding a
/// NUL or another control character (C0, DEL, C1).
bool is_usable_name(std::string_view name) noexcept;

/// `directory` with symbolic links and ".." resolved, for contained_regular_file;
/// nothing when it cannot be resolved.
std::optional<std::filesystem::path> resolved_directory(const std::filesystem::path& directory);

/// The resolved form of `candidate` (symbolic links and ".." followed) when it
/// is an existing regular file that lies inside `resolved_dir` (a directory
/// resolved by resolved_directory); nothing otherwise, and nothing when
/// resolving fails. A missing candidate costs one file-status query.
std::optional<std::filesystem::path> contained_regular_file(const std::filesystem::path& candidate,
                                                            const std::filesystem::path& resolved_dir);

/// True when the resolved path `resolved` lies inside `resolved_dir`.
bool is_inside(const std::filesystem::path& resolved, const std::filesystem::path& resolved_dir);

}  // namespace corvane::detail
