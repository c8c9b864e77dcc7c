// Procedure explosion: the job driver, the recursive expansion of procedure
// calls and the expansion of one call.
#include "corvane/explosion/audit.hpp"
#include "corvane/explosion/explosion.hpp"

#include <algorithm>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "base/logging.hpp"
#include "corvane/assembly/jes_statements.hpp"
#include "corvane/assembly/post_parse.hpp"
#include "corvane/base/errors.hpp"
#include "corvane/base/limits.hpp"
#include "corvane/base/text.hpp"
#include "corvane/sources/proc_loader.hpp"
#include "corvane/symbols/substitution.hpp"
#include "explosion/exec_parameters.hpp"
#include "explosion/overrides.hpp"
#include "sources/library_call.hpp"
#include "symbols/symbol_scan.hpp"

namespace corvane {
namespace {

const std::shared_ptr<spdlog::logger>& logger() {
  static const std::shared_ptr<spdlog::logger> log = get_logger("corvane.explosion");
  return log;
}

// ---- Copies ----------------------------------------------------------------
// Explosion works on copies so that neither the job nor a procedure (which a
// loader's cache shares between jobs) is ever changed. A copy owns its
// containers and its DD statements; the values in them are plain values.

std::shared_ptr<DDStatement> _clone_dd_statement(const DDStatement& dd) { return std::make_shared<DDStatement>(dd); }

std::shared_ptr<Step> _clone_step_for_explosion(const Step& step) {
  auto copy = std::make_shared<Step>(step);
  for (auto& dd : copy->dd_statements) {
    if (dd) dd = _clone_dd_statement(*dd);
  }
  for (auto [key, dd] : copy->dd_overrides) {
    if (dd) dd = _clone_dd_statement(*dd);
  }
  return copy;
}

using ProcessSteps = std::function<std::vector<StepItem>(const std::vector<StepItem>&)>;

// A copy of `block` whose branches are what `process_steps` makes of the
// block's own branches, THEN first.
std::shared_ptr<ConditionalBlock> _clone_conditional(const ConditionalBlock& block, const ProcessSteps& process_steps) {
  auto copy = std::make_shared<ConditionalBlock>();
  copy->condition = block.condition;
  copy->line_number = block.line_number;
  copy->include_member = block.include_member;
  copy->condition_ast = block.condition_ast;
  copy->then_steps = process_steps(block.then_steps);
  copy->else_steps = process_steps(block.else_steps);
  return copy;
}

// Counts one level of procedure calls or IF blocks while it lives: the walks
// recurse on both, and input decides how deep they go.
class NestingGuard {
 public:
  explicit NestingGuard(int& level) : level_(level) {
    if (++level_ > MAX_EXPLOSION_NESTING) {
      --level_;
      throw JCLStructureError(fmt::format(
          "Procedure explosion nested deeper than {} levels of procedure calls and IF blocks", MAX_EXPLOSION_NESTING));
    }
  }
  ~NestingGuard() { --level_; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;

 private:
  int& level_;
};

// The copy of a list of steps and IF blocks that `on_step(step, out)` makes,
// appending to `out` what replaces each step; every block is copied with its
// branches walked the same way.
template <typename OnStep>
std::vector<StepItem> walk_items(const std::vector<StepItem>& items, int& nesting, OnStep& on_step) {
  std::vector<StepItem> out;
  out.reserve(items.size());
  for (const auto& item : items) {
    if (const auto* block = std::get_if<std::shared_ptr<ConditionalBlock>>(&item)) {
      if (!*block) continue;
      NestingGuard guard(nesting);
      out.emplace_back(
          _clone_conditional(**block, [&](const auto& branch) { return walk_items(branch, nesting, on_step); }));
      continue;
    }
    if (const auto& step = std::get<std::shared_ptr<Step>>(item)) on_step(step, out);
  }
  return out;
}

const std::string& name_or(const std::string& name, const std::string& fallback) {
  return name.empty() ? fallback : name;
}

// Gives the DDs written under a nested call the values of the procedure
// they are written in; a symbol that procedure does not know waits, as
// written, for the called procedure's scope.
void substitute_override_dds(Step& call, const SymbolScope& scope, SubstitutionOptions options) {
  options.allow_undefined = true;
  for (const auto& dd : call.dd_statements) {
    if (dd) substitute_dd_statement(*dd, scope, options);
  }
  for (const auto& [key, dd] : call.dd_overrides) {
    if (dd) substitute_dd_statement(*dd, scope, options);
  }
}

// The EXEC parameters of a procedure call are symbol values: they keep "&&"
// as written, so that a temporary dataset name passed down stays one.
ParamDict substitute_call_parameters(const ParamDict& parameters, const SymbolScope& scope,
                                     SubstitutionOptions options) {
  options.collapse_double_amp = false;
  return substitute_parameters_dict(parameters, scope, options);
}

// ---- One invocation ----------------------------------------------------------

// Calls `visit` with the name of each reference in `value`, its text or the items of its list.
template <typename Visit>
void for_each_reference(const ParamValue& value, Visit&& visit) {
  const auto scan = [&](std::string_view text) {
    SymbolMatch m;
    for (std::size_t pos = 0; next_symbol_match(text, pos, m); pos = m.end) {
      if (!m.is_pair()) visit(m.name(text));
    }
  };
  if (const auto* s = as_text(value)) scan(*s);
  if (const auto* list = as_list(value)) {
    for (const auto& item : *list) scan(item);
  }
}

// The procedure's defaults of `scope.proc_params` whose values name symbols
// (`//P PROC HLQ=A,LIB=&HLQ..LOAD`), resolved in the call's scope: a default
// that names another is resolved after it, so the call's HLQ=B gives
// LIB=B.LOAD. A default the call codes is never read, and is left alone. A
// default that names itself, or names one that comes back to it, stays as
// written, with a warning. "&&" stays as written, as in the call's values.
void resolve_defaults(SymbolScope& scope, std::string_view proc_name, SubstitutionOptions options) {
  ParamDict& defaults = scope.proc_params;
  // Defaults to resolve, by name: 0 not yet visited, 1 being visited, 2 resolved.
  std::unordered_map<std::string, int> state;
  for (const auto& [name, value] : defaults) {
    bool names_symbol = false;
    for_each_reference(value, [&](std::string_view) { names_symbol = true; });
    if (names_symbol && !scope.exec_overrides.contains(name)) state.emplace(name, 0);
  }
  if (state.empty()) return;
  // Depth first, with a stack of our own: a chain of defaults is as long as input makes it.
  std::vector<std::string> order;
  std::unordered_set<std::string> cyclic;
  for (const auto& [root, value] : defaults) {
    if (const auto it = state.find(root); it == state.end() || it->second != 0) continue;
    std::vector<std::pair<std::string, std::vector<std::string>>> stack;
    const auto enter = [&](const std::string& name) {
      state[name] = 1;
      std::vector<std::string> named;
      for_each_reference(*defaults.find(name), [&](std::string_view ref) {
        if (state.contains(std::string(ref))) named.emplace_back(ref);
      });
      std::reverse(named.begin(), named.end());
      stack.emplace_back(name, std::move(named));
    };
    enter(root);
    while (!stack.empty()) {
      auto& [name, named] = stack.back();
      if (named.empty()) {
        state[name] = 2;
        order.push_back(std::move(name));
        stack.pop_back();
        continue;
      }
      const std::string next = std::move(named.back());
      named.pop_back();
      const int seen = state[next];
      if (seen == 0) {
        enter(next);
      } else if (seen == 1) {
        // Every default on the stack from `next` up comes back to it.
        for (auto at = stack.rbegin(); at != stack.rend(); ++at) {
          cyclic.insert(at->first);
          if (at->first == next) break;
        }
      }
    }
  }
  // A default is read whether a step uses it or not: a symbol of no value in
  // it is a warning, never an error.
  options.collapse_double_amp = false;
  options.strict = false;
  for (const auto& name : order) {
    ParamValue* value = defaults.find(name);
    if (cyclic.contains(name)) {
      if (options.warnings) {
        options.warnings->push_back(fmt::format(
            "Procedure {}: the default of {} names itself through the symbols in '{}'; it stays as written",
            text::excerpt(proc_name), text::excerpt(name), text::excerpt(to_jcl_text(*value))));
      }
      continue;
    }
    // Resolved in place, in order: what it names is resolved already.
    if (auto* text = std::get_if<std::string>(value)) {
      *text = substitute_symbols(*text, scope, options);
    } else if (auto* list = std::get_if<std::vector<std::string>>(value)) {
      for (auto& item : *list) item = substitute_symbols(item, scope, options);
    }
  }
}

class InvocationExpander {
 public:
  InvocationExpander(const Step& caller, const Procedure& procedure, const ParamDict& overrides,
                     const SymbolScope& scope, const InvocationOptions& options)
      : caller_(caller),
        options_{.strict = options.strict, .warnings = options.warnings, .budget = options.budget} {
    scope_.set_symbols = scope.set_symbols;
    scope_.proc_params = procedure.parameters;
    scope_.exec_overrides = overrides;
    scope_.system_provider = scope.system_provider;
    resolve_defaults(scope_, procedure.name, options_);
    static const std::string kProc = "PROC";
    prefix_ = name_or(options.step_prefix, name_or(caller.name, kProc));
  }

