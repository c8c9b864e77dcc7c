// Typed JES control statements; see jes_statements.hpp for the contracts.
#include "corvane/assembly/jes_statements.hpp"

#include <charconv>
#include <cstdint>
#include <ostream>
#include <typeinfo>
#include <utility>
#include <vector>

#include "assembly/arena_factories.hpp"
#include "corvane/base/text.hpp"

namespace corvane {
namespace {

// Operands that are not keyword=value stand under this prefix and a counter.
constexpr std::string_view kPositionalPrefix = "_pos";

// Writes the separator before the field, so `out` must already hold an earlier field; the callers
// here have written the name first.
void append_field(std::string& out, std::string_view field, const std::string& value) {
  out += ", ";
  out += field;
  out += '=';
  out += text::repr(value);
}

// An absent value is the bare word None and skips text::repr; a present one, even if empty, goes
// to the overload above.
void append_field(std::string& out, std::string_view field, const std::optional<std::string>& value) {
  if (value) {
    append_field(out, field, *value);
  } else {
    out += ", ";
    out += field;
    out += "=None";
  }
}

// Keyword operands "K=V, K2=V2" of JOBPARM and XMIT. Commas inside parentheses
// do not cut (a closing parenthesis never takes the depth below zero);
// apostrophes get no special treatment.
OrderedMap<std::string> _split_keyword_params(std::string_view params) {
  // For "a=1,(B,C),D=2" the commas at depth 0 cut three segments: A is stored with "1", "(B,C)"
  // has no '=' and goes under "_pos0", and D gets "2".
  OrderedMap<std::string> result;
  // Counts only the segments without '=': "A=1,X,Y" stores X under "_pos0" and Y under "_pos1".
  std::size_t positional = 0;
  // Each segment is stored as its comma is met, in order: no list of them is kept.
  const auto store = [&](std::string_view segment) {
    segment = text::strip(segment);
    // A segment of nothing but blanks is dropped before it can take a number, so "X,,Y" still
    // gives "_pos0" and "_pos1".
    if (segment.empty()) return;
    // The first '=' is the cut, so any later one stays in the value: "A=B=C" stores "B=C" under A.
    const std::size_t eq = segment.find('=');
    if (eq == std::string_view::npos) {
      result.set(std::string(kPositionalPrefix) + std::to_string(positional++), std::string(segment));
    } else {
      // Keys are upper-cased because the callers look up "DLM" and "DDNAME" in that spelling;
      // values are trimmed but keep their case.
      result.set(text::upper_ascii(text::strip(segment.substr(0, eq))),
                 std::string(text::strip(segment.substr(eq + 1))));
    }
  };
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < params.size(); ++i) {
    const char c = params[i];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      // Below zero, later commas would fail the depth test: in "A),B" the comma must still cut
      // after the stray parenthesis.
      if (depth > 0) --depth;
    } else if (c == ',' && depth == 0) {
      // A parenthesis left open keeps the depth above zero to the end, so "A=(1,B=2" is one
      // segment, with "(1,B=2" stored under A.
      store(params.substr(start, i - start));
      start = i + 1;
    }
  }
  // No comma follows the last segment, so it is stored here. After a trailing comma, or for empty
  // `params`, `start` equals the size; substr then gives an empty view, which `store` drops.
  store(params.substr(start));
  return result;
}

