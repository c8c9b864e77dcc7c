// Record reading: card-image columns, comments fields and in-stream data.
#include "corvane/reading/records.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "corvane/reading/continuation_handler.hpp"
#include "reading/record_views.hpp"
#include "base/byte_scan.hpp"
#include "corvane/base/text.hpp"

namespace corvane {
namespace {

inline bool starts_with(std::string_view s, std::string_view p) noexcept { return s.starts_with(p); }

// First word of `s` for the statement test: up to white space, "=" or "(".
std::string_view keyword_of(std::string_view s) {
  return s.substr(0, text::find_any_byte<' ', '\t', '=', '('>(s, 0));
}

std::size_t skip_blanks(std::string_view s, std::size_t i) { return text::skip_any_byte<' ', '\t'>(s, i); }

std::size_t skip_word(std::string_view s, std::size_t i) { return text::find_any_byte<' ', '\t'>(s, i); }

// Position just past a standalone THEN in `s` at or after `from`, or npos.
std::size_t find_then(std::string_view s, std::size_t from) {
  for (std::size_t i = from; i + 4 <= s.size(); ++i) {
    if (!text::iequals(s.substr(i, 4), "THEN")) continue;
    const bool left_ok = i == 0 || text::is_blank_or_tab(s[i - 1]) || s[i - 1] == ')';
    const bool right_ok = i + 4 == s.size() || text::is_blank_or_tab(s[i + 4]);
    if (left_ok && right_ok) return i + 4;
  }
  return std::string_view::npos;
}

// Scans an operand field from `i`, honouring apostrophes (a doubled one is
// literal), and returns the position of the first blank outside them.
std::size_t scan_operands(std::string_view s, std::size_t i, bool& in_quotes) {
  for (; i < s.size(); ++i) {
    if (in_quotes) {
      const void* q = std::memchr(s.data() + i, '\'', s.size() - i);
      if (q == nullptr) return s.size();
      i = static_cast<std::size_t>(static_cast<const char*>(q) - s.data());
    } else {
      i = text::find_any_byte<'\'', ' ', '\t'>(s, i);
      if (i == s.size()) return i;
    }
    const char c = s[i];
    if (c == '\'') {
      if (in_quotes && i + 1 < s.size() && s[i + 1] == '\'') {
        ++i;
        continue;
      }
      in_quotes = !in_quotes;
    } else if (!in_quotes && text::is_blank_or_tab(c)) {
      return i;
    }
  }
  return s.size();
}

using detail::Carry;
using detail::DataKind;

// True when an unnamed record that nothing carries over to starts a statement
// of an operation the reader does not model ("// JOBGROUP NAME=G1,"): a bare
// word followed by operands, after one blank or more than fourteen, where the
// merge takes a record as a statement of its own rather than as the operands
// of the one before. Its operand field then starts after the word.
bool opens_unmodelled_statement(std::string_view rec, std::size_t op_start, std::string_view word) noexcept {
  const std::size_t blanks = op_start - 2;
  if (word.empty() || (blanks > 1 && blanks <= 14)) return false;
  const std::size_t word_end = op_start + word.size();
  return word_end < rec.size() && text::is_blank_or_tab(rec[word_end]) && skip_blanks(rec, word_end) < rec.size();
}

struct ScanResult {
  std::size_t keep = 0;          // bytes of the record to keep
  bool new_statement = false;
  std::string_view operation;    // for a new statement
  std::size_t operand_start = 0;
  std::size_t lead_end = 0;      // past the blanks after "//", where the name field is blank
};

// Decides where one statement record's operand field ends and updates `carry`.
ScanResult scan_statement(std::string_view rec, Carry& carry) {
  ScanResult r;
  const std::string_view content = rec.substr(2);
  const bool named = !content.empty() && !text::is_blank_or_tab(content[0]);
  const bool carried = carry.continuing || carry.in_quotes || carry.in_if;
  std::size_t p = 2;
  if (named || !carried) {
    std::size_t i = named ? skip_word(rec, 2) : 2;
    i = skip_blanks(rec, i);
    if (!named) r.lead_end = i;
    const std::size_t op_start = i;
    const std::string_view word = keyword_of(rec.substr(op_start));
    const std::size_t word_end = op_start + word.size();
    if (!named && !ContinuationLineHandler::is_jcl_keyword(word) && !opens_unmodelled_statement(rec, op_start, word)) {
      // "//   DSN=X": the merge joins such a record to the statement before it.
      p = op_start;
      carry = Carry{};
    } else {
      carry = Carry{};
      r.new_statement = true;
      // The operation runs on past an "=" or "(" to its first blank.
      const std::size_t op_end =
          word_end < rec.size() && !text::is_blank_or_tab(rec[word_end]) ? skip_word(rec, word_end) : word_end;
      r.operation = rec.substr(op_start, op_end - op_start);
      // `word` is also the operation's keyword: both end at its first blank.
      if (text::iequals(word, "IF")) {
        const std::size_t then_end = find_then(rec, op_start + 2);
        if (then_end == std::string_view::npos) {
          carry.in_if = true;
          r.keep = rec.size();
        } else {
          r.keep = then_end;
        }
        return r;
      }
      if (text::iequals(word, "ELSE") || text::iequals(word, "ENDIF") || text::iequals(word, "PEND") ||
          text::iequals(word, "THEN")) {
        r.keep = op_end;
        return r;
      }
      p = skip_blanks(rec, op_end);
      r.operand_start = p;
      if (p >= rec.size()) {
        r.keep = op_end;
        return r;
      }
    }
  } else if (carry.in_if) {
    const std::size_t then_end = find_then(rec, 2);
    if (then_end == std::string_view::npos) {
      r.keep = rec.size();
    } else {
      r.keep = then_end;
      carry.in_if = false;
    }
    return r;
  } else {
    if (!carry.in_quotes) p = r.lead_end = skip_blanks(rec, 2);
  }
  bool in_quotes = carry.in_quotes;
  r.keep = scan_operands(rec, p, in_quotes);
  carry.in_quotes = in_quotes;
  const std::string_view kept = text::rstrip(rec.substr(0, r.keep));
  carry.continuing = !in_quotes && !kept.empty() && kept.back() == ',';
  return r;
}

// The in-stream kind of a DD statement from its operand field ("*", "DATA").
DataKind in_stream_kind(std::string_view operands) {
  auto ends_token = [&](std::size_t n) {
    return operands.size() == n || operands[n] == ',' || text::is_blank_or_tab(operands[n]);
  };
  if (!operands.empty() && operands[0] == '*' && ends_token(1)) return DataKind::Star;
  if (text::istarts_with(operands, "DATA") && ends_token(4)) return DataKind::Data;
  return DataKind::None;
}

// The DLM= value of an operand field, unquoted, or nothing. The keyword
// follows a comma or a blank: "/*XMIT NODE2 DLM=ZZ" writes it after the node,
// with blanks around its "=" if it likes.
std::optional<std::string> find_dlm(std::string_view operands) {
  bool in_quotes = false;
  for (std::size_t i = 0; i < operands.size(); ++i) {
    const char c = operands[i];
    if (c == '\'') {
      in_quotes = !in_quotes;
      continue;
    }
    if (in_quotes || (i > 0 && operands[i - 1] != ',' && !text::is_blank_or_tab(operands[i - 1]))) continue;
    if (!text::istarts_with(operands.substr(i), "DLM")) continue;
    std::size_t j = skip_blanks(operands, i + 3);
    if (j >= operands.size() || operands[j] != '=') continue;
    j = skip_blanks(operands, j + 1);
    std::string value;
    if (j < operands.size() && operands[j] == '\'') {
      for (++j; j < operands.size(); ++j) {
        if (operands[j] == '\'') {
          if (j + 1 < operands.size() && operands[j + 1] == '\'') {
            value += '\'';
            ++j;
            continue;
          }
          break;
        }
        value += operands[j];
      }
    } else {
      while (j < operands.size() && operands[j] != ',' && !text::is_blank_or_tab(operands[j])) value += operands[j++];
    }
    if (!value.empty()) return value;
  }
  return std::nullopt;
}


// Card-image columns: in a statement record of at most 80 characters, columns
// 73-80 are the sequence field and column 72 the continuation mark. Returns the
// record without them and whether column 72 held a mark.
std::string_view card_columns_by_char(std::string_view rec, bool& col72_mark);

// Inline for the plain card image, which nearly every record is.
inline std::string_view card_columns(std::string_view rec, bool& col72_mark) {
  col72_mark = false;
  if (rec.size() <= 71) return rec;
  if (rec.size() <= 80 && text::is_ascii(rec)) {
    // A plain card image: columns are bytes.
    col72_mark = text::space_len_at(rec, 71) == 0;
    return rec.substr(0, 71);
  }
  return card_columns_by_char(rec, col72_mark);
}

std::string_view card_columns_by_char(std::string_view rec, bool& col72_mark) {
  const std::size_t chars = text::char_length(rec);
  if (chars > 80 || chars <= 71) return rec;
  const std::size_t cut = text::byte_offset_of_char(rec, 71);
  const std::size_t after72 = text::byte_offset_of_char(rec, 72);
  col72_mark = !text::strip(rec.substr(cut, after72 - cut)).empty();
  return rec.substr(0, cut);
}

// True for a card image blank in columns 1-72 that holds a sequence number.
bool blank_card(std::string_view rec) {
  bool col72_mark = false;
  return text::strip(card_columns(rec, col72_mark)).empty() && !col72_mark;
}

// True when `rec` is the JES2 statement "/*" + `command` (any case), alone or
// followed by white space.
bool is_jes_command(std::string_view rec, std::string_view command) noexcept {
  if (!starts_with(rec, "/*") || !text::istarts_with(rec.substr(2), command)) return false;
  const std::size_t end = 2 + command.size();
  return rec.size() == end || text::space_len_at(rec, end) != 0;
}

// True for the JES3 statement "//*DATASET" (any case), alone or followed by
// white space: the records after it, up to "//*ENDDATASET", are its data.
bool is_jes3_dataset(std::string_view rec) noexcept {
  constexpr std::string_view kWord = "//*DATASET";
  if (!text::istarts_with(rec, kWord)) return false;
  return rec.size() == kWord.size() || text::space_len_at(rec, kWord.size()) != 0;
}

}  // namespace

std::string_view input_text(std::string_view text) noexcept {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  // A text copied from a DOS file may end with the end-of-file byte, alone on
  // a last record or after the last statement.
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
  if (end == 0 || text[end - 1] != '\x1A') return text;
  while (end > 0 && text[end - 1] == '\x1A') --end;
  return text.substr(0, end);
}

std::vector<std::string_view> split_records(std::string_view text) {
  std::vector<std::string_view> out;
  detail::RecordCursor cursor(text);
  for (std::string_view rec; cursor.next(rec);) out.push_back(rec);
  return out;
}

std::string strip_statement_comments(std::string_view record) {
  if (!starts_with(record, "//")) return std::string(record);
  Carry carry;
  const ScanResult r = scan_statement(record, carry);
  return std::string(text::rstrip(record.substr(0, r.keep)));
}

namespace detail {

std::string_view card_text(std::string_view record) {
  bool col72_mark = false;
  return card_columns(record, col72_mark);
}

// Only a text without line feeds is searched for a carriage return: with
// them, the byte before each line feed is looked at instead.
RecordCursor::RecordCursor(std::string_view text) noexcept
    : text_(text),
      lf_(text.find('\n')),
      cr_only_(lf_ == std::string_view::npos && !text.empty() &&
               std::memchr(text.data(), '\r', text.size()) != nullptr) {}

RecordReader::RecordReader(std::string_view text, PreparedText& out) : out_(out), cursor_(input_text(text)) {}

// In-stream data is taken as one block: its end (the delimiter, or a
// statement where one ends it) is found first, and the text is copied once.
// `from` stands before its first record; the records it masks are then
// returned as "" and the reader goes on after them.
void RecordReader::start_data(RecordCursor from, DataKind kind, std::optional<std::string> dlm, bool implicit) {
  DataBlock block;
  block.implicit = implicit;
  block.statement_line = implicit ? 0 : pending_line_;
  block.delimiter = dlm ? *dlm : "/*";
  const bool statements_end = kind == DataKind::Star || implicit;
  RecordCursor at = from;   // stands before the record `rec`
  RecordCursor after = from;
  std::string_view first_rec;
  std::string_view last_rec;
  bool delimiter_record = false;
  std::size_t count = 0;
  for (std::string_view rec; after.next(rec); at = after) {
    if (!rec.empty()) {
      if (dlm ? starts_with(rec, *dlm) : starts_with(rec, "/*")) {
        block.terminated = true;
        // "/*EOF" ends the data as any "/*" does, and the input with it.
        delimiter_record = dlm || !is_jes_command(rec, "EOF");
        break;
      }
      if (statements_end && starts_with(rec, "//")) break;
      if (implicit && starts_with(rec, "/*")) break;
    }
    if (count++ == 0) first_rec = rec;
    last_rec = rec;
  }
  block.record_count = count;
  if (count != 0) {
    const char* begin = first_rec.data();
    const std::string_view span(begin, static_cast<std::size_t>(last_rec.data() - begin) + last_rec.size());
    if (std::memchr(span.data(), '\r', span.size()) == nullptr) {
      // Records split at line feeds only: the span is the records joined by them.
      block.text.assign(span);
    } else {
      RecordCursor again = from;
      std::string_view rec;
      for (std::size_t k = 0; k < count && again.next(rec); ++k) {
        if (k != 0) block.text += '\n';
        block.text.append(rec);
      }
    }
  }
  cursor_ = delimiter_record ? after : at;
  masked_ = count + (delimiter_record ? 1 : 0);
  // No records are no block, whatever ended them: one blank record is a
  // block of one record whose text is empty.
  if (count != 0) out_.data_blocks.emplace(line_ + 1, std::move(block));
}

bool RecordReader::next(std::string_view& record) {
  for (;;) {
    if (masked_ != 0) {
      --masked_;
      ++line_;
      record = {};
      return true;
    }
    if (done_) return false;
    std::string_view raw;
    if (!cursor_.next(raw)) {
      done_ = true;
      return false;
    }
    if (starts_with(raw, "//") && !starts_with(raw, "//*")) {
      ++line_;
      bool mark = false;
      std::string_view rec = card_columns(raw, mark);
      if (comment_continues_ && rec.size() > 2 && text::is_blank_or_tab(rec[2]) &&
          !ContinuationLineHandler::is_jcl_keyword(keyword_of(text::lstrip(rec.substr(2))))) {
        // The comments field of the previous statement continues here.
        owned_.assign("//*");
        owned_.append(rec.substr(2));
        record = owned_;
        comment_continues_ = mark;
        return true;
      }
      Carry& carry = carry_;
      const bool was_carried = carry.continuing || carry.in_quotes || carry.in_if;
      const ScanResult r = scan_statement(rec, carry);
      const std::string_view kept = rec.substr(0, r.keep);
      lead_end_ = r.lead_end <= kept.size() ? r.lead_end : 0;
      if (r.new_statement) {
        pending_kind_ = DataKind::None;
        const bool dd = text::iequals(r.operation, "DD");
        if (dd || text::iequals(r.operation, "XMIT")) {
          // The records an XMIT statement transmits are read as DD DATA reads
          // its data: "//" records included, up to DLM= or "/*".
          pending_kind_ = dd ? in_stream_kind(rec.substr(std::min(r.operand_start, rec.size()))) : DataKind::Data;
          pending_line_ = line_;
          // Only the operands of a statement that data follows are searched for DLM=.
          if (pending_kind_ != DataKind::None) {
            pending_operands_.assign(kept.substr(std::min(r.operand_start, kept.size())));
          }
        }
      } else if (pending_kind_ != DataKind::None && was_carried) {
        pending_operands_.append(text::lstrip(kept.substr(2)));
      }
      record = kept;
      const bool statement_open = carry.continuing || carry.in_quotes || carry.in_if;
      comment_continues_ = mark && !statement_open;
      if (!statement_open && pending_kind_ != DataKind::None) {
        const DataKind kind = pending_kind_;
        pending_kind_ = DataKind::None;
        start_data(cursor_, kind, find_dlm(pending_operands_), false);
      }
      return true;
    }
    comment_continues_ = false;
    if (starts_with(raw, "//*")) {
      // A comment statement may stand between the records of a continued
      // statement: a quoted string or an IF condition stays open across it.
      ++line_;
      record = raw;
      if (is_jes3_dataset(raw)) {
        pending_line_ = line_;
        start_data(cursor_, DataKind::Data, std::string(JES3_END_DATASET), false);
      }
      return true;
    }
    carry_ = Carry{};
    if (starts_with(raw, "/*")) {
      // JES2 statements are card images too: a sequence field is no operand.
      ++line_;
      bool mark = false;
      record = card_columns(raw, mark);
      if (is_jes_command(record, "EOF")) {
        done_ = true;
      } else if (is_jes_command(record, "XMIT")) {
        pending_line_ = line_;
        start_data(cursor_, DataKind::Data, find_dlm(record.substr(6)), false);
      }
      return true;
    }
    if (text::strip(raw).empty()) {
      ++line_;
      record = raw;
      return true;
    }
    if (blank_card(raw)) {
      // A sequence number alone is no data: the record is blank.
      ++line_;
      record = {};
      return true;
    }
    // Data with no DD * before it: the block starts at this record.
    start_data(cursor_.before(raw), DataKind::Star, std::nullopt, true);
  }
}

}  // namespace detail

PreparedText prepare_records(std::string_view text) {
  PreparedText out;
  detail::RecordReader reader(text, out);
  for (std::string_view rec; reader.next(rec);) out.records.emplace_back(rec);
  return out;
}

}  // namespace corvane
