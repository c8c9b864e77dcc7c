// Fuzz target: the DISP and dataset-name validators.
#include "corvane/values/parameter_validators.hpp"

#include "fuzz_support.hpp"

// Runs the input text through both validators and requires each result's is_valid flag to be true
// exactly when its error list is empty.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = corvane::fuzzing::as_text(data, size);
  const auto disp = corvane::DISPValidator::validate(text);
  FUZZ_CHECK(disp.is_valid == disp.errors.empty());
  // Each input is tried under all four flag pairs, so the outcome never depends on a flag drawn
  // from the input bytes.
  for (const bool temporary : {true, false}) {
    for (const bool gdg : {true, false}) {
      const auto dsn = corvane::DatasetNameValidator::validate(text, temporary, gdg);
      FUZZ_CHECK(dsn.is_valid == dsn.errors.empty());
    }
  }
  return 0;
}
