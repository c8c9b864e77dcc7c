// DD overrides of a procedure call, applied to the steps of its expansion.
#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "corvane/explosion/explosion.hpp"

namespace corvane {
namespace {

// The first top-level step named `name` exactly; IF blocks are not searched.
Step* find_step(std::vector<StepItem>& items, std::string_view name) {
  for (auto& item : items) {
    const auto* step = std::get_if<std::shared_ptr<Step>>(&item);
    if (step && *step && (*step)->name == name) return step->get();
  }
  return nullptr;
}

// The copy of an override DD that a step receives: its own parameters,
// disposition and comments; OUTPUT references still name the same OUTPUT
// statements.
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

}  // namespace

void apply_dd_overrides(std::vector<StepItem>& expanded_steps,
                        const OrderedMap<std::shared_ptr<DDStatement>>& dd_overrides,
                        std::string_view step_name_prefix) {
  for (const auto& [override_key, override_dd] : dd_overrides) {
    if (!override_dd) continue;
    const auto parts = split_key(override_key);
    if (parts.size() == 2) {
      Step* target = find_step(expanded_steps, fmt::format("{}.{}", step_name_prefix, parts[0]));
      if (!target) continue;
      auto clone = placed_copy(*override_dd);
      clone->name = std::string(parts[1]);
      auto& dds = target->dd_statements;
      auto same_name = std::find_if(dds.begin(), dds.end(), [&](const auto& dd) { return dd && dd->name == parts[1]; });
      if (same_name != dds.end()) {
        *same_name = std::move(clone);
      } else {
        dds.push_back(std::move(clone));
      }
    } else if (parts.size() == 3) {
      // For the nested call OUTER makes: applied when that call is expanded.
      Step* target = find_step(expanded_steps, fmt::format("{}.{}", step_name_prefix, parts[0]));
      if (!target) continue;
      target->dd_overrides.set(fmt::format("{}.{}", parts[1], parts[2]), placed_copy(*override_dd));
    }
  }
}

void apply_unqualified_dd_overrides(std::vector<StepItem>& expanded_steps,
                                    const std::vector<std::shared_ptr<DDStatement>>& override_dds) {
  if (override_dds.empty()) return;
  Step* first_step = nullptr;
  for (auto& item : expanded_steps) {
    const auto* step = std::get_if<std::shared_ptr<Step>>(&item);
    if (step && *step) {
      first_step = step->get();
      break;
    }
  }
  if (!first_step) return;
  auto& dds = first_step->dd_statements;
  // Built once; for a name written twice the later position wins.
  std::unordered_map<std::string, std::size_t> index_by_name;
  for (std::size_t i = 0; i < dds.size(); ++i) {
    if (dds[i] && !dds[i]->name.empty()) index_by_name[dds[i]->name] = i;
  }
  for (const auto& override_dd : override_dds) {
    if (!override_dd) continue;
    auto clone = placed_copy(*override_dd);
    const auto existing = override_dd->name.empty() ? index_by_name.end() : index_by_name.find(override_dd->name);
    if (existing != index_by_name.end()) {
      dds[existing->second] = std::move(clone);
      continue;
    }
    dds.push_back(std::move(clone));
    if (!override_dd->name.empty()) index_by_name[override_dd->name] = dds.size() - 1;
  }
}

}  // namespace corvane
