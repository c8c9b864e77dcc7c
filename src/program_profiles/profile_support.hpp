// What every program profile is built from, in one include: patterns over
// control text (patterns.hpp), records and commands of access-method-services
// syntax (control_records.hpp), what a profile reads of a step
// (step_helpers.hpp) and how it words its result (summaries.hpp).
#pragma once

#include "program_profiles/control_records.hpp"
#include "program_profiles/patterns.hpp"
#include "program_profiles/step_helpers.hpp"
#include "program_profiles/summaries.hpp"