  std::vector<StepItem> process(const std::vector<StepItem>& items) {
    auto on_step = [this](const std::shared_ptr<Step>& step, std::vector<StepItem>& out) {
      out.emplace_back(expand_step(*step));
    };
    return walk_items(items, nesting_, on_step);
  }

  // Substitutes a DD written under the call, as the procedure's own DDs are:
  // the call's values, the procedure's defaults, SET, system symbols. Under
  // `leave_undefined` a symbol none of them holds stays as written, for a
  // nested call's scope.
  void substitute_call_dd(DDStatement& dd, bool leave_undefined) {
    SubstitutionOptions options = options_;
    options.allow_undefined = leave_undefined;
    substitute_dd_statement(dd, scope_, options);
  }

 private:
  std::shared_ptr<Step> expand_step(const Step& step) {
    auto copy = _clone_step_for_explosion(step);
    copy->name = copy->name.empty() ? prefix_ : fmt::format("{}.{}", prefix_, copy->name);
    copy->is_exploded = true;
    copy->original_proc_call = caller_.name;
    copy->stream_job = caller_.stream_job;
    if (copy->program && !copy->program->empty()) {
      copy->program = substitute_symbols(*copy->program, scope_, options_);
    }
    if (copy->is_procedure()) {
      // A nested call: its parameters and override DDs take this call's
      // symbols now; its own expansion then uses them as they are.
      copy->parameters = substitute_call_parameters(copy->parameters, scope_, options_);
      substitute_override_dds(*copy, scope_, options_);
      return copy;
    }
    copy->parameters = substitute_parameters_dict(copy->parameters, scope_, options_);
    for (const auto& dd : copy->dd_statements) {
      if (dd) substitute_dd_statement(*dd, scope_, options_);
    }
    return copy;
  }

