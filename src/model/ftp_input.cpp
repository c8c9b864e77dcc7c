// FTP input: the logins of the FTP client's input, masked.
#include "corvane/model/ftp_input.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "corvane/base/text.hpp"

namespace corvane {

namespace {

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

// The byte length of the separator at `pos` (< size): white space, or a
// control character, which the client reads as a blank (a NUL or tab between
// a user id and its password must not join them into one word). A stray NEL
// or NBSP byte of a text that is not UTF-8 is its Latin-1 blank.
std::size_t gap_len(std::string_view text, std::size_t pos) noexcept {
  const auto b = static_cast<unsigned char>(text[pos]);
  if (b < 0x20 || b == 0x7F) return 1;
  if (const std::size_t n = text::space_len_at(text, pos)) return n;
  if ((b == 0x85 || b == 0xA0) && text::decode_at(text, pos).second == 1) return 1;
  return 0;
}

bool is_word_byte(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// A word of a record: where it starts and ends.
struct Word {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The records of a control text and the byte ranges to mask in them.
class Masker {
 public:
  // `text` is the control text with every line end a "\n".
  explicit Masker(std::string_view text) : text_(text) {
    std::size_t begin = 0;
    while (true) {
      const std::size_t nl = text.find('\n', begin);
      const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
      records_.push_back({begin, end});
      if (nl == std::string_view::npos) break;
      begin = nl + 1;
    }
    // next_[r]: the first record at or after r that holds more than separators.
    next_.assign(records_.size() + 1, records_.size());
    for (std::size_t r = records_.size(); r-- > 0;) next_[r] = blank(r) ? next_[r + 1] : r;
  }

  // The USER and PASS subcommands, plain or sent through QUOTE: what follows
  // the user id of a USER, the operand of a PASS. A USER's user id may stand
  // on a later record; the records up to it are never read as subcommands.
  void mask_login_subcommands() {
    std::size_t resume = 0;
    for (std::size_t r = next_[0]; r < records_.size(); r = next_[r + 1]) {
      Word word = first_word(r);
      if (word.begin < resume) continue;
      if (text::iequals(text_of(word), "QUOTE")) {
        const auto second = word_after(word.end);
        if (!second) continue;
        word = *second;
      }
      if (text::iequals(text_of(word), "USER")) {
        if (const auto user_id = word_after(word.end)) {
          mask_after(user_id->end);
          resume = user_id->end;
        }
      } else if (text::istarts_with(text_of(word), "PASS") &&
                 (word.end - word.begin == 4 || !is_word_byte(text_[word.begin + 4]))) {
        mask_after(word.begin + 4);
      }
    }
  }

  // The logins of bare records: at the start of the text and after every OPEN.
  void mask_bare_logins(bool host_given) {
    std::size_t r = mask_bare_login(0, host_given);
    for (; r < records_.size(); ++r) {
      if (text::iequals(text_of(first_word(r)), "OPEN")) r = mask_bare_login(r + 1, true) - 1;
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
  // The end of a record without the CR of a CRLF line end, which stays whole.
  std::size_t content_end(std::size_t r) const {
    const auto [begin, end] = records_[r];
    return end > begin && text_[end - 1] == '\r' ? end - 1 : end;
  }
  std::size_t skip(std::size_t p, std::size_t end, bool gaps) const {
    while (p < end) {
      const std::size_t n = gap_len(text_, p);
      if ((n > 0) != gaps) break;
      p += n > 0 ? n : 1;
    }
    return p;
  }
  bool blank(std::size_t r) const { return skip(records_[r].first, content_end(r), true) == content_end(r); }
  std::string_view text_of(Word w) const { return text_.substr(w.begin, w.end - w.begin); }
  Word first_word(std::size_t r) const {
    const std::size_t begin = skip(records_[r].first, content_end(r), true);
    return {begin, skip(begin, content_end(r), false)};
  }
  // The next word after `pos`, on its record or a later one.
  std::optional<Word> word_after(std::size_t pos) const {
    std::size_t r = record_of(pos);
    std::size_t begin = skip(pos, content_end(r), true);
    if (begin == content_end(r)) {
      r = next_[r + 1];
      if (r >= records_.size()) return std::nullopt;
      return first_word(r);
    }
    return Word{begin, skip(begin, content_end(r), false)};
  }
  // Masks what follows `point` on its record, or, when only separators follow
  // it there, the next record that is not blank.
  void mask_after(std::size_t point) {
    const std::size_t r = record_of(point);
    const std::size_t p = skip(point, content_end(r), true);
    if (p < content_end(r)) {
      ranges_.push_back({p, content_end(r)});
    } else if (const std::size_t n = next_[r + 1]; n < records_.size()) {
      ranges_.push_back(whole(n));
    }
  }
  std::pair<std::size_t, std::size_t> whole(std::size_t r) const { return {records_[r].first, content_end(r)}; }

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
      const Word word = first_word(r);
      const std::size_t rest = skip(word.end, content_end(r), true);
      const bool alone = rest == content_end(r);
      const bool password = password_next && !is_login_subcommand(text_of(word));
      if (!password && is_subcommand(text_of(word))) break;
      if (index == 0) {
        if (!alone) ranges_.push_back({rest, content_end(r)});
      } else {
        ranges_.push_back(whole(r));
      }
      // The record after a user-id record that holds the user id alone.
      password_next = alone && (index == 0 || (index == 1 && !host_given));
    }
    return r;
  }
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

// The EXEC PARM of `step` as one text, a parenthesised PARM's items joined by blanks.
std::string parm_of(const Step& step) {
  const ParamValue* parm = step.parameters.find("PARM");
  if (!parm) return {};
  if (const auto* text = as_text(*parm)) return *text;
  std::string out;
  if (const auto* list = as_list(*parm)) {
    for (const auto& item : *list) out += (out.empty() ? "" : " ") + item;
  }
  return out;
}

// True when `operands` of a TSO FTP command name the host: then the input
// that follows begins with the user id.
bool names_host(std::string_view operands) {
  const auto [word, rest] = text::split_once_ws(operands);
  return !word.empty() && word.front() != '(' && word.front() != '-';
}

bool is_tso_batch(std::string_view program) {
  return text::iequals(program, "IKJEFT01") || text::iequals(program, "IKJEFT1A") ||
         text::iequals(program, "IKJEFT1B");
}

// Calls `fn(begin, next, operands)` for each record of SYSTSIN whose first
// word is the FTP command: the record's offset, the offset after its line end
// and the operands of the command.
template <class Fn>
void for_each_ftp_command(std::string_view systsin, Fn&& fn) {
  for (std::size_t begin = 0; begin <= systsin.size();) {
    std::size_t end = systsin.find('\n', begin);
    const std::size_t next = end == std::string_view::npos ? systsin.size() : end + 1;
    if (end == std::string_view::npos) end = systsin.size();
    const auto [word, operands] = text::split_once_ws(systsin.substr(begin, end - begin));
    if (text::iequals(word, "FTP")) fn(begin, next, operands);
    if (next >= systsin.size()) break;
    begin = next;
  }
}

// SYSTSIN with the FTP client's input masked: from each FTP command on, the
// records that follow it are FTP input.
std::string masked_systsin(std::string_view systsin) {
  std::string out;
  std::size_t segment = std::string_view::npos;  // where the current FTP input begins
  bool segment_host = false;
  const auto flush = [&](std::size_t end) {
    if (segment == std::string_view::npos) return;
    out.append(mask_ftp_input(systsin.substr(segment, end - segment), segment_host));
  };
  for_each_ftp_command(systsin, [&](std::size_t begin, std::size_t next, std::string_view operands) {
    if (segment == std::string_view::npos) {
      out.append(systsin.substr(0, begin));
    } else {
      flush(begin);
    }
    out.append(systsin.substr(begin, next - begin));
    segment = next;
    segment_host = names_host(operands);
  });
  if (segment == std::string_view::npos) return std::string(systsin);
  flush(systsin.size());
  return out;
}

// The FTP command a TSO batch step's SYSTSIN runs first: whether it names the
// host, or nothing when SYSTSIN runs no FTP.
std::optional<bool> tso_ftp_host_given(const Step& step) {
  const auto systsin = step.get_dd("SYSTSIN");
  if (!systsin || !systsin->inline_data) return std::nullopt;
  std::optional<bool> host_given;
  for_each_ftp_command(*systsin->inline_data, [&](std::size_t, std::size_t, std::string_view operands) {
    if (!host_given) host_given = names_host(operands);
  });
  return host_given;
}

// True when a record of `data` begins with OPEN, USER or PASS (QUOTE USER and
// QUOTE PASS included): subcommands only FTP input holds.
bool has_connect_subcommand(std::string_view data) {
  for (std::size_t begin = 0; begin < data.size();) {
    std::size_t end = data.find('\n', begin);
    if (end == std::string_view::npos) end = data.size();
    auto [word, rest] = text::split_once_ws(data.substr(begin, end - begin));
    if (text::iequals(word, "QUOTE")) word = text::split_once_ws(rest).first;
    if (text::iequals(word, "OPEN") || is_login_subcommand(word)) return true;
    begin = end + 1;
  }
  return false;
}

}  // namespace

std::string mask_ftp_input(std::string_view control, bool host_given) {
  if (control.empty()) return {};
  // A lone CR ends a record as a LF does; the copy keeps every offset.
  std::string lines(control);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == '\r' && (i + 1 == lines.size() || lines[i + 1] != '\n')) lines[i] = '\n';
  }
  Masker masker{lines};
  masker.mask_login_subcommands();
  masker.mask_bare_logins(host_given);
  return masker.result(control);
}

bool ftp_host_in_parm(const Step& step) {
  const std::string parm = parm_of(step);
  const std::string_view before_options = std::string_view(parm).substr(0, parm.find('('));
  const auto [word, rest] = text::split_once_ws(before_options);
  return !word.empty() && word.front() != '-';
}

std::string_view ftp_input_ddname(const Step& step) { return step.get_dd("INPUT") ? "INPUT" : "SYSIN"; }

std::string mask_ftp_logins(const Step& step, std::string_view ddname, std::string_view data,
                            std::optional<std::string_view> given_program) {
  const std::string_view program =
      given_program ? *given_program : step.program ? std::string_view(*step.program) : std::string_view();
  // An override of a procedure call ("PSTEP.SYSIN") is read by a step of the
  // procedure, whose program the call does not show.
  const std::size_t dot = ddname.rfind('.');
  if (dot != std::string_view::npos) ddname.remove_prefix(dot + 1);
  if (text::iequals(program, "FTP")) return mask_ftp_input(data, ftp_host_in_parm(step));
  if (program.empty() && !given_program && step.is_procedure()) {
    // INPUT is the client's own DD; SYSIN is read as its input when it holds
    // a login or connect subcommand, so that other programs' control text
    // keeps its records.
    if (text::iequals(ddname, "SYSTSIN")) return masked_systsin(data);
    const bool ftp_input =
        text::iequals(ddname, "INPUT") || (text::iequals(ddname, "SYSIN") && has_connect_subcommand(data));
    return ftp_input ? mask_ftp_input(data, false) : std::string(data);
  }
  if (!is_tso_batch(program)) return std::string(data);
  if (text::iequals(ddname, "SYSTSIN")) return masked_systsin(data);
  const auto host_given = tso_ftp_host_given(step);
  return host_given ? mask_ftp_input(data, *host_given) : std::string(data);
}

}  // namespace corvane
