// The program-profile base: the SYSIN text most profiles read.
#include "corvane/program_profiles/base.hpp"

#include "program_profiles/profile_support.hpp"

namespace corvane {

std::string_view _sysin_text(const Step& step) { return profiles::dd_inline_data(step, "SYSIN"); }

}  // namespace corvane
