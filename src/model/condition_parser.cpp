// IF conditions: the node family, its three-valued evaluation and the parser.
#include "corvane/model/condition_parser.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <new>
#include <stdexcept>

#include "corvane/base/text.hpp"

namespace corvane {

namespace {

// ---------------------------------------------------------------------------
// Three-valued logic

constexpr Tri tri_of(bool b) noexcept { return b ? Tri::TRUE_ : Tri::FALSE_; }

bool is_composite(const ConditionNode& n) noexcept {
  const ConditionKind k = n.kind();
  return k == ConditionKind::NOT || k == ConditionKind::AND || k == ConditionKind::OR;
}

// ---------------------------------------------------------------------------
// Step lookup

bool has_lower_ascii(std::string_view s) noexcept {
  return std::any_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// The parser stores upper-case names, so the copy is needed only for trees
// that a caller built by hand; feasibility evaluates a tree millions of times.
const StepResult* find_result(const StepResults& results, const std::string& name) {
  if (!has_lower_ascii(name)) return results.find(name);
  return results.find(text::upper_ascii(name));
}

bool names_a_step(const std::optional<std::string>& step_name) noexcept {
  return step_name.has_value() && !step_name->empty();
}

// ---------------------------------------------------------------------------
// Evaluation that stays within a bounded stack for any tree shape

Tri eval_iterative(const ConditionNode& root, const StepResults& results);

// Ordinary recursion is fastest for the trees real jobs hold; past this depth
// the rest of the subtree is evaluated with an explicit stack.
constexpr int RECURSION_LIMIT = 64;

Tri eval_at(const ConditionNode& node, const StepResults& results, int depth) {
  switch (node.kind()) {
    case ConditionKind::NOT: {
      if (depth >= RECURSION_LIMIT) return eval_iterative(node, results);
      const auto& n = static_cast<const NotCondition&>(node);
      return n.operand ? tri_not(eval_at(*n.operand, results, depth + 1)) : Tri::UNKNOWN;
    }
    case ConditionKind::AND: {
      if (depth >= RECURSION_LIMIT) return eval_iterative(node, results);
      const auto& n = static_cast<const AndCondition&>(node);
      const Tri a = n.left ? eval_at(*n.left, results, depth + 1) : Tri::UNKNOWN;
      const Tri b = n.right ? eval_at(*n.right, results, depth + 1) : Tri::UNKNOWN;
      return tri_and(a, b);
    }
    case ConditionKind::OR: {
      if (depth >= RECURSION_LIMIT) return eval_iterative(node, results);
      const auto& n = static_cast<const OrCondition&>(node);
      const Tri a = n.left ? eval_at(*n.left, results, depth + 1) : Tri::UNKNOWN;
      const Tri b = n.right ? eval_at(*n.right, results, depth + 1) : Tri::UNKNOWN;
      return tri_or(a, b);
    }
    default:
      return node.evaluate(results);
  }
}

Tri eval_iterative(const ConditionNode& root, const StepResults& results) {
  // stage 0: nothing evaluated yet; 1: first child evaluated (its answer is in
  // `last`); 2: both children of a binary node evaluated.
  struct Frame {
    const ConditionNode* node;
    int stage;
    Tri first;
  };
  std::vector<Frame> stack{{&root, 0, Tri::UNKNOWN}};
  Tri last = Tri::UNKNOWN;
  while (!stack.empty()) {
    Frame& f = stack.back();
    const ConditionNode* child = nullptr;
    switch (f.node->kind()) {
      case ConditionKind::NOT:
        if (f.stage == 0) {
          f.stage = 1;
          child = static_cast<const NotCondition*>(f.node)->operand.get();
          if (!child) last = Tri::UNKNOWN;
        } else {
          last = tri_not(last);
          stack.pop_back();
        }
        break;
      case ConditionKind::AND:
      case ConditionKind::OR: {
        const bool is_and = f.node->kind() == ConditionKind::AND;
        const ConditionPtr& left = is_and ? static_cast<const AndCondition*>(f.node)->left
                                          : static_cast<const OrCondition*>(f.node)->left;
        const ConditionPtr& right = is_and ? static_cast<const AndCondition*>(f.node)->right
                                           : static_cast<const OrCondition*>(f.node)->right;
        if (f.stage == 0) {
          f.stage = 1;
          child = left.get();
          if (!child) last = Tri::UNKNOWN;
        } else if (f.stage == 1) {
          f.stage = 2;
          f.first = last;
          child = right.get();
          if (!child) last = Tri::UNKNOWN;
        } else {
          last = is_and ? tri_and(f.first, last) : tri_or(f.first, last);
          stack.pop_back();
        }
        break;
      }
      default:
        last = f.node->evaluate(results);
        stack.pop_back();
        break;
    }
    if (child) stack.push_back({child, 0, Tri::UNKNOWN});
  }
  return last;
}

// ---------------------------------------------------------------------------
// Destruction that stays within a bounded stack for any tree shape
//
// Destroying the root of a left-deep chain would otherwise run one destructor
// inside the other, once per level. The outermost composite destructor on a
// thread collects the subtrees into a list and releases them one at a time;
// the destructors that this triggers only add their children to the list.

thread_local std::vector<ConditionPtr>* t_release_list = nullptr;

void release_subtrees(ConditionPtr a, ConditionPtr b) noexcept {
  const bool a_deep = a && is_composite(*a);
  const bool b_deep = b && is_composite(*b);
  if (!a_deep && !b_deep) return;  // atoms release without recursion
  if (std::vector<ConditionPtr>* list = t_release_list) {
    try {
      if (a) list->push_back(std::move(a));
      if (b) list->push_back(std::move(b));
    } catch (const std::bad_alloc&) {
      // Whatever could not be listed is released the ordinary way below.
    }
    return;
  }
  std::vector<ConditionPtr> list;
  t_release_list = &list;
  try {
    list.reserve(16);
    if (a) list.push_back(std::move(a));
    if (b) list.push_back(std::move(b));
  } catch (const std::bad_alloc&) {
    // As above: the parameters are released the ordinary way.
  }
  while (!list.empty()) {
    ConditionPtr next = std::move(list.back());
    list.pop_back();
    next.reset();
  }
  t_release_list = nullptr;
}

ConditionPtr require_node(ConditionPtr node, const char* message) {
  if (!node) throw std::invalid_argument(message);
  return node;
}

// ---------------------------------------------------------------------------
// Tokenizer

enum class Tok {
  END,     // no more text
  LPAREN,  // (
  RPAREN,  // )
  OP,      // relational operator; `op` holds its canonical word
  NOT,     // NOT or a not sign (¬, or ^, ~ or ! as decks outside EBCDIC write it)
  AND,     // AND or &
  OR,      // OR or |
  WORD,    // step reference, keyword or number
  QUOTED,  // apostrophe string: never part of a condition
  BAD,     // a character that belongs to no token
};

struct Token {
  Tok kind = Tok::END;
  std::string_view text;  // as written
  const char* op = "";    // canonical operator word of an OP token
};

bool is_word_start_ascii(unsigned char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '@' ||
         c == '#' || c == '$' || c == '_';
}

// Canonical word of a relational operator written as a word, or nullptr.
const char* word_operator(std::string_view upper) noexcept {
  static constexpr std::pair<std::string_view, const char*> WORDS[] = {
      {"EQ", "EQ"}, {"NE", "NE"}, {"LT", "LT"}, {"GT", "GT"},
      {"LE", "LE"}, {"GE", "GE"}, {"NG", "LE"}, {"NL", "GE"},
  };
  for (const auto& [word, canonical] : WORDS) {
    if (word == upper) return canonical;
  }
  return nullptr;
}

// Canonical word of a two-character operator that starts with a not sign
// (written ¬, ^, ~ or !) and ends with `second`, or nullptr.
const char* negated_operator(char second) noexcept {
  switch (second) {
    case '=': return "NE";
    case '>': return "LE";
    case '<': return "GE";
    default: return nullptr;
  }
}

class Lexer {
 public:
  explicit Lexer(std::string_view text) noexcept : s_(text) {}

  Token next() {
    while (pos_ < s_.size()) {
      const std::size_t n = text::space_len_at(s_, pos_);
      if (n == 0) break;
      pos_ += n;
    }
    if (pos_ >= s_.size()) return {Tok::END, {}, ""};
    const std::size_t start = pos_;
    const char c = s_[pos_];
    const char after = pos_ + 1 < s_.size() ? s_[pos_ + 1] : '\0';
    switch (c) {
      case '(': return take(start, 1, Tok::LPAREN);
      case ')': return take(start, 1, Tok::RPAREN);
      case '&': return take(start, 1, Tok::AND);
      case '|': return take(start, 1, Tok::OR);
      case '=': return take_op(start, 1, "EQ");
      case '<':
        if (after == '=') return take_op(start, 2, "LE");
        if (after == '>') return take_op(start, 2, "NE");
        return take_op(start, 1, "LT");
      case '>':
        if (after == '=') return take_op(start, 2, "GE");
        return take_op(start, 1, "GT");
      case '^':
      case '~':
      case '!':
        // The renderings of the not sign once a deck leaves EBCDIC: NOT
        // standing alone, as the sign itself is.
        if (const char* op = negated_operator(after)) return take_op(start, 2, op);
        return take(start, 1, Tok::NOT);
      case '\'': return quoted(start);
      default: break;
    }
    if (c == '\xC2' && after == '\xAC') {  // U+00AC, the not sign
      const char third = pos_ + 2 < s_.size() ? s_[pos_ + 2] : '\0';
      if (const char* op = negated_operator(third)) return take_op(start, 3, op);
      return take(start, 2, Tok::NOT);
    }
    const auto [cp, len] = text::decode_at(s_, pos_);
    if (!is_word_char(cp, /*first=*/true)) return take(start, len, Tok::BAD);
    pos_ += len;
    while (pos_ < s_.size()) {
      const auto [next_cp, next_len] = text::decode_at(s_, pos_);
      if (!is_word_char(next_cp, /*first=*/false)) break;
      pos_ += next_len;
    }
    return classify_word(s_.substr(start, pos_ - start));
  }

 private:
  static bool is_word_char(char32_t cp, bool first) noexcept {
    if (cp < 0x80) {
      const auto c = static_cast<unsigned char>(cp);
      return is_word_start_ascii(c) || (!first && (c == '.' || c == '-'));
    }
    return u_isalnum(static_cast<UChar32>(cp)) != 0;
  }

  static Token classify_word(std::string_view word) {
    if (word.size() <= 3) {
      const std::string upper = text::upper_ascii(word);
      if (upper == "AND") return {Tok::AND, word, ""};
      if (upper == "OR") return {Tok::OR, word, ""};
      if (upper == "NOT") return {Tok::NOT, word, ""};
      if (const char* op = word_operator(upper)) return {Tok::OP, word, op};
    }
    return {Tok::WORD, word, ""};
  }

  Token take(std::size_t start, std::size_t len, Tok kind) noexcept {
    pos_ = start + len;
    return {kind, s_.substr(start, len), ""};
  }

  Token take_op(std::size_t start, std::size_t len, const char* op) noexcept {
    pos_ = start + len;
    return {Tok::OP, s_.substr(start, len), op};
  }

  // An apostrophe string runs to the next apostrophe that is not doubled, or
  // to the end of the text when none closes it.
  Token quoted(std::size_t start) noexcept {
    std::size_t i = start + 1;
    while (i < s_.size()) {
      if (s_[i] == '\'') {
        if (i + 1 < s_.size() && s_[i + 1] == '\'') {
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      ++i;
    }
    return take(start, i - start, Tok::QUOTED);
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

// ---------------------------------------------------------------------------
// Parser

constexpr int MAX_RETURN_CODE = 4095;

// The value of a token of ASCII digits within 0..4095, else nothing.
std::optional<int> return_code_value(std::string_view word) noexcept {
  if (word.empty()) return std::nullopt;
  int value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > MAX_RETURN_CODE) return std::nullopt;
  }
  return value;
}

bool all_ascii_digits(std::string_view word) noexcept {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A system completion code (S and three hexadecimal digits) or a user one (U
// and four decimal digits, 0000 to 4095), upper-case.
bool is_abend_code(std::string_view code) noexcept {
  if (code.size() == 4 && code[0] == 'S') {
    return std::all_of(code.begin() + 1, code.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
  }
  return code.size() == 5 && code[0] == 'U' && return_code_value(code.substr(1)).has_value();
}

// The operator that keeps the comparison's meaning when its sides swap.
const char* mirrored(const char* op) noexcept {
  const std::string_view o = op;
  if (o == "LT") return "GT";
  if (o == "GT") return "LT";
  if (o == "LE") return "GE";
  if (o == "GE") return "LE";
  return op;
}

// Recursive descent with one token of look-ahead. Recursion happens only at
// "(" and NOT, and both count against MAX_CONDITION_DEPTH.
class Parser {
 public:
  explicit Parser(std::string_view text) : lexer_(text) { advance(); }

  ConditionPtr parse() {
    ConditionPtr root = parse_expression();
    if (!root) return nullptr;
    if (cur_.kind != Tok::END) return fail_unexpected();
    return failed_ ? nullptr : root;
  }

  const std::string& error() const noexcept { return error_; }

 private:
  // AND and OR have equal priority and apply left to right.
  ConditionPtr parse_expression() {
    ConditionPtr result = parse_not();
    while (result && (cur_.kind == Tok::AND || cur_.kind == Tok::OR)) {
      const bool is_and = cur_.kind == Tok::AND;
      advance();
      ConditionPtr right = parse_not();
      if (!right) return nullptr;
      if (is_and) {
        result = std::make_shared<AndCondition>(std::move(result), std::move(right));
      } else {
        result = std::make_shared<OrCondition>(std::move(result), std::move(right));
      }
    }
    return result;
  }

  // NOT applies to one primary, which cannot itself begin with NOT.
  ConditionPtr parse_not() {
    if (cur_.kind != Tok::NOT) return parse_primary();
    if (!enter()) return nullptr;
    advance();
    ConditionPtr operand = parse_primary();
    --depth_;
    if (!operand) return nullptr;
    return std::make_shared<NotCondition>(std::move(operand));
  }

  ConditionPtr parse_primary() {
    switch (cur_.kind) {
      case Tok::END:
        return fail("Unexpected end of condition expression");
      case Tok::LPAREN: {
        if (!enter()) return nullptr;
        advance();
        ConditionPtr inner = parse_expression();
        if (!inner) return nullptr;
        // A missing ")" at the very end is forgiven; anything else that is
        // not ")" is rejected by the caller as left over.
        if (cur_.kind == Tok::RPAREN) advance();
        --depth_;
        return inner;
      }
      case Tok::WORD:
        return parse_atom();
      default:
        return fail("Unrecognised condition atom: " + text::repr(cur_.text));
    }
  }

  // STEP.PSTEP.attr, STEP.attr or attr, where attr is RC, ABEND, RUN or a number.
  ConditionPtr parse_atom() {
    const std::string_view token = cur_.text;
    std::optional<std::string> step_name;
    std::string_view attribute = token;
    if (const std::size_t p1 = token.find('.'); p1 != std::string_view::npos) {
      std::size_t end = token.find('.', p1 + 1);
      if (end == std::string_view::npos) {
        end = p1;
      } else if (end == p1 + 1) {
        return unrecognised_atom();  // STEP..RC: empty procedure step name
      }
      step_name = text::upper_ascii(token.substr(0, end));
      attribute = token.substr(end + 1);
    }
    const std::string attr = text::upper_ascii(attribute);
    if (attr == "RC") {
      advance();
      return parse_rc_comparison(std::move(step_name));
    }
    if (attr == "ABENDCC") {
      advance();
      return parse_abend_code(std::move(step_name));
    }
    if (attr == "ABEND" || attr == "RUN") {
      advance();
      return parse_truth_test(std::move(step_name), attr == "ABEND");
    }
    if (all_ascii_digits(attr)) return parse_number_first(std::move(step_name), attr);
    return unrecognised_atom();
  }

  // RC, an operator and a return code.
  ConditionPtr parse_rc_comparison(std::optional<std::string> step_name) {
    if (cur_.kind != Tok::OP) return fail_expected("a relational operator");
    const char* op = cur_.op;
    advance();
    const std::optional<int> value =
        cur_.kind == Tok::WORD ? return_code_value(cur_.text) : std::nullopt;
    if (!value) return fail_expected("a return code of 0 to 4095");
    advance();
    return std::make_shared<ReturnCodeCondition>(std::move(step_name), op, *value);
  }

  // ABENDCC, "=" or "¬=", and a system (Sxxx) or user (Unnnn) completion code.
  ConditionPtr parse_abend_code(std::optional<std::string> step_name) {
    if (cur_.kind != Tok::OP || (std::string_view(cur_.op) != "EQ" && std::string_view(cur_.op) != "NE")) {
      return fail_expected("= or \u00AC=");
    }
    const char* op = cur_.op;
    advance();
    std::string code = cur_.kind == Tok::WORD ? text::upper_ascii(cur_.text) : std::string();
    if (!is_abend_code(code)) return fail_expected("an abend code Sxxx or Unnnn");
    advance();
    return std::make_shared<AbendCodeCondition>(std::move(step_name), op, std::move(code));
  }

  // ABEND or RUN, alone or followed by "= TRUE" or "= FALSE".
  ConditionPtr parse_truth_test(std::optional<std::string> step_name, bool abend) {
    ConditionPtr atom;
    if (abend) {
      atom = std::make_shared<AbendCondition>(std::move(step_name));
    } else {
      atom = std::make_shared<RunCondition>(std::move(step_name));
    }
    if (cur_.kind != Tok::OP) return atom;
    if (std::string_view(cur_.op) != "EQ") return fail_expected("= TRUE or = FALSE");
    advance();
    const std::string value = cur_.kind == Tok::WORD ? text::upper_ascii(cur_.text) : std::string();
    if (value != "TRUE" && value != "FALSE") return fail_expected("TRUE or FALSE");
    advance();
    if (value == "TRUE") return atom;
    return std::make_shared<NotCondition>(std::move(atom));
  }

  // A bare number N: "N" tests RC EQ N; "N op RC" compares as written, so
  // "4 LT RC" holds when RC is greater than 4.
  ConditionPtr parse_number_first(std::optional<std::string> step_name, std::string_view digits) {
    const std::optional<int> value = return_code_value(digits);
    if (!value) return fail_expected("a return code of 0 to 4095");
    advance();
    if (cur_.kind != Tok::OP) {
      return std::make_shared<ReturnCodeCondition>(std::move(step_name), "EQ", *value);
    }
    const char* op = cur_.op;
    advance();
    if (cur_.kind != Tok::WORD || text::upper_ascii(cur_.text) != "RC") return fail_expected("RC");
    advance();
    return std::make_shared<ReturnCodeCondition>(std::move(step_name), mirrored(op), *value);
  }

  void advance() {
    cur_ = lexer_.next();
    if (cur_.kind == Tok::BAD) fail("Unexpected character in condition: " + text::repr(cur_.text));
  }

  bool enter() {
    if (++depth_ <= MAX_CONDITION_DEPTH) return true;
    fail("Condition nested deeper than " + std::to_string(MAX_CONDITION_DEPTH) + " levels");
    return false;
  }

  std::nullptr_t fail(std::string message) {
    if (!failed_) {
      failed_ = true;
      error_ = std::move(message);
    }
    return nullptr;
  }

  std::nullptr_t unrecognised_atom() { return fail("Unrecognised condition atom: " + text::repr(cur_.text)); }

  std::nullptr_t fail_unexpected() { return fail("Unexpected token in condition: " + text::repr(cur_.text)); }

  std::nullptr_t fail_expected(std::string_view what) {
    if (cur_.kind == Tok::END) return fail("Unexpected end of condition expression");
    return fail("Expected " + std::string(what) + ", found " + text::repr(cur_.text));
  }

  Lexer lexer_;
  Token cur_;
  int depth_ = 0;
  bool failed_ = false;
  std::string error_;
};

void append_step(std::string& out, const std::optional<std::string>& step_name) {
  out += step_name ? *step_name : std::string("none");
}

}  // namespace

// ---------------------------------------------------------------------------
// Nodes

std::string_view to_string(Tri value) noexcept {
  switch (value) {
    case Tri::TRUE_: return "TRUE";
    case Tri::FALSE_: return "FALSE";
    case Tri::UNKNOWN: break;
  }
  return "UNKNOWN";
}

ConditionNode::~ConditionNode() = default;

ReturnCodeCondition::ReturnCodeCondition(std::optional<std::string> step_name, std::string operator_, int value)
    : ConditionNode(ConditionKind::RETURN_CODE),
      step_name(std::move(step_name)),
      operator_(std::move(operator_)),
      value(value) {}

Tri ReturnCodeCondition::evaluate(const StepResults& step_results) const {
  int rc = 0;
  if (names_a_step(step_name)) {
    const StepResult* result = find_result(step_results, *step_name);
    if (!result) return Tri::UNKNOWN;
    rc = result->return_code;
  } else {
    // The highest return code of the steps that ran, as the system defines RC.
    if (step_results.empty()) return Tri::UNKNOWN;
    rc = step_results.front().second.return_code;
    for (const auto& [name, result] : step_results) rc = std::max(rc, result.return_code);
  }
  if (operator_ == "EQ") return tri_of(rc == value);
  if (operator_ == "NE") return tri_of(rc != value);
  if (operator_ == "LT") return tri_of(rc < value);
  if (operator_ == "GT") return tri_of(rc > value);
  if (operator_ == "LE") return tri_of(rc <= value);
  if (operator_ == "GE") return tri_of(rc >= value);
  return Tri::UNKNOWN;
}

AbendCondition::AbendCondition(std::optional<std::string> step_name)
    : ConditionNode(ConditionKind::ABEND), step_name(std::move(step_name)) {}

Tri AbendCondition::evaluate(const StepResults& step_results) const {
  if (names_a_step(step_name)) {
    const StepResult* result = find_result(step_results, *step_name);
    return result ? tri_of(result->abended) : Tri::UNKNOWN;
  }
  if (step_results.empty()) return Tri::UNKNOWN;
  return tri_of(std::any_of(step_results.begin(), step_results.end(),
                            [](const auto& entry) { return entry.second.abended; }));
}

AbendCodeCondition::AbendCodeCondition(std::optional<std::string> step_name, std::string operator_, std::string code)
    : ConditionNode(ConditionKind::ABEND_CODE),
      step_name(std::move(step_name)),
      operator_(std::move(operator_)),
      code(std::move(code)) {}

Tri AbendCodeCondition::evaluate(const StepResults& step_results) const {
  const bool eq = operator_ == "EQ";
  if (!eq && operator_ != "NE") return Tri::UNKNOWN;
  const StepResult* abend = nullptr;  // the abend the test reads, if any
  if (names_a_step(step_name)) {
    const StepResult* result = find_result(step_results, *step_name);
    if (!result) return Tri::UNKNOWN;
    if (result->abended) abend = result;
  } else {
    // The most recent abend, as the system reads ABENDCC without a step name.
    if (step_results.empty()) return Tri::UNKNOWN;
    for (const auto& [name, result] : step_results) {
      if (result.abended) abend = &result;
    }
  }
  if (!abend) return tri_of(!eq);
  if (abend->abend_code.empty()) return Tri::UNKNOWN;
  return tri_of(text::iequals(abend->abend_code, code) == eq);
}

RunCondition::RunCondition(std::optional<std::string> step_name)
    : ConditionNode(ConditionKind::RUN), step_name(std::move(step_name)) {}

Tri RunCondition::evaluate(const StepResults& step_results) const {
  if (names_a_step(step_name)) return tri_of(find_result(step_results, *step_name) != nullptr);
  return tri_of(!step_results.empty());
}

NotCondition::NotCondition(ConditionPtr operand)
    : ConditionNode(ConditionKind::NOT), operand(require_node(std::move(operand), "NotCondition needs an operand")) {}

NotCondition::~NotCondition() { release_subtrees(std::move(operand), nullptr); }

Tri NotCondition::evaluate(const StepResults& step_results) const { return eval_at(*this, step_results, 0); }

AndCondition::AndCondition(ConditionPtr left, ConditionPtr right)
    : ConditionNode(ConditionKind::AND),
      left(require_node(std::move(left), "AndCondition needs a left operand")),
      right(require_node(std::move(right), "AndCondition needs a right operand")) {}

AndCondition::~AndCondition() { release_subtrees(std::move(left), std::move(right)); }

Tri AndCondition::evaluate(const StepResults& step_results) const { return eval_at(*this, step_results, 0); }

OrCondition::OrCondition(ConditionPtr left, ConditionPtr right)
    : ConditionNode(ConditionKind::OR),
      left(require_node(std::move(left), "OrCondition needs a left operand")),
      right(require_node(std::move(right), "OrCondition needs a right operand")) {}

OrCondition::~OrCondition() { release_subtrees(std::move(left), std::move(right)); }

Tri OrCondition::evaluate(const StepResults& step_results) const { return eval_at(*this, step_results, 0); }

bool operator==(const ConditionNode& a, const ConditionNode& b) {
  std::vector<std::pair<const ConditionNode*, const ConditionNode*>> pending{{&a, &b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (x == y) continue;
    if (!x || !y || x->kind() != y->kind()) return false;
    switch (x->kind()) {
      case ConditionKind::RETURN_CODE: {
        const auto& p = static_cast<const ReturnCodeCondition&>(*x);
        const auto& q = static_cast<const ReturnCodeCondition&>(*y);
        if (p.step_name != q.step_name || p.operator_ != q.operator_ || p.value != q.value) return false;
        break;
      }
      case ConditionKind::ABEND:
        if (static_cast<const AbendCondition&>(*x).step_name != static_cast<const AbendCondition&>(*y).step_name) {
          return false;
        }
        break;
      case ConditionKind::ABEND_CODE: {
        const auto& p = static_cast<const AbendCodeCondition&>(*x);
        const auto& q = static_cast<const AbendCodeCondition&>(*y);
        if (p.step_name != q.step_name || p.operator_ != q.operator_ || p.code != q.code) return false;
        break;
      }
      case ConditionKind::RUN:
        if (static_cast<const RunCondition&>(*x).step_name != static_cast<const RunCondition&>(*y).step_name) {
          return false;
        }
        break;
      case ConditionKind::NOT:
        pending.emplace_back(static_cast<const NotCondition&>(*x).operand.get(),
                             static_cast<const NotCondition&>(*y).operand.get());
        break;
      case ConditionKind::AND: {
        const auto& p = static_cast<const AndCondition&>(*x);
        const auto& q = static_cast<const AndCondition&>(*y);
        pending.emplace_back(p.right.get(), q.right.get());
        pending.emplace_back(p.left.get(), q.left.get());
        break;
      }
      case ConditionKind::OR: {
        const auto& p = static_cast<const OrCondition&>(*x);
        const auto& q = static_cast<const OrCondition&>(*y);
        pending.emplace_back(p.right.get(), q.right.get());
        pending.emplace_back(p.left.get(), q.left.get());
        break;
      }
      case ConditionKind::OTHER:
        return false;  // distinct objects of a foreign class
    }
  }
  return true;
}

std::string to_string(const ConditionNode& node) {
  // Either a node still to print or a piece of punctuation.
  struct Item {
    const ConditionNode* node;
    const char* literal;
  };
  std::vector<Item> pending{{&node, nullptr}};
  std::string out;
  auto push_binary = [&](const char* name, const ConditionPtr& left, const ConditionPtr& right) {
    out += name;
    pending.push_back({nullptr, ")"});
    pending.push_back({right.get(), nullptr});
    pending.push_back({nullptr, ", "});
    pending.push_back({left.get(), nullptr});
  };
  while (!pending.empty()) {
    const Item item = pending.back();
    pending.pop_back();
    if (item.literal) {
      out += item.literal;
      continue;
    }
    if (!item.node) {
      out += "<null>";
      continue;
    }
    switch (item.node->kind()) {
      case ConditionKind::RETURN_CODE: {
        const auto& n = static_cast<const ReturnCodeCondition&>(*item.node);
        out += "RC(";
        append_step(out, n.step_name);
        out += ", ";
        out += n.operator_;
        out += ", ";
        out += std::to_string(n.value);
        out += ')';
        break;
      }
      case ConditionKind::ABEND:
        out += "ABEND(";
        append_step(out, static_cast<const AbendCondition&>(*item.node).step_name);
        out += ')';
        break;
      case ConditionKind::ABEND_CODE: {
        const auto& n = static_cast<const AbendCodeCondition&>(*item.node);
        out += "ABENDCC(";
        append_step(out, n.step_name);
        out += ", ";
        out += n.operator_;
        out += ", ";
        out += n.code;
        out += ')';
        break;
      }
      case ConditionKind::RUN:
        out += "RUN(";
        append_step(out, static_cast<const RunCondition&>(*item.node).step_name);
        out += ')';
        break;
      case ConditionKind::NOT:
        out += "NOT(";
        pending.push_back({nullptr, ")"});
        pending.push_back({static_cast<const NotCondition&>(*item.node).operand.get(), nullptr});
        break;
      case ConditionKind::AND: {
        const auto& n = static_cast<const AndCondition&>(*item.node);
        push_binary("AND(", n.left, n.right);
        break;
      }
      case ConditionKind::OR: {
        const auto& n = static_cast<const OrCondition&>(*item.node);
        push_binary("OR(", n.left, n.right);
        break;
      }
      case ConditionKind::OTHER:
        out += "<node>";
        break;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Parsing

ConditionPtr parse_condition(std::string_view text) { return parse_condition(text, nullptr); }

ConditionPtr parse_condition(std::string_view text, std::string* error) {
  const std::string_view stripped = text::strip(text);
  if (stripped.empty()) {
    if (error) error->clear();
    return nullptr;
  }
  Parser parser(stripped);
  ConditionPtr root = parser.parse();
  if (!root && error) *error = parser.error();
  return root;
}

}  // namespace corvane
