#include "corvane/reading/plugins.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "corvane/reading/statement_parser.hpp"

namespace corvane {
namespace {

// Takes the lines that hold its word; counts the live plugins of its kind so
// that a test can see when one is destroyed.
struct WordPlugin : StatementPlugin {
  explicit WordPlugin(std::string w, std::atomic<int>* live = nullptr) : word(std::move(w)), alive(live) {
    if (alive) ++*alive;
  }
  ~WordPlugin() override {
    if (alive) --*alive;
  }
  bool can_parse(std::string_view line) const override { return line.find(word) != std::string_view::npos; }
  std::optional<Statement> parse_statement(std::string_view, int n) const override {
    Statement st;
    st.type = "PLUGIN";
    st.name = word;
    st.line_number = n;
    return st;
  }
  std::string word;
  std::atomic<int>* alive;
};

TEST(PluginRegistry, AsksInRegistrationOrderAndForgetsWhatIsRemoved) {
  PluginRegistry registry;
  EXPECT_TRUE(registry.empty());
  EXPECT_EQ(registry.get_parser_for_line("//A B"), nullptr);
  const auto first = std::make_shared<WordPlugin>("A");
  const auto second = std::make_shared<WordPlugin>("B");
  registry.register_plugin(first);
  registry.register_plugin(second);
  registry.register_plugin(nullptr);
  EXPECT_FALSE(registry.empty());
  EXPECT_EQ(registry.get_parser_for_line("//A B"), first);
  EXPECT_EQ(registry.get_parser_for_line("//B"), second);
  EXPECT_EQ(registry.get_parser_for_line("//C"), nullptr);

  EXPECT_TRUE(registry.unregister_plugin(first.get()));
  EXPECT_FALSE(registry.unregister_plugin(first.get()));
  EXPECT_EQ(registry.get_parser_for_line("//A B"), second);
  registry.clear();
  EXPECT_TRUE(registry.empty());
  EXPECT_EQ(registry.get_parser_for_line("//A B"), nullptr);
  EXPECT_FALSE(registry.unregister_plugin(second.get()));
}

TEST(PluginRegistry, APluginHandedOutOutlivesItsRemoval) {
  std::atomic<int> alive = 0;
  PluginRegistry registry;
  auto plugin = std::make_shared<WordPlugin>("MINE", &alive);
  registry.register_plugin(plugin);
  const StatementPlugin* raw = plugin.get();
  plugin.reset();
  const auto handed = registry.get_parser_for_line("//MINE");
  ASSERT_NE(handed, nullptr);
  EXPECT_TRUE(registry.unregister_plugin(raw));
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(handed->parse_statement("//MINE", 3)->name, "MINE");
  EXPECT_EQ(registry.get_parser_for_line("//MINE"), nullptr);
}

// Threads parse through the process-wide registry while others register and
// remove plugins that die as soon as they are removed: each statement comes
// from a plugin or from the library's own rules, never from a dead plugin.
TEST(PluginRegistry, RegisteringWhileOtherThreadsParse) {
  constexpr int kWriters = 2;
  constexpr int kReaders = 4;
  constexpr int kCycles = 400;
  std::atomic<int> alive = 0;
  std::atomic<int> writers_left = kWriters;
  std::atomic<long> from_plugin = 0;
  std::atomic<long> wrong = 0;
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      const std::string word = "MINE" + std::to_string(w);
      for (int i = 0; i < kCycles; ++i) {
        auto plugin = std::make_shared<WordPlugin>(word, &alive);
        get_plugin_registry().register_plugin(plugin);
        std::this_thread::yield();
        get_plugin_registry().unregister_plugin(plugin.get());
      }
      --writers_left;
    });
  }
  for (int r = 0; r < kReaders; ++r) {
    threads.emplace_back([&] {
      // Bounded even if the writers stall: the loop ends with them or after a fixed count.
      for (long i = 0; i < 2'000'000 && (writers_left > 0 || i < 1000); ++i) {
        const std::string line = "//MINE" + std::to_string(i % kWriters) + " DD DSN=A.B";
        const auto st = parse_statement(line, 1);
        if (!st) {
          ++wrong;
        } else if (st->type == "PLUGIN") {
          ++from_plugin;
          if (st->name != "MINE" + std::to_string(i % kWriters)) ++wrong;
        } else if (st->type != "DD" || st->name != "MINE" + std::to_string(i % kWriters)) {
          ++wrong;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(alive, 0);
  EXPECT_TRUE(get_plugin_registry().empty());
  const auto st = parse_statement("//MINE0 DD DSN=A.B", 1);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->type, "DD");
  // Not asserted, since scheduling decides it, but shown when the test fails.
  RecordProperty("statements_from_plugins", std::to_string(from_plugin.load()));
}

}  // namespace
}  // namespace corvane
