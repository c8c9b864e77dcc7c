// Utilities: positional keys and reading JCL text from its sources.
#include "corvane/base/utils.hpp"

#include <fstream>
#include <istream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "corvane/base/text.hpp"

namespace corvane {

std::string positional_key(std::size_t index) {
  std::string key(POSITIONAL_PARAM_PREFIX);
  key += std::to_string(index);
  return key;
}

bool is_positional_key(std::string_view key) noexcept {
  if (key.size() <= POSITIONAL_PARAM_PREFIX.size() || key.substr(0, POSITIONAL_PARAM_PREFIX.size()) != POSITIONAL_PARAM_PREFIX) {
    return false;
  }
  for (char c : key.substr(POSITIONAL_PARAM_PREFIX.size())) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

namespace {

std::string decode(std::string bytes) {
  if (text::is_valid_utf8(bytes)) return bytes;
  return text::latin1_to_utf8(bytes);
}

}  // namespace

std::string _read_file_with_fallback(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    throw std::filesystem::filesystem_error("cannot read file", path,
                                            std::make_error_code(std::errc::no_such_file_or_directory));
  }
  if (std::filesystem::is_directory(path, ec)) {
    throw std::filesystem::filesystem_error("cannot read file", path,
                                            std::make_error_code(std::errc::is_a_directory));
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::filesystem::filesystem_error("cannot read file", path,
                                            std::make_error_code(std::errc::permission_denied));
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    throw std::filesystem::filesystem_error("cannot read file", path, std::make_error_code(std::errc::io_error));
  }
  return decode(std::move(bytes));
}

std::string read_source(const Source& source) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          throw std::invalid_argument("Source cannot be None");
        } else if constexpr (std::is_same_v<T, std::string>) {
          return v;
        } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
          return _read_file_with_fallback(v);
        } else {
          std::string bytes((std::istreambuf_iterator<char>(*v)), std::istreambuf_iterator<char>());
          return decode(std::move(bytes));
        }
      },
      source.value_);
}

bool is_within_directory(const std::filesystem::path& path, const std::filesystem::path& directory) noexcept {
  std::error_code ec;
  const auto p = std::filesystem::weakly_canonical(path, ec);
  if (ec) return false;
  const auto d = std::filesystem::weakly_canonical(directory, ec);
  if (ec) return false;
  const auto rel = p.lexically_relative(d);
  if (rel.empty()) return false;
  const auto first = *rel.begin();
  return first != "..";
}

}  // namespace corvane
