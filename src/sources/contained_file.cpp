// Reading a library member beneath its library's directory.
#include "sources/contained_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "corvane/base/utils.hpp"
#include "sources/library_paths.hpp"

namespace corvane::detail {

thread_local std::function<void(ReadStage, const std::filesystem::path&)> library_read_seam;

namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const noexcept { return fd_; }

 private:
  int fd_;
};

void at_seam(ReadStage stage, const std::filesystem::path& candidate) {
  if (library_read_seam) library_read_seam(stage, candidate);
}

LibraryFile unreadable(std::string reason) {
  return LibraryFile{.status = ReadStatus::unreadable, .reason = std::move(reason)};
}

// Reads the opened file into `out.text`, never more than one byte past
// `max_bytes` (its size may change while it is read).
void read_bytes(int fd, std::size_t size, std::size_t max_bytes, LibraryFile& out) {
  const std::size_t cap = max_bytes == SIZE_MAX ? max_bytes : max_bytes + 1;
  std::string bytes;
  bytes.resize(std::min(cap, size == SIZE_MAX ? size : size + 1));
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) {
      if (bytes.size() >= cap) break;
      bytes.resize(std::min(cap, std::max<std::size_t>(bytes.size() * 2, std::size_t{1} << 16)));
    }
    const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      out.status = ReadStatus::unreadable;
      out.reason = std::strerror(errno);
      return;
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  bytes.resize(used);
  if (used > max_bytes) {
    out.status = ReadStatus::too_large;
    return;
  }
  out.text = _decode_file_bytes(std::move(bytes));
}

// Opens `relative` (a path without symbolic links or "..", as resolved)
// beneath `directory`, one component at a time, following no symbolic link;
// -1 with errno set when it cannot.
int open_beneath(const std::filesystem::path& directory, const std::filesystem::path& relative) {
  int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  std::vector<std::filesystem::path> parts(relative.begin(), relative.end());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const int flags = last ? O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY
                           : O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;
    const int next = ::openat(dir, parts[i].c_str(), flags);
    const int error = errno;
    ::close(dir);
    errno = error;
    if (next < 0) return -1;
    dir = next;
  }
  return dir;
}

}  // namespace

LibraryFile read_contained_file(const std::filesystem::path& candidate, const std::filesystem::path& resolved_dir,
                                std::size_t max_bytes) {
  // Most candidates do not exist: one status query settles them before any
  // resolving or opening.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(candidate, ec) || ec) return {};
  auto resolved = std::filesystem::canonical(candidate, ec);
  if (ec || !is_inside(resolved, resolved_dir)) return {};
  at_seam(ReadStage::before_open, candidate);
  // The checked path is opened one component at a time from the directory,
  // following no symbolic link: what is opened lies beneath the directory
  // now, whatever was swapped in since the check. Non-blocking, so that a
  // FIFO swapped in cannot hold the open; only a regular file is read.
  const FileDescriptor file(open_beneath(resolved_dir, resolved.lexically_relative(resolved_dir)));
  if (file.get() < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR || error == ELOOP) return {};
    LibraryFile out = unreadable(std::strerror(error));
    out.resolved = std::move(resolved);
    return out;
  }
  at_seam(ReadStage::after_open, candidate);
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return {};
  LibraryFile out{.status = ReadStatus::ok, .resolved = std::move(resolved)};
  if (opened.st_size < 0 || static_cast<std::uintmax_t>(opened.st_size) > max_bytes) {
    out.status = ReadStatus::too_large;
    return out;
  }
  try {
    read_bytes(file.get(), static_cast<std::size_t>(opened.st_size), max_bytes, out);
  } catch (const std::bad_alloc&) {
    // A cap the caller set beyond what memory holds: refused as too large.
    out = LibraryFile{.status = ReadStatus::too_large, .resolved = std::move(out.resolved)};
  }
  return out;
}

}  // namespace corvane::detail
