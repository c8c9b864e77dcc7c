// How a profile words its result: summaries, joined notes and the analysis it returns.
//
//   return make_analysis("IEBGENER", step, count_summary("IEBGENER", n, "dataset(s)", "with no datasets"),
//                        std::move(notes), std::move(events), control);
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/model/model.hpp"
#include "corvane/program_profiles/base.hpp"
#include "corvane/program_profiles/invoked.hpp"

namespace corvane::profiles {

/// `items` joined with `separator` between neighbours.
std::string join(const std::vector<std::string>& items, std::string_view separator);

/// "PROGRAM: detail" when the profile found something, else "PROGRAM none_detail".
std::string summarize(std::string_view program, bool found, std::string_view found_detail,
                      std::string_view none_detail);

/// "PROGRAM: COUNT COUNTED" when `count` is not 0, else "PROGRAM none_detail".
std::string count_summary(std::string_view program, std::size_t count, std::string_view counted,
                          std::string_view none_detail);

/// The summary of a profile of catalog-changing commands: "PROGRAM: E dataset
/// mutations, N commands" (plural words for a count of one too), or "PROGRAM
/// with no recognised commands" when it found neither.
std::string mutations_summary(std::string_view program, std::size_t events, std::size_t notes);

/// The analysis a profile returns: `step_name` from the step, `raw_control`
/// the control text when it is non-empty.
ProgramAnalysis make_analysis(std::string program, const Step& step, std::string summary,
                              std::vector<std::string> notes, std::vector<DatasetEvent> events = {},
                              std::string_view control_text = {});

/// The names of `programs`, in their order: a result's `invoked_programs`.
std::vector<std::string> program_names_of(const std::vector<InvokedProgram>& programs);

}  // namespace corvane::profiles
