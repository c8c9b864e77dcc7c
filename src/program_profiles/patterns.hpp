// Patterns over the control text of a program, and how such a text is read.
//
//   const Pattern delete_re{R"(^\s*DELETE\s+([A-Z0-9.@#$\-']+))", kIgnoreCase | kMultiLine};
//   delete_re.for_each(text, [&](const Hit& hit) { names.emplace_back(hit.text(1)); });
//   if (delete_re.found_in(text)) ...
//
// Patterns are written as the profiles' documentation writes them and run on
// RE2, so no control text can make a scan slower than linear. "\s" means the
// library's white space (line ends included), "\d" any decimal digit; "^"
// under kMultiLine matches at the start of the text and after every "\n";
// "\b" is an ASCII word boundary, which is what JCL keywords need.
//
// The text is UTF-8: a parse decodes a text that is not (as Latin-1) where it
// starts, so each pattern is one compiled program and no helper here takes an
// encoding. The stray bytes of a step built by hand are read as they are: a
// pattern runs over them in linear time, and a scan steps over each one.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace re2 {
class RE2;
}

namespace corvane::profiles {

/// Pattern flags; combine with |.
enum PatternFlags : unsigned {
  kNoFlags = 0,
  kIgnoreCase = 1,  ///< letters match either case, character-class ranges included
  kMultiLine = 2,   ///< "^" also matches after every "\n"
};

constexpr PatternFlags operator|(PatternFlags a, PatternFlags b) noexcept {
  return static_cast<PatternFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

/// True for an ASCII letter, digit or "_": a character of a word for "\b".
constexpr bool is_word_byte(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

/// The words of `text`, joined by one blank.
std::string join_words(std::string_view text);

/// The flags of a pattern that finds statements in control text: a keyword in
/// either case, at the start of a line.
inline constexpr PatternFlags kStatementFlags = kIgnoreCase | kMultiLine;

/// One hit of a pattern: where it lies and what its groups took.
class Hit {
 public:
  static constexpr int kMaxGroups = 3;

  std::size_t start() const noexcept { return start_; }  ///< byte offset of the hit
  std::size_t end() const noexcept { return end_; }      ///< byte offset just after it

  /// Group `i` (1-based), or nothing when the group took no part in the hit.
  std::optional<std::string_view> group(int i) const noexcept {
    if (!matched_[i]) return std::nullopt;
    return groups_[i];
  }
  /// Group `i`, "" when it took no part in the hit.
  std::string_view text(int i) const noexcept { return groups_[i]; }

 private:
  friend class Pattern;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  std::array<std::string_view, kMaxGroups + 1> groups_{};
  std::array<bool, kMaxGroups + 1> matched_{};
};

/// A compiled pattern. Build it once (a function-local static) and share it:
/// it is immutable and safe to use from any number of threads.
class Pattern {
 public:
  /// Compiles `pattern`. Throws std::invalid_argument when it does not compile
  /// or has more than Hit::kMaxGroups groups (a fault of the profile, not of
  /// any input).
  Pattern(std::string_view pattern, PatternFlags flags);
  ~Pattern();
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  /// The first hit that begins at or after byte `from` and ends at or before
  /// byte `to` (the text's end by default), or nothing. The text before `from`
  /// still counts for "^" and "\b", as it does for a search that starts there.
  std::optional<Hit> search(std::string_view text, std::size_t from = 0, std::size_t to = std::string_view::npos) const;

  /// True when the pattern has a hit anywhere in `text`.
  bool found_in(std::string_view text) const;

  /// Calls `fn(hit)` for every non-overlapping hit, left to right.
  template <class Fn>
  void for_each(std::string_view text, Fn&& fn) const {
    std::size_t pos = 0;
    while (pos <= text.size()) {
      const auto hit = search(text, pos);
      if (!hit) return;
      fn(*hit);
      pos = next_position(text, *hit);
    }
  }

  /// Every non-overlapping hit, left to right.
  std::vector<Hit> find_all(std::string_view text) const;

 private:
  /// Where the scan goes on after `hit`: its end, or one character further for
  /// an empty hit, so that a scan always advances.
  static std::size_t next_position(std::string_view text, const Hit& hit) noexcept;

  std::unique_ptr<re2::RE2> re_;
  int groups_ = 0;
};

/// The one instance of `T`, built on first use: how a profile keeps its
/// patterns, compiled once and shared by every call and thread.
template <class T>
const T& built_once() {
  static const T instance;
  return instance;
}

}  // namespace corvane::profiles