  const Step& caller_;
  SymbolScope scope_;
  std::string prefix_;
  SubstitutionOptions options_;
  int nesting_ = 0;
};

// ---- The job ---------------------------------------------------------------

LocalTimestamp local_now() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds_now = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&seconds_now, &tm);
  const auto micros = duration_cast<microseconds>(now.time_since_epoch() - seconds(seconds_now));
  return local_days{year{tm.tm_year + 1900} / (tm.tm_mon + 1) / tm.tm_mday} + hours{tm.tm_hour} +
         minutes{tm.tm_min} + seconds{tm.tm_sec} + std::clamp(micros, microseconds{0}, microseconds{999999});
}

std::vector<std::string> expanded_names(const std::vector<StepItem>& items) {
  std::vector<std::string> names;
  for (const auto& item : items) {
    const auto* step = std::get_if<std::shared_ptr<Step>>(&item);
    if (step && *step && !(*step)->name.empty()) names.push_back((*step)->name);
  }
  return names;
}

// Where the procedures of one call chain are: the names as written, and
// upper-cased for the circularity test.
struct CallChain {
  std::vector<std::string> names;
  std::unordered_set<std::string> upper;

  CallChain then(const std::string& proc_name) const {
    CallChain next = *this;
    next.names.push_back(proc_name);
    next.upper.insert(text::upper_ascii(proc_name));
    return next;
  }
};

// The default chain of one explode_job call: the job's own procedures, then
// the libraries and templates of create_default_loader, that chain built
// only when a name is not among the job's own (most jobs call only those, and
// every call would otherwise pay for building it). In a stream of several
// jobs read as one, a call finds the procedures of its own job alone
// (Procedure::stream_job): two jobs may define one name apart. The
// procedures are the exploded job's, which outlives the call and its loader.
class OwnLoader : public ProcedureLoader {
 public:
  OwnLoader(const std::vector<std::shared_ptr<Procedure>>& procedures, DefaultLoaderOptions chain)
      : procedures_(procedures), options_(std::move(chain)) {}
  using ProcedureLoader::load_procedure;
  std::shared_ptr<Procedure> load_procedure(std::string_view name, LibraryList libraries) override {
    if (auto procedure = own().load_procedure(name, libraries)) return procedure;
    return chain().load_procedure(name, std::move(libraries));
  }
  std::shared_ptr<const Procedure> read_procedure(std::string_view name, LibraryList libraries) override {
    if (auto procedure = own().load_procedure(name, libraries)) return procedure;
    return chain().read_procedure(name, std::move(libraries));
  }

  // The job of the stream whose calls are looked up from here on.
  void enter_job(std::size_t stream_job) noexcept { stream_job_ = stream_job; }

