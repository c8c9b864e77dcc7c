// corvane text pre-scans: INCLUDE and JCLLIB statements found in raw JCL text,
// before any statement is parsed.
//
//   if (corvane::_has_include_statement(text)) {
//     auto libs = corvane::_extract_jcllib_order(text);             // {"MY.PROCLIB", ...}
//   }
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

/// True when `content` holds an INCLUDE statement (any label form, any case).
bool _has_include_statement(std::string_view content);

/// The library names of every JCLLIB ORDER= statement of `content`, in text
/// order. A parenthesised list left open on its record goes on over the
/// continuation records after it (comment records between them are passed
/// over); on those, and on a list without parentheses, a record's operand
/// text ends at its first blank.
std::vector<std::string> _extract_jcllib_order(std::string_view content);

}  // namespace corvane
