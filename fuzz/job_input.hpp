// Jobs for the fuzz targets past parsing: the input's job (fuzz_support.hpp,
// split_sections) parsed with its sections as INCLUDE members, then exploded
// with its sections as procedures, all held in memory.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/base/errors.hpp"
#include "corvane/explosion/explosion.hpp"
#include "corvane/sources/builtin_procs.hpp"
#include "corvane/sources/include_loader.hpp"
#include "corvane/sources/proc_loader.hpp"
#include "fuzz_support.hpp"

namespace corvane::fuzzing {

/// The member a section name stands for: "LIB(NAME)" is NAME, and one leading
/// placement mark of the library target ("!", "~", "=") is dropped.
inline std::string_view member_of(std::string_view name) {
  if (!name.empty() && (name.front() == '!' || name.front() == '~' || name.front() == '=')) name.remove_prefix(1);
  if (const auto open = name.find('('); open != std::string_view::npos && name.ends_with(')')) {
    name = name.substr(open + 1, name.size() - open - 2);
  }
  return name;
}

/// The sections as (member name, text) pairs.
inline std::vector<std::pair<std::string, std::string>> members(const SplitInput& input) {
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(input.sections.size());
  for (const auto& s : input.sections) out.emplace_back(std::string(member_of(s.name)), s.text);
  return out;
}

/// The sections written as files of the library LIB under a private base
/// directory, emptied for each input: a section whose member (member_of) is a
/// name a library could hold becomes LIB/NAME.jcl, with its text as written.
/// The targets that load members from memory load them from here too, so the
/// reading of library files (sizes, the base, what is opened) is fuzzed as well.
inline const std::filesystem::path& disk_libraries(const SplitInput& input) {
  static const std::filesystem::path base = private_directory("corvane-fuzz-disk");
  std::error_code ignored;
  std::filesystem::remove_all(base / "LIB", ignored);
  std::filesystem::create_directory(base / "LIB", ignored);
  for (const auto& s : input.sections) {
    const std::string_view name = member_of(s.name);
    const bool usable = !name.empty() && name.size() <= 8 && std::all_of(name.begin(), name.end(), [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '#' || c == '@' ||
             c == '$';
    });
    if (usable) std::ofstream(base / "LIB" / (std::string(name) + ".jcl"), std::ios::binary) << s.text;
  }
  return base;
}

/// Steps a parsed job may hold for the targets past parsing: even under a small
/// INCLUDE budget members can make hundreds of steps, and past parsing that
/// volume only adds time, not paths.
inline constexpr std::size_t FUZZ_MAX_JOB_STEPS = 300;

/// The input's job parsed (not strict) with its sections as INCLUDE members,
/// or null when it is not JCL or holds more than FUZZ_MAX_JOB_STEPS steps.
inline std::shared_ptr<Job> parse_with_members(const SplitInput& input) {
  isolate_default_libraries();
  ParseOptions options = parse_options();
  options.include_loader = std::make_shared<DictMemberLoader>(members(input));
  options.max_include_splices = FUZZ_FOCUSED_INCLUDE_SPLICES;
  options.max_included_bytes = FUZZ_FOCUSED_INCLUDED_BYTES;
  try {
    auto job = parse_jcl(input.job, options);
    if (iter_execution_steps(job->steps).size() > FUZZ_MAX_JOB_STEPS) return nullptr;
    return job;
  } catch (const JCLSyntaxError&) {
    return nullptr;
  }
}

/// Where explosion finds procedures: the job's own, then the sections, then
/// the built-in templates.
inline std::shared_ptr<ProcedureLoader> procedure_loader(const Job& job, const SplitInput& input) {
  return std::make_shared<CompositeProcedureLoader>(std::vector<std::shared_ptr<ProcedureLoader>>{
      std::make_shared<InlineProcedureLoader>(job.procedures), std::make_shared<DictProcedureLoader>(members(input)),
      create_builtin_proc_loader()});
}

/// Steps the fuzz targets let one explosion make: enough for every real job
/// (z/OS runs at most 255), few enough that one input stays quick.
inline constexpr int FUZZ_MAX_STEPS = 300;

/// The job exploded under FUZZ_MAX_STEPS, or null when explosion refuses it.
inline std::shared_ptr<Job> explode_or_null(const Job& job, const SplitInput& input) {
  try {
    return explode_job(job, {.proc_loader = procedure_loader(job, input), .max_steps = FUZZ_MAX_STEPS});
  } catch (const JCLError&) {
    return nullptr;
  }
}

}  // namespace corvane::fuzzing