 private:
  InlineProcedureLoader& own() {
    if (const auto found = own_.find(stream_job_); found != own_.end()) return found->second;
    if (by_job_.empty()) {
      // Grouped once: a stream of many jobs would otherwise walk every
      // procedure of every job for each job.
      for (const auto& procedure : procedures_) {
        if (procedure) by_job_[procedure->stream_job].push_back(procedure);
      }
    }
    static const std::vector<std::shared_ptr<Procedure>> kNone;
    const auto group = by_job_.find(stream_job_);
    return own_.try_emplace(stream_job_, group == by_job_.end() ? kNone : group->second).first->second;
  }

  ProcedureLoader& chain() {
    if (!libraries_) libraries_ = create_default_loader({}, options_);
    return *libraries_;
  }

  const std::vector<std::shared_ptr<Procedure>>& procedures_;
  std::map<std::size_t, std::vector<std::shared_ptr<Procedure>>> by_job_;
  std::map<std::size_t, InlineProcedureLoader> own_;  // by stream job, made as calls meet them
  std::size_t stream_job_ = 0;
  DefaultLoaderOptions options_;
  std::shared_ptr<ProcedureLoader> libraries_;
};

// The state of one explode_job call.
class Exploder {
 public:
  // `own` is `loader` when explode_job made it (null for a caller's loader).
  Exploder(const Job& job, const ExplodeOptions& options, std::shared_ptr<ProcedureLoader> loader, OwnLoader* own,
           SymbolScope base_scope)
      : options_(options),
        loader_(std::move(loader)),
        own_(own),
        job_(job),
        base_scope_(std::move(base_scope)),
        made_limit_(std::max(options.max_steps, EXPLOSION_SAFETY_STEP_LIMIT)) {
    if (job.jcllib_order && !job.jcllib_order->empty()) libraries_ = *job.jcllib_order;
    // One scope serves every step unless a SET changes a value between two
    // steps or the job is a stream of several jobs, each with its own SETs.
    std::unordered_set<std::string_view> names;
    for (const SetAssignment& set : job.set_assignments) {
      if (!names.insert(set.name).second || set.stream_job != job.set_assignments.front().stream_job) {
        scopes_vary_ = true;
        break;
      }
    }
    if (!job.set_assignments.empty() && !scopes_vary_) {
      for (const auto& step : iter_execution_steps(job.steps)) {
        if (step->stream_job != job.set_assignments.front().stream_job) {
          scopes_vary_ = true;
          break;
        }
      }
    }
  }

  std::vector<StepItem> process_steps(const std::vector<StepItem>& items) {
    auto on_step = [this](const std::shared_ptr<Step>& step, std::vector<StepItem>& out) {
      enter_job(step->stream_job);
      // The procedures a step calls take the SET values in force at the step.
      const ScopeChoice chosen(*this, *step);
      if (!step->is_procedure()) {
        out.emplace_back(copy_plain_step(*step));
        return;
      }
      auto expanded = explode_step(prepare_call(*step), CallChain{}, 0);
      std::move(expanded.begin(), expanded.end(), std::back_inserter(out));
    };
    return walk_items(items, nesting_, on_step);
  }

  std::vector<std::shared_ptr<ExplosionRecord>>& audit() { return audit_; }
  OrderedMap<std::shared_ptr<ProcExpansionInfo>>& expansion_map() { return map_; }
  std::vector<std::string>& warnings() { return warnings_; }
  const SubstitutionBudget& budget() const { return budget_; }

 private:
  SubstitutionOptions substitution(bool strict) {
    return {.strict = strict, .warnings = &warnings_, .budget = &budget_};
  }

  // Counts a step of the exploded job as soon as it is placed, nested
  // expansions included, so that a runaway expansion stops before it is built.
  void count_step() {
    ++steps_produced_;
    if (options_.max_steps <= 0 || steps_produced_ <= options_.max_steps) return;
    throw JCLStructureError(fmt::format(
        "Procedure explosion produced more than {} steps (currently {}). Use max_steps= to raise the limit or "
        "check for runaway PROC expansion.",
        options_.max_steps, steps_produced_));
  }

  // Counts the steps made, those that nested calls replace included: procedures
  // that only call others can make any number of them without placing one.
  void count_made(std::size_t steps) {
    made_ += steps;
    if (made_ <= static_cast<std::size_t>(made_limit_)) return;
    throw JCLStructureError(fmt::format(
        "Procedure explosion made more than {} steps, procedure calls included. Use max_steps= to raise the limit "
        "or check for runaway PROC expansion.",
        made_limit_));
  }

