// DD overrides of a procedure call, applied to the steps of its expansion as
// z/OS applies them: an override changes only what it codes, the DDs of its
// concatenation change the procedure DD's members in turn, and an
// unqualified DD joins the step that the qualified override before it names.
// Every piece of work here is linear in the statements and operands: input
// decides how many there are.
#include "explosion/overrides.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "corvane/base/text.hpp"
#include "corvane/base/utils.hpp"
#include "corvane/explosion/explosion.hpp"

namespace corvane {
namespace {

using detail::CallDD;

// ---- One DD laid over another ------------------------------------------------

bool is_empty_value(const ParamValue& value) {
  if (const auto* s = as_text(value)) return s->empty();
  if (const auto* list = as_list(value)) return list->empty();
  return false;
}

// An operand of a DD whatever key holds it: its keyword (DSNAME is DSN,
// VOLUME is VOL), or for a positional operand its text upper-cased ("DUMMY",
// "*").
struct Operand {
  std::string identity;
  std::string key;
  ParamValue value;
  bool removed = false;
};

std::string identity_of(std::string_view key, const ParamValue& value) {
  if (is_positional_key(key)) return text::upper_ascii(to_jcl_text(value));
  if (key == "DSNAME") return "DSN";
  if (key == "VOLUME") return "VOL";
  return std::string(key);
}

std::vector<Operand> operands_of(const ParamDict& parameters) {
  std::vector<Operand> out;
  out.reserve(parameters.size());
  for (const auto& [key, value] : parameters) out.push_back({identity_of(key, value), key, value});
  return out;
}

// The operands that say where a DD's data is: at most one of them stands.
bool locates_data(std::string_view identity) {
  return identity == "DSN" || identity == "SYSOUT" || identity == "*" || identity == "DATA" ||
         identity == "DUMMY" || identity == "PATH" || identity == "SUBSYS";
}

// Operands that may stand beside in-stream data: the record attributes and
// the delimiter. Every other one describes a dataset on a device.
bool fits_in_stream_data(std::string_view identity) {
  static constexpr std::array<std::string_view, 15> kFits = {
      "BLKSIZE", "BUFNO", "DCB", "DIAGNS", "DLM", "DSID", "LIKE", "LRECL",
      "MODE",    "RECFM", "REFDD", "STACK", "SYMBOLS", "SYMLIST", "TRTCH"};
  return std::find(kFits.begin(), kFits.end(), identity) != kFits.end();
}

// What a SYSOUT dataset cannot have: JES decides where it is written.
bool excluded_by_sysout(std::string_view identity) {
  return identity == "DISP" || identity == "VOL" || identity == "LABEL" || identity == "UNIT";
}

std::string first_text(const ParamValue& value) {
  if (const auto* s = as_text(value)) return *s;
  if (const auto* list = as_list(value)) return list->empty() ? std::string() : list->front();
  return "*";
}

// True when an override coding this operand gives the DD real data, so
// that a DUMMY of the procedure DD no longer holds.
bool ends_dummy(const Operand& operand) {
  const std::string& id = operand.identity;
  if (id == "DSN") return !text::iequals(first_text(operand.value), "NULLFILE");
  if (id == "PATH") return first_text(operand.value) != "/dev/null";
  if (id == "SYSOUT") return !first_text(operand.value).empty();  // SYSOUT=(,writer) names no class
  return id == "*" || id == "DATA" || id == "SUBSYS";
}

std::vector<std::string> dcb_items(const ParamValue& value) {
  if (const auto* list = as_list(value)) return *list;
  if (const auto* s = as_text(value)) return {*s};
  return {};
}

// A DCB subparameter's keyword, upper-cased; "" for the dataset or DD it
// copies its attributes from.
std::string dcb_keyword(std::string_view item) {
  const auto eq = item.find('=');
  return eq == std::string_view::npos ? std::string() : text::upper_ascii(text::strip(item.substr(0, eq)));
}

// The procedure DD's DCB with the subparameters the override codes laid
// over it; a subparameter coded with nothing after "=" is removed. The
// dataset or DD that attributes are copied from is the override's or none:
// z/OS keeps the procedure's only when the override codes it again. Nothing
// when no subparameter is left.
std::optional<ParamValue> merge_dcb(const ParamValue& base, const ParamValue& over) {
  struct Item {
    std::string text;
    bool removed = false;
  };
  std::vector<Item> items;
  std::unordered_map<std::string, std::size_t> by_keyword;
  std::optional<std::string> model;
  const auto keep = [&](std::string text, std::string keyword) {
    if (by_keyword.try_emplace(std::move(keyword), items.size()).second) items.push_back({std::move(text)});
  };
  for (auto& item : dcb_items(base)) {
    std::string keyword = dcb_keyword(item);
    if (!keyword.empty()) keep(std::move(item), std::move(keyword));
  }
  for (auto& item : dcb_items(over)) {
    std::string keyword = dcb_keyword(item);
    if (keyword.empty()) {
      model = std::move(item);
      continue;
    }
    const auto same = by_keyword.find(keyword);
    if (text::strip(item).ends_with('=')) {
      if (same == by_keyword.end()) continue;
      items[same->second].removed = true;
      by_keyword.erase(same);
    } else if (same != by_keyword.end()) {
      items[same->second].text = std::move(item);
    } else {
      keep(std::move(item), std::move(keyword));
    }
  }
  std::vector<std::string> out;
  out.reserve(items.size() + 1);
  if (model) out.push_back(std::move(*model));
  for (auto& item : items) {
    if (!item.removed) out.push_back(std::move(item.text));
  }
  if (out.empty()) return std::nullopt;
  if (out.size() == 1 && as_text(base) && as_text(over)) return ParamValue(std::move(out.front()));
  return ParamValue(std::move(out));
}

bool coded(const std::vector<Operand>& operands, std::string_view identity) {
  return std::any_of(operands.begin(), operands.end(),
                     [&](const Operand& o) { return o.identity == identity && !is_empty_value(o.value); });
}

// The operands of the procedure DD `base` as the override's operands `over`
// change them: a coded operand replaces its own or is added, one coded with
// nothing after "=" is removed, DCB changes subparameter by subparameter.
// Coding where the data is removes the procedure DD's own say on it, DUMMY
// keeps nothing of the procedure DD but its DCB, in-stream data keeps only
// what can go with it, SYSOUT drops what only a dataset on a device has, and
// EXPDT and RETPD replace each other.
std::vector<Operand> merge_operands(const ParamDict& base, const std::vector<Operand>& over) {
  bool locates = false;
  bool ends = false;
  bool dummy = false;
  bool in_stream = false;
  bool sysout = false;
  for (const auto& o : over) {
    if (is_empty_value(o.value)) continue;
    locates = locates || locates_data(o.identity);
    ends = ends || ends_dummy(o);
    dummy = dummy || o.identity == "DUMMY";
    in_stream = in_stream || o.identity == "*" || o.identity == "DATA";
    sysout = sysout || o.identity == "SYSOUT";
  }
  const bool expdt = coded(over, "EXPDT");
  const bool retpd = coded(over, "RETPD");
  const auto removed = [&](const Operand& o) {
    if (dummy) return o.identity != "DCB";
    if (locates && locates_data(o.identity) && (o.identity != "DUMMY" || ends)) return true;
    if (in_stream && !fits_in_stream_data(o.identity)) return true;
    if (sysout && excluded_by_sysout(o.identity)) return true;
    return (expdt && o.identity == "RETPD") || (retpd && o.identity == "EXPDT");
  };

  // The procedure DD's operands that stay; where the data is stays where the
  // procedure DD said it.
  std::vector<Operand> kept;
  kept.reserve(base.size());
  std::optional<std::size_t> location_at;
  for (auto& o : operands_of(base)) {
    if (!removed(o)) {
      kept.push_back(std::move(o));
    } else if (!location_at && locates_data(o.identity)) {
      location_at = kept.size();
    }
  }
  // The vectors never grow past their reserve, so the index may point into them.
  std::vector<Operand> at_location;
  std::vector<Operand> added;
  at_location.reserve(over.size());
  added.reserve(over.size());
  std::unordered_map<std::string, Operand*> by_identity;
  for (auto& o : kept) by_identity.try_emplace(o.identity, &o);
  for (const auto& o : over) {
    const auto same = by_identity.find(o.identity);
    if (is_empty_value(o.value)) {
      if (same == by_identity.end()) continue;
      same->second->removed = true;
      by_identity.erase(same);
    } else if (same == by_identity.end()) {
      auto& to = location_at && locates_data(o.identity) ? at_location : added;
      to.push_back(o);
      by_identity.emplace(o.identity, &to.back());
    } else if (o.identity == "DCB") {
      Operand& dcb = *same->second;
      if (auto value = merge_dcb(dcb.value, o.value)) {
        dcb.value = std::move(*value);
      } else {
        dcb.removed = true;
        by_identity.erase(same);
      }
    } else {
      same->second->key = o.key;
      same->second->value = o.value;
    }
  }

  std::vector<Operand> merged;
  merged.reserve(kept.size() + at_location.size() + added.size());
  const auto take = [&](auto first, auto last) {
    std::copy_if(std::make_move_iterator(first), std::make_move_iterator(last), std::back_inserter(merged),
                 [](const Operand& o) { return !o.removed; });
  };
  const auto split = kept.begin() + static_cast<std::ptrdiff_t>(location_at.value_or(kept.size()));
  take(kept.begin(), split);
  take(at_location.begin(), at_location.end());
  take(split, kept.end());
  take(added.begin(), added.end());
  return merged;
}

// ---- Where an override goes ------------------------------------------------------

// The copy of an override DD that a step receives: OUTPUT references still
// name the same OUTPUT statements, which the new job then maps to its own.
std::shared_ptr<DDStatement> placed_copy(const DDStatement& dd) { return std::make_shared<DDStatement>(dd); }

// `key` split at every period, empty parts kept.
std::vector<std::string_view> split_key(std::string_view key) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = key.find('.', start);
    parts.push_back(key.substr(start, dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// The override key a dd_overrides key continues the concatenation of, or
// the key itself.
std::string_view concatenated_to(std::string_view key) {
  const auto plus = key.rfind('+');
  if (plus == std::string_view::npos || plus + 1 == key.size()) return key;
  const std::string_view number = key.substr(plus + 1);
  const bool digits = std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
  return digits ? key.substr(0, plus) : key;
}

// The DD list of one step as concatenations (a DD and the unnamed DDs that
// follow it), with the places of their names: an override extends a
// concatenation without moving the DDs after it. The step's list is written
// back once, when the call's overrides are all placed.
class StepDDs {
 public:
  explicit StepDDs(Step& step) : step_(step) {
    concatenations_.reserve(step.dd_statements.size());
    for (const auto& dd : step.dd_statements) add(dd);
  }

  // The concatenation of the first (or last) DD named `name` exactly, or npos.
  std::size_t find(std::string_view name, bool last) const {
    const auto it = places_.find(std::string(name));
    if (it == places_.end()) return std::string::npos;
    return last ? it->second.second : it->second.first;
  }

  std::size_t members(std::size_t at) const { return 1 + concatenations_[at].rest.size(); }
  DDStatement& member(std::size_t at, std::size_t k) {
    auto& concatenation = concatenations_[at];
    return k == 0 ? *concatenation.first : *concatenation.rest[k - 1];
  }
  void extend(std::size_t at, std::shared_ptr<DDStatement> dd) { concatenations_[at].rest.push_back(std::move(dd)); }

  // Adds `dd` after the step's DDs; an unnamed one continues the last
  // concatenation, as it would in a written step.
  void add(std::shared_ptr<DDStatement> dd) {
    if (dd && dd->name.empty() && !concatenations_.empty()) {
      concatenations_.back().rest.push_back(std::move(dd));
      return;
    }
    if (dd && !dd->name.empty()) {
      const std::size_t at = concatenations_.size();
      auto [it, fresh] = places_.try_emplace(dd->name, at, at);
      if (!fresh) it->second.second = at;
    }
    concatenations_.push_back({std::move(dd), {}});
  }

  void write_back() {
    std::vector<std::shared_ptr<DDStatement>> dds;
    for (auto& concatenation : concatenations_) {
      dds.push_back(std::move(concatenation.first));
      std::move(concatenation.rest.begin(), concatenation.rest.end(), std::back_inserter(dds));
    }
    step_.dd_statements = std::move(dds);
  }

 private:
  struct Concatenation {
    std::shared_ptr<DDStatement> first;  // null where the step's list holds a null
    std::vector<std::shared_ptr<DDStatement>> rest;
  };
  Step& step_;
  std::vector<Concatenation> concatenations_;
  std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> places_;
};

// The steps of one expansion by name, IF branches included, with their place
// in execution order, and the DD lists of those that overrides reach.
class Targets {
 public:
  struct Target {
    Step* step = nullptr;
    std::size_t place = 0;
  };

  explicit Targets(std::vector<StepItem>& items) {
    steps_ = iter_execution_steps(items);
    for (std::size_t i = 0; i < steps_.size(); ++i) by_name_.try_emplace(steps_[i]->name, Target{steps_[i].get(), i});
  }

  // The first step, in execution order, named `name` exactly.
  std::optional<Target> step(std::string_view name) const {
    const auto it = by_name_.find(std::string(name));
    return it == by_name_.end() ? std::nullopt : std::optional<Target>(it->second);
  }
  Step* first_step() const { return steps_.empty() ? nullptr : steps_.front().get(); }

  StepDDs& dds(Step& step) { return dds_.try_emplace(&step, step).first->second; }

  void write_back() {
    for (auto& [step, dds] : dds_) dds.write_back();
  }

 private:
  std::vector<std::shared_ptr<Step>> steps_;
  std::unordered_map<std::string, Target> by_name_;
  std::unordered_map<Step*, StepDDs> dds_;
};

// Places one override and its concatenation in a step: the n-th DD of the
// override changes the n-th member of the concatenation of the step's DD
// named `ddname` (its first DD of that name, or its last when
// `last_of_name`), a DD without operands leaves its member as it is, and DDs
// beyond the step's members are added to the end of that concatenation.
// Without such a DD the override is added after the step's DDs, its first
// DD named `ddname`.
void place(StepDDs& dds, const CallDD& override_dd, std::string_view ddname, bool last_of_name) {
  const auto& members = override_dd.members;
  const std::size_t at = ddname.empty() ? std::string::npos : dds.find(ddname, last_of_name);
  if (at == std::string::npos) {
    for (std::size_t k = 0; k < members.size(); ++k) {
      auto copy = placed_copy(*members[k]);
      if (k == 0) copy->name = std::string(ddname);
      dds.add(std::move(copy));
    }
    return;
  }
  for (std::size_t k = 0; k < members.size(); ++k) {
    const DDStatement& member = *members[k];
    if (k >= dds.members(at)) {
      dds.extend(at, placed_copy(member));
    } else if (!member.parameters.empty()) {
      DDStatement& base = dds.member(at, k);
      base = detail::merged_dd(base, member);
    }
  }
}

// Applies the DDs of one call in their order.
class CallOverrides {
 public:
  CallOverrides(std::vector<StepItem>& expanded, std::string_view prefix, std::vector<std::string>* warnings,
                const detail::PassDown& pass_down)
      : targets_(expanded), prefix_(prefix), warnings_(warnings), pass_down_(pass_down) {}

  void apply(const CallDD& dd) {
    if (dd.qualifier.empty()) return unqualified(dd);
    const auto parts = split_key(dd.qualifier);
    const bool written_here = dd.origin == CallDD::Origin::Call;
    const auto target = parts.size() == 2 || parts.size() == 3
                            ? targets_.step(fmt::format("{}.{}", prefix_, parts[0]))
                            : std::nullopt;
    if (parts.size() == 2 && written_here) latest_step_ = parts[0];
    if (!target || (parts.size() == 3 && !target->step->is_procedure())) return warn_not_applied(dd, dd.qualifier);
    if (written_here) check_step_order(dd, *target, parts[0]);
    if (parts.size() == 2) return place(targets_.dds(*target->step), dd, parts[1], false);

    // For the nested call the step makes: applied when that call is expanded.
    warn(dd, "names a step of the nested procedure called by {}.{}; z/OS rejects three-part names", prefix_,
         parts[0]);
    CallDD passed{.qualifier = fmt::format("{}.{}", parts[1], parts[2]), .members = {}, .origin = CallDD::Origin::OuterCall};
    passed.members.reserve(dd.members.size());
    for (const auto& member : dd.members) passed.members.push_back(placed_copy(*member));
    pass_down_(*target->step, std::move(passed));
  }

  void finish() { targets_.write_back(); }

 private:
  void unqualified(const CallDD& dd) {
    const std::string_view ddname = dd.members.front()->name;
    if (!latest_step_) {
      if (Step* first = targets_.first_step()) place(targets_.dds(*first), dd, ddname, true);
      return;
    }
    if (const auto target = targets_.step(fmt::format("{}.{}", prefix_, *latest_step_))) {
      return place(targets_.dds(*target->step), dd, ddname, true);
    }
    warn_not_applied(dd, fmt::format("{}.{}", *latest_step_, ddname));
  }

  // z/OS takes the overrides of a call in the order of the procedure's steps.
  void check_step_order(const CallDD& dd, const Targets::Target& target, std::string_view step) {
    if (latest_place_ && latest_place_->place > target.place) {
      warn(dd, "follows an override of the later step {} of the procedure called by {}; z/OS rejects overrides out "
               "of step order",
           text::excerpt(latest_place_->name), text::excerpt(prefix_));
      return;
    }
    latest_place_ = {target.place, step};
  }

  void warn_not_applied(const CallDD& dd, std::string_view name) {
    warn_named(dd, name, "names no step of the procedure called by {}; it is not applied", text::excerpt(prefix_));
  }

  template <typename... Args>
  void warn(const CallDD& dd, fmt::format_string<Args...> what, Args&&... args) {
    warn_named(dd, dd.qualifier, what, std::forward<Args>(args)...);
  }

  template <typename... Args>
  void warn_named(const CallDD& dd, std::string_view name, fmt::format_string<Args...> what, Args&&... args) {
    if (!warnings_) return;
    warnings_->push_back(fmt::format("Line {}: DD override {} {}", dd.line_number(), text::excerpt(name),
                                     fmt::format(what, std::forward<Args>(args)...)));
  }

  struct Place {
    std::size_t place;
    std::string_view name;
  };

  Targets targets_;
  std::string_view prefix_;
  std::vector<std::string>* warnings_;
  const detail::PassDown& pass_down_;
  std::optional<std::string_view> latest_step_;  // of the latest two-part override written under the call
  std::optional<Place> latest_place_;            // the latest step an override written under the call reached
};

// Stores a three-part override in the dd_overrides of the step that makes
// the nested call, under "INNER.DD" and the keys of its concatenation.
void store_for_nested_call(Step& outer, detail::CallDD&& passed) {
  for (std::size_t k = 0; k < passed.members.size(); ++k) {
    outer.dd_overrides.set(k == 0 ? passed.qualifier : override_concatenation_key(passed.qualifier, k + 1),
                           std::move(passed.members[k]));
  }
}

}  // namespace

namespace detail {

bool CallDD::reaches_nested_call() const { return std::count(qualifier.begin(), qualifier.end(), '.') == 2; }

std::vector<CallDD> call_dds(const OrderedMap<std::shared_ptr<DDStatement>>& dd_overrides,
                             const std::vector<std::shared_ptr<DDStatement>>& unqualified) {
  std::vector<CallDD> qualified;
  for (const auto& [key, dd] : dd_overrides) {
    if (!dd) continue;
    const std::string_view base = concatenated_to(key);
    if (base.size() == key.size()) {
      qualified.push_back({.qualifier = key, .members = {dd}});
    } else if (!qualified.empty() && qualified.back().qualifier == base) {
      qualified.back().members.push_back(dd);
    }
  }
  // An override written again keeps the first one's key in dd_overrides but
  // is its own statement, on its own line.
  std::stable_sort(qualified.begin(), qualified.end(),
                   [](const CallDD& a, const CallDD& b) { return a.line_number() < b.line_number(); });

  // A named DD and the unnamed ones that follow it; unnamed DDs before any
  // named one make a group of their own.
  std::vector<CallDD> named;
  for (const auto& dd : unqualified) {
    if (!dd) continue;
    if (named.empty() || !dd->name.empty()) {
      named.push_back({.qualifier = {}, .members = {dd}});
    } else {
      named.back().members.push_back(dd);
    }
  }

  std::vector<CallDD> out;
  out.reserve(qualified.size() + named.size());
  std::merge(std::make_move_iterator(qualified.begin()), std::make_move_iterator(qualified.end()),
             std::make_move_iterator(named.begin()), std::make_move_iterator(named.end()), std::back_inserter(out),
             [](const CallDD& a, const CallDD& b) { return a.line_number() < b.line_number(); });
  return out;
}

void apply_call_dds(std::vector<StepItem>& expanded_steps, const std::vector<CallDD>& dds,
                    std::string_view step_name_prefix, std::vector<std::string>* warnings, const PassDown& pass_down) {
  if (dds.empty()) return;
  CallOverrides call(expanded_steps, step_name_prefix, warnings, pass_down);
  for (const auto& dd : dds) call.apply(dd);
  call.finish();
}

DDStatement merged_dd(const DDStatement& base, const DDStatement& over) {
  const std::vector<Operand> coded_operands = operands_of(over.parameters);
  const std::vector<Operand> merged = merge_operands(base.parameters, coded_operands);
  // The DD whose operand (the first of `identities` either codes) stands in
  // the merged DD: the override's when it codes one.
  const auto source = [&](std::initializer_list<std::string_view> identities) -> const DDStatement* {
    for (const auto id : identities) {
      if (coded(coded_operands, id)) return &over;
    }
    for (const auto id : identities) {
      if (std::any_of(merged.begin(), merged.end(), [&](const Operand& o) { return o.identity == id; })) return &base;
    }
    return nullptr;
  };
  const DDStatement* name_from = source({"DSN"});
  const DDStatement* disp_from = source({"DISP"});
  const DDStatement* data_from = source({"*", "DATA"});
  const DDStatement* refs_from = source({"OUTPUT"});

  ParamDict parameters;
  parameters.reserve(merged.size());
  for (std::size_t i = 0; i < merged.size(); ++i) {
    // Positional operands are keyed by their place, which merging moves.
    parameters.set(is_positional_key(merged[i].key) ? positional_key(i) : merged[i].key, merged[i].value);
  }
  std::vector<std::string> comments = base.comments;
  comments.insert(comments.end(), over.comments.begin(), over.comments.end());
  return DDStatement{
      .name = base.name,
      .dataset_name = name_from ? name_from->dataset_name : std::nullopt,
      .disposition = disp_from ? disp_from->disposition : std::nullopt,
      .parameters = std::move(parameters),
      .inline_data = data_from ? data_from->inline_data : std::nullopt,
      .comments = std::move(comments),
      .line_number = over.line_number,
      .output_refs = refs_from ? refs_from->output_refs : std::vector<std::shared_ptr<OutputStatement>>{},
      .written_dataset_name = name_from ? name_from->written_dataset_name : std::nullopt,
      .in_stream_symbols = data_from ? data_from->in_stream_symbols : nullptr,
      .include_member = over.include_member,
      .sets_in_force = over.sets_in_force,
  };
}

}  // namespace detail

void apply_dd_overrides(std::vector<StepItem>& expanded_steps,
                        const OrderedMap<std::shared_ptr<DDStatement>>& dd_overrides,
                        std::string_view step_name_prefix, std::vector<std::string>* warnings) {
  detail::apply_call_dds(expanded_steps, detail::call_dds(dd_overrides, {}), step_name_prefix, warnings,
                         store_for_nested_call);
}

void apply_unqualified_dd_overrides(std::vector<StepItem>& expanded_steps,
                                    const std::vector<std::shared_ptr<DDStatement>>& override_dds) {
  detail::apply_call_dds(expanded_steps, detail::call_dds({}, override_dds), {}, nullptr, store_for_nested_call);
}

}  // namespace corvane
