// corvane logging: one named spdlog logger per module.
//
//   static const auto& log = corvane::get_logger("corvane.explosion");
//   log->debug("resolved &{} -> {}", name, value);
//
// Loggers are created on first use and registered with spdlog, so a caller can
// find one with spdlog::get("corvane.explosion") and change its level or sinks.
// By default only warnings and above reach stderr.
#pragma once

#include <memory>
#include <string>

#include <spdlog/spdlog.h>

namespace corvane {

/// The logger of module `name`, created and registered on first use.
std::shared_ptr<spdlog::logger> get_logger(const std::string& name);

}  // namespace corvane
