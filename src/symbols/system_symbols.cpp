// System-symbol providers and the process-wide default provider.
#include "corvane/symbols/system_symbols.hpp"

#include <chrono>
#include <cstdlib>
#include <ctime>

#include <fmt/format.h>

#include "corvane/base/text.hpp"

namespace corvane {
namespace {

// Answers lookups of system symbols such as SYSUID from three kinds of source: a table of fixed
// values, a table worked out once at construction, and the process environment with another
// provider behind it. Symbol names are upper-cased before a lookup, so callers may pass either
// case. One provider serves as the default of the process; its slot is read and exchanged only
// under one mutex. An empty slot is filled on the first request, and a scoped object can put
// another provider there for its lifetime.
std::mutex& default_mutex() {
  static std::mutex mutex;
  return mutex;
}

// The reference is to be used only while default_mutex() is held; the lock is taken by the
// callers, not here.
std::shared_ptr<SystemSymbolProvider>& default_slot() {
  static std::shared_ptr<SystemSymbolProvider> slot;
  return slot;
}

// Taking the old provider and storing the new one is a single step under the lock, so no other
// thread can slip in between. A null provider empties the slot.
std::shared_ptr<SystemSymbolProvider> exchange_default(std::shared_ptr<SystemSymbolProvider> provider) {
  std::lock_guard<std::mutex> lock(default_mutex());
  std::swap(default_slot(), provider);
  return provider;
}

bool is_empty(const std::optional<std::string>& value) { return !value || value->empty(); }

// An environment variable that is set but empty gives nothing here, so that
// USER="" falls through to USERNAME.
std::optional<std::string> non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// The cut counts characters, not bytes, so a multi-byte character is not split; "testuser01" gives
// "TESTUSER".
std::string upper_cut8(std::string_view value) {
  std::string out = text::upper_ascii(value);
  out.resize(text::byte_offset_of_char(out, 8));
  return out;
}

// Two digits of the year within its century, also for a clock that reports a
// year before 0.
int year_in_century(int year) { return ((year % 100) + 100) % 100; }

}  // namespace

// A symbol whose value is empty still counts as present.
bool SystemSymbolProvider::has_symbol(std::string_view symbol_name) const {
  return get_symbol(symbol_name).has_value();
}

MockSystemSymbolProvider::MockSystemSymbolProvider(const OrderedMap<std::string>& custom_symbols) {
  _symbols.set("SYSUID", std::string("TESTUSER"));
  _symbols.set("SYSDATE", std::string("25/12/09"));
  _symbols.set("SYSTIME", std::string("14:30"));
  _symbols.set("SYSJOBID", std::string("JOB12345"));
  _symbols.set("SYSJOBNAME", std::string("TESTJOB"));
  _symbols.set("SYSNODE", std::string("NODE01"));
  _symbols.set("SYSPLEX", std::string("PLEX01"));
  _symbols.set("SYSCLONE", std::string("A"));
  _symbols.set("SYSSYMDEF", std::string("STATIC"));
  // Custom values go in last, so that one named SYSUID replaces "TESTUSER".
  for (const auto& [name, value] : custom_symbols) _symbols.set(name, value);
}

std::optional<std::string> MockSystemSymbolProvider::get_symbol(std::string_view symbol_name) const {
  const std::string key = text::upper_ascii(symbol_name);
  // Held until the value is copied out, since set_symbol may change the table from another thread.
  std::lock_guard<std::mutex> lock(mutex_);
  if (const auto* value = _symbols.find(key)) return *value;
  return std::nullopt;
}

void MockSystemSymbolProvider::set_symbol(std::string_view symbol_name, std::string value) {
  const std::string key = text::upper_ascii(symbol_name);
  std::lock_guard<std::mutex> lock(mutex_);
  _symbols.set(key, std::move(value));
}

LocalDateTime system_local_time() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  localtime_r(&now, &tm);
  // std::tm counts years from 1900 and months from 0: 125 and 11 become 2025 and 12.
  return LocalDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

RuntimeSystemSymbolProvider::RuntimeSystemSymbolProvider(RuntimeSymbolOptions options) {
  if (!is_empty(options.userid)) {
    userid = *options.userid;
  } else if (auto user = non_empty_env("USER")) {
    userid = std::move(*user);
  } else if (auto username = non_empty_env("USERNAME")) {
    userid = std::move(*username);
  } else {
    userid = "UNKNOWN";
  }
  jobid = is_empty(options.jobid) ? "JOB00000" : *options.jobid;
  jobname = is_empty(options.jobname) ? "RUNTIME" : *options.jobname;
  node = is_empty(options.node) ? "NODE01" : *options.node;
  sysplex = options.sysplex;
  clone = options.clone;

  // The clock is read once, so that date and time belong to the same moment; they do not advance
  // during the provider's life.
  const LocalDateTime now = options.clock ? options.clock() : system_local_time();
  _symbol_map.set("SYSUID", upper_cut8(userid));
  _symbol_map.set("SYSDATE", fmt::format("{:02}/{:02}/{:02}", year_in_century(now.year), now.month, now.day));
  _symbol_map.set("SYSTIME", fmt::format("{:02}:{:02}", now.hour, now.minute));
  _symbol_map.set("SYSJOBID", jobid);
  _symbol_map.set("SYSJOBNAME", upper_cut8(jobname));
  _symbol_map.set("SYSNODE", node);
  _symbol_map.set("SYSSYMDEF", std::string("DYNAMIC"));
  // SYSPLEX and SYSCLONE have no default: without a value the lookup finds nothing.
  if (!is_empty(sysplex)) _symbol_map.set("SYSPLEX", *sysplex);
  if (!is_empty(clone)) _symbol_map.set("SYSCLONE", *clone);
}

std::optional<std::string> RuntimeSystemSymbolProvider::get_symbol(std::string_view symbol_name) const {
  if (const auto* value = _symbol_map.find(text::upper_ascii(symbol_name))) return *value;
  return std::nullopt;
}

EnvironmentSystemSymbolProvider::EnvironmentSystemSymbolProvider(std::string prefix_,
                                                                 std::shared_ptr<SystemSymbolProvider> fallback_)
    : prefix(std::move(prefix_)),
      fallback(fallback_ ? std::move(fallback_) : std::make_shared<RuntimeSystemSymbolProvider>()) {}

std::optional<std::string> EnvironmentSystemSymbolProvider::get_symbol(std::string_view symbol_name) const {
  std::string variable = prefix;
  variable += text::upper_ascii(symbol_name);
  // getenv would cut the name at a NUL, and glibc matches "A=B" against the
  // variable A: either way another variable's value would come back.
  if (!variable.empty() && variable.find_first_of(std::string_view("=\0", 2)) == std::string::npos) {
    // A variable that is set but empty ends the search with an empty value, unlike in
    // non_empty_env.
    if (const char* value = std::getenv(variable.c_str())) return std::string(value);
  }
  if (!fallback) return std::nullopt;
  // The fallback is asked for the name as the caller gave it, without the prefix.
  return fallback->get_symbol(symbol_name);
}

std::shared_ptr<SystemSymbolProvider> get_default_provider() {
  std::lock_guard<std::mutex> lock(default_mutex());
  auto& slot = default_slot();
  // Created under the lock, so that simultaneous first callers share one provider.
  if (!slot) slot = std::make_shared<MockSystemSymbolProvider>();
  return slot;
}

void set_default_provider(std::shared_ptr<SystemSymbolProvider> provider) {
  // The old provider is released outside the lock: its destructor is the caller's code.
  auto previous = exchange_default(std::move(provider));
}

ScopedDefaultProvider::ScopedDefaultProvider(std::shared_ptr<SystemSymbolProvider> provider)
    : previous_(exchange_default(std::move(provider))) {}

// Also undoes a set_default_provider made meanwhile. Nested scopes must end in reverse order, or
// an outer provider comes back too early.
ScopedDefaultProvider::~ScopedDefaultProvider() { exchange_default(std::move(previous_)); }

}  // namespace corvane
