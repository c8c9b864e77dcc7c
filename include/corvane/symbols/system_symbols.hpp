// corvane system symbols: stand-ins for the values z/OS gives &SYSUID, &SYSDATE and friends.
//
//   // Sample values by default ("TESTUSER", "25/12/09", ...):
//   auto value = corvane::get_default_provider()->get_symbol("SYSUID");
//
//   // Live values: JCL_SYS_<NAME> from the environment, else the user id and clock.
//   corvane::ScopedDefaultProvider guard(
//       std::make_shared<corvane::EnvironmentSystemSymbolProvider>());
//   auto date = corvane::get_default_provider()->get_symbol("sysdate");  // "26/12/14"
//
//   // Fixed values for one run:
//   corvane::RuntimeSystemSymbolProvider rt({.userid = "ops01", .jobname = "NIGHTLY"});
//
// Names are looked up upper-cased and without the leading "&"; a provider
// answers nothing (not an error) for a name it does not hold.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/base/ordered_map.hpp"

namespace corvane {

/// Source of system-symbol values.
class SystemSymbolProvider {
 public:
  virtual ~SystemSymbolProvider() = default;

  /// The value of the symbol `symbol_name` (no leading "&"), or nothing when
  /// this provider does not hold it. Never throws for an unknown name.
  virtual std::optional<std::string> get_symbol(std::string_view symbol_name) const = 0;

  /// True when get_symbol gives a value, the empty text included.
  bool has_symbol(std::string_view symbol_name) const;

 protected:
  SystemSymbolProvider() = default;
  SystemSymbolProvider(const SystemSymbolProvider&) = default;
  SystemSymbolProvider& operator=(const SystemSymbolProvider&) = default;
};

/// Provider of fixed sample values: SYSUID "TESTUSER", SYSDATE "25/12/09",
/// SYSTIME "14:30", SYSJOBID "JOB12345", SYSJOBNAME "TESTJOB", SYSNODE "NODE01",
/// SYSPLEX "PLEX01", SYSCLONE "A", SYSSYMDEF "STATIC". Safe to read and change
/// from several threads.
class MockSystemSymbolProvider : public SystemSymbolProvider {
 public:
  /// The nine sample entries, then each entry of `custom_symbols` under its key
  /// exactly as written (not upper-cased, so a key with a lower-case letter is
  /// stored but never found); an entry replaces a sample entry of the same key.
  explicit MockSystemSymbolProvider(const OrderedMap<std::string>& custom_symbols = {});

  /// The entry under `symbol_name` upper-cased, or nothing.
  std::optional<std::string> get_symbol(std::string_view symbol_name) const override;

  /// Stores `value` under `symbol_name` upper-cased, replacing any entry.
  void set_symbol(std::string_view symbol_name, std::string value);

 private:
  mutable std::mutex mutex_;
  OrderedMap<std::string> _symbols;
};

/// A reading of the local clock.
struct LocalDateTime {
  int year = 1970;   ///< full year, e.g. 2026
  int month = 1;     ///< 1..12
  int day = 1;       ///< 1..31
  int hour = 0;      ///< 0..23
  int minute = 0;    ///< 0..59
  int second = 0;    ///< 0..60

  friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

/// A source of the current local date and time; lets callers and tests fix the clock.
using LocalClock = std::function<LocalDateTime()>;

/// The current local date and time from the system clock.
LocalDateTime system_local_time();

/// Arguments of RuntimeSystemSymbolProvider; every one is optional, and an
/// empty text counts as not given.
struct RuntimeSymbolOptions {
  std::optional<std::string> userid{};   ///< default: $USER, else $USERNAME, else "UNKNOWN"
  std::optional<std::string> jobid{};    ///< default "JOB00000"
  std::optional<std::string> jobname{};  ///< default "RUNTIME"
  std::optional<std::string> node{};     ///< default "NODE01"
  std::optional<std::string> sysplex{};  ///< SYSPLEX exists only when given
  std::optional<std::string> clone{};    ///< SYSCLONE exists only when given
  LocalClock clock{};                    ///< default: system_local_time
};

/// Provider whose table is fixed when it is built, from its arguments, the
/// user id of the environment and one reading of the clock.
class RuntimeSystemSymbolProvider : public SystemSymbolProvider {
 public:
  /// Builds the table: SYSUID (user id upper-cased, first 8 characters),
  /// SYSDATE ("yy/mm/dd"), SYSTIME ("HH:MM"), SYSJOBID, SYSJOBNAME (upper-cased,
  /// first 8 characters), SYSNODE, SYSSYMDEF "DYNAMIC", then SYSPLEX and
  /// SYSCLONE when given. Reads USER/USERNAME only when no user id is given.
  explicit RuntimeSystemSymbolProvider(RuntimeSymbolOptions options = {});

  /// The table entry under `symbol_name` upper-cased, or nothing; never reads
  /// the clock or the environment again.
  std::optional<std::string> get_symbol(std::string_view symbol_name) const override;

  // The chosen values, in the case they came in. Changing them later leaves the table alone.
  std::string userid;
  std::string jobid;
  std::string jobname;
  std::string node;
  std::optional<std::string> sysplex;
  std::optional<std::string> clone;

 private:
  OrderedMap<std::string> _symbol_map;
};

/// Provider that reads the environment variable `prefix` + NAME (upper-cased)
/// at every lookup, and asks `fallback` when that variable is not set.
class EnvironmentSystemSymbolProvider : public SystemSymbolProvider {
 public:
  /// Keeps `prefix` unchanged (it may be empty); without a fallback, builds a
  /// RuntimeSystemSymbolProvider with no arguments, which reads USER/USERNAME
  /// and the clock now.
  explicit EnvironmentSystemSymbolProvider(std::string prefix = "JCL_SYS_",
                                           std::shared_ptr<SystemSymbolProvider> fallback = nullptr);

  /// The variable's value when it is set (also when empty); otherwise what
  /// `fallback` gives for `symbol_name` as passed. A name that cannot be an
  /// environment variable name (holding "=" or a NUL) is never read from the
  /// environment.
  std::optional<std::string> get_symbol(std::string_view symbol_name) const override;

  std::string prefix;                              ///< start of every variable name read
  std::shared_ptr<SystemSymbolProvider> fallback;  ///< never null after construction
};

/// The process-wide default provider; creates a MockSystemSymbolProvider on
/// first use (and after it was reset to null). Thread-safe.
std::shared_ptr<SystemSymbolProvider> get_default_provider();

/// Replaces the process-wide default; null empties the slot so that the next
/// get_default_provider creates a new sample provider. Thread-safe.
void set_default_provider(std::shared_ptr<SystemSymbolProvider> provider);

/// Installs a default provider for its lifetime and then puts back exactly what
/// the slot held before (an empty slot included).
class ScopedDefaultProvider {
 public:
  explicit ScopedDefaultProvider(std::shared_ptr<SystemSymbolProvider> provider);
  ~ScopedDefaultProvider();
  ScopedDefaultProvider(const ScopedDefaultProvider&) = delete;
  ScopedDefaultProvider& operator=(const ScopedDefaultProvider&) = delete;

 private:
  std::shared_ptr<SystemSymbolProvider> previous_;
};

}  // namespace corvane
