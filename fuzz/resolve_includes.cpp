// Fuzz target: INCLUDE splicing with members held in memory, taken from the
// input's sections (fuzz_support.hpp, split_sections): any bytes as names and
// texts, members that include themselves or each other, at every depth; and
// the same members read from library files on disk (job_input.hpp).
#include "corvane/sources/include_loader.hpp"

#include <algorithm>

#include "job_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = corvane::fuzzing::split_sections(corvane::fuzzing::as_text(data, size));
  corvane::DictMemberLoader in_memory(corvane::fuzzing::members(input));
  corvane::JCLLIBMemberLoader on_disk(corvane::fuzzing::disk_libraries(input));
  // A budget of its own, and a smaller one so that its limit is reached often.
  // The default budget (64 MiB) is held by the tests: reaching it in most
  // inputs would leave the fuzzer copying bytes instead of finding paths.
  const corvane::IncludeOptions budget{.max_depth = corvane::MAX_INCLUDE_DEPTH,
                                       .max_splices = corvane::fuzzing::FUZZ_FOCUSED_INCLUDE_SPLICES,
                                       .max_spliced_bytes = corvane::fuzzing::FUZZ_FOCUSED_INCLUDED_BYTES};
  const corvane::IncludeOptions small{.max_splices = 20, .max_spliced_bytes = 1 << 13};
  for (const auto& [loader, limits] : {std::pair<corvane::IncludeMemberLoader*, corvane::IncludeOptions>{&in_memory, budget},
                                       {&in_memory, small}, {&on_disk, budget}, {&on_disk, small}}) {
    std::vector<std::string> collected;
    std::vector<std::string> warnings;
    corvane::IncludeOptions options = limits;
    options.collected = &collected;
    options.warnings = &warnings;
    const std::string out = corvane::resolve_includes(input.job, *loader, std::vector<std::string>{"LIB"}, options);
    FUZZ_CHECK(collected.size() <= options.max_splices);
    FUZZ_CHECK(out.size() <= input.job.size() + options.max_spliced_bytes + collected.size());
    // The depth limit and the budget warn once each; a refused or unreadable
    // member warns once per name, which the input chooses (quoted in either
    // quote, as repr quotes a name that holds an apostrophe).
    FUZZ_CHECK(std::count_if(warnings.begin(), warnings.end(), [](const std::string& w) {
                 return w.find(" refused: ") == std::string::npos && w.find(" not read: ") == std::string::npos;
               }) <= 2);
  }
  return 0;
}
