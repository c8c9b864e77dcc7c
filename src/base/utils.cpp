// Utilities: positional keys and reading JCL text from its sources.
#include "corvane/base/utils.hpp"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <istream>
#include <streambuf>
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

// The rest of `in` in large reads rather than a byte at a time, straight
// from its buffer (as an istreambuf_iterator reads, the stream's state is not
// touched); `size_hint` (the file's size, when known) spares the string its
// regrowths.
std::string read_all(std::istream& in, std::uintmax_t size_hint = 0) {
  std::string bytes;
  std::streambuf* buffer = in.rdbuf();
  if (buffer == nullptr) return bytes;
  constexpr std::size_t kChunk = std::size_t{1} << 16;
  // The file's size and one byte more, so that the first read already meets
  // its end. The room reserved past it lets the text grow where it is when it
  // is read as Latin-1 (a byte of 0x80 or above in 64 takes two); it is not
  // touched unless it is used.
  std::size_t expected = 0;
  if (size_hint != 0 && size_hint < (std::uintmax_t{1} << 40)) {
    expected = static_cast<std::size_t>(size_hint) + 1;
    bytes.reserve(expected + expected / 64);
  }
  std::size_t used = 0;
  for (;;) {
    const std::size_t room = used < expected ? expected - used : std::max(kChunk, bytes.capacity() - used);
    bytes.resize(used + room);
    const auto got = static_cast<std::size_t>(buffer->sgetn(bytes.data() + used, static_cast<std::streamsize>(room)));
    used += got;
    if (got < room) break;
  }
  bytes.resize(used);
  return bytes;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// `bytes` that are not UTF-8, read as Latin-1. A UTF-8 byte-order mark before
// them stays as it is, so that the reader still passes over it rather than
// reading three letters before the first statement.
std::string latin1_text(std::string_view bytes) {
  if (!bytes.starts_with(kByteOrderMark)) return text::latin1_to_utf8(bytes);
  std::string out(kByteOrderMark);
  out += text::latin1_to_utf8(bytes.substr(kByteOrderMark.size()));
  return out;
}

}  // namespace

std::string _decode_file_bytes(std::string bytes) {
  if (text::is_valid_utf8(bytes)) return bytes;
  if (bytes.starts_with(kByteOrderMark)) return latin1_text(bytes);
  text::latin1_to_utf8_in_place(bytes);
  return bytes;
}

std::string_view _decode_text(std::string_view text, std::string& storage) {
  if (text::is_valid_utf8(text)) return text;
  storage = latin1_text(text);
  return storage;
}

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
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  std::string bytes = read_all(in, ec ? 0 : size);
  if (in.bad()) {
    throw std::filesystem::filesystem_error("cannot read file", path, std::make_error_code(std::errc::io_error));
  }
  return _decode_file_bytes(std::move(bytes));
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
          return _decode_file_bytes(read_all(*v));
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
