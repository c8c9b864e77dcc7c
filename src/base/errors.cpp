// Exception classes and diagnostic records of the package.
#include "corvane/base/errors.hpp"

#include <fmt/format.h>

namespace corvane {
namespace {

// Builds the text of the package's exceptions in their constructors and names the diagnostic enum
// values. A derived constructor formats its message and hands it to JCLError, which adds the
// position. Bases are initialised before members, so each message is formatted while the arguments
// are still whole, and only then are they moved into the fields.
std::string with_location(const std::string& message, int line_number, std::optional<int> column) {
  if (line_number <= 0) return message;
  if (column) return fmt::format("line {}, column {}: {}", line_number, *column, message);
  return fmt::format("line {}: {}", line_number, message);
}

// A, B, C becomes "A -> B -> C"; an empty chain gives an empty string.
std::string join_chain(const std::vector<std::string>& chain) {
  std::string out;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    if (i) out += " -> ";
    out += chain[i];
  }
  return out;
}

}  // namespace

// what() carries the position, while message_ keeps the bare text.
JCLError::JCLError(std::string message, int line_number, std::optional<int> column_number)
    : std::runtime_error(with_location(message, line_number, column_number)),
      message_(std::move(message)),
      line_number_(line_number),
      column_number_(column_number) {}

UndefinedSymbolError::UndefinedSymbolError(std::string symbol_name, std::optional<std::string> source_text)
    : JCLError(source_text ? fmt::format("Undefined symbol &{} in '{}'", symbol_name, *source_text)
                           : fmt::format("Undefined symbol &{}", symbol_name)),
      symbol_name_(std::move(symbol_name)),
      source_text_(std::move(source_text)) {}

ExplosionDepthError::ExplosionDepthError(int depth, int max_depth, std::vector<std::string> call_chain)
    : JCLError(fmt::format("Procedure nesting depth {} exceeds the maximum of {} (call chain: {})", depth,
                           max_depth, join_chain(call_chain))),
      depth_(depth),
      max_depth_(max_depth),
      call_chain_(std::move(call_chain)) {}

CircularProcedureError::CircularProcedureError(std::string proc_name, std::vector<std::string> call_chain)
    : JCLError(fmt::format("Circular procedure reference: {} (call chain: {})", proc_name,
                           join_chain(call_chain))),
      proc_name_(std::move(proc_name)),
      call_chain_(std::move(call_chain)) {}

ProcedureNotFoundError::ProcedureNotFoundError(std::string proc_name, int line_number)
    : JCLError(fmt::format("Procedure not found: {}", proc_name), line_number),
      proc_name_(std::move(proc_name)) {}

// Takes a finished message, so that ProcedureUnreadableError can word its own.
ProcedureNotFoundError::ProcedureNotFoundError(std::string proc_name, std::string message, int line_number)
    : JCLError(std::move(message), line_number), proc_name_(std::move(proc_name)) {}

// proc_name is copied into the base call, not moved: the format call beside it reads the same
// string, and the order in which arguments are evaluated is not fixed.
ProcedureUnreadableError::ProcedureUnreadableError(std::string proc_name, std::string reason, int line_number)
    : ProcedureNotFoundError(proc_name,
                             fmt::format("Procedure {} was found but could not be read ({})", proc_name, reason),
                             line_number),
      reason_(std::move(reason)) {}

const char* to_string(ErrorType type) noexcept {
  switch (type) {
    case ErrorType::SYNTAX_ERROR: return "SYNTAX_ERROR";
    case ErrorType::STRUCTURE_ERROR: return "STRUCTURE_ERROR";
    case ErrorType::VALIDATION_ERROR: return "VALIDATION_ERROR";
    case ErrorType::REFERENCE_ERROR: return "REFERENCE_ERROR";
  }
  // Reached by a value that matches no case, such as a cast integer, so the result is never null.
  return "?";
}

const char* to_string(ErrorSeverity severity) noexcept {
  switch (severity) {
    case ErrorSeverity::INFO: return "INFO";
    case ErrorSeverity::WARNING: return "WARNING";
    case ErrorSeverity::ERROR: return "ERROR";
  }
  return "?";
}

}  // namespace corvane
