// Audit records of procedure explosion and their dictionary form.
#include <variant>

#include <fmt/format.h>

#include "corvane/explosion/explosion.hpp"

namespace corvane {
namespace {

nlohmann::ordered_json to_json(const ParamValue& value) {
  if (const auto* s = as_text(value)) return *s;
  if (const auto* list = as_list(value)) return *list;
  return true;  // the flag of DD * and DD DATA
}

}  // namespace

std::string format_timestamp(LocalTimestamp timestamp) {
  using namespace std::chrono;
  const auto day = floor<days>(timestamp);
  const year_month_day date{day};
  const hh_mm_ss<microseconds> time{timestamp - day};
  std::string out = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", static_cast<int>(date.year()),
                                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                time.hours().count(), time.minutes().count(), time.seconds().count());
  if (const auto micros = time.subseconds().count(); micros != 0) out += fmt::format(".{:06d}", micros);
  return out;
}

nlohmann::ordered_json ExplosionRecord::to_dict() const {
  nlohmann::ordered_json params = nlohmann::ordered_json::object();
  for (const auto& [key, value] : parameters) params[key] = to_json(value);
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["step_name"] = step_name;
  out["proc_name"] = proc_name;
  out["parameters"] = std::move(params);
  out["depth"] = depth;
  out["timestamp"] = format_timestamp(timestamp);
  out["expanded_steps"] = expanded_steps;
  return out;
}

}  // namespace corvane
