// Private: what one call of the library's entry points (a parse, an
// explosion) shares with every library read it makes: its allowance of
// INCLUDE splices and bytes, its procedure-size bound and its warnings.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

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
