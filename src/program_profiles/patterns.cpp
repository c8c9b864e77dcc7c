// Patterns over control text, run on RE2.
#include "program_profiles/patterns.hpp"

#include <fmt/format.h>
#include <re2/re2.h>

#include <stdexcept>
#include <tuple>
#include <utility>

#include "corvane/base/text.hpp"

namespace corvane::profiles {

namespace {

// The library's 29 white-space characters as the inside of an RE2 class.
constexpr std::string_view kSpaceClass =
    R"(\x{9}-\x{d}\x{1c}-\x{20}\x{85}\x{a0}\x{1680}\x{2000}-\x{200a}\x{2028}\x{2029}\x{202f}\x{205f}\x{3000})";

// Rewrites the escapes whose meaning differs between the profiles' pattern
// language and RE2: "\s"/"\S" become the library's white space (RE2's own
// "\s" knows six ASCII characters), "\d" any decimal digit.
std::string to_re2_syntax(std::string_view pattern) {
  constexpr std::string_view space_class = kSpaceClass;
  std::string out;
  out.reserve(pattern.size() + 64);
  // Tells whether the scan is inside "[...]". There the white-space ranges are inserted bare, as
  // in "[\s,]"; elsewhere they need brackets of their own.
  bool in_class = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      // Taking the escaped character here keeps "\[" and "\]" from opening or closing a class.
      const char e = pattern[++i];
      if (e == 's') {
        out += in_class ? std::string(space_class) : fmt::format("[{}]", space_class);
      } else if (e == 'S') {
        // The complement of a set cannot be spliced in as a list of the set's own members.
        if (in_class) throw std::invalid_argument("\\S inside a character class is not supported");
        out += fmt::format("[^{}]", space_class);
      } else if (e == 'd') {
        out += "\\p{Nd}";
      } else {
        out += c;
        out += e;
      }
      continue;
    }
    if (c == '[' && !in_class) {
      in_class = true;
      out += c;
      // A "]" or "^]" right after the opening bracket is a member, not the end.
      if (i + 1 < pattern.size() && pattern[i + 1] == '^') out += pattern[++i];
      if (i + 1 < pattern.size() && pattern[i + 1] == ']') out += pattern[++i];
      continue;
    }
    if (c == ']' && in_class) in_class = false;
    // A lone backslash at the very end also lands here; RE2 then rejects the pattern and the
    // constructor throws.
    out += c;
  }
  return out;
}

re2::StringPiece piece(std::string_view s) noexcept { return {s.data(), s.size()}; }

}  // namespace

std::string join_words(std::string_view text) {
  std::string out;
  bool gap = false;
  for (std::size_t pos = 0; pos < text.size();) {
    if (const std::size_t space = text::space_len_at(text, pos)) {
      // A blank is owed only once a word has been written, and it is paid before the next one. So
      // leading and trailing white space vanish: "  A   B " becomes "A B".
      gap = !out.empty();
      pos += space;
      continue;
    }
    const std::size_t len = text::char_len_at(text, pos);
    if (gap) out += ' ';
    gap = false;
    out.append(text.substr(pos, len));
    pos += len;
  }
  return out;
}

namespace {

std::unique_ptr<re2::RE2> compile(const std::string& source, std::string_view pattern) {
  RE2::Options options;
  // A bad pattern is reported by the exception below, not by RE2's log.
  options.set_log_errors(false);
  auto re = std::make_unique<re2::RE2>(source, options);
  if (!re->ok()) throw std::invalid_argument(fmt::format("bad pattern {}: {}", pattern, re->error()));
  return re;
}

}  // namespace

Pattern::Pattern(std::string_view pattern, PatternFlags flags) {
  std::string prefix;
  if (flags & kIgnoreCase) prefix += 'i';
  if (flags & kMultiLine) prefix += 'm';
  if (!prefix.empty()) prefix = fmt::format("(?{})", prefix);
  // The flags become an inline prefix, "(?im)" for both, which holds for the whole pattern. The
  // pattern as written is passed along for the error message.
  re_ = compile(prefix + to_re2_syntax(pattern), pattern);
  groups_ = re_->NumberOfCapturingGroups();
  // Hit has a fixed number of slots; search would write past them if more groups were let through.
  if (groups_ > Hit::kMaxGroups) throw std::invalid_argument(fmt::format("too many groups in {}", pattern));
}

Pattern::~Pattern() = default;

std::optional<Hit> Pattern::search(std::string_view text, std::size_t from, std::size_t to) const {
  // This also turns the default npos into the text's end.
  if (to > text.size()) to = text.size();
  if (from > to) return std::nullopt;
  std::array<re2::StringPiece, Hit::kMaxGroups + 1> sub;
  // One slot more than there are groups, as slot 0 holds the whole hit.
  if (!re_->Match(piece(text), from, to, RE2::UNANCHORED, sub.data(), groups_ + 1)) return std::nullopt;
  Hit hit;
  // RE2 returns pieces of the caller's buffer, so pointer distance is the byte offset. The views
  // in a hit are valid only as long as that text.
  hit.start_ = static_cast<std::size_t>(sub[0].data() - text.data());
  hit.end_ = hit.start_ + sub[0].size();
  for (int i = 0; i <= groups_; ++i) {
    // A null pointer marks a group that took no part; a group that matched nothing has a pointer
    // and length 0.
    hit.matched_[i] = sub[i].data() != nullptr;
    if (hit.matched_[i]) hit.groups_[i] = std::string_view(sub[i].data(), sub[i].size());
  }
  return hit;
}

bool Pattern::found_in(std::string_view text) const {
  // Asking for no groups spares RE2 the work of locating the hit.
  return re_->Match(piece(text), 0, text.size(), RE2::UNANCHORED, nullptr, 0);
}

std::vector<Hit> Pattern::find_all(std::string_view text) const {
  std::vector<Hit> hits;
  for_each(text, [&](const Hit& hit) { hits.push_back(hit); });
  return hits;
}

std::size_t Pattern::next_position(std::string_view text, const Hit& hit) noexcept {
  if (hit.end() > hit.start()) return hit.end();
  // One past the size ends the loop in for_each, which still searches at the size itself.
  if (hit.end() >= text.size()) return text.size() + 1;
  // Steps over a whole character, so that the next search does not start inside a multi-byte one.
  return hit.end() + text::char_len_at(text, hit.end());
}

}  // namespace corvane::profiles