  // Counts the steps and DD statements copied into the exploded job, those of
  // every level of calls: a procedure of many DDs called many times over
  // would otherwise be copied until memory runs out. `call` names the call
  // that made them in the error.
  void count_statements(const std::vector<StepItem>& items, const Step* call) {
    for (const auto& step : iter_execution_steps(items)) {
      statements_ += 1 + step->dd_statements.size() + step->dd_overrides.size();
    }
    if (statements_ <= options_.max_statements) return;
    throw JCLStructureError(
        call ? fmt::format("Procedure explosion would copy more than {} statements (steps and DD statements) at the "
                           "call of {} by step {}. Use max_statements= to raise the limit or check for runaway PROC "
                           "expansion.",
                           options_.max_statements, call->procedure.value_or(""), text::repr(call->name))
             : fmt::format("Procedure explosion would copy more than {} statements (steps and DD statements). Use "
                           "max_statements= to raise the limit.",
                           options_.max_statements),
        call ? call->line_number : 0);
  }

  std::shared_ptr<Step> copy_plain_step(const Step& step) {
    auto copy = _clone_step_for_explosion(step);
    if (copy->program && !copy->program->empty()) {
      copy->program = substitute_symbols(*copy->program, base_scope_, substitution(options_.strict_symbols));
    }
    // EXEC parameters of a program step are blanked with a warning even under
    // strict symbols, as they always were.
    copy->parameters = substitute_parameters_dict(copy->parameters, base_scope_, substitution(false));
    for (const auto& dd : copy->dd_statements) {
      if (dd) substitute_dd_statement(*dd, base_scope_, substitution(options_.strict_symbols));
    }
    count_made(1);
    count_step();
    count_statements({copy}, nullptr);
    return copy;
  }

  // A call among the job's own steps, with its EXEC parameters resolved in
  // the job's scope; its DDs take the called procedure's scope.
  std::shared_ptr<Step> prepare_call(const Step& step) {
    auto copy = _clone_step_for_explosion(step);
    const auto options = substitution(options_.strict_symbols);
    copy->parameters = substitute_call_parameters(copy->parameters, base_scope_, options);
    return copy;
  }

  // The DDs written under `call` in statement order, then the three-part
  // overrides an outer call handed down to it, each substituted in the
  // call's scope.
  std::vector<detail::CallDD> collect_call_dds(const Step& call, InvocationExpander& expander) {
    auto dds = detail::call_dds(call.dd_overrides, call.dd_statements);
    if (auto passed = passed_down_.extract(&call)) {
      std::move(passed.mapped().begin(), passed.mapped().end(), std::back_inserter(dds));
    }
    for (const auto& dd : dds) {
      for (const auto& member : dd.members) expander.substitute_call_dd(*member, dd.reaches_nested_call());
    }
    return dds;
  }

  std::vector<StepItem> explode_step(const std::shared_ptr<Step>& step, const CallChain& chain, int depth) {
    if (depth > options_.max_depth) {
      logger()->debug("explosion depth limit exceeded: depth {} > max {} (chain={})", depth, options_.max_depth,
                      text::repr(chain.names));
      throw ExplosionDepthError(depth, options_.max_depth, chain.names);
    }
    if (!step->is_procedure()) return {step};
    const std::string& proc_name = *step->procedure;
    logger()->debug("expanding PROC {} at depth {}", proc_name, depth);
    if (chain.upper.contains(text::upper_ascii(proc_name))) {
      logger()->debug("circular PROC reference detected: {} already in chain {}", proc_name,
                      text::repr(chain.names));
    }
    detect_circular_refs(proc_name, chain.names, chain.upper);

    // Read, never changed: the expansion works on copies of its steps.
    const auto procedure = loader_->read_procedure(proc_name, libraries_);
    if (!procedure) {
      // A library that holds the procedure but could not give it says so.
      if (const detail::LibraryCall* call = detail::active_library_call()) {
        if (const auto unread = call->unreadable.find(text::upper_ascii(proc_name));
            unread != call->unreadable.end()) {
          throw ProcedureUnreadableError(proc_name, unread->second, step->line_number);
        }
      }
      throw ProcedureNotFoundError(proc_name, step->line_number);
    }

    const ParamDict& overrides = step->parameters;
    static const std::string kProc = "PROC";
    const std::string& prefix = name_or(step->name, kProc);
    InvocationExpander expander(*step, *procedure, overrides, base_scope_,
                                {.step_prefix = step->name,
                                 .strict = options_.strict_symbols,
                                 .warnings = &warnings_,
                                 .budget = &budget_});
    auto expanded = expander.process(procedure->steps);
    detail::apply_call_exec_parameters(expanded, *step, *procedure, prefix, &warnings_);
    count_made(iter_execution_steps(expanded).size());
    detail::apply_call_dds(expanded, collect_call_dds(*step, expander), prefix, &warnings_,
                           [this](Step& outer, detail::CallDD&& passed) {
                             passed_down_[&outer].push_back(std::move(passed));
                           });
    count_statements(expanded, step.get());

    if (options_.audit) {
      audit_.push_back(std::make_shared<ExplosionRecord>(ExplosionRecord{
          .step_name = step->name.empty() ? std::string("UNNAMED") : step->name,
          .proc_name = proc_name,
          .parameters = overrides,
          .depth = depth,
          .timestamp = local_now(),
          .expanded_steps = expanded_names(expanded),
      }));
    }
    if (!step->name.empty()) {
      ParamDict resolved = procedure->parameters;
      for (const auto& [key, value] : overrides) resolved.set(key, value);
      map_.set(unused_map_key(step->name), std::make_shared<ProcExpansionInfo>(ProcExpansionInfo{
                               .original_statement = "EXEC " + proc_name,
                               .proc_definition = procedure->name,
                               .resolved_parameters = std::move(resolved),
                               .source_line_numbers = {step->line_number},
                               .expanded_step_names = expanded_names(expanded),
                           }));
    }
    return explode_nested(expanded, chain.then(proc_name), depth);
  }

