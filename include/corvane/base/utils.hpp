// corvane utilities: positional parameter keys, reading sources and files.
//
//   std::string text = corvane::read_source(std::filesystem::path("JOB1.jcl"));
//   std::string same = corvane::read_source("//J JOB\n");     // text is text
//   if (corvane::is_positional_key(key)) ...
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace corvane {

/// Prefix of the keys of positional operands ("_pos0", "_pos1", ...). It holds
/// lower-case letters, which an upper-cased keyword key never does, so a
/// positional key can never equal a keyword key, "*" or "DATA".
inline constexpr std::string_view POSITIONAL_PARAM_PREFIX = "_pos";

/// The key of the positional operand with this 0-based index.
std::string positional_key(std::size_t index);

/// True for a key made of POSITIONAL_PARAM_PREFIX and decimal digits.
bool is_positional_key(std::string_view key) noexcept;

/// Where JCL text comes from: the text itself, a file path, or an open stream.
/// A string of any kind is JCL text, never a file name: a file is a
/// std::filesystem::path. A Source keeps its own copy of a text or a path, so
/// one built from a temporary stays valid; a stream is read when the Source is
/// read, so it must outlive the Source (a temporary stream does not convert).
/// A null `const char*` stands for "no source".
class Source {
 public:
  Source(std::string text) : value_(std::move(text)) {}
  Source(std::string_view text) : value_(std::string(text)) {}
  Source(const char* text) : value_(text ? Value(std::string(text)) : Value(std::monostate{})) {}
  Source(std::nullptr_t) : value_(std::monostate{}) {}
  Source(std::filesystem::path path) : value_(std::move(path)) {}
  Source(std::istream& stream) : value_(&stream) {}
  Source(std::istream&& stream) = delete;

  bool is_none() const noexcept { return std::holds_alternative<std::monostate>(value_); }

  /// The text when this source is JCL text, else nullptr (a path, a stream or none).
  const std::string* text() const noexcept { return std::get_if<std::string>(&value_); }

 private:
  friend std::string read_source(const Source& source);
  using Value = std::variant<std::monostate, std::string, std::filesystem::path, std::istream*>;
  Value value_;
};

/// The whole text of `source`. Throws std::invalid_argument for no source and
/// std::filesystem::filesystem_error for a file that is missing or unreadable.
std::string read_source(const Source& source);

/// Bytes read from a file as text: kept when they decode as UTF-8, else read
/// as Latin-1 (every reader of files decodes them this one way).
std::string _decode_file_bytes(std::string bytes);

/// Text given in memory read as a file's bytes are: `text` itself when it is
/// UTF-8 (nothing is copied), else its bytes read as Latin-1 into `storage`,
/// which the result then views. Every parse of in-memory text starts here, so
/// the same bytes give the same job from a file or from memory.
std::string_view _decode_text(std::string_view text, std::string& storage);

/// A file's whole text: UTF-8 when it decodes as UTF-8, else Latin-1.
/// Throws std::filesystem::filesystem_error when it cannot be read.
std::string _read_file_with_fallback(const std::filesystem::path& path);

/// True when `path`, resolved (symbolic links and ".." followed), lies inside
/// `directory`, resolved the same way. Paths that cannot be resolved are outside.
bool is_within_directory(const std::filesystem::path& path, const std::filesystem::path& directory) noexcept;

}  // namespace corvane
