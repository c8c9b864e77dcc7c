// DD overrides of a procedure call, applied to the steps of its expansion as
// z/OS applies them: an override changes only what it codes, the DDs of its
// concatenation change the procedure DD's members in turn, and an
// unqualified DD joins the step that the qualified override before it names.
#include "explosion/overrides.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "corvane/base/text.hpp"
#include "corvane/base/utils.hpp"
#include "corvane/explosion/explosion.hpp"

namespace corvane {
namespace {

// ---- One DD laid over another ------------------------------------------------

bool is_empty_value(const ParamValue& value) {
  if (const auto* s = as_text(value)) return s->empty();
  if (const auto* list = as_list(value)) return list->empty();
  return false;
}

// An operand of a DD whatever key holds it: its keyword (DSNAME is DSN), or
// for a positional operand its text upper-cased ("DUMMY", "*").
struct Operand {
  std::string identity;
  std::string key;
  ParamValue value;
};

std::string identity_of(std::string_view key, const ParamValue& value) {
  if (is_positional_key(key)) return text::upper_ascii(to_jcl_text(value));
  if (key == "DSNAME") return "DSN";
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
// over it; a subparameter coded with nothing after "=" is removed. Nothing
// when no subparameter is left.
std::optional<ParamValue> merge_dcb(const ParamValue& base, const ParamValue& over) {
  std::vector<std::string> items = dcb_items(base);
  for (const auto& item : dcb_items(over)) {
    const std::string keyword = dcb_keyword(item);
    const auto same = std::find_if(items.begin(), items.end(), [&](const auto& i) { return dcb_keyword(i) == keyword; });
    const bool nullified = !keyword.empty() && text::strip(item).ends_with('=');
    if (nullified) {
      if (same != items.end()) items.erase(same);
    } else if (same != items.end()) {
      *same = item;
    } else {
      items.push_back(item);
    }
  }
  if (items.empty()) return std::nullopt;
  if (items.size() == 1 && as_text(base) && as_text(over)) return ParamValue(std::move(items.front()));
  return ParamValue(std::move(items));
}

bool holds(const std::vector<Operand>& operands, std::string_view identity) {
  return std::any_of(operands.begin(), operands.end(), [&](const Operand& o) { return o.identity == identity; });
}

// The operands of the procedure DD `base` as the override `over` changes
// them: a coded operand replaces its own or is added, one coded with
// nothing after "=" is removed, DCB changes subparameter by subparameter.
// Coding where the data is removes the procedure DD's own say on it, and
// DUMMY keeps nothing of the procedure DD but its DCB.
std::vector<Operand> merge_operands(const ParamDict& base, const std::vector<Operand>& over) {
  std::vector<Operand> merged = operands_of(base);
  bool locates = false;
  bool ends = false;
  bool dummy = false;
  for (const auto& o : over) {
    if (is_empty_value(o.value)) continue;
    locates = locates || locates_data(o.identity);
    ends = ends || ends_dummy(o);
    dummy = dummy || o.identity == "DUMMY";
  }
  // Where the data is stays where the procedure DD said it.
  std::optional<std::size_t> location_at;
  std::size_t kept = 0;
  std::erase_if(merged, [&](const Operand& o) {
    const bool removed = dummy ? o.identity != "DCB"
                               : locates && locates_data(o.identity) && (o.identity != "DUMMY" || ends);
    if (removed && !location_at && locates_data(o.identity)) location_at = kept;
    kept += removed ? 0 : 1;
    return removed;
  });
  for (const auto& o : over) {
    auto same = std::find_if(merged.begin(), merged.end(), [&](const Operand& m) { return m.identity == o.identity; });
    if (is_empty_value(o.value)) {
      if (same != merged.end()) merged.erase(same);
    } else if (same == merged.end() && location_at && locates_data(o.identity)) {
      // Removals since may have shortened the list.
      const std::size_t at = std::min((*location_at)++, merged.size());
      merged.insert(merged.begin() + static_cast<std::ptrdiff_t>(at), o);
    } else if (same == merged.end()) {
      merged.push_back(o);
    } else if (o.identity == "DCB") {
      if (auto dcb = merge_dcb(same->value, o.value)) {
        same->value = std::move(*dcb);
      } else {
        merged.erase(same);
      }
    } else {
      same->key = o.key;
      same->value = o.value;
    }
  }
  return merged;
}

// Lays the override `over` over `dd`, a DD of the expansion: its operands
// merge, and the dataset name, disposition, in-stream data and OUTPUT
// references follow the operands that come out, from whichever DD coded them.
void merge_into(DDStatement& dd, const DDStatement& over) {
  const std::vector<Operand> coded = operands_of(over.parameters);
  const std::vector<Operand> merged = merge_operands(dd.parameters, coded);
  auto source = [&](std::initializer_list<std::string_view> identities) -> const DDStatement* {
    for (const auto id : identities) {
      const bool by_override = std::any_of(coded.begin(), coded.end(), [&](const Operand& o) {
        return o.identity == id && !is_empty_value(o.value);
      });
      if (by_override) return &over;
    }
    for (const auto id : identities) {
      if (holds(merged, id)) return &dd;
    }
    return nullptr;
  };
  const DDStatement* name_from = source({"DSN"});
  const DDStatement* disp_from = source({"DISP"});
  const DDStatement* data_from = source({"*", "DATA"});
  const DDStatement* refs_from = source({"OUTPUT"});
  if (name_from != &dd) dd.dataset_name = name_from ? name_from->dataset_name : std::nullopt;
  if (disp_from != &dd) dd.disposition = disp_from ? disp_from->disposition : std::nullopt;
  if (data_from != &dd) dd.inline_data = data_from ? data_from->inline_data : std::nullopt;
  if (refs_from != &dd) {
    dd.output_refs = refs_from ? refs_from->output_refs : std::vector<std::shared_ptr<OutputStatement>>{};
  }
  ParamDict parameters;
  parameters.reserve(merged.size());
  for (std::size_t i = 0; i < merged.size(); ++i) {
    // Positional operands are keyed by their place, which merging moves.
    parameters.set(is_positional_key(merged[i].key) ? positional_key(i) : merged[i].key, merged[i].value);
  }
  dd.parameters = std::move(parameters);
  dd.comments.insert(dd.comments.end(), over.comments.begin(), over.comments.end());
  dd.line_number = over.line_number;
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

// One override DD and the DDs that continue its concatenation.
struct OverrideGroup {
  std::string_view key;  // the qualified key; empty for an unqualified DD
  std::vector<const DDStatement*> members;
  int line_number() const { return members.front()->line_number; }
};

std::vector<OverrideGroup> qualified_groups(const OrderedMap<std::shared_ptr<DDStatement>>& dd_overrides) {
  std::vector<OverrideGroup> groups;
  for (const auto& [key, dd] : dd_overrides) {
    if (!dd) continue;
    const std::string_view base = concatenated_to(key);
    if (base.size() == key.size()) {
      groups.push_back({key, {dd.get()}});
    } else if (!groups.empty() && groups.back().key == base) {
      groups.back().members.push_back(dd.get());
    }
  }
  return groups;
}

// A named DD and the unnamed ones that follow it; unnamed DDs before any
// named one make a group of their own.
std::vector<OverrideGroup> unqualified_groups(const std::vector<std::shared_ptr<DDStatement>>& dds) {
  std::vector<OverrideGroup> groups;
  for (const auto& dd : dds) {
    if (!dd) continue;
    if (groups.empty() || !dd->name.empty()) {
      groups.push_back({{}, {dd.get()}});
    } else {
      groups.back().members.push_back(dd.get());
    }
  }
  return groups;
}

// The DD list of one step with the places of its names, kept as overrides
// change the list.
class StepDDs {
 public:
  explicit StepDDs(Step& step) : dds_(step.dd_statements) {}

  std::vector<std::shared_ptr<DDStatement>>& list() { return dds_; }

  // The place of the first (or last) DD named `name` exactly, or npos.
  std::size_t find(std::string_view name, bool last) {
    if (stale_) {
      places_.clear();
      for (std::size_t i = 0; i < dds_.size(); ++i) note(i);
      stale_ = false;
    }
    const auto it = places_.find(std::string(name));
    if (it == places_.end()) return std::string::npos;
    return last ? it->second.second : it->second.first;
  }

  void append(std::shared_ptr<DDStatement> dd) {
    dds_.push_back(std::move(dd));
    if (!stale_) note(dds_.size() - 1);
  }

  void insert(std::size_t at, std::vector<std::shared_ptr<DDStatement>> dds) {
    dds_.insert(dds_.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(dds.begin()),
                std::make_move_iterator(dds.end()));
    stale_ = true;
  }

 private:
  void note(std::size_t i) {
    if (!dds_[i] || dds_[i]->name.empty()) return;
    auto [it, fresh] = places_.try_emplace(dds_[i]->name, i, i);
    if (!fresh) it->second.second = i;
  }

  std::vector<std::shared_ptr<DDStatement>>& dds_;
  std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> places_;
  bool stale_ = true;
};

// The steps of one expansion by name, IF branches included, and the DD
// lists of those that overrides reach.
class Targets {
 public:
  explicit Targets(std::vector<StepItem>& items) {
    steps_ = iter_execution_steps(items);
    for (const auto& step : steps_) by_name_.try_emplace(step->name, step.get());
  }

  // The first step, in execution order, named `name` exactly.
  Step* step(std::string_view name) const {
    const auto it = by_name_.find(std::string(name));
    return it == by_name_.end() ? nullptr : it->second;
  }
  Step* first_step() const { return steps_.empty() ? nullptr : steps_.front().get(); }

  StepDDs& dds(Step& step) { return dds_.try_emplace(&step, step).first->second; }

 private:
  std::vector<std::shared_ptr<Step>> steps_;
  std::unordered_map<std::string, Step*> by_name_;
  std::unordered_map<Step*, StepDDs> dds_;
};

// Places one override and its concatenation in `step`: the n-th DD of the
// group changes the n-th member of the concatenation of the step's DD named
// `ddname` (its first DD of that name, or its last when `last_of_name`), a
// DD without operands leaves its member as it is, and DDs beyond the
// step's members are added to the end of that concatenation. Without such a
// DD the group is added after the step's DDs, its first DD named `ddname`.
void place_group(StepDDs& dds, const OverrideGroup& group, std::string_view ddname, bool last_of_name) {
  auto& list = dds.list();
  const std::size_t at = ddname.empty() ? std::string::npos : dds.find(ddname, last_of_name);
  if (at == std::string::npos) {
    for (std::size_t k = 0; k < group.members.size(); ++k) {
      auto copy = placed_copy(*group.members[k]);
      if (k == 0) copy->name = std::string(ddname);
      dds.append(std::move(copy));
    }
    return;
  }
  std::size_t end = at + 1;
  while (end < list.size() && list[end] && list[end]->name.empty()) ++end;
  std::vector<std::shared_ptr<DDStatement>> beyond;
  for (std::size_t k = 0; k < group.members.size(); ++k) {
    const DDStatement& member = *group.members[k];
    if (at + k >= end) {
      beyond.push_back(placed_copy(member));
    } else if (!member.parameters.empty()) {
      merge_into(*list[at + k], member);
    }
  }
  if (!beyond.empty()) dds.insert(end, std::move(beyond));
}

// Applies the overrides of one call, qualified and unqualified merged in
// the order of their lines.
class CallOverrides {
 public:
  CallOverrides(std::vector<StepItem>& expanded, std::string_view prefix, std::vector<std::string>* warnings)
      : targets_(expanded), prefix_(prefix), warnings_(warnings) {}

  void qualified(const OverrideGroup& group) {
    const auto parts = split_key(group.key);
    Step* step = parts.size() == 2 || parts.size() == 3 ? targets_.step(fmt::format("{}.{}", prefix_, parts[0]))
                                                        : nullptr;
    if (parts.size() == 2) {
      latest_step_ = parts[0];
      latest_line_ = group.line_number();
    }
    if (parts.size() == 2 && step) return place_group(targets_.dds(*step), group, parts[1], false);
    // For the nested call the step makes: applied when that call is expanded.
    if (!step || !step->is_procedure()) return not_applied(group, group.key);
    const std::string two_part_key = fmt::format("{}.{}", parts[1], parts[2]);
    for (std::size_t k = 0; k < group.members.size(); ++k) {
      step->dd_overrides.set(k == 0 ? two_part_key : override_concatenation_key(two_part_key, k + 1),
                             placed_copy(*group.members[k]));
    }
  }

  void unqualified(const OverrideGroup& group) {
    const std::string_view ddname = group.members.front()->name;
    const bool after_qualified = latest_line_ && *latest_line_ < group.line_number();
    Step* step = after_qualified ? targets_.step(fmt::format("{}.{}", prefix_, latest_step_)) : targets_.first_step();
    if (step) return place_group(targets_.dds(*step), group, ddname, true);
    if (after_qualified) not_applied(group, fmt::format("{}.{}", latest_step_, ddname));
  }

 private:
  void not_applied(const OverrideGroup& group, std::string_view name) {
    if (!warnings_) return;
    warnings_->push_back(fmt::format("Line {}: DD override {} names no step of the procedure called by {}; it is not "
                                     "applied",
                                     group.line_number(), text::excerpt(name), text::excerpt(prefix_)));
  }

  Targets targets_;
  std::string_view prefix_;
  std::vector<std::string>* warnings_;
  std::string_view latest_step_;
  std::optional<int> latest_line_;
};

}  // namespace

namespace detail {

void apply_call_overrides(std::vector<StepItem>& expanded_steps,
                          const OrderedMap<std::shared_ptr<DDStatement>>& dd_overrides,
                          const std::vector<std::shared_ptr<DDStatement>>& unqualified,
                          std::string_view step_name_prefix, std::vector<std::string>* warnings) {
  if (dd_overrides.empty() && unqualified.empty()) return;
  CallOverrides call(expanded_steps, step_name_prefix, warnings);
  const auto later = unqualified_groups(unqualified);
  auto next = later.begin();
  for (const auto& group : qualified_groups(dd_overrides)) {
    for (; next != later.end() && next->line_number() < group.line_number(); ++next) call.unqualified(*next);
    call.qualified(group);
  }
  for (; next != later.end(); ++next) call.unqualified(*next);
}

}  // namespace detail

void apply_dd_overrides(std::vector<StepItem>& expanded_steps,
                        const OrderedMap<std::shared_ptr<DDStatement>>& dd_overrides,
                        std::string_view step_name_prefix, std::vector<std::string>* warnings) {
  detail::apply_call_overrides(expanded_steps, dd_overrides, {}, step_name_prefix, warnings);
}

void apply_unqualified_dd_overrides(std::vector<StepItem>& expanded_steps,
                                    const std::vector<std::shared_ptr<DDStatement>>& override_dds) {
  detail::apply_call_overrides(expanded_steps, {}, override_dds, {}, nullptr);
}

}  // namespace corvane
