// Patterns over control text, run on RE2, and the two ways a text is read.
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

// The same set as RE2 takes it over Latin-1 bytes: its members up to U+00FF.
constexpr std::string_view kLatin1SpaceClass = R"(\x{9}-\x{d}\x{1c}-\x{20}\x{85}\x{a0})";

// Rewrites the escapes whose meaning differs between the profiles' pattern
// language and RE2: "\s"/"\S" become the library's white space (RE2's own
// "\s" knows six ASCII characters), "\d" any decimal digit.
std::string to_re2_syntax(std::string_view pattern, std::string_view space_class) {
  std::string out;
  out.reserve(pattern.size() + 64);
  bool in_class = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      const char e = pattern[++i];
      if (e == 's') {
        out += in_class ? std::string(space_class) : fmt::format("[{}]", space_class);
      } else if (e == 'S') {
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
    out += c;
  }
  return out;
}

re2::StringPiece piece(std::string_view s) noexcept { return {s.data(), s.size()}; }

// A byte of Latin-1 white space: the ASCII members, NEL (0x85) and NBSP (0xA0),
// as the Latin-1 engine's class holds them (code points above 0xFF drop out).
bool is_latin1_space(unsigned char b) noexcept { return text::detail::is_ascii_space(b) || b == 0x85 || b == 0xA0; }

}  // namespace

Encoding encoding_of(std::string_view text) noexcept {
  return text::is_valid_utf8(text) ? Encoding::kUtf8 : Encoding::kLatin1;
}

std::size_t space_len_at(std::string_view text, std::size_t pos, Encoding encoding) noexcept {
  if (encoding == Encoding::kLatin1) return is_latin1_space(static_cast<unsigned char>(text[pos])) ? 1 : 0;
  return text::space_len_at(text, pos);
}

std::size_t char_len(std::string_view text, std::size_t pos, Encoding encoding) noexcept {
  return encoding == Encoding::kLatin1 ? 1 : text::char_len_at(text, pos);
}

std::string join_words(std::string_view text, Encoding encoding) {
  std::string out;
  bool gap = false;
  for (std::size_t pos = 0; pos < text.size();) {
    if (const std::size_t space = space_len_at(text, pos, encoding)) {
      gap = !out.empty();
      pos += space;
      continue;
    }
    const std::size_t len = char_len(text, pos, encoding);
    if (gap) out += ' ';
    gap = false;
    out.append(text.substr(pos, len));
    pos += len;
  }
  return out;
}

std::string shown(std::string_view piece) {
  if (text::is_valid_utf8(piece)) return std::string(piece);
  return text::excerpt(piece, piece.size());
}

namespace {

std::unique_ptr<re2::RE2> compile(const std::string& source, std::string_view pattern, RE2::Options::Encoding encoding) {
  RE2::Options options;
  options.set_log_errors(false);
  options.set_encoding(encoding);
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
  re_ = compile(prefix + to_re2_syntax(pattern, kSpaceClass), pattern, RE2::Options::EncodingUTF8);
  latin1_ = compile(prefix + to_re2_syntax(pattern, kLatin1SpaceClass), pattern, RE2::Options::EncodingLatin1);
  groups_ = re_->NumberOfCapturingGroups();
  if (groups_ > Hit::kMaxGroups) throw std::invalid_argument(fmt::format("too many groups in {}", pattern));
}

Pattern::~Pattern() = default;

std::optional<Hit> Pattern::search(std::string_view text, std::size_t from, std::size_t to) const {
  return search(text, encoding_of(text), from, to);
}

std::optional<Hit> Pattern::search(std::string_view text, Encoding encoding, std::size_t from, std::size_t to) const {
  if (to > text.size()) to = text.size();
  if (from > to) return std::nullopt;
  std::array<re2::StringPiece, Hit::kMaxGroups + 1> sub;
  const re2::RE2& re = encoding == Encoding::kLatin1 ? *latin1_ : *re_;
  if (!re.Match(piece(text), from, to, RE2::UNANCHORED, sub.data(), groups_ + 1)) return std::nullopt;
  Hit hit;
  hit.start_ = static_cast<std::size_t>(sub[0].data() - text.data());
  hit.end_ = hit.start_ + sub[0].size();
  for (int i = 0; i <= groups_; ++i) {
    hit.matched_[i] = sub[i].data() != nullptr;
    if (hit.matched_[i]) hit.groups_[i] = std::string_view(sub[i].data(), sub[i].size());
  }
  return hit;
}

bool Pattern::found_in(std::string_view text) const {
  const re2::RE2& re = encoding_of(text) == Encoding::kLatin1 ? *latin1_ : *re_;
  return re.Match(piece(text), 0, text.size(), RE2::UNANCHORED, nullptr, 0);
}

std::vector<Hit> Pattern::find_all(std::string_view text) const {
  std::vector<Hit> hits;
  for_each(text, [&](const Hit& hit) { hits.push_back(hit); });
  return hits;
}

std::size_t Pattern::next_position(std::string_view text, const Hit& hit, Encoding encoding) noexcept {
  if (hit.end() > hit.start()) return hit.end();
  if (hit.end() >= text.size()) return text.size() + 1;
  return hit.end() + char_len(text, hit.end(), encoding);
}

}  // namespace corvane::profiles
