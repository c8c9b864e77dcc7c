// Fuzz target: the INCLUDE and JCLLIB ORDER pre-scans of a whole text.
#include "corvane/reading/text_prescans.hpp"

#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = corvane::fuzzing::as_text(data, size);
  (void)corvane::_has_include_statement(text);
  for (const auto& name : corvane::_extract_jcllib_order(text)) FUZZ_CHECK(!name.empty());
  return 0;
}
