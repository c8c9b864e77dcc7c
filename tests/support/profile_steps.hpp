// Steps built by hand for the program-profile tests: a profile reads only the
// step's name, program, line, PARM and its DDs, so a test states exactly those.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/analysis/dataset_lifecycle.hpp"
#include "corvane/base/text.hpp"
#include "corvane/base/utils.hpp"
#include "corvane/model/model.hpp"
#include "corvane/program_profiles/base.hpp"

namespace corvane::testing {

/// The text a parse holds for the bytes `written` in a deck: a deck that is
/// not UTF-8 is read as Latin-1 where the parse starts, so this is what a
/// profile reads of it. A step built by hand is read as its bytes are.
inline std::string as_parsed(const std::string& written) { return _decode_file_bytes(written); }

/// A step named `name` that runs `program` (none when empty), EXEC on `line`.
inline std::shared_ptr<Step> make_step(std::string name = "STEP1", std::string_view program = {}, int line = 10) {
  auto step = std::make_shared<Step>();
  step->name = std::move(name);
  if (!program.empty()) step->program = std::string(program);
  step->line_number = line;
  return step;
}

/// One DD of a test step; fields left out stay absent.
struct DDSpec {
  std::string name{};
  std::optional<std::string> dsn{};
  std::optional<ParamValue> disp{};
  std::optional<std::string> data{};
  int line = 0;
};

/// An event with every field given, as the profiles build them.
inline DatasetEvent event(std::string step, std::string dd, std::string action, std::string status, std::string normal,
                          int line) {
  DatasetEvent e;
  e.step_name = std::move(step);
  e.dd_name = std::move(dd);
  e.action = std::move(action);
  e.disp_status = std::move(status);
  e.disp_normal = std::move(normal);
  e.line_number = line;
  return e;
}

/// Appends a DD built from `spec` to `step` and returns it.
inline std::shared_ptr<DDStatement> add_dd(Step& step, DDSpec spec) {
  auto dd = std::make_shared<DDStatement>();
  dd->name = std::move(spec.name);
  dd->dataset_name = std::move(spec.dsn);
  dd->disposition = std::move(spec.disp);
  dd->inline_data = std::move(spec.data);
  dd->line_number = spec.line;
  step.dd_statements.push_back(dd);
  return dd;
}

/// A step whose SYSIN DD holds `control` as in-stream data.
inline std::shared_ptr<Step> sysin_step(std::string control, std::string name = "STEP1") {
  auto step = make_step(std::move(name));
  add_dd(*step, {.name = "SYSIN", .data = std::move(control), .line = 11});
  return step;
}

/// One row of a table of control texts: what a profile should note and sum up.
struct ControlCase {
  const char* what;
  std::string control;
  std::vector<std::string> notes;
  std::string summary;
};

/// Runs `profile` on a SYSIN step of each case's control text, as a parse of a
/// deck of those bytes holds it, and compares the notes, the summary, the
/// program and the control text it returns.
inline void expect_control_cases(const ProgramProfile& profile, std::string_view program,
                                 std::span<const ControlCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string control = as_parsed(c.control);
    const auto a = profile.analyze(*sysin_step(control));
    EXPECT_EQ(a.notes, c.notes);
    EXPECT_EQ(a.summary, c.summary);
    EXPECT_EQ(a.program, program);
    EXPECT_EQ(a.step_name, "STEP1");
    EXPECT_EQ(a.raw_control, control);
    EXPECT_TRUE(a.invoked_programs.empty());
  }
}

}  // namespace corvane::testing
