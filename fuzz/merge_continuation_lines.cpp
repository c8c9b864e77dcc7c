// Fuzz target: merging of continuation records into logical statements.
#include "corvane/reading/continuation_handler.hpp"
#include "corvane/reading/records.hpp"

#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> records = corvane::split_records(corvane::fuzzing::as_text(data, size));
  const corvane::ContinuationLineHandler handler;
  const auto merged = handler.merge_continuation_lines(records);
  // Every record lands in exactly one result, and results keep the order of
  // their first records (comments met inside a statement follow it).
  FUZZ_CHECK(merged.size() <= records.size());
  int previous = 0;
  for (const auto& m : merged) {
    FUZZ_CHECK(m.line_number > previous && static_cast<std::size_t>(m.line_number) <= records.size());
    previous = m.line_number;
  }
  return 0;
}