// An optionally signed run of ASCII decimal digits; nothing for anything else
// and for a number outside the 64-bit range.
std::optional<std::int64_t> parse_priority(std::string_view body) {
  // The sign is taken off by hand because from_chars accepts no plus sign, and no minus sign for
  // an unsigned type.
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  // Catches a lone "+" or "-" as well as an empty operand.
  if (body.empty()) return std::nullopt;
  // Every character must be a digit, so a second sign, an inner blank or a decimal point gives
  // nothing instead of a partly read number.
  for (char c : body) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Parse the magnitude as unsigned so that the most negative value still fits.
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), magnitude);
  // With only digits left, what can still fail is a magnitude beyond the unsigned 64-bit range,
  // which from_chars reports through `ec`.
  if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(INT64_MAX);
  // The negative side reaches one further than the positive: -9223372036854775808 has magnitude
  // kMax + 1, which has no positive std::int64_t counterpart to negate, so INT64_MIN is returned
  // directly.
  if (negative) {
    if (magnitude > kMax + 1) return std::nullopt;
    return magnitude == kMax + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  }
  // 9223372036854775808 without a minus sign is refused here, though the same digits with one are
  // accepted above.
  if (magnitude > kMax) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

// Turns a missing operand into an absent field, so that records hold nullopt rather than an empty
// string for it.
std::optional<std::string> text_or_nothing(std::string_view s) {
  if (s.empty()) return std::nullopt;
  return std::string(s);
}

}  // namespace

// ---- records ---------------------------------------------------------------

JESControlStatement::JESControlStatement(std::string name_, std::string raw_, int line_number_)
    : name(std::move(name_)), raw(std::move(raw_)), line_number(line_number_) {}

std::string_view JESControlStatement::record_type() const noexcept { return "JESControlStatement"; }

// Builds the frame shared by the records: type name, name, raw and line number, then whatever
// append_own_fields adds before the closing parenthesis. `type` takes part in operator== but is
// not printed.
std::string JESControlStatement::repr() const {
  std::string out(record_type());
  out += "(name=";
  out += text::repr(name);
  append_field(out, "raw", raw);
  out += ", line_number=";
  out += std::to_string(line_number);
  append_own_fields(out);
  out += ')';
  return out;
}

// Each derived record redefines this to copy its own type; a copy made here would keep only the
// base part. Clones come from std::make_shared, so the copy of a record built in an arena is not
// itself placed there.
std::shared_ptr<JESControlStatement> JESControlStatement::clone() const {
  return std::make_shared<JESControlStatement>(*this);
}

// The typeid test must stay ahead of fields_equal: the derived versions static_cast their argument
// to their own type without checking, and && stops before that call when the types differ.
bool operator==(const JESControlStatement& a, const JESControlStatement& b) {
  return typeid(a) == typeid(b) && a.name == b.name && a.raw == b.raw && a.line_number == b.line_number &&
         a.type == b.type && a.fields_equal(b);
}

// The base fields are already compared by operator==, so nothing is left to differ. A derived
// record that gains a field must redefine this, or records differing only in that field compare
// equal.
bool JESControlStatement::fields_equal(const JESControlStatement&) const { return true; }
// An override must start each field with its own ", ", since repr adds nothing between the line
// number and this text.
void JESControlStatement::append_own_fields(std::string&) const {}

// Printing goes through repr, so a signon record's operands stay out of streams too.
std::ostream& operator<<(std::ostream& os, const JESControlStatement& s) { return os << s.repr(); }

JobParmStatement::JobParmStatement(std::string name_, std::string raw_, int line_number_,
                                   OrderedMap<std::string> parameters_)
    : JESControlStatement(std::move(name_), std::move(raw_), line_number_), parameters(std::move(parameters_)) {}
std::string_view JobParmStatement::record_type() const noexcept { return "JobParmStatement"; }
std::shared_ptr<JESControlStatement> JobParmStatement::clone() const {
  return std::make_shared<JobParmStatement>(*this);
}
bool JobParmStatement::fields_equal(const JESControlStatement& other) const {
  // Dictionaries compare as mappings: the same entries, in whatever order.
  const auto& theirs = static_cast<const JobParmStatement&>(other).parameters;
  // With equal sizes and distinct keys, finding each of our entries in the other map is enough; no
  // second pass the other way is needed.
  if (parameters.size() != theirs.size()) return false;
  for (const auto& [key, value] : parameters) {
    const auto* v = theirs.find(key);
    if (!v || *v != value) return false;
  }
  return true;
}
// Prints the operands in the map's own order, so two records that fields_equal finds equal can
// still print differently.
void JobParmStatement::append_own_fields(std::string& out) const {
  out += ", parameters={";
  bool first = true;
  for (const auto& [key, value] : parameters) {
    if (!first) out += ", ";
    first = false;
    out += text::repr(key);
    out += ": ";
    out += text::repr(value);
  }
  out += '}';
}

