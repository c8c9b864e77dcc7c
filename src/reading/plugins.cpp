// Statement-plugin registry.
#include "corvane/reading/plugins.hpp"

#include <algorithm>

namespace corvane {

void PluginRegistry::register_plugin(std::shared_ptr<const StatementPlugin> plugin) {
  if (plugin) plugins_.push_back(std::move(plugin));
}

bool PluginRegistry::unregister_plugin(const StatementPlugin* plugin) {
  auto it = std::find_if(plugins_.begin(), plugins_.end(), [&](const auto& p) { return p.get() == plugin; });
  if (it == plugins_.end()) return false;
  plugins_.erase(it);
  return true;
}

const StatementPlugin* PluginRegistry::get_parser_for_line(std::string_view line) const {
  for (const auto& plugin : plugins_) {
    if (plugin->can_parse(line)) return plugin.get();
  }
  return nullptr;
}

PluginRegistry& get_plugin_registry() {
  static PluginRegistry registry;
  return registry;
}

}  // namespace corvane
