// Library locations and the containment of the files the loaders read.
#include "sources/library_paths.hpp"

#include <cstdlib>
#include <system_error>

#include "corvane/base/text.hpp"
#include "corvane/base/utils.hpp"

namespace corvane::detail {

std::filesystem::path library_base(const std::optional<std::filesystem::path>& given) {
  if (given) return given->empty() ? std::filesystem::path(".") : *given;
  if (const char* env = std::getenv("JCL_PROCLIB_PATH"); env && *env) return env;
  return std::filesystem::current_path();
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

std::optional<std::filesystem::path> contained_regular_file(const std::filesystem::path& candidate,
                                                            const std::filesystem::path& directory) {
  if (!is_within_directory(candidate, directory)) return std::nullopt;
  std::error_code ec;
  auto resolved = std::filesystem::weakly_canonical(candidate, ec);
  if (ec || !std::filesystem::is_regular_file(resolved, ec) || ec) return std::nullopt;
  return resolved;
}

}  // namespace corvane::detail
