// Fuzz target: record reading (card columns, comments fields, in-stream data).
#include "corvane/reading/records.hpp"

#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = corvane::fuzzing::as_text(data, size);
  const std::size_t record_count = corvane::split_records(corvane::input_text(text)).size();
  const corvane::PreparedText prepared = corvane::prepare_records(text);
  // One prepared record per input record up to a "/*EOF" statement, and
  // every data block starts at one.
  FUZZ_CHECK(prepared.records.size() <= record_count);
  for (const auto& [line, block] : prepared.data_blocks) {
    FUZZ_CHECK(line >= 1 && static_cast<std::size_t>(line) <= record_count);
    FUZZ_CHECK(prepared.records[static_cast<std::size_t>(line) - 1].empty());
  }
  return 0;
}