  // `name`, or for a name whose call is in the map already, the name, "+"
  // and its count: every call keeps its entry.
  std::string unused_map_key(const std::string& name) {
    if (!map_.contains(name)) return name;
    for (std::size_t& count = later_calls_[name];;) {
      std::string key = fmt::format("{}+{}", name, ++count + 1);
      if (!map_.contains(key)) return key;
    }
  }

  // Explodes the calls among the steps one expansion produced, in IF blocks too.
  std::vector<StepItem> explode_nested(const std::vector<StepItem>& items, const CallChain& chain, int depth) {
    auto on_step = [&](const std::shared_ptr<Step>& step, std::vector<StepItem>& out) {
      if (!step->is_procedure()) {
        count_step();
        out.push_back(step);
        return;
      }
      NestingGuard guard(nesting_);
      auto expanded = explode_step(step, chain, depth + 1);
      std::move(expanded.begin(), expanded.end(), std::back_inserter(out));
    };
    return walk_items(items, nesting_, on_step);
  }

  // A step of another job of a stream than the step before: its calls find
  // that job's procedures and search that job's JCLLIB.
  void enter_job(std::size_t stream_job) {
    if (stream_job == stream_job_) return;
    stream_job_ = stream_job;
    if (own_) own_->enter_job(stream_job);
    if (stream_job < job_._stream_jcllib_orders.size()) {
      const auto& order = job_._stream_jcllib_orders[stream_job];
      libraries_ = order && !order->empty() ? LibraryList(*order) : std::nullopt;
    }
  }

  const ExplodeOptions& options_;
  std::shared_ptr<ProcedureLoader> loader_;
  OwnLoader* own_;
  std::size_t stream_job_ = 0;
  // Makes `base_scope_` the scope of one step of the job for as long as it lives.
  class ScopeChoice {
   public:
    ScopeChoice(Exploder& exploder, const Step& step) : exploder_(exploder) {
      if (!exploder.scopes_vary_) return;
      exploder.choose_scope(step.stream_job, step.sets_in_force);
      std::swap(exploder.base_scope_, exploder.chosen_);
      active_ = true;
    }
    ~ScopeChoice() {
      if (active_) std::swap(exploder_.base_scope_, exploder_.chosen_);
    }
    ScopeChoice(const ScopeChoice&) = delete;
    ScopeChoice& operator=(const ScopeChoice&) = delete;

   private:
    Exploder& exploder_;
    bool active_ = false;
  };

