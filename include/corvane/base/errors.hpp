// corvane errors: the exceptions that mean "cannot go on", and the diagnostic
// record (`ValidationError`) that findings travel in.
//
//   try {
//     auto job = corvane::parse_jcl(text);
//   } catch (const corvane::JCLSyntaxError& e) {
//     std::cerr << e.what() << "\n";          // "line 12, column 4: Unclosed quote ..."
//     report(e.line_number(), e.message());
//   }
//
// Every exception of the package derives from JCLError; what() starts with
// "line N: " where the line is known, and message() is the bare message.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane {

/// Base of every exception the package throws for a problem in JCL text.
class JCLError : public std::runtime_error {
 public:
  explicit JCLError(std::string message, int line_number = 0, std::optional<int> column_number = {});

  /// The message without the line prefix.
  const std::string& message() const noexcept { return message_; }
  /// 1-based line of the statement, or 0 when unknown.
  int line_number() const noexcept { return line_number_; }
  /// 1-based column, when known.
  std::optional<int> column_number() const noexcept { return column_number_; }

 private:
  std::string message_;
  int line_number_;
  std::optional<int> column_number_;
};

/// JCL text that cannot be read as statements (unbalanced quotes, bad records).
class JCLSyntaxError : public JCLError {
 public:
  explicit JCLSyntaxError(std::string message, int line_number = 0,
                          std::optional<int> column_number = {})
      : JCLError(std::move(message), line_number, column_number) {}
};

/// A structural error of a job (a DD before any step in strict mode, too many steps).
class JCLStructureError : public JCLError {
 public:
  explicit JCLStructureError(std::string message, int line_number = 0)
      : JCLError(std::move(message), line_number) {}
};

/// Procedure text that parses but is not acceptable; loaders treat it like a syntax error.
class JCLValidationError : public JCLError {
 public:
  explicit JCLValidationError(std::string message, int line_number = 0)
      : JCLError(std::move(message), line_number) {}
};

/// A symbol that no source defines, under strict substitution.
class UndefinedSymbolError : public JCLError {
 public:
  explicit UndefinedSymbolError(std::string symbol_name, std::optional<std::string> source_text = {});
  const std::string& symbol_name() const noexcept { return symbol_name_; }
  /// The whole text being substituted, when there was one.
  const std::optional<std::string>& source_text() const noexcept { return source_text_; }

 private:
  std::string symbol_name_;
  std::optional<std::string> source_text_;
};

/// Procedure nesting deeper than the explosion allows.
class ExplosionDepthError : public JCLError {
 public:
  ExplosionDepthError(int depth, int max_depth, std::vector<std::string> call_chain);
  int depth() const noexcept { return depth_; }
  int max_depth() const noexcept { return max_depth_; }
  const std::vector<std::string>& call_chain() const noexcept { return call_chain_; }

 private:
  int depth_;
  int max_depth_;
  std::vector<std::string> call_chain_;
};

/// A procedure that calls itself, directly or through others.
class CircularProcedureError : public JCLError {
 public:
  /// `call_chain` ends with the repeated name.
  CircularProcedureError(std::string proc_name, std::vector<std::string> call_chain);
  const std::string& proc_name() const noexcept { return proc_name_; }
  const std::vector<std::string>& call_chain() const noexcept { return call_chain_; }

 private:
  std::string proc_name_;
  std::vector<std::string> call_chain_;
};

/// A called procedure that no loader finds.
class ProcedureNotFoundError : public JCLError {
 public:
  ProcedureNotFoundError(std::string proc_name, int line_number = 0);
  const std::string& proc_name() const noexcept { return proc_name_; }

 protected:
  ProcedureNotFoundError(std::string proc_name, std::string message, int line_number);

 private:
  std::string proc_name_;
};

/// A called procedure whose library member was found but could not be read
/// (permission denied, longer than allowed...). A ProcedureNotFoundError too,
/// since no procedure could be had; the message says why.
class ProcedureUnreadableError : public ProcedureNotFoundError {
 public:
  ProcedureUnreadableError(std::string proc_name, std::string reason, int line_number = 0);
  const std::string& reason() const noexcept { return reason_; }

 private:
  std::string reason_;
};

/// Kinds of diagnostic finding.
enum class ErrorType {
  SYNTAX_ERROR,      ///< text that does not read as JCL
  STRUCTURE_ERROR,   ///< statements in an order a job does not allow
  VALIDATION_ERROR,  ///< a value or a cross-statement check
  REFERENCE_ERROR,   ///< a name that refers to nothing
};

/// How serious a finding is.
enum class ErrorSeverity {
  INFO,     ///< worth knowing
  WARNING,  ///< likely a problem
  ERROR,    ///< the job will not run as written
};

/// Name of an enum member as written in the code ("VALIDATION_ERROR", "WARNING").
const char* to_string(ErrorType type) noexcept;
const char* to_string(ErrorSeverity severity) noexcept;

/// One diagnostic finding, returned in lists rather than thrown.
struct ValidationError {
  std::string message;
  ErrorType error_type = ErrorType::VALIDATION_ERROR;
  ErrorSeverity severity = ErrorSeverity::ERROR;
  int line_number = 0;                        ///< line of the statement concerned; 0 when unknown
  std::string code{};                         ///< the lint rule's code ("JCL-LINT-001"); "" for other findings
  std::optional<std::string> step_name{};     ///< the step concerned, where known
  std::optional<std::string> dd_name{};       ///< the DD statement concerned, where known
  std::string include_member{};               ///< the INCLUDE member holding that statement, or empty

  friend bool operator==(const ValidationError&, const ValidationError&) = default;
};

}  // namespace corvane
