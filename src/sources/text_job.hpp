// Private: a job read from one text with its libraries: INCLUDE members
// spliced, statements assembled, the procedures it calls loaded, references
// resolved. The parse entry and the procedure loaders (which read a library
// member as a job text) share it, so neither has to call the other.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/base/limits.hpp"
#include "corvane/model/model.hpp"
#include "corvane/model/procedure_loader.hpp"

namespace corvane {

class IncludeMemberLoader;

namespace detail {

/// How one text is read; the fields mirror ParseOptions.
struct TextJobOptions {
  bool strict_mode = false;
  std::optional<std::filesystem::path> proc_base_path = std::nullopt;
  std::vector<std::string> system_libraries{std::string(SYSTEM_PROCEDURE_LIBRARY)};
  bool enable_external_procs = true;
  std::shared_ptr<IncludeMemberLoader> include_loader = nullptr;
  int max_include_depth = DEFAULT_INCLUDE_DEPTH;
  std::size_t max_include_splices = DEFAULT_MAX_INCLUDE_SPLICES;
  std::size_t max_included_bytes = DEFAULT_MAX_INCLUDED_BYTES;
  std::size_t max_procedure_bytes = DEFAULT_MAX_PROCEDURE_BYTES;
  std::size_t max_procedure_total_bytes = DEFAULT_MAX_PROCEDURE_TOTAL_BYTES;
  std::size_t max_library_lookups = DEFAULT_MAX_LIBRARY_LOOKUPS;
  std::size_t* library_lookups = nullptr;
  /// The JCLLIB order of the job a procedure text is read for: its INCLUDE
  /// statements are searched there first, as z/OS searches them.
  LibraryList include_order = std::nullopt;
  /// The line number of the text's first record: 0 for a text read behind a
  /// one-line prefix, so that its statements keep the lines of their file.
  int first_line = 1;
};

/// The job of `text` (already stripped of a byte-order mark and end-of-file
/// byte). A nested read (a procedure text loaded while another read stands
/// on this thread) draws on the outermost read's library allowance and hands
/// its warnings about that allowance to it. Throws what the job builder and,
/// in strict mode, the loaders throw.
std::shared_ptr<Job> read_text_job(std::string_view text, const TextJobOptions& options);

/// The same, one Job per JOB statement of the text, each with its own
/// procedures, JCLLIB, JOBLIB, SET symbols and warnings; read_text_job joins
/// them (join_stream_jobs).
std::vector<std::shared_ptr<Job>> read_text_jobs(std::string_view text, const TextJobOptions& options);

}  // namespace detail
}  // namespace corvane
