// corvane statement plugins: let a caller parse statements the library does not know.
//
//   struct MyPlugin : corvane::StatementPlugin {
//     bool can_parse(std::string_view line) const override { return line.starts_with("//MY"); }
//     std::optional<corvane::Statement> parse_statement(std::string_view line, int n) const override;
//   };
//   auto plugin = std::make_shared<MyPlugin>();
//   corvane::get_plugin_registry().register_plugin(plugin);
//   ...
//   corvane::get_plugin_registry().unregister_plugin(plugin.get());
//
// parse_statement asks the registry about every line before its own rules.
// The registry is process-wide and may be changed while other threads parse:
// a change publishes a new list, readers keep the list they took, and the
// plugin a reader was handed stays alive until the reader lets go of it. A
// parse running while a plugin is registered or removed may or may not see
// the change. With no plugin registered, asking costs one atomic load.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <vector>

#include "corvane/model/model.hpp"

namespace corvane {

/// A parser for statements of a caller's own kind. Its methods may be called
/// from several threads at once.
class StatementPlugin {
 public:
  virtual ~StatementPlugin() = default;
  /// True when this plugin takes `line` (the raw, untrimmed statement text).
  virtual bool can_parse(std::string_view line) const = 0;
  /// The statement of `line`, or nothing when the line carries none.
  [[nodiscard]]
  virtual std::optional<Statement> parse_statement(std::string_view line, int line_number) const = 0;
};

/// The registered plugins, asked in registration order. Every member may be
/// called from any thread at any time.
class PluginRegistry {
 public:
  void register_plugin(std::shared_ptr<const StatementPlugin> plugin);
  /// Removes `plugin`; returns true when it was registered.
  bool unregister_plugin(const StatementPlugin* plugin);
  void clear() noexcept;
  bool empty() const noexcept { return !any_.load(std::memory_order_acquire); }

  /// The first plugin that takes `line`, or null (always null when none is
  /// registered). The pointer keeps the plugin alive even if it is removed
  /// from the registry meanwhile.
  std::shared_ptr<const StatementPlugin> get_parser_for_line(std::string_view line) const;

 private:
  using List = std::vector<std::shared_ptr<const StatementPlugin>>;

  // Writers copy the list, change the copy and publish it, holding the mutex
  // alone; readers share it only to take the list, and only when `any_` says
  // there is one (a shared_ptr behind a lock rather than the standard
  // library's atomic one, whose lock ThreadSanitizer cannot see).
  void publish(std::shared_ptr<const List> list) noexcept;

  mutable std::shared_mutex mutex_;
  std::shared_ptr<const List> plugins_;
  std::atomic<bool> any_{false};  // the list holds a plugin: the readers' fast path
};

/// The process-wide registry; empty by default.
PluginRegistry& get_plugin_registry();

}  // namespace corvane
