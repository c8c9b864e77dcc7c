// corvane example: reads a JCL file and prints what statement reading finds
// in it, one line per statement.
//
//   corvane_example examples/sample/PAYROLL.jcl
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "corvane/continuation_handler.hpp"
#include "corvane/errors.hpp"
#include "corvane/jcl_file_type.hpp"
#include "corvane/statement_parser.hpp"
#include "corvane/text.hpp"
#include "corvane/utils.hpp"

namespace {

std::vector<std::string_view> split_records(std::string_view text) {
  std::vector<std::string_view> records;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) lf = text.size();
    std::string_view record = text.substr(start, lf - start);
    if (record.ends_with('\r')) record.remove_suffix(1);
    records.push_back(record);
    start = lf + 1;
  }
  return records;
}

std::string format_parameters(const corvane::ParamDict& parameters) {
  std::string out;
  for (const auto& [key, value] : parameters) {
    if (!out.empty()) out += ' ';
    if (std::holds_alternative<corvane::Flag>(value)) {
      out += key;
    } else {
      out += key + '=' + corvane::to_jcl_text(value);
    }
  }
  return out;
}

// The delimiter of the in-stream data a DD statement opens ("" for none):
// DD * and DD DATA data run to "/*" or to their DLM= text.
std::string data_delimiter(const corvane::Statement& st) {
  if (st.type != "DD") return "";
  const auto* first = st.parameters.find(corvane::positional_key(0));
  const auto* first_text = first ? corvane::as_text(*first) : nullptr;
  const bool opens = st.parameters.contains("*") || st.parameters.contains("DATA") ||
                     (first_text && (*first_text == "*" || corvane::text::iequals(*first_text, "DATA")));
  if (!opens) return "";
  const auto* dlm = st.parameters.find("DLM");
  const auto* dlm_text = dlm ? corvane::as_text(*dlm) : nullptr;
  return dlm_text && !dlm_text->empty() ? *dlm_text : "/*";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: corvane_example FILE.jcl\n";
    return 2;
  }
  const std::filesystem::path path = argv[1];
  try {
    const std::string text = corvane::read_source(path);
    std::cout << "file type: " << corvane::to_string(corvane::detect_file_type_from_content(text)) << "\n";
    if (corvane::_has_include_statement(text)) {
      std::cout << "JCLLIB ORDER:";
      for (const auto& lib : corvane::_extract_jcllib_order(text)) std::cout << ' ' << lib;
      std::cout << "\n";
    }

    std::string delimiter;  // non-empty while in-stream data runs
    for (const auto& m : corvane::ContinuationLineHandler().merge_continuation_lines(split_records(text))) {
      if (!delimiter.empty()) {
        if (m.text.starts_with(delimiter) || (delimiter == "/*" && m.text.starts_with("//"))) {
          delimiter.clear();
          if (!m.text.starts_with("//")) continue;
        } else {
          std::cout << fmt::format("{:5}  | {}\n", m.line_number, m.text);
          continue;
        }
      }
      const auto st = corvane::parse_statement(m.text, m.line_number);
      if (!st) continue;  // comments, delimiters
      const std::string row = fmt::format("{:5}  {:<8} {:<8} {}", st->line_number, st->type, st->name,
                                          format_parameters(st->parameters));
      std::cout << corvane::text::rstrip(row) << "\n";
      for (const auto& w : st->warnings) std::cout << "       warning: " << w << "\n";
      delimiter = data_delimiter(*st);
    }
  } catch (const corvane::JCLError& e) {
    std::cerr << path.string() << ": " << e.what() << "\n";
    return EXIT_FAILURE;
  } catch (const std::filesystem::filesystem_error& e) {
    std::cerr << e.what() << "\n";
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