RouteStatement::RouteStatement(std::string name_, std::string raw_, int line_number_,
                               std::optional<std::string> subcommand_, std::optional<std::string> destination_)
    : JESControlStatement(std::move(name_), std::move(raw_), line_number_),
      subcommand(std::move(subcommand_)),
      destination(std::move(destination_)) {}
std::string_view RouteStatement::record_type() const noexcept { return "RouteStatement"; }
std::shared_ptr<JESControlStatement> RouteStatement::clone() const { return std::make_shared<RouteStatement>(*this); }
bool RouteStatement::fields_equal(const JESControlStatement& other) const {
  const auto& o = static_cast<const RouteStatement&>(other);
  return subcommand == o.subcommand && destination == o.destination;
}
void RouteStatement::append_own_fields(std::string& out) const {
  append_field(out, "subcommand", subcommand);
  append_field(out, "destination", destination);
}

// `data` is not a constructor argument: it has to be filled in after the record is made.
XmitStatement::XmitStatement(std::string name_, std::string raw_, int line_number_,
                             std::optional<std::string> destination_, std::optional<std::string> dlm_)
    : JESControlStatement(std::move(name_), std::move(raw_), line_number_),
      destination(std::move(destination_)),
      dlm(std::move(dlm_)) {}
std::string_view XmitStatement::record_type() const noexcept { return "XmitStatement"; }
std::shared_ptr<JESControlStatement> XmitStatement::clone() const { return std::make_shared<XmitStatement>(*this); }
bool XmitStatement::fields_equal(const JESControlStatement& other) const {
  const auto& o = static_cast<const XmitStatement&>(other);
  return destination == o.destination && dlm == o.dlm && data == o.data;
}
// Destination and dlm print as None when absent, whereas `data` is left out altogether until it is
// set.
void XmitStatement::append_own_fields(std::string& out) const {
  append_field(out, "destination", destination);
  append_field(out, "dlm", dlm);
  if (data) append_field(out, "data", *data);
}

SignonStatement::SignonStatement(std::string name_, std::string raw_, int line_number_)
    : JESControlStatement(std::move(name_), std::move(raw_), line_number_) {}
std::string_view SignonStatement::record_type() const noexcept { return "SignonStatement"; }
// Replaces the whole frame of the base version and does not call append_own_fields, so a field
// added to this record appears only if written here. `raw` still holds the operands, and clone and
// operator== still use it.
std::string SignonStatement::repr() const {
  // A signon record's operands may carry a password, so its text form leaves them out.
  std::string out(record_type());
  out += "(name=";
  out += text::repr(name);
  out += ", line_number=";
  out += std::to_string(line_number);
  out += ')';
  return out;
}
std::shared_ptr<JESControlStatement> SignonStatement::clone() const {
  return std::make_shared<SignonStatement>(*this);
}

MessageStatement::MessageStatement(std::string name_, std::string raw_, int line_number_, std::string text_)
    : JESControlStatement(std::move(name_), std::move(raw_), line_number_), text(std::move(text_)) {}
std::string_view MessageStatement::record_type() const noexcept { return "MessageStatement"; }
std::shared_ptr<JESControlStatement> MessageStatement::clone() const {
  return std::make_shared<MessageStatement>(*this);
}
bool MessageStatement::fields_equal(const JESControlStatement& other) const {
  return text == static_cast<const MessageStatement&>(other).text;
}
void MessageStatement::append_own_fields(std::string& out) const { append_field(out, "text", text); }

