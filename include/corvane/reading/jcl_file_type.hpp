// corvane file-type detection: is a JCL text a job or a catalogued procedure?
//
//   using corvane::FileType;
//   FileType t = corvane::detect_file_type_from_content("//PAYROLL JOB (ACCT),CLASS=A\n");
//   // FileType::JCL
//   if (corvane::is_proc_file(std::filesystem::path("PROCLIB/PAYPOST.jcl"))) load_proc(...);
//   corvane::to_string(FileType::PROC);                  // "PROC"
//
// The decision rests on the first significant statement alone: JOB gives a
// job, any other type a procedure, none at all UNKNOWN. SET, JCLLIB, INCLUDE
// and IF/THEN/ELSE/ENDIF statements ahead of it never decide.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvane/base/utils.hpp"

namespace corvane {

/// What a JCL text holds.
enum class FileType {
  JCL,      ///< the first significant statement is a JOB statement
  PROC,     ///< the first significant statement is of any other type
  UNKNOWN,  ///< the text has no significant statement
};

/// The member's name: "JCL", "PROC" or "UNKNOWN".
const char* to_string(FileType type) noexcept;

/// The type of the text of `source` (text, path or open stream). Throws
/// std::invalid_argument("Source cannot be None") for no source, and passes on
/// what read_source throws (std::filesystem::filesystem_error for a bad path).
[[nodiscard]]
FileType detect_file_type(const Source& source);

/// The type of a text the caller already holds; never throws.
[[nodiscard]]
FileType detect_file_type_from_content(std::string_view content);

/// True when `source` holds a job; false for anything else, and for a source
/// that is missing, unreadable or none (logged at DEBUG).
bool is_jcl_file(const Source& source);

/// True when `source` holds a procedure; false otherwise, as is_jcl_file.
bool is_proc_file(const Source& source);

/// The upper-case type of the first significant statement of `content`, or nothing.
std::optional<std::string> _find_first_statement_type(std::string_view content);

/// The upper-case type of one record (looking at its first two words), or nothing.
std::optional<std::string> _extract_statement_type(std::string_view line);

}  // namespace corvane
