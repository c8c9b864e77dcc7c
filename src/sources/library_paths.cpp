// Where the libraries are and which names and paths may reach the file system.
#include "sources/library_paths.hpp"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "corvane/base/text.hpp"

namespace corvane::detail {

std::filesystem::path library_base(const std::optional<std::filesystem::path>& given) {
  std::filesystem::path base;
  if (given) {
    base = given->empty() ? std::filesystem::path(".") : *given;
  } else if (const char* env = std::getenv("JCL_PROCLIB_PATH"); env && *env) {
    base = env;
  } else {
    base = std::filesystem::current_path();
  }
  // A base that is not there finds nothing; one that is a file would make
  // the file itself a candidate.
  std::error_code ec;
  const auto status = std::filesystem::status(base, ec);
  if (!ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
    throw std::filesystem::filesystem_error("library base is not a directory", base,
                                            std::make_error_code(std::errc::not_a_directory));
  }
  return base;
}

std::vector<std::string> search_order(const LibraryList& libraries, const std::vector<std::string>& system_libraries) {
  // A library named twice adds nothing to the search but its length; the
  // lists may be long, so they are sifted once, not searched per name.
  std::vector<std::string> order;
  std::unordered_set<std::string_view> seen;
  const auto add = [&](const std::vector<std::string>& names) {
    for (const std::string& library : names) {
      if (seen.insert(library).second) order.push_back(library);
    }
  };
  if (libraries) add(*libraries);
  add(system_libraries);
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
  return !rel.empty() && rel != "." && *rel.begin() != "..";
}

}  // namespace corvane::detail