NetacctStatement::NetacctStatement(std::string name_, std::string raw_, int line_number_,
                                   std::optional<std::string> account_)
    : JESControlStatement(std::move(name_), std::move(raw_), line_number_), account(std::move(account_)) {}
std::string_view NetacctStatement::record_type() const noexcept { return "NetacctStatement"; }
std::shared_ptr<JESControlStatement> NetacctStatement::clone() const {
  return std::make_shared<NetacctStatement>(*this);
}
bool NetacctStatement::fields_equal(const JESControlStatement& other) const {
  return account == static_cast<const NetacctStatement&>(other).account;
}
void NetacctStatement::append_own_fields(std::string& out) const { append_field(out, "account", account); }

NotifyStatement::NotifyStatement(std::string name_, std::string raw_, int line_number_,
                                 std::optional<std::string> destination_)
    : JESControlStatement(std::move(name_), std::move(raw_), line_number_), destination(std::move(destination_)) {}
std::string_view NotifyStatement::record_type() const noexcept { return "NotifyStatement"; }
std::shared_ptr<JESControlStatement> NotifyStatement::clone() const {
  return std::make_shared<NotifyStatement>(*this);
}
bool NotifyStatement::fields_equal(const JESControlStatement& other) const {
  return destination == static_cast<const NotifyStatement&>(other).destination;
}
void NotifyStatement::append_own_fields(std::string& out) const { append_field(out, "destination", destination); }

PriorityStatement::PriorityStatement(std::string name_, std::string raw_, int line_number_,
                                     std::optional<std::int64_t> value_)
    : JESControlStatement(std::move(name_), std::move(raw_), line_number_), value(value_) {}
std::string_view PriorityStatement::record_type() const noexcept { return "PriorityStatement"; }
std::shared_ptr<JESControlStatement> PriorityStatement::clone() const {
  return std::make_shared<PriorityStatement>(*this);
}
// Two operands that are not numbers both have an absent value and match here; operator== still
// tells them apart by `raw`.
bool PriorityStatement::fields_equal(const JESControlStatement& other) const {
  return value == static_cast<const PriorityStatement&>(other).value;
}
void PriorityStatement::append_own_fields(std::string& out) const {
  out += ", value=";
  out += value ? std::to_string(*value) : std::string("None");
}

Jes3RouteXeqStatement::Jes3RouteXeqStatement(std::string name_, std::string raw_, int line_number_,
                                             std::optional<std::string> node_)
    : JESControlStatement(std::move(name_), std::move(raw_), line_number_), node(std::move(node_)) {}
std::string_view Jes3RouteXeqStatement::record_type() const noexcept { return "Jes3RouteXeqStatement"; }
std::shared_ptr<JESControlStatement> Jes3RouteXeqStatement::clone() const {
  return std::make_shared<Jes3RouteXeqStatement>(*this);
}
bool Jes3RouteXeqStatement::fields_equal(const JESControlStatement& other) const {
  return node == static_cast<const Jes3RouteXeqStatement&>(other).node;
}
void Jes3RouteXeqStatement::append_own_fields(std::string& out) const { append_field(out, "node", node); }

Jes3DatasetStatement::Jes3DatasetStatement(std::string name_, std::string raw_, int line_number_,
                                           std::optional<std::string> ddname_)
    : JESControlStatement(std::move(name_), std::move(raw_), line_number_), ddname(std::move(ddname_)) {}
std::string_view Jes3DatasetStatement::record_type() const noexcept { return "Jes3DatasetStatement"; }
std::shared_ptr<JESControlStatement> Jes3DatasetStatement::clone() const {
  return std::make_shared<Jes3DatasetStatement>(*this);
}
// `data` counts too: a record whose data has been filled in no longer equals one parsed from the
// same line without it.
bool Jes3DatasetStatement::fields_equal(const JESControlStatement& other) const {
  const auto& o = static_cast<const Jes3DatasetStatement&>(other);
  return ddname == o.ddname && data == o.data;
}
void Jes3DatasetStatement::append_own_fields(std::string& out) const {
  append_field(out, "ddname", ddname);
  if (data) append_field(out, "data", *data);
}

