// Private: the operation of a statement as a small enum, worked out once.
//
// The public Statement keeps its type as text; the job builder dispatches on
// this instead, so that a statement costs one classification rather than a
// chain of string comparisons.
#pragma once

#include <cstdint>
#include <string_view>

namespace corvane::detail {

enum class StatementKind : std::uint8_t {
  Job, Exec, Dd, Proc, Pend, Jcllib, Include, Set, Export, If, Then, Else, Endif, Xmit, Output, Schedule,
  Null, Command, Cntl, Endcntl,
  Jes,      // "/*" statements
  Unknown,  // "//" statements whose operation is none of the twenty
  Other,    // any other type, such as one a plugin gives
};

/// The kind of an upper-case operation word or Statement::type.
constexpr StatementKind statement_kind(std::string_view w) noexcept {
  using K = StatementKind;
  // A switch on the length beats hashing: this runs for every statement.
  switch (w.size()) {
    case 2:
      if (w == "DD") return K::Dd;
      if (w == "IF") return K::If;
      break;
    case 3:
      if (w == "JOB") return K::Job;
      if (w == "SET") return K::Set;
      if (w == "JES") return K::Jes;
      break;
    case 4:
      if (w == "EXEC") return K::Exec;
      if (w == "PROC") return K::Proc;
      if (w == "PEND") return K::Pend;
      if (w == "THEN") return K::Then;
      if (w == "ELSE") return K::Else;
      if (w == "XMIT") return K::Xmit;
      if (w == "NULL") return K::Null;
      if (w == "CNTL") return K::Cntl;
      break;
    case 5:
      if (w == "ENDIF") return K::Endif;
      break;
    case 6:
      if (w == "JCLLIB") return K::Jcllib;
      if (w == "EXPORT") return K::Export;
      if (w == "OUTPUT") return K::Output;
      break;
    case 7:
      if (w == "INCLUDE") return K::Include;
      if (w == "COMMAND") return K::Command;
      if (w == "ENDCNTL") return K::Endcntl;
      if (w == "UNKNOWN") return K::Unknown;
      break;
    case 8:
      if (w == "SCHEDULE") return K::Schedule;
      break;
    default: break;
  }
  return K::Other;
}

/// The kind of a word in any case, upper-cased in a buffer rather than a copy.
constexpr StatementKind statement_kind_any_case(std::string_view word) noexcept {
  constexpr std::size_t kLongest = 8;  // SCHEDULE, UNKNOWN
  if (word.empty() || word.size() > kLongest) return StatementKind::Other;
  char buf[kLongest] = {};
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    buf[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  return statement_kind(std::string_view(buf, word.size()));
}

/// True for the twenty operation words.
constexpr bool is_operation_kind(StatementKind k) noexcept { return k <= StatementKind::Endcntl; }

}  // namespace corvane::detail
