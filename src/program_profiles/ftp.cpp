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
  Pattern TRANSFER{R"(^\s*(PUT|GET|MPUT|MGET)\s+(\S+))", profiles::kStatementFlags};
  Pattern MODE{R"(^\s*(ASCII|BINARY)\b)", profiles::kStatementFlags};
  Pattern PASS{R"(^\s*PASS\b)", profiles::kStatementFlags};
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

constexpr std::string_view kMask = "********";

// The records of a control text and the byte ranges to mask in them.
class Masker {
 public:
  explicit Masker(std::string_view text) : text_(text) {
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
    const std::size_t p = text::skip_space(text_.substr(0, records_[r].second), point);
    if (p < records_[r].second) {
      ranges_.push_back({p, records_[r].second});
    } else if (const std::size_t n = next_[r + 1]; n < records_.size()) {
      ranges_.push_back(records_[n]);
    }
  }

  // A login made of bare records from record `r` on: the host or the user id,
  // then the user id and the password, in one record or in several, up to the
  // first record that begins with a subcommand. Which word is the user id
  // cannot be told without the host, so everything after the first word is
  // masked. Returns the record where the login ended.
  std::size_t mask_bare_login(std::size_t r) {
    bool first = true;
    for (r = next_[r]; r < records_.size(); r = next_[r + 1]) {
      const auto [word, rest] = text::split_once_ws(record(r));
      if (is_subcommand(word)) break;
      if (first) {
        if (!rest.empty()) ranges_.push_back({static_cast<std::size_t>(rest.data() - text_.data()), records_[r].second});
        first = false;
      } else {
        ranges_.push_back(records_[r]);
      }
    }
    return r;
  }

  // The logins of bare records: at the start of the text and after every OPEN.
  void mask_bare_logins() {
    std::size_t r = mask_bare_login(0);
    for (; r < records_.size(); ++r) {
      const auto [word, rest] = text::split_once_ws(record(r));
      if (text::iequals(word, "OPEN")) r = mask_bare_login(r + 1) - 1;
    }
  }

  // The text with every range replaced by kMask, overlapping ranges by one.
  std::string result() {
    std::sort(ranges_.begin(), ranges_.end());
    std::string out;
    out.reserve(text_.size());
    std::size_t pos = 0;
    for (std::size_t i = 0; i < ranges_.size();) {
      auto [begin, end] = ranges_[i];
      for (++i; i < ranges_.size() && ranges_[i].first < end; ++i) end = std::max(end, ranges_[i].second);
      out.append(text_.substr(pos, begin - pos));
      out.append(kMask);
      pos = end;
    }
    out.append(text_.substr(pos));
    return out;
  }

 private:
  std::string_view record(std::size_t r) const {
    return text_.substr(records_[r].first, records_[r].second - records_[r].first);
  }
  bool blank(std::size_t r) const { return text::strip(record(r)).empty(); }
  std::size_t record_of(std::size_t pos) const {
    const auto it = std::upper_bound(records_.begin(), records_.end(), pos,
                                     [](std::size_t p, const auto& rec) { return p < rec.first; });
    return static_cast<std::size_t>(it - records_.begin()) - 1;
  }

  std::string_view text_;
  std::vector<std::pair<std::size_t, std::size_t>> records_;
  std::vector<std::size_t> next_;
  std::vector<std::pair<std::size_t, std::size_t>> ranges_;
};

}  // namespace

std::string mask_ftp_passwords(std::string_view control) {
  const auto& re = profiles::built_once<Patterns>();
  Masker masker{control};
  re.USER.for_each(control, [&](const Hit& hit) {
    const std::string_view user_id = hit.text(1);
    masker.mask_after(static_cast<std::size_t>(user_id.data() - control.data()) + user_id.size());
  });
  re.PASS.for_each(control, [&](const Hit& hit) { masker.mask_after(hit.end()); });
  masker.mask_bare_logins();
  return masker.result();
}

ProgramAnalysis FTPProfile::analyze(const Step& step) const {
  const auto& re = profiles::built_once<Patterns>();
  const std::string_view control = _sysin_text(step);

  std::vector<std::string> notes;
  if (const auto hit = re.OPEN.search(control)) notes.push_back("OPEN " + std::string(hit->text(1)));
  if (const auto hit = re.USER.search(control)) notes.push_back("USER " + std::string(hit->text(1)));
  re.TRANSFER.for_each(control, [&](const Hit& hit) {
    notes.push_back(text::upper_ascii(hit.text(1)) + " " + std::string(hit.text(2)));
  });
  if (const auto hit = re.MODE.search(control)) notes.push_back(text::upper_ascii(hit->text(1)));

  std::string summary =
      profiles::count_summary("FTP", notes.size(), "subcommand(s)", "with no recognised SYSIN subcommands");
  return profiles::make_analysis("FTP", step, std::move(summary), std::move(notes), {},
                                 control.empty() ? std::string() : mask_ftp_passwords(control));
}

}  // namespace corvane