// ---- parsing ---------------------------------------------------------------

namespace {

// Makes the typed statements, each on its own or from a parse's arena.
struct StatementMaker {
  // Borrowed, not owned. Null selects std::make_shared, which is what a default-constructed maker
  // uses.
  detail::ObjectArena* arena = nullptr;

  // The object and its control block both come through the arena's allocator. The std::string
  // members still use the standard allocator, so longer texts have heap storage of their own.
  template <typename T, typename... Args>
  std::shared_ptr<T> make(Args&&... args) const {
    if (arena != nullptr) return std::allocate_shared<T>(detail::ArenaAllocator<T>(*arena), std::forward<Args>(args)...);
    return std::make_shared<T>(std::forward<Args>(args)...);
  }
};

// Compares the command word, in any case, with the known ones and returns nullptr for anything
// else, so callers must test the result. Malformed operands do not cause a null: the statement is
// still made, with the affected field absent and the text kept in `raw`.
std::shared_ptr<JESControlStatement> parse_control(const StatementMaker& maker, std::string_view command,
                                                   std::string_view params, int line_number) {
  // The command word compared in place: an upper-cased copy would be made
  // for every statement only to be compared and dropped.
  const auto cmd_is = [command](std::string_view word) { return text::iequals(command, word); };
  const std::string_view body = text::strip(params);
  // The name keeps the spelling of the input, so statements from "route" and "ROUTE" compare
  // unequal. `name` and `raw` are moved from in whichever branch matches; `body` stays usable
  // there because it views the caller's text, not `raw`.
  std::string name(command);
  std::string raw(body);

  if (cmd_is("JOBPARM")) {
    return maker.make<JobParmStatement>(std::move(name), std::move(raw), line_number, _split_keyword_params(body));
  }
  if (cmd_is("ROUTE")) {
    // The first word is the subcommand and all the rest the destination: "print R5 X" gives
    // "PRINT" and "R5 X". Only the subcommand is upper-cased.
    const auto [first, rest] = text::split_once_ws(body);
    std::optional<std::string> subcommand;
    if (!first.empty()) subcommand = text::upper_ascii(first);
    return maker.make<RouteStatement>(std::move(name), std::move(raw), line_number, std::move(subcommand),
                                      text_or_nothing(text::strip(rest)));
  }
  if (cmd_is("XMIT")) {
    // The first word is the destination and the rest is read as keywords: "N1 DLM=ZZ" gives "N1"
    // and "ZZ". Other keywords survive only in `raw`.
    const auto [first, rest] = text::split_once_ws(body);
    std::optional<std::string> dlm;
    if (!rest.empty()) {
      const auto keywords = _split_keyword_params(rest);
      // The value is taken as written, so apostrophes around a delimiter stay part of it.
      if (const auto* v = keywords.find("DLM")) dlm = *v;
    }
    return maker.make<XmitStatement>(std::move(name), std::move(raw), line_number, text_or_nothing(first),
                                     std::move(dlm));
  }
  if (cmd_is("SIGNON")) return maker.make<SignonStatement>(std::move(name), std::move(raw), line_number);
  // An empty message is kept as an empty string, not as an absent field as in the two branches
  // below.
  if (cmd_is("MESSAGE")) {
    return maker.make<MessageStatement>(std::move(name), std::move(raw), line_number, std::string(body));
  }
  if (cmd_is("NETACCT")) {
    return maker.make<NetacctStatement>(std::move(name), std::move(raw), line_number, text_or_nothing(body));
  }
  if (cmd_is("NOTIFY")) {
    return maker.make<NotifyStatement>(std::move(name), std::move(raw), line_number, text_or_nothing(body));
  }
  // "10" gives 10, while "HIGH" gives a statement without a value, not a null result.
  if (cmd_is("PRIORITY")) {
    return maker.make<PriorityStatement>(std::move(name), std::move(raw), line_number, parse_priority(body));
  }
  return nullptr;
}

}  // namespace

