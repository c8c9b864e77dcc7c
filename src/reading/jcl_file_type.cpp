// File-type detection: the type of the first significant statement decides.
#include "corvane/reading/jcl_file_type.hpp"

#include <array>
#include <stdexcept>
#include <system_error>

#include "base/logging.hpp"
#include "corvane/base/text.hpp"

namespace corvane {

namespace {

spdlog::logger& logger() {
  static const std::shared_ptr<spdlog::logger> instance = get_logger("corvane.jcl_file_type");
  return *instance;
}

// Statements that may stand ahead of the JOB or PROC statement.
constexpr std::array<std::string_view, 7> kPreambleStatements = {"SET",  "JCLLIB", "IF",     "THEN",
                                                                 "ELSE", "ENDIF",  "INCLUDE"};
// Statement words recognised as the first word after the slashes.
constexpr std::array<std::string_view, 8> kNamelessStatements = {"SET",  "JCLLIB", "IF",      "THEN",
                                                                 "ELSE", "ENDIF",  "INCLUDE", "PEND"};
// No word here begins with another, so a prefix search finds at most one.
constexpr std::array<std::string_view, 12> kKnownTypes = {"JOB", "EXEC", "DD",   "PROC", "PEND", "JCLLIB",
                                                          "INCLUDE", "SET", "IF", "THEN", "ELSE", "ENDIF"};
constexpr std::array<std::string_view, 4> kSingleWordTypes = {"JOB", "EXEC", "DD", "PROC"};

template <std::size_t N>
std::optional<std::string_view> find_ci(const std::array<std::string_view, N>& table, std::string_view word) {
  for (std::string_view entry : table) {
    if (text::iequals(entry, word)) return entry;
  }
  return std::nullopt;
}

bool is_preamble(std::string_view type) {
  for (std::string_view entry : kPreambleStatements) {
    if (entry == type) return true;
  }
  return false;
}

// The type of one record as a view of a table entry: no allocation per record.
std::optional<std::string_view> statement_type_of(std::string_view line) {
  line = text::strip(line);
  if (!line.starts_with("//")) return std::nullopt;
  const std::string_view after = text::lstrip(line.substr(2));
  if (after.empty()) return std::nullopt;
  const auto [first, rest] = text::split_once_ws(after);
  if (auto t = find_ci(kNamelessStatements, first)) return t;
  if (rest.empty()) return find_ci(kSingleWordTypes, first);
  const std::string_view candidate = text::split_once_ws(rest).first;
  if (auto t = find_ci(kKnownTypes, candidate)) return t;
  // An operation with its operands written against it still counts: DD*, IF(RC=0)THEN.
  for (std::string_view entry : kKnownTypes) {
    if (text::istarts_with(candidate, entry)) return entry;
  }
  return std::nullopt;
}

std::optional<std::string_view> first_statement_type(std::string_view content) {
  std::size_t start = 0;
  while (start <= content.size()) {
    const std::size_t lf = content.find('\n', start);
    std::string_view record = content.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    while (record.ends_with('\r')) record.remove_suffix(1);
    const std::string_view lead = text::lstrip(record);
    if (!lead.empty() && lead.starts_with("//") && !lead.starts_with("//*")) {
      if (auto type = statement_type_of(record); type && !is_preamble(*type)) return type;
    }
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return std::nullopt;
}

}  // namespace

const char* to_string(FileType type) noexcept {
  switch (type) {
    case FileType::JCL: return "JCL";
    case FileType::PROC: return "PROC";
    case FileType::UNKNOWN: return "UNKNOWN";
  }
  return "UNKNOWN";
}

FileType detect_file_type(const Source& source) {
  if (source.is_none()) throw std::invalid_argument("Source cannot be None");
  return detect_file_type_from_content(read_source(source));
}

FileType detect_file_type_from_content(std::string_view content) {
  const auto type = first_statement_type(content);
  if (!type) return FileType::UNKNOWN;
  return *type == "JOB" ? FileType::JCL : FileType::PROC;
}

// Value errors (no source, a source of a kind read_source refuses) and
// operating-system errors (std::filesystem::filesystem_error is a system_error)
// mean "not a job"; anything else is a bug and goes to the caller.
bool is_jcl_file(const Source& source) {
  try {
    return detect_file_type(source) == FileType::JCL;
  } catch (const std::invalid_argument& e) {
    logger().debug("is_jcl_file: could not detect file type: {}", e.what());
  } catch (const std::system_error& e) {
    logger().debug("is_jcl_file: could not detect file type: {}", e.what());
  }
  return false;
}

bool is_proc_file(const Source& source) {
  try {
    return detect_file_type(source) == FileType::PROC;
  } catch (const std::invalid_argument& e) {
    logger().debug("is_proc_file: could not detect file type: {}", e.what());
  } catch (const std::system_error& e) {
    logger().debug("is_proc_file: could not detect file type: {}", e.what());
  }
  return false;
}

std::optional<std::string> _find_first_statement_type(std::string_view content) {
  if (auto type = first_statement_type(content)) return std::string(*type);
  return std::nullopt;
}

std::optional<std::string> _extract_statement_type(std::string_view line) {
  if (auto type = statement_type_of(line)) return std::string(*type);
  return std::nullopt;
}

}  // namespace corvane
