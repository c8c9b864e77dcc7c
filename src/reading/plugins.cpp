// Statement-plugin registry.
#include "corvane/reading/plugins.hpp"

#include <algorithm>

namespace corvane {

// Keeps plugins in registration order and finds the first one that accepts a line. A published
// list is never altered: writers copy the current one under the exclusive lock, change the copy
// and swap it in here, so the caller must hold that lock. The flag any_ lets lookups return
// without locking while the list is null or empty.
void PluginRegistry::publish(std::shared_ptr<const List> list) noexcept {
  // Worked out before the move below, which leaves `list` null.
  const bool any = list && !list->empty();
  plugins_ = std::move(list);
  any_.store(any, std::memory_order_release);
}

void PluginRegistry::register_plugin(std::shared_ptr<const StatementPlugin> plugin) {
  if (!plugin) return;
  const std::unique_lock lock(mutex_);
  const std::shared_ptr<const List> current = plugins_;
  auto next = current ? std::make_shared<List>(*current) : std::make_shared<List>();
  next->push_back(std::move(plugin));
  publish(std::move(next));
}

bool PluginRegistry::unregister_plugin(const StatementPlugin* plugin) {
  const std::unique_lock lock(mutex_);
  const std::shared_ptr<const List> current = plugins_;
  if (!current) return false;
  auto it = std::find_if(current->begin(), current->end(), [&](const auto& p) { return p.get() == plugin; });
  if (it == current->end()) return false;
  auto next = std::make_shared<List>(*current);
  // The position carries over by offset, since an iterator of the old list is not valid in the
  // copy. A plugin registered twice loses only its first entry.
  next->erase(next->begin() + (it - current->begin()));
  publish(std::move(next));
  return true;
}

void PluginRegistry::clear() noexcept {
  const std::unique_lock lock(mutex_);
  publish(nullptr);
}

std::shared_ptr<const StatementPlugin> PluginRegistry::get_parser_for_line(std::string_view line) const {
  // A relaxed load suffices: a parse running beside a registration may miss
  // it either way, and the list itself is taken with acquire below.
  if (!any_.load(std::memory_order_relaxed)) return nullptr;
  // This reference keeps the list and its plugins alive while can_parse runs outside the lock,
  // even if a writer replaces the list meanwhile.
  std::shared_ptr<const List> plugins;
  {
    const std::shared_lock lock(mutex_);
    plugins = plugins_;
  }
  if (!plugins) return nullptr;
  for (const auto& plugin : *plugins) {
    if (plugin->can_parse(line)) return plugin;
  }
  return nullptr;
}

PluginRegistry& get_plugin_registry() {
  static PluginRegistry registry;
  return registry;
}

}  // namespace corvane