// Shares parse_control with the arena overload below, so the two differ only in where the
// statement is allocated.
std::shared_ptr<JESControlStatement> parse_jes_control(std::string_view command, std::string_view params,
                                                       int line_number) {
  return parse_control(StatementMaker{}, command, params, line_number);
}

std::shared_ptr<JESControlStatement> detail::parse_jes_control(std::string_view command, std::string_view params,
                                                               int line_number, ObjectArena& arena) {
  return parse_control(StatementMaker{&arena}, command, params, line_number);
}

namespace {

std::shared_ptr<JESControlStatement> route_xeq(const StatementMaker& maker, std::string_view comment_line,
                                               int line_number) {
  const std::string_view line = text::strip(comment_line);
  // On a line shorter than three characters substr gives a shorter view, which fails the
  // comparison; past this test, substr(3) is always in range.
  if (line.substr(0, 3) != "//*") return nullptr;
  const std::string_view body = text::strip(line.substr(3));
  const auto [first, after_first] = text::split_once_ws(body);
  const auto [second, after_second] = text::split_once_ws(after_first);
  if (second.empty() || !text::iequals(first, "ROUTE") || !text::iequals(second, "XEQ")) return nullptr;
  // `after_second` starts at a word, if at all: its first word ends at the
  // next white space, and the blanks up to a sequence field need no walk.
  const std::string_view third = after_second.substr(0, text::skip_non_space(after_second, 0));
  // The name is fixed as "ROUTE" whatever the case in the line, unlike parse_control, which keeps
  // the input's spelling.
  return maker.make<Jes3RouteXeqStatement>("ROUTE", std::string(body), line_number, text_or_nothing(third));
}

// Returns the concrete type rather than the base, so a caller can reach `data`, which is left
// unset here.
std::shared_ptr<Jes3DatasetStatement> jes3_dataset(const StatementMaker& maker, std::string_view comment_line,
                                                   int line_number) {
  const std::string_view line = text::strip(comment_line);
  if (line.substr(0, 3) != "//*") return nullptr;
  // The word stands right after "//*": "//* DATASET" is a comment.
  const std::string_view body = line.substr(3);
  if (!text::istarts_with(body, "DATASET") || (body.size() > 7 && text::space_len_at(body, 7) == 0)) return nullptr;
  const OrderedMap<std::string> keywords = _split_keyword_params(text::strip(body.substr(7)));
  std::optional<std::string> ddname;
  if (const std::string* value = keywords.find("DDNAME")) ddname = *value;
  // `raw` includes the word DATASET itself, whereas parse_control stores only the operands there.
  return maker.make<Jes3DatasetStatement>("DATASET", std::string(body), line_number, std::move(ddname));
}

}  // namespace

std::shared_ptr<JESControlStatement> parse_jes3_route_xeq(std::string_view comment_line, int line_number) {
  return route_xeq(StatementMaker{}, comment_line, line_number);
}

std::shared_ptr<JESControlStatement> detail::parse_jes3_route_xeq(std::string_view comment_line, int line_number,
                                                                  ObjectArena& arena) {
  return route_xeq(StatementMaker{&arena}, comment_line, line_number);
}

std::shared_ptr<Jes3DatasetStatement> parse_jes3_dataset(std::string_view comment_line, int line_number) {
  return jes3_dataset(StatementMaker{}, comment_line, line_number);
}

// The result has the same type and fields as from the overload without an arena, so the two
// compare equal.
std::shared_ptr<Jes3DatasetStatement> detail::parse_jes3_dataset(std::string_view comment_line, int line_number,
                                                                 ObjectArena& arena) {
  return jes3_dataset(StatementMaker{&arena}, comment_line, line_number);
}

}  // namespace corvane
