// Named module loggers on spdlog.
#include "base/logging.hpp"

#include <mutex>

#include <spdlog/sinks/stdout_sinks.h>

namespace corvane {

// Looks the name up in spdlog's registry first, so a level changed on an existing logger survives
// later calls.
std::shared_ptr<spdlog::logger> get_logger(const std::string& name) {
  static std::mutex mutex;
  // Spans lookup and registration: spdlog throws if a name is registered twice.
  std::lock_guard<std::mutex> lock(mutex);
  if (auto existing = spdlog::get(name)) return existing;
  auto logger = std::make_shared<spdlog::logger>(name, std::make_shared<spdlog::sinks::stderr_sink_mt>());
  logger->set_level(spdlog::level::warn);
  spdlog::register_logger(logger);
  return logger;
}

}  // namespace corvane
