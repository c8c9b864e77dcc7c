// Library locations and the containment of the files the loaders read.
#include "sources/library_paths.hpp"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "corvane/base/text.hpp"

namespace corvane::detail {

std::filesystem::path library_base(const std::optional<std::filesystem::path>& given) {
  if (given) return given->empty() ? std::filesystem::path(".") : *given;
  if (const char* env = std::getenv("JCL_PROCLIB_PATH"); env && *env) return env;
  return std::filesystem::current_path();
}

std::vector<std::string> search_order(const LibraryList& libraries, const std::vector<std::string>& system_libraries) {
  std::vector<std::string> order = libraries ? *libraries : std::vector<std::string>{};
  for (const std::string& library : system_libraries) {
    if (std::find(order.begin(), order.end(), library) == order.end()) order.push_back(library);
  }
  return order;
}

bool is_usable_name(std::string_view name) noexcept {
  if (name.empty()) return false;
  for (std::size_t pos = 0; pos < name.size();) {
    const auto [cp, len] = text::decode_at(name, pos);
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;
    pos += len;
  }
  return true;
}

std::optional<std::filesystem::path> resolved_directory(const std::filesystem::path& directory) {
  std::error_code ec;
  auto resolved = std::filesystem::weakly_canonical(directory, ec);
  if (ec) return std::nullopt;
  return resolved;
}

bool is_inside(const std::filesystem::path& resolved, const std::filesystem::path& resolved_dir) {
  const auto rel = resolved.lexically_relative(resolved_dir);
  return !rel.empty() && *rel.begin() != "..";
}

std::optional<std::filesystem::path> contained_regular_file(const std::filesystem::path& candidate,
                                                            const std::filesystem::path& resolved_dir) {
  // Most candidates do not exist: one status query settles them before any
  // resolving. The file read is the resolved path that was checked.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(candidate, ec) || ec) return std::nullopt;
  auto resolved = std::filesystem::canonical(candidate, ec);
  if (ec || !is_inside(resolved, resolved_dir)) return std::nullopt;
  return resolved;
}

}  // namespace corvane::detail
