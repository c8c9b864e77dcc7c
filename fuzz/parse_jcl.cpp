// Fuzz target: the whole parse of a job stream or procedure text, then its dump.
#include "corvane/frontend/parser.hpp"

#include "corvane/base/errors.hpp"
#include "corvane/model/dump.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = corvane::fuzzing::as_text(data, size);
  for (const bool strict : {false, true}) {
    try {
      corvane::ParseOptions options = corvane::fuzzing::parse_options();
      options.strict_mode = strict;
      const auto job = corvane::parse_jcl(text, options);
      FUZZ_CHECK(job != nullptr);
      (void)corvane::dump_job(*job);
    } catch (const corvane::JCLSyntaxError&) {
    } catch (const corvane::JCLStructureError&) {
      FUZZ_CHECK(strict);
    }
  }
  return 0;
}
