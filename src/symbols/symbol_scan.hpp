// corvane symbol scanner: finds the &NAME references and "&&" pairs of a text.
//
//   corvane::SymbolMatch m;
//   for (std::size_t pos = 0; corvane::next_symbol_match(text, pos, m); pos = m.end) {
//     if (!m.is_pair()) use(m.name(text));
//   }
//
//   std::string out = corvane::rewrite_symbol_matches(text, [&](const corvane::SymbolMatch& m, std::string& out) {
//     out += m.is_pair() ? "&" : value_of(m.name(text));
//   });
//
// The one scanner behind every substitution of symbols: the SET values of job
// assembly and substitute_symbols (and through it procedure explosion). A
// reference is "&" followed by one or more of A-Z, 0-9, "@", "#" and "$", with
// one "." after the name belonging to it; lower-case letters are no part of a
// name. At each "&" a pair "&&" is tried first, so ampersands pair up from the
// left; a lone "&" followed by no name character is plain text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

/// True for a character of a symbol name (case-sensitive: "&mem" is no reference).
constexpr bool is_symbol_char(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@' || c == '#' || c == '$';
}

/// One match of the scan: [begin, end) of the text, a closing "." included;
/// the name is [name_begin, name_end), empty for an "&&" pair.
struct SymbolMatch {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t name_begin = 0;
  std::size_t name_end = 0;

  /// True for an "&&" pair, false for a reference.
  bool is_pair() const noexcept { return name_begin == name_end; }
  /// The name without "&" and ".", taken from the scanned `text`.
  std::string_view name(std::string_view text) const noexcept {
    return text.substr(name_begin, name_end - name_begin);
  }
  /// The whole match as written in the scanned `text`.
  std::string_view written(std::string_view text) const noexcept { return text.substr(begin, end - begin); }
};

/// Finds the first match at or after `pos` into `m`; false when none remains.
inline bool next_symbol_match(std::string_view text, std::size_t pos, SymbolMatch& m) noexcept {
  while (true) {
    pos = text.find('&', pos);
    if (pos == std::string_view::npos) return false;
    const std::size_t after = pos + 1;
    if (after < text.size() && text[after] == '&') {
      m = {pos, pos + 2, 0, 0};
      return true;
    }
    std::size_t end = after;
    while (end < text.size() && is_symbol_char(text[end])) ++end;
    if (end > after) {
      m = {pos, end, after, end};
      if (end < text.size() && text[end] == '.') ++m.end;
      return true;
    }
    pos = after;
  }
}

/// `text` with every match replaced by what `replace(const SymbolMatch&,
/// std::string& out)` appends to `out`, in one left-to-right pass; the text
/// between matches is copied as it is and replacements are never scanned again.
/// The scan starts at `from`, where a caller that knows that no "&" comes
/// before it (its first one) lets it start.
template <typename Replace>
std::string rewrite_symbol_matches(std::string_view text, Replace&& replace, std::size_t from = 0) {
  SymbolMatch m;
  if (!next_symbol_match(text, from, m)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 16);
  std::size_t copied = 0;  // text[copied, m.begin) is still to be copied
  do {
    out.append(text, copied, m.begin - copied);
    replace(static_cast<const SymbolMatch&>(m), out);
    copied = m.end;
  } while (next_symbol_match(text, copied, m));
  out.append(text, copied, text.size() - copied);
  return out;
}

}  // namespace corvane
