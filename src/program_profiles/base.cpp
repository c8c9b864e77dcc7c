// The program-profile base: the SYSIN text most profiles read.
#include "corvane/program_profiles/base.hpp"


namespace corvane {

std::string_view _sysin_text(const Step& step) {
  const auto dd = step.get_dd("SYSIN");
  if (!dd || !dd->inline_data) return {};
  return *dd->inline_data;
}

}  // namespace corvane
