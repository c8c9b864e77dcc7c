// FTP profile.
#include "corvane/program_profiles/ftp.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "corvane/base/text.hpp"
#include "program_profiles/profile_support.hpp"

namespace corvane {

namespace {

using profiles::Hit;
using profiles::Pattern;

struct Patterns {
  Pattern OPEN{R"(^\s*OPEN\s+(\S+))", profiles::kStatementFlags};
  Pattern USER{R"(^\s*USER\s+(\S+))", profiles::kStatementFlags};
  // The logins whose secrets are masked: USER, and USER sent to the server
  // as it stands through QUOTE.
  Pattern LOGIN_USER{R"(^\s*(?:QUOTE\s+)?USER\s+(\S+))", profiles::kStatementFlags};
  Pattern TRANSFER{R"(^\s*(PUT|GET|MPUT|MGET)\s+(\S+))", profiles::kStatementFlags};
  Pattern MODE{R"(^\s*(ASCII|BINARY)\b)", profiles::kStatementFlags};
  Pattern PASS{R"(^\s*(?:QUOTE\s+)?PASS\b)", profiles::kStatementFlags};
};

// The FTP client's subcommands, sorted (by byte). A record that begins with one of them
// ends a login made of bare records; any other record of such a login may be
// its password.
constexpr std::array<std::string_view, 84> SUBCOMMANDS{
    "!", "?", "ACCOUNT", "APPEND", "ASCII", "BIG5", "BINARY", "BLOCK", "BYE", "CD", "CDUP", "CLEAR", "CLOSE",
    "COMPRESS", "CWD", "DEBUG", "DELETE", "DELIMIT", "DIR", "DISCONNECT", "DUMP", "EBCDIC", "EUCKANJI",
    "EXIT", "FEATURE", "FILE", "GET", "GLOB", "HANGEUL", "HELP", "IBMKANJI", "JIS78KJ", "JIS83KJ", "KSC5601",
    "LANGUAGE", "LCD", "LMKDIR", "LOCSITE", "LOCSTAT", "LPWD", "LS", "MDELETE", "MGET", "MKDIR", "MKFIFO",
    "MLS", "MLSD", "MODE", "MPUT", "NLIST", "NOOP", "OPEN", "PASS", "PRIVATE", "PROMPT", "PROTECT", "PROXY",
    "PUT", "PWD", "QUIT", "QUOTE", "RECORD", "REINITIALIZE", "RENAME", "RESTART", "RMDIR", "SAFE", "SCHINESE",
    "SENDPORT", "SENDSITE", "SITE", "SIZE", "SJISKANJI", "SRESTART", "STATUS", "STREAM", "STRUCTURE",
    "SUNIQUE", "SYSTEM", "TCHINESE", "TYPE", "UCS2", "USER", "VERBOSE",};

static_assert(std::is_sorted(SUBCOMMANDS.begin(), SUBCOMMANDS.end()));

bool is_subcommand(std::string_view word) {
  return std::binary_search(SUBCOMMANDS.begin(), SUBCOMMANDS.end(), text::upper_ascii(word));
}

// USER and PASS: records that carry a login of their own, masked by their own
// rule, so never taken for a bare password.
bool is_login_subcommand(std::string_view word) { return text::iequals(word, "USER") || text::iequals(word, "PASS"); }

constexpr std::string_view kMask = "********";

// The records of a control text and the byte ranges to mask in them.
class Masker {
 public:
  // `text` is the control text with every line end a "\n" (lines_of).
  Masker(std::string_view text, profiles::Encoding encoding) : text_(text), encoding_(encoding) {
    std::size_t begin = 0;
    while (true) {
      const std::size_t nl = text.find('\n', begin);
      std::size_t end = nl == std::string_view::npos ? text.size() : nl;
      if (end > begin && text[end - 1] == '\r') --end;  // a CRLF line end stays whole
      records_.push_back({begin, end});
      if (nl == std::string_view::npos) break;
      begin = nl + 1;
    }
    // next_[r]: the first record at or after r that holds more than white space.
    next_.assign(records_.size() + 1, records_.size());
    for (std::size_t r = records_.size(); r-- > 0;) next_[r] = blank(r) ? next_[r + 1] : r;
  }

  // Masks what follows `point` on its record, or, when only white space
  // follows it there, the next record that is not blank.
  void mask_after(std::size_t point) {
    const std::size_t r = record_of(point);
    std::size_t p = point;
    while (p < records_[r].second) {
      const std::size_t n = profiles::space_len_at(text_, p, encoding_);
      if (n == 0) break;
      p += n;
    }
    if (p < records_[r].second) {
      ranges_.push_back({p, records_[r].second});
    } else if (const std::size_t n = next_[r + 1]; n < records_.size()) {
      ranges_.push_back(records_[n]);
    }
  }

  // A login made of bare records from record `r` on, up to the first record
  // that begins with a subcommand, where the records that must be the password
  // are masked whatever their first word. When `host_given` the login begins
  // with the user-id record (after OPEN, or when the host came from elsewhere);
  // otherwise its first record is the host or the user id, which cannot be
  // told apart, so both readings are masked: everything after the first word
  // of the first record, the records after it, and the record after a second
  // record that holds the user id alone. A USER or PASS record is never taken
  // for a password: its own rule masks what it carries. Returns the record
  // where the login ended.
  std::size_t mask_bare_login(std::size_t r, bool host_given) {
    bool password_next = false;
    std::size_t index = 0;
    for (r = next_[r]; r < records_.size(); r = next_[r + 1], ++index) {
      const auto [word, rest] = split_record(r);
      const bool password = password_next && !is_login_subcommand(word);
      if (!password && is_subcommand(word)) break;
      if (index == 0) {
        if (!rest.empty()) ranges_.push_back({static_cast<std::size_t>(rest.data() - text_.data()), records_[r].second});
      } else {
        ranges_.push_back(records_[r]);
      }
      // The record after a user-id record that holds the user id alone.
      password_next = rest.empty() && (index == 0 || (index == 1 && !host_given));
    }
    return r;
  }

