// Canonical job dump.
#include "corvane/model/dump.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "corvane/model/condition_parser.hpp"
#include "corvane/base/utils.hpp"

namespace corvane {
namespace {

void line(std::string& out, int depth, std::string_view body) {
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  out.append(body);
  out += '\n';
}

// "line=N", and the INCLUDE member a statement was read from: "line=3 member=DEFS".
std::string line_of(int line_number, std::string_view include_member) {
  std::string out = fmt::format("line={}", line_number);
  if (!include_member.empty()) {
    out += " member=";
    out += include_member;
  }
  return out;
}

std::string with_params(std::string head, const ParamDict& params) {
  std::string p = dump_parameters(params);
  if (!p.empty()) {
    head += ' ';
    head += p;
  }
  return head;
}

void dump_dd(std::string& out, int depth, const char* kind, const DDStatement& dd) {
  std::string head = fmt::format("{} {} {}", kind, dd.name.empty() ? "(unnamed)" : dd.name, line_of(dd.line_number, dd.include_member));
  head = with_params(std::move(head), dd.parameters);
  if (dd.inline_data) {
    // Records are joined by line feeds: "" is one blank record (no records
    // leave the data absent).
    const std::size_t records = 1 + std::count(dd.inline_data->begin(), dd.inline_data->end(), '\n');
    head += fmt::format(" data={}", records);
  }
  for (const auto& ref : dd.output_refs) {
    if (ref) head += fmt::format(" ->OUTPUT({})", ref->name);
  }
  line(out, depth, head);
}

void dump_items(std::string& out, int depth, const std::vector<StepItem>& items);

void dump_step(std::string& out, int depth, const Step& step) {
  std::string head = fmt::format("STEP {} {}", step.name.empty() ? "(unnamed)" : step.name,
                                 line_of(step.line_number, step.include_member));
  if (step.program) head += " PGM=" + *step.program;
  if (step.procedure) head += " PROC=" + *step.procedure;
  head = with_params(std::move(head), step.parameters);
  if (step.is_exploded) head += fmt::format(" exploded-from={}", step.original_proc_call.value_or(""));
  line(out, depth, head);
  for (const auto& dd : step.dd_statements) {
    if (dd) dump_dd(out, depth + 1, "DD", *dd);
  }
  for (const auto& [key, dd] : step.dd_overrides) {
    if (dd) dump_dd(out, depth + 1, "OVERRIDE", *dd);
  }
}

void dump_items(std::string& out, int depth, const std::vector<StepItem>& items) {
  // Nesting is bounded by the builder (MAX_IF_NESTING), so recursion is safe.
  for (const auto& item : items) {
    if (const auto* step = std::get_if<std::shared_ptr<Step>>(&item)) {
      if (*step) dump_step(out, depth, **step);
      continue;
    }
    const auto& block = std::get<std::shared_ptr<ConditionalBlock>>(item);
    if (!block) continue;
    line(out, depth,
         fmt::format("IF {} {} tree={}", block->condition, line_of(block->line_number, block->include_member),
                     block->condition_ast ? to_string(*block->condition_ast) : std::string("(none)")));
    line(out, depth + 1, "THEN");
    dump_items(out, depth + 2, block->then_steps);
    if (!block->else_steps.empty()) {
      line(out, depth + 1, "ELSE");
      dump_items(out, depth + 2, block->else_steps);
    }
  }
}

// A text with a blank, comma or apostrophe is quoted so a dump line reads
// back unambiguously; lists are written as JCL.
std::string dump_value(const ParamValue& value) {
  const std::string* s = as_text(value);
  if (!s || s->find_first_of(" ,'") == std::string::npos) return to_jcl_text(value);
  return quote_jcl(*s);
}

}  // namespace

std::string dump_parameters(const ParamDict& parameters) {
  std::string out;
  for (const auto& [key, value] : parameters) {
    if (!out.empty()) out += ' ';
    if (std::holds_alternative<Flag>(value)) {
      out += key;
    } else {
      if (!is_positional_key(key)) {
        out += key;
        out += '=';
      }
      out += dump_value(value);
    }
  }
  return out;
}

std::string dump_job(const Job& job) {
  std::string out;
  std::string head = fmt::format("JOB {} line={}", job.name.empty() ? "(none)" : job.name, job.line_number);
  if (job.accounting_info) head += " ACCT=" + *job.accounting_info;
  line(out, 0, with_params(std::move(head), job.parameters));
  if (job.jcllib_order) {
    std::string libs;
    for (const auto& l : *job.jcllib_order) libs += (libs.empty() ? "" : ",") + l;
    line(out, 1, "JCLLIB " + libs);
  }
  for (const auto& [name, value] : job.set_statements) line(out, 1, fmt::format("SET {}={}", name, value));
  for (const auto& inc : job.includes) line(out, 1, fmt::format("INCLUDE {} {}", inc.member, line_of(inc.line_number, inc.include_member)));
  // Empty pointers, which only a job built by hand holds, are passed over as
  // the model's own walks pass over them.
  for (const auto& dd : job.joblib_dds) {
    if (dd) dump_dd(out, 1, "DD", *dd);
  }
  for (const auto& o : job.output_statements) {
    if (o) line(out, 1, with_params(fmt::format("OUTPUT {} {}", o->name, line_of(o->line_number, o->include_member)), o->parameters));
  }
  dump_items(out, 1, job.steps);
  for (const auto& proc : job.procedures) {
    if (!proc) continue;
    line(out, 1, with_params(fmt::format("PROC {} {}", proc->name, line_of(proc->line_number, proc->include_member)), proc->parameters));
    dump_items(out, 2, proc->steps);
  }
  return out;
}

}  // namespace corvane