  // Makes `chosen_` the scope of a step of job `stream_job` that `sets_in_force`
  // assignments precede. Steps come in source order, so the scope moves on
  // one assignment at a time and is made anew only for another job (or a
  // step met again): the whole walk costs what the job's SETs and names do,
  // whatever the number of steps. Only the scope in use is kept. A name takes
  // its job's last value, resolved once per job, until a SET of it that is
  // not its last one stands before the step; that value is resolved against
  // the job's resolved values, as the parse resolves a value set again.
  void choose_scope(std::size_t stream_job, std::size_t sets_in_force) {
    const std::vector<SetAssignment>& sets = job_.set_assignments;
    sets_in_force = std::min(sets_in_force, sets.size());
    // The first choice is made while the job's own scope is in place.
    if (!job_scope_) {
      job_scope_ = base_scope_;
      is_last_.assign(sets.size(), false);
      std::set<std::pair<std::size_t, std::string_view>> seen;
      for (std::size_t i = sets.size(); i-- > 0;) {
        is_last_[i] = seen.emplace(sets[i].stream_job, sets[i].name).second;
      }
    }
    auto [found, fresh] = job_sets_.try_emplace(stream_job);
    SymbolScope& resolved = found->second;
    if (fresh) {
      resolved = *job_scope_;
      resolved.set_symbols = resolve_set_values(set_values_in_force(job_, 0, stream_job), job_scope_->system_provider);
    }
    std::size_t from = 0;
    if (chosen_key_ && chosen_key_->first == stream_job && chosen_key_->second <= sets_in_force) {
      from = chosen_key_->second;
    } else {
      chosen_ = resolved;
    }
    chosen_key_ = std::pair(stream_job, sets_in_force);
    for (std::size_t i = from; i < sets_in_force; ++i) {
      const SetAssignment& set = sets[i];
      if (set.stream_job != stream_job) continue;
      if (is_last_[i]) {
        if (const std::string* value = resolved.set_symbols.find(set.name)) chosen_.set_symbols.set(set.name, *value);
        continue;
      }
      std::string value = set.value;
      if (value.find('&') != std::string::npos) {
        const std::size_t limit = std::max(MAX_SET_VALUE_LENGTH, value.size());
        SubstitutionBudget budget(limit, 0);
        std::string substituted = substitute_symbols(
            value, resolved, {.allow_undefined = true, .collapse_double_amp = false, .budget = &budget});
        if (!budget.exhausted() && substituted.size() <= limit) value = std::move(substituted);
      }
      chosen_.set_symbols.set(set.name, std::move(value));
    }
  }

  const Job& job_;
  SymbolScope base_scope_;
  // Whether steps take scopes of their own; the job's scope before any step
  // chose its own; the scope chosen last and for which step; each job's SETs.
  bool scopes_vary_ = false;
  std::optional<SymbolScope> job_scope_;
  SymbolScope chosen_;
  std::optional<std::pair<std::size_t, std::size_t>> chosen_key_;
  std::map<std::size_t, SymbolScope> job_sets_;  // each job's last SET values, resolved
  std::vector<bool> is_last_;                     // per assignment: the last SET of its name in its job
  LibraryList libraries_;
  int made_limit_;
  int steps_produced_ = 0;
  std::size_t made_ = 0;
  std::size_t statements_ = 0;
  int nesting_ = 0;
  SubstitutionBudget budget_;
  std::vector<std::shared_ptr<ExplosionRecord>> audit_;
  OrderedMap<std::shared_ptr<ProcExpansionInfo>> map_;
  std::unordered_map<std::string, std::size_t> later_calls_;  // calls of a name after its first
  // Three-part overrides for the nested calls of the expansions made so far.
  std::unordered_map<const Step*, std::vector<detail::CallDD>> passed_down_;
  std::vector<std::string> warnings_;
};

// Points the OUTPUT references of `dd` at the new job's copies of the OUTPUT
// statements they named.
void remap_output_refs(DDStatement& dd,
                       const std::unordered_map<const OutputStatement*, std::shared_ptr<OutputStatement>>& copies) {
  for (auto& ref : dd.output_refs) {
    if (const auto it = copies.find(ref.get()); it != copies.end()) ref = it->second;
  }
}

// Everything of `job` but its steps and the explosion's own records: shared
// where the model shares (procedures, IF blocks), copied where the new job
// must own what it holds.
std::shared_ptr<Job> copy_job_shell(const Job& job) {
  auto out = std::make_shared<Job>();
  out->name = job.name;
  out->parameters = job.parameters;
  out->accounting_info = job.accounting_info;
  out->line_number = job.line_number;
  out->procedures = job.procedures;
  out->conditionals = job.conditionals;
  out->set_statements = job.set_statements;
  out->set_assignments = job.set_assignments;
  out->jcllib_order = job.jcllib_order;
  out->includes = job.includes;
  out->comments = job.comments;
  out->exported_symbols = job.exported_symbols;
  out->warnings = job.warnings;
  out->unresolved_output_refs = job.unresolved_output_refs;
  // Detection results belong to a higher layer; they are never changed after
  // they are made, so sharing them is safe.
  out->sql_detections = job.sql_detections;
  for (const auto& jes : job.jes_typed_statements) out->jes_typed_statements.push_back(jes ? jes->clone() : nullptr);
  out->jes_statements = job.jes_statements;
  for (const auto& output : job.output_statements) {
    out->output_statements.push_back(output ? std::make_shared<OutputStatement>(*output) : nullptr);
  }
  for (const auto& dd : job.joblib_dds) out->joblib_dds.push_back(dd ? _clone_dd_statement(*dd) : nullptr);
  out->_proc_loader = job._proc_loader;
  out->_proc_base_path = job._proc_base_path;
  out->_system_libraries = job._system_libraries;
  out->_stream_jcllib_orders = job._stream_jcllib_orders;
  return out;
}

}  // namespace