  // The logins of bare records: at the start of the text and after every OPEN.
  void mask_bare_logins(bool host_given) {
    std::size_t r = mask_bare_login(0, host_given);
    for (; r < records_.size(); ++r) {
      const auto [word, rest] = split_record(r);
      if (text::iequals(word, "OPEN")) r = mask_bare_login(r + 1, true) - 1;
    }
  }

  // `original` (the text before its line ends were made "\n") with every
  // range replaced by kMask, overlapping ranges by one.
  std::string result(std::string_view original) {
    std::sort(ranges_.begin(), ranges_.end());
    std::string out;
    out.reserve(text_.size());
    std::size_t pos = 0;
    for (std::size_t i = 0; i < ranges_.size();) {
      auto [begin, end] = ranges_[i];
      for (++i; i < ranges_.size() && ranges_[i].first < end; ++i) end = std::max(end, ranges_[i].second);
      out.append(original.substr(pos, begin - pos));
      out.append(kMask);
      pos = end;
    }
    out.append(original.substr(pos));
    return out;
  }

 private:
  bool blank(std::size_t r) const {
    for (std::size_t p = records_[r].first; p < records_[r].second;) {
      const std::size_t n = profiles::space_len_at(text_, p, encoding_);
      if (n == 0) return false;
      p += n;
    }
    return true;
  }
  // The first word of record `r` and what follows the white space after it.
  std::pair<std::string_view, std::string_view> split_record(std::size_t r) const {
    // Plain variables, not a structured binding: clang 14 cannot capture bindings in a lambda.
    const std::size_t first = records_[r].first;
    const std::size_t end = records_[r].second;
    const auto skip = [&](std::size_t p, bool space) {
      while (p < end) {
        const std::size_t n = profiles::space_len_at(text_, p, encoding_);
        if ((n > 0) != space) break;
        p += n > 0 ? n : 1;
      }
      return p;
    };
    const std::size_t word = skip(first, true);
    const std::size_t word_end = skip(word, false);
    const std::size_t rest = skip(word_end, true);
    return {text_.substr(word, word_end - word), text_.substr(rest, end - rest)};
  }
  std::size_t record_of(std::size_t pos) const {
    const auto it = std::upper_bound(records_.begin(), records_.end(), pos,
                                     [](std::size_t p, const auto& rec) { return p < rec.first; });
    return static_cast<std::size_t>(it - records_.begin()) - 1;
  }

  std::string_view text_;
  profiles::Encoding encoding_;
  std::vector<std::pair<std::size_t, std::size_t>> records_;
  std::vector<std::size_t> next_;
  std::vector<std::pair<std::size_t, std::size_t>> ranges_;
};

// True when the EXEC PARM names the host ("host [port] [(options]"), so that
// the first record of the input is the user id. An option-only PARM ("(EXIT",
// "-d") leaves the host to the input.
bool host_in_parm(const Step& step) {
  const std::string parm = profiles::parm_text(step, " ");
  const std::string_view before_options = std::string_view(parm).substr(0, parm.find('('));
  const auto [word, rest] = text::split_once_ws(before_options);
  return !word.empty() && word.front() != '-';
}

}  // namespace

namespace profiles {

std::string mask_ftp_input(std::string_view control, bool host_given) {
  if (control.empty()) return {};
  const auto& re = built_once<Patterns>();
  // A lone CR ends a record as a LF does; the copy keeps every offset.
  std::string lines(control);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == '\r' && (i + 1 == lines.size() || lines[i + 1] != '\n')) lines[i] = '\n';
  }
  const Encoding encoding = encoding_of(lines);
  Masker masker{lines, encoding};
  re.LOGIN_USER.for_each(lines, [&](const Hit& hit) {
    const std::string_view user_id = hit.text(1);
    masker.mask_after(static_cast<std::size_t>(user_id.data() - lines.data()) + user_id.size());
  });
  re.PASS.for_each(lines, [&](const Hit& hit) { masker.mask_after(hit.end()); });
  masker.mask_bare_logins(host_given);
  return masker.result(control);
}

}  // namespace profiles

std::string mask_ftp_passwords(std::string_view control) { return profiles::mask_ftp_input(control, false); }

ProgramAnalysis FTPProfile::analyze(const Step& step) const {
  const auto& re = profiles::built_once<Patterns>();
  // The notes are read from the masked text, so a password record never
  // becomes one, whatever it says.
  const std::string control = profiles::mask_ftp_input(_sysin_text(step), host_in_parm(step));

  std::vector<std::string> notes;
  const auto shown = [](std::string_view piece) { return profiles::shown(piece); };
  if (const auto hit = re.OPEN.search(control)) notes.push_back("OPEN " + shown(hit->text(1)));
  if (const auto hit = re.USER.search(control)) notes.push_back("USER " + shown(hit->text(1)));
  re.TRANSFER.for_each(control, [&](const Hit& hit) {
    notes.push_back(text::upper_ascii(hit.text(1)) + " " + shown(hit.text(2)));
  });
  if (const auto hit = re.MODE.search(control)) notes.push_back(text::upper_ascii(hit->text(1)));

  std::string summary =
      profiles::count_summary("FTP", notes.size(), "subcommand(s)", "with no recognised SYSIN subcommands");
  return profiles::make_analysis("FTP", step, std::move(summary), std::move(notes), {}, control);
}

}  // namespace corvane
