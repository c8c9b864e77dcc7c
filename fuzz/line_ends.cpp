// Differential fuzz target: the same records ended by LF, CRLF or a lone CR
// give the same job (or the same error).
#include "corvane/frontend/parser.hpp"

#include "corvane/base/errors.hpp"
#include "corvane/model/dump.hpp"
#include "fuzz_support.hpp"

namespace {

// What a caller can see of a parse: the dump, and what the dump leaves out
// (warnings, comments, in-stream data); or the error.
std::string outcome(const std::string& text) {
  try {
    const auto job = corvane::parse_jcl(text, corvane::fuzzing::parse_options());
    std::string out = corvane::dump_job(*job);
    for (const auto& w : job->warnings) out += "warning: " + w + "\n";
    for (const auto& c : job->comments) out += "comment " + std::to_string(c.line_number) + ": " + c.text + "\n";
    for (const auto& dd : job->get_dd_statements()) {
      if (dd->inline_data) out += "data: " + *dd->inline_data + "\n";
    }
    return out;
  } catch (const corvane::JCLSyntaxError& e) {
    return std::string("error: ") + e.what();
  }
}

std::string joined(const std::vector<std::string_view>& records, std::string_view end) {
  std::string out;
  for (const auto& r : records) {
    out += r;
    out += end;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The records of the input, without any carriage return, joined three ways.
  std::string text(corvane::fuzzing::as_text(data, size));
  std::erase(text, '\r');
  std::vector<std::string_view> records;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t lf = text.find('\n', start);
    const std::size_t end = lf == std::string::npos ? text.size() : lf;
    records.push_back(std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
  const std::string lf = outcome(joined(records, "\n"));
  FUZZ_CHECK(outcome(joined(records, "\r\n")) == lf);
  FUZZ_CHECK(outcome(joined(records, "\r")) == lf);
  return 0;
}
