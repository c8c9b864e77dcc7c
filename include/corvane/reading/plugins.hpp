// corvane statement plugins: let a caller parse statements the library does not know.
//
//   struct MyPlugin : corvane::StatementPlugin {
//     bool can_parse(std::string_view line) const override { return line.starts_with("//MY"); }
//     std::optional<corvane::Statement> parse_statement(std::string_view line, int n) const override;
//   };
//   corvane::get_plugin_registry().register_plugin(std::make_shared<MyPlugin>());
//
// parse_statement asks the registry about every line before its own rules.
// The registry is process-wide; register plugins before parsing from several threads.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "corvane/model/model.hpp"

namespace corvane {

/// A parser for statements of a caller's own kind.
class StatementPlugin {
 public:
  virtual ~StatementPlugin() = default;
  /// True when this plugin takes `line` (the raw, untrimmed statement text).
  virtual bool can_parse(std::string_view line) const = 0;
  /// The statement of `line`, or nothing when the line carries none.
  virtual std::optional<Statement> parse_statement(std::string_view line, int line_number) const = 0;
};

/// The registered plugins, asked in registration order.
class PluginRegistry {
 public:
  void register_plugin(std::shared_ptr<const StatementPlugin> plugin);
  /// Removes `plugin`; returns true when it was registered.
  bool unregister_plugin(const StatementPlugin* plugin);
  void clear() noexcept { plugins_.clear(); }
  bool empty() const noexcept { return plugins_.empty(); }

  /// The first plugin that takes `line`, or nullptr (always nullptr when none is registered).
  const StatementPlugin* get_parser_for_line(std::string_view line) const;

 private:
  std::vector<std::shared_ptr<const StatementPlugin>> plugins_;
};

/// The process-wide registry; empty by default.
PluginRegistry& get_plugin_registry();

}  // namespace corvane
