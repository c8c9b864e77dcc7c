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

/// The bytes of a word of at most eight bytes as one number, the first byte
/// lowest; `upper` maps a-z to A-Z on the way. Words of one length compare as
/// numbers, so that a classification is one switch rather than a chain of
/// string comparisons.
constexpr std::uint64_t pack_word(std::string_view w, bool upper = false) noexcept {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < w.size() && i < 8; ++i) {
    char c = w[i];
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    v |= static_cast<std::uint64_t>(static_cast<unsigned char>(c)) << (8 * i);
  }
  return v;
}

/// The kind of a word of at most eight bytes from its packed bytes.
constexpr StatementKind kind_of_packed(std::uint64_t v) noexcept {
  using K = StatementKind;
  switch (v) {
    case pack_word("DD"): return K::Dd;
    case pack_word("IF"): return K::If;
    case pack_word("JOB"): return K::Job;
    case pack_word("SET"): return K::Set;
    case pack_word("JES"): return K::Jes;
    case pack_word("EXEC"): return K::Exec;
    case pack_word("PROC"): return K::Proc;
    case pack_word("PEND"): return K::Pend;
    case pack_word("THEN"): return K::Then;
    case pack_word("ELSE"): return K::Else;
    case pack_word("XMIT"): return K::Xmit;
    case pack_word("NULL"): return K::Null;
    case pack_word("CNTL"): return K::Cntl;
    case pack_word("ENDIF"): return K::Endif;
    case pack_word("JCLLIB"): return K::Jcllib;
    case pack_word("EXPORT"): return K::Export;
    case pack_word("OUTPUT"): return K::Output;
    case pack_word("INCLUDE"): return K::Include;
    case pack_word("COMMAND"): return K::Command;
    case pack_word("ENDCNTL"): return K::Endcntl;
    case pack_word("UNKNOWN"): return K::Unknown;
    case pack_word("SCHEDULE"): return K::Schedule;
    default: return K::Other;
  }
}

/// The kind of an upper-case operation word or Statement::type.
constexpr StatementKind statement_kind(std::string_view w) noexcept {
  // A word with a NUL byte must not pass for a shorter one.
  if (w.empty() || w.size() > 8 || w.back() == '\0') return StatementKind::Other;
  return kind_of_packed(pack_word(w));
}

/// The kind of a word in any case, upper-cased as it is packed rather than copied.
constexpr StatementKind statement_kind_any_case(std::string_view word) noexcept {
  if (word.empty() || word.size() > 8 || word.back() == '\0') return StatementKind::Other;
  return kind_of_packed(pack_word(word, true));
}

/// True for the twenty operation words.
constexpr bool is_operation_kind(StatementKind k) noexcept { return k <= StatementKind::Endcntl; }

}  // namespace corvane::detail
