// corvane corpus runner: reads every file under a folder through statement
// reading (records, continuation merging, statement parsing) and reports the
// files that raise a JCLError, with totals and throughput.
//
//   corvane_corpus ../shared/corpus
//
// Only JCLError is caught: anything else (a crash, a sanitizer report, another
// exception) ends the run, so CI sees it.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "corvane/continuation_handler.hpp"
#include "corvane/errors.hpp"
#include "corvane/statement_parser.hpp"
#include "corvane/text.hpp"
#include "corvane/utils.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kMaxFileBytes = 16u << 20;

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

const char* kind_of(const corvane::JCLError& e) {
  using namespace corvane;
  if (dynamic_cast<const JCLSyntaxError*>(&e)) return "JCLSyntaxError";
  if (dynamic_cast<const JCLStructureError*>(&e)) return "JCLStructureError";
  if (dynamic_cast<const JCLValidationError*>(&e)) return "JCLValidationError";
  if (dynamic_cast<const UndefinedSymbolError*>(&e)) return "UndefinedSymbolError";
  if (dynamic_cast<const ExplosionDepthError*>(&e)) return "ExplosionDepthError";
  if (dynamic_cast<const CircularProcedureError*>(&e)) return "CircularProcedureError";
  if (dynamic_cast<const ProcedureNotFoundError*>(&e)) return "ProcedureNotFoundError";
  return "JCLError";
}

const std::string* text_param(const corvane::Statement& st, std::string_view key) {
  const auto* v = st.parameters.find(key);
  return v ? corvane::as_text(*v) : nullptr;
}

// In-stream data is the job builder's business, not the statement parser's;
// this follows just enough of it to hand only statements to parse_statement.
// A DD * (or DD DATA) statement starts data that ends at its delimiter ("/*"
// or DLM=); DD * data also ends at the next "//" record. Records outside any
// statement that begin with neither "//" nor "/*" are data too (JES reads
// them as an implicit SYSIN).
class InStreamData {
 public:
  /// True when `text` is a data record (or the delimiter that ends the data).
  bool consume(std::string_view text) {
    if (delimiter_.empty()) {
      const std::string_view lead = corvane::text::lstrip(text);
      return !lead.starts_with("//") && !lead.starts_with("/*");
    }
    if (text.starts_with(delimiter_)) {
      delimiter_.clear();
      return true;
    }
    if (ends_at_slashes_ && text.starts_with("//")) {
      delimiter_.clear();
      return false;
    }
    return true;
  }

  void after(const corvane::Statement& st) {
    if (st.type != "DD") return;
    const auto* p0 = text_param(st, corvane::positional_key(0));
    const bool star = st.parameters.contains("*") || (p0 && *p0 == "*");
    const bool data = st.parameters.contains("DATA") || (p0 && corvane::text::iequals(*p0, "DATA"));
    if (!star && !data) return;
    const auto* dlm = text_param(st, "DLM");
    delimiter_ = dlm && !dlm->empty() ? *dlm : "/*";
    ends_at_slashes_ = star && !dlm;
  }

 private:
  std::string delimiter_;
  bool ends_at_slashes_ = false;
};

struct Totals {
  std::size_t files = 0;
  std::size_t failed = 0;
  std::size_t skipped = 0;
  std::uintmax_t bytes = 0;
  std::size_t statements = 0;
  std::map<std::string, std::size_t> errors_by_kind;
};

void read_file(const fs::path& path, const fs::path& root, Totals& totals) {
  const std::string text = corvane::read_source(path);
  totals.bytes += text.size();
  ++totals.files;
  try {
    const auto merged = corvane::ContinuationLineHandler().merge_continuation_lines(split_records(text));
    InStreamData data;
    for (const auto& m : merged) {
      if (data.consume(m.text)) continue;
      if (auto st = corvane::parse_statement(m.text, m.line_number)) {
        ++totals.statements;
        data.after(*st);
      }
    }
  } catch (const corvane::JCLError& e) {
    ++totals.failed;
    ++totals.errors_by_kind[kind_of(e)];
    std::cout << fs::relative(path, root).string() << ": " << e.what() << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: corvane_corpus DIR\n";
    return 2;
  }
  const fs::path root = argv[1];
  std::vector<fs::path> paths;
  Totals totals;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
    if (entry.file_size() > kMaxFileBytes) {
      ++totals.skipped;
      continue;
    }
    paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());

  const auto start = std::chrono::steady_clock::now();
  for (const auto& path : paths) read_file(path, root, totals);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const double mb = static_cast<double>(totals.bytes) / 1e6;
  std::cout << fmt::format("\nfiles: {} ({} failed, {} skipped over 16 MiB)\n", totals.files, totals.failed,
                           totals.skipped)
            << fmt::format("statements: {}\n", totals.statements)
            << fmt::format("MB: {:.3f}\nseconds: {:.3f}\nMB/s: {:.1f}\n", mb, seconds,
                           seconds > 0 ? mb / seconds : 0.0);
  for (const auto& [kind, count] : totals.errors_by_kind) std::cout << fmt::format("{}: {}\n", kind, count);
  return EXIT_SUCCESS;
}
