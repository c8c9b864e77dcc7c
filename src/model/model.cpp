// Job model: methods of the records and the execution-order walk.
#include "corvane/model/model.hpp"

#include "corvane/base/text.hpp"
#include "model/step_cursor.hpp"

namespace corvane {

// A value that is neither text nor a list prints as True here but as an empty string in
// to_jcl_text, so the two are not interchangeable.
std::string repr(const ParamValue& v) {
  if (const auto* s = as_text(v)) return text::repr(*s);
  if (const auto* l = as_list(v)) return text::repr(*l);
  return "True";
}

namespace {

// A list item written back as JCL must read back as the same item: a nested
// parenthesised group stays as written, anything else that the operand
// splitter would cut or unquote is put in apostrophes.
bool is_balanced_group(std::string_view item) {
  if (item.size() < 2 || item.front() != '(' || item.back() != ')') return false;
  int depth = 0;
  bool in_quotes = false;
  for (std::size_t i = 0; i < item.size(); ++i) {
    const char c = item[i];
    if (c == '\'') {
      // A doubled apostrophe inside quotes is one literal character, so both are skipped and the
      // string stays open.
      if (in_quotes && i + 1 < item.size() && item[i + 1] == '\'') { ++i; continue; }
      in_quotes = !in_quotes;
    } else if (!in_quotes && c == '(') {
      ++depth;
    } else if (!in_quotes && c == ')') {
      // Depth back at zero before the last character means the outer parentheses are not one pair:
      // "(A),(B)" gets there at index 2 of 7 and is refused. Returning here also keeps depth from
      // going negative.
      if (--depth == 0 && i + 1 != item.size()) return false;
    }
  }
  // In "('A)" the closing parenthesis counts as quoted text, so depth stays 1 and the item is no
  // group.
  return depth == 0 && !in_quotes;
}

std::string jcl_item(std::string_view item) {
  // This has to come before the quote test, which would put a group such as "(1,2)" in apostrophes
  // because of its parentheses and comma.
  if (is_balanced_group(item)) return std::string(item);
  const bool needs_quotes = item.find_first_of(" ,()'") != std::string_view::npos ||
                            text::strip(item).size() != item.size();
  // An empty item stays empty, so a list of A, nothing and B is written as (A,,B) and B keeps its
  // position.
  return needs_quotes ? quote_jcl(item) : std::string(item);
}

}  // namespace

std::string quote_jcl(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    // O'NEIL becomes 'O''NEIL', the doubling that is_balanced_group reads back as one character.
    // Empty text gives two apostrophes.
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

std::string to_jcl_text(const ParamValue& v) {
  // Plain text goes out as it stands; only list items pass through jcl_item for quoting.
  if (const auto* s = as_text(v)) return *s;
  if (const auto* l = as_list(v)) {
    std::string out = "(";
    for (std::size_t i = 0; i < l->size(); ++i) {
      if (i) out += ',';
      out += jcl_item((*l)[i]);
    }
    out += ')';
    return out;
  }
  return "";
}

// Tokens are positional, so empty ones are kept: "(,CATLG,DELETE)" gives "", "CATLG" and "DELETE".
// An absent or blank value gives no tokens at all, while "()" gives one empty token.
std::vector<std::string> split_disp_value(const std::optional<ParamValue>& disposition) {
  std::vector<std::string> tokens;
  if (!disposition) return tokens;
  if (const auto* list = as_list(*disposition)) {
    // A list item becomes exactly one token; commas inside it are not split.
    for (const auto& item : *list) tokens.push_back(text::upper_ascii(text::strip(item)));
    return tokens;
  }
  const auto* s = as_text(*disposition);
  if (!s) return tokens;
  std::string_view body = text::strip(*s);
  if (body.empty()) return tokens;
  if (body.size() >= 2 && body.front() == '(' && body.back() == ')') body = body.substr(1, body.size() - 2);
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = body.find(',', start);
    const std::string_view piece = body.substr(start, comma == std::string_view::npos ? body.npos : comma - start);
    tokens.push_back(text::upper_ascii(text::strip(piece)));
    // Leaving only after the piece without a comma makes "SHR," yield "SHR" and an empty token. At
    // that point start equals the body's size, which substr still accepts.
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return tokens;
}

std::vector<std::string> DDStatement::_disp_tokens() const { return split_disp_value(disposition); }

bool DDStatement::is_temporary() const noexcept {
  return dataset_name && dataset_name->size() >= 2 && (*dataset_name)[0] == '&' && (*dataset_name)[1] == '&';
}

std::shared_ptr<DDStatement> DDStatement::deep_copy() const {
  auto copy = std::make_shared<DDStatement>(*this);
  // The copy constructor copies only the pointers, so without this rebuild a change to an OUTPUT
  // statement through the copy would show in the original. Null entries keep their place.
  copy->output_refs.clear();
  for (const auto& ref : output_refs) {
    copy->output_refs.push_back(ref ? std::make_shared<OutputStatement>(*ref) : nullptr);
  }
  return copy;
}

// Joins key and member number with a plus sign: "SYSUT1" and 2 give "SYSUT1+2".
std::string override_concatenation_key(std::string_view key, std::size_t member) {
  std::string out(key);
  out += '+';
  out += std::to_string(member);
  return out;
}

// The first DD whose name matches without regard to case wins, so a later duplicate is not
// reachable here. The result is shared with the step, not a copy.
std::shared_ptr<DDStatement> Step::get_dd(std::string_view ddname) const {
  for (const auto& dd : dd_statements) {
    if (dd && text::iequals(dd->name, ddname)) return dd;
  }
  return nullptr;
}

std::shared_ptr<Procedure> Job::get_procedure(std::string_view name) const {
  for (const auto& proc : procedures) {
    if (proc && text::iequals(proc->name, name)) return proc;
  }
  return nullptr;
}

// Both the name and stream_job must match; the overload without stream_job takes the first
// procedure of that name from whichever job.
std::shared_ptr<Procedure> Job::get_procedure(std::string_view name, std::size_t stream_job) const {
  for (const auto& proc : procedures) {
    if (proc && proc->stream_job == stream_job && text::iequals(proc->name, name)) return proc;
  }
  return nullptr;
}

void Job::add_procedure(std::shared_ptr<Procedure> procedure) {
  // Null is dropped, but duplicates are not checked: a second procedure of the same name stands
  // behind the first in get_procedure.
  if (procedure) procedures.push_back(std::move(procedure));
}

std::vector<std::shared_ptr<DDStatement>> Job::get_dd_statements() const {
  std::vector<std::shared_ptr<DDStatement>> out;
  // Null DDs are asked for and stay in the result, so callers must test each pointer as
  // resolve_set_symbols does.
  detail::JobCursor cursor(*this, /*with_null_dds=*/true);
  for (detail::JobCursor::Item item; cursor.next(item);) {
    // A step item has no slot, which leaves only the DDs.
    if (item.slot) out.push_back(*item.slot);
  }
  return out;
}

std::string source_line_label(int line_number, std::string_view include_member) {
  std::string out = "Line " + std::to_string(line_number);
  if (!include_member.empty()) {
    out += " of member ";
    out += include_member;
  }
  return out;
}

// Flattens both branches of each conditional block, THEN before ELSE. StepCursor skips null steps,
// so callers may dereference each entry.
std::vector<std::shared_ptr<Step>> iter_execution_steps(const std::vector<StepItem>& items) {
  std::vector<std::shared_ptr<Step>> out;
  detail::StepCursor steps(items);
  while (const auto* step = steps.next()) out.push_back(*step);
  return out;
}

}  // namespace corvane
