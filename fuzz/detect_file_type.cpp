// Fuzz target: job or procedure, decided from the content.
#include "corvane/reading/jcl_file_type.hpp"

#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = corvane::fuzzing::as_text(data, size);
  const corvane::FileType type = corvane::detect_file_type_from_content(text);
  const auto first = corvane::_find_first_statement_type(text);
  // The type follows from the first significant statement alone.
  FUZZ_CHECK((type == corvane::FileType::UNKNOWN) == !first.has_value());
  FUZZ_CHECK((type == corvane::FileType::JCL) == (first && *first == "JOB"));
  FUZZ_CHECK(corvane::detect_file_type(corvane::Source(text)) == type);
  return 0;
}
