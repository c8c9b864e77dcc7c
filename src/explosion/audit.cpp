// Audit records of procedure explosion and their dictionary form.
#include <variant>

#include <fmt/format.h>

#include "corvane/base/text.hpp"
#include "corvane/explosion/audit.hpp"
#include "corvane/explosion/explosion.hpp"

namespace corvane {
namespace {

// JSON strings must be UTF-8, and JCL texts given as bytes need not be (a
// serializer throws at the first stray byte). A stray byte becomes the Latin-1
// character of its value, as in a file that is not UTF-8; well-formed text
// is kept as it is.
std::string json_text(std::string_view s) {
  if (text::is_valid_utf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + s.size() / 2);
  for (std::size_t pos = 0; pos < s.size();) {
    const auto [cp, len] = text::decode_at(s, pos);
    const bool stray = len == 1 && static_cast<unsigned char>(s[pos]) >= 0x80;
    text::append_utf8(out, stray ? static_cast<char32_t>(static_cast<unsigned char>(s[pos])) : cp);
    pos += len;
  }
  return out;
}

nlohmann::ordered_json json_texts(const std::vector<std::string>& items) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& item : items) out.push_back(json_text(item));
  return out;
}

nlohmann::ordered_json to_json(const ParamValue& value) {
  if (const auto* s = as_text(value)) return json_text(*s);
  if (const auto* list = as_list(value)) return json_texts(*list);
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
  for (const auto& [key, value] : parameters) params[json_text(key)] = to_json(value);
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["step_name"] = json_text(step_name);
  out["proc_name"] = json_text(proc_name);
  out["parameters"] = std::move(params);
  out["depth"] = depth;
  out["timestamp"] = format_timestamp(timestamp);
  out["expanded_steps"] = json_texts(expanded_steps);
  return out;
}

}  // namespace corvane