void detect_circular_refs(std::string_view proc_name, const std::vector<std::string>& call_chain,
                          const std::unordered_set<std::string>& call_chain_upper) {
  if (!call_chain_upper.contains(text::upper_ascii(proc_name))) return;
  std::vector<std::string> cycle = call_chain;
  cycle.emplace_back(proc_name);
  throw CircularProcedureError(std::string(proc_name), std::move(cycle));
}

void detect_circular_refs(std::string_view proc_name, const std::vector<std::string>& call_chain) {
  std::unordered_set<std::string> upper;
  for (const auto& name : call_chain) upper.insert(text::upper_ascii(name));
  detect_circular_refs(proc_name, call_chain, upper);
}

std::vector<StepItem> expand_proc_invocation(const Step& step, const Procedure& procedure,
                                             const ParamDict& overrides, const SymbolScope& scope,
                                             const InvocationOptions& options) {
  return InvocationExpander(step, procedure, overrides, scope, options).process(procedure.steps);
}

std::shared_ptr<Job> explode_job(const Job& job, const ExplodeOptions& options) {
  std::shared_ptr<ProcedureLoader> loader = options.proc_loader;
  std::shared_ptr<OwnLoader> own_loader;
  // A chain of its own for each call, searching what the parse searched: the
  // caches of the chain the job was parsed with (`_proc_loader`) would be
  // shared by every call on one job, from whatever thread. The procedures
  // that parse found are among the job's own.
  if (!loader) {
    DefaultLoaderOptions chain{.base_path = job._proc_base_path, .max_procedure_bytes = options.max_procedure_bytes};
    if (job._system_libraries) chain.system_libraries = *job._system_libraries;
    own_loader = std::make_shared<OwnLoader>(job.procedures, std::move(chain));
    loader = own_loader;
  }
  auto provider = options.system_provider ? options.system_provider : get_default_provider();

  // SET values as the job resolves them, forward references included, with
  // system symbols inside them resolved too.
  SymbolScope base_scope;
  base_scope.set_symbols = resolve_set_values(job.set_statements, provider);
  base_scope.system_provider = provider;

  // One allowance for every library read of this call: the procedure texts
  // it loads are parsed by re-entering parse_jcl, which draws on it.
  detail::LibraryCall own = detail::allowance_of(options, job._proc_base_path);
  const detail::LibraryCallScope scope(own);

  Exploder exploder(job, options, std::move(loader), own_loader.get(), std::move(base_scope));
  auto steps = exploder.process_steps(job.steps);

  auto out = copy_job_shell(job);
  out->steps = std::move(steps);
  std::unordered_map<const OutputStatement*, std::shared_ptr<OutputStatement>> output_copies;
  for (std::size_t i = 0; i < job.output_statements.size(); ++i) {
    if (job.output_statements[i]) output_copies.emplace(job.output_statements[i].get(), out->output_statements[i]);
  }
  if (!output_copies.empty()) {
    for (const auto& dd : out->joblib_dds) {
      if (dd) remap_output_refs(*dd, output_copies);
    }
    for (const auto& step : iter_execution_steps(out->steps)) {
      for (const auto& dd : step->dd_statements) {
        if (dd) remap_output_refs(*dd, output_copies);
      }
      for (const auto& [key, dd] : step->dd_overrides) {
        if (dd) remap_output_refs(*dd, output_copies);
      }
    }
  }
  auto& warnings = exploder.warnings();
  out->warnings.insert(out->warnings.end(), std::make_move_iterator(warnings.begin()),
                       std::make_move_iterator(warnings.end()));
  if (scope.outermost()) {
    if (options.library_lookups) *options.library_lookups = own.library_lookups;
    for (std::string& warning : own.warnings) {
      if (std::find(out->warnings.begin(), out->warnings.end(), warning) == out->warnings.end()) {
        out->warnings.push_back(std::move(warning));
      }
    }
  }
  if (exploder.budget().exhausted()) {
    out->warnings.push_back(fmt::format(
        "Procedure explosion substituted symbols up to {} bytes of values; the references after that stay as "
        "written",
        exploder.budget().limit()));
  }
  if (options.audit) out->explosion_audit = std::move(exploder.audit());
  out->explosion_map = std::move(exploder.expansion_map());
  logger()->info("exploded job {}: {} steps expanded from {} PROC invocation(s)",
                 out->name.empty() ? std::string("(unnamed)") : out->name, out->steps.size(),
                 out->explosion_map.size());
  return out;
}

}  // namespace corvane
