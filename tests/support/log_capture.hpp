// Test helper: captures what a module logger writes while it lives.
#pragma once

#include <spdlog/sinks/ostream_sink.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/logging.hpp"

namespace corvane::test {

// Captures what a module logger writes while it lives, at DEBUG and above.
class LogCapture {
 public:
  explicit LogCapture(const std::string& name) : logger_(get_logger(name)), old_level_(logger_->level()) {
    sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(out_);
    sink_->set_pattern("%l %v");
    old_sinks_.swap(logger_->sinks());
    logger_->sinks().push_back(sink_);
    logger_->set_level(spdlog::level::debug);
  }
  ~LogCapture() {
    logger_->sinks().swap(old_sinks_);
    logger_->set_level(old_level_);
  }
  std::string text() const { return out_.str(); }

 private:
  std::shared_ptr<spdlog::logger> logger_;
  spdlog::level::level_enum old_level_;
  std::vector<spdlog::sink_ptr> old_sinks_;
  std::ostringstream out_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

}  // namespace corvane::test
