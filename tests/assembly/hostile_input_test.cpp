// Hostile input: deep nesting, huge statements, stray bytes, empty texts and
// endless repetition. Each case must end in bounded time, memory and stack
// with a clear error or warning, and keep what the text said.
#include "corvane/frontend/parser.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "corvane/assembly/model_factories.hpp"
#include "corvane/base/errors.hpp"
#include "corvane/model/condition_parser.hpp"
#include "corvane/model/dump.hpp"
#include "corvane/reading/jcl_file_type.hpp"
#include "corvane/reading/statement_parser.hpp"
#include "corvane/symbols/substitution.hpp"

namespace corvane {
namespace {

using Strings = std::vector<std::string>;

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

const std::string kHead = "//J JOB\n//S1 EXEC PGM=X\n";

// One hostile text for parse_jcl and what must come of it.
struct HostileJob {
  std::string name;
  std::string jcl;
  std::string error;  // what() of the JCLError expected, or empty
  Strings warnings;   // the job's warnings, exactly
  std::function<void(const Job&)> kept = [](const Job&) {};  // what must survive
};

std::shared_ptr<Step> step(const Job& job, std::size_t index) { return iter_execution_steps(job.steps).at(index); }

std::string text_param(const ParamDict& params, std::string_view key) {
  const ParamValue* value = params.find(key);
  return value && as_text(*value) ? *as_text(*value) : "<missing>";
}

void run(const std::vector<HostileJob>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The pre-scans and the file-type decision read the same whole texts.
    (void)detect_file_type_from_content(c.jcl);
    (void)_has_include_statement(c.jcl);
    (void)_extract_jcllib_order(c.jcl);
    try {
      const auto job = parse_jcl(c.jcl);
      EXPECT_EQ(c.error, "");
      EXPECT_EQ(job->warnings, c.warnings);
      c.kept(*job);
    } catch (const JCLError& e) {
      EXPECT_EQ(e.what(), c.error);
    }
  }
}

TEST(HostileInput, DeepNesting) {
  const std::string body = "S1.RC = 0";
  const auto if_job = [&](const std::string& condition) {
    return kHead + "//  IF " + condition + " THEN\n//S2 EXEC PGM=Y\n//  ENDIF\n";
  };
  const auto condition_kept = [](std::size_t size) {
    return [size](const Job& job) {
      ASSERT_EQ(job.conditionals.size(), 1u);
      EXPECT_EQ(job.conditionals[0]->condition.size(), size);
      EXPECT_EQ(job.conditionals[0]->condition_ast, nullptr);
      EXPECT_EQ(job.conditionals[0]->then_steps.size(), 1u);
    };
  };
  const std::string too_deep = "Line 3: IF condition not understood: Condition nested deeper than 100 levels";
  run({
      {"parentheses 100,000 deep in a condition", if_job(repeat("(", 100000) + body + repeat(")", 100000)), "",
       {too_deep}, condition_kept(200009)},
      {"NOT 100,000 deep in a condition", if_job(repeat("NOT (", 100000) + body + repeat(")", 100000)), "",
       {too_deep}, condition_kept(600009)},
      {"\u00AC written 100,000 times", if_job(repeat("\u00AC", 100000) + body), "",
       {"Line 3: IF condition not understood: Unrecognised condition atom: '\u00AC'"}, condition_kept(200009)},
      {"parentheses 100,000 deep in an operand",
       "//J JOB\n//S1 EXEC PGM=X,PARM=" + repeat("(", 100000) + "A" + repeat(")", 100000) + "\n", "", {},
       [](const Job& job) {
         const auto* parm = as_list(*step(job, 0)->parameters.find("PARM"));
         ASSERT_NE(parm, nullptr);
         EXPECT_EQ(*parm, Strings{repeat("(", 99999) + "A" + repeat(")", 99999)});
       }},
      {"100,000 parentheses left open", "//J JOB\n//S1 EXEC PGM=X,PARM=" + repeat("(", 100000) + "\n",
       // Messages quote at most 200 characters of the text.
       "line 2, column 22: Unmatched parentheses in parameter: PGM=X,PARM=" + repeat("(", 189) + "..." +
           " (statement may have been truncated at column 71 \u2014 use JCL continuation lines to break long "
           "statements across multiple records)",
       {}},
      {"IF statements 100,000 deep", kHead + repeat("//  IF (S1.RC = 0) THEN\n", 100000),
       "line 103: IF statements nested deeper than 100 levels", {}},
  });
}

TEST(HostileInput, HugeStatements) {
  const std::size_t mb = std::size_t{1} << 20;
  std::string continued = kHead + "//D DD DSN=A.B,\n";
  std::size_t keywords = 0;
  while (continued.size() < mb) continued += "//             K" + std::to_string(keywords++) + "=VALUE,\n";
  continued += "//             LAST=1\n";
  std::string condition = kHead + "//  IF (S1.RC = 0\n";
  std::size_t terms = 1;
  while (condition.size() < mb) condition += "//    | S1.RC = " + std::to_string(terms++ % 4096) + "\n";
  condition += "//    ) THEN\n//S2 EXEC PGM=Y\n//  ENDIF\n";
  run({
      {"a 1 MB record", "//J JOB\n//S1 EXEC PGM=X,PARM='" + repeat("A", mb) + "'\n", "", {},
       [&](const Job& job) { EXPECT_EQ(text_param(step(job, 0)->parameters, "PARM"), repeat("A", mb)); }},
      {"a 1 MB statement over continuation records", continued, "", {},
       [&](const Job& job) {
         const auto dd = step(job, 0)->get_dd("D");
         ASSERT_NE(dd, nullptr);
         EXPECT_EQ(dd->parameters.size(), keywords + 2);
         EXPECT_EQ(text_param(dd->parameters, "LAST"), "1");
       }},
      {"a 1 MB condition over continuation records", condition, "", {},
       [&](const Job& job) {
         ASSERT_EQ(job.conditionals.size(), 1u);
         const auto& tree = job.conditionals[0]->condition_ast;
         ASSERT_NE(tree, nullptr);  // a long flat chain is no nesting
         StepResults results;
         results.set("S1", StepResult{.return_code = static_cast<int>((terms - 1) % 4096)});
         EXPECT_EQ(tree->evaluate(results), Tri::TRUE_);
         results.set("S1", StepResult{.return_code = 5000});
         EXPECT_EQ(tree->evaluate(results), Tri::FALSE_);
       }},
  });
}

TEST(HostileInput, StrayBytes) {
  // 80 characters in 120 bytes: a comments field, a blank column 72 and a
  // sequence field, all found by characters.
  const std::string card = "//S1 EXEC PGM=X,PARM='" + repeat("\xC3\x89", 40) + "' COMMENT 00001000";
  run({
      {"NUL and control characters in fields",
       kHead + std::string("//S2 EXEC PGM=A\0B,PARM='\x01\x1b[31m\x7f'\n//IN DD DSN=X\0Y,DISP=SHR\n", 54), "", {},
       [](const Job& job) {
         EXPECT_EQ(*step(job, 1)->program, std::string("A\0B", 3));
         EXPECT_EQ(text_param(step(job, 1)->parameters, "PARM"), "\x01\x1b[31m\x7f");
         EXPECT_EQ(*step(job, 1)->get_dd("IN")->dataset_name, std::string("X\0Y", 3));
       }},
      {"control characters only", "\x01\x02\x03\n", "line 1: Invalid JCL statement (must start with //): \\x01\\x02\\x03",
       {}},
      {"NUL bytes only", std::string(3, '\0'),
       "line 1: Invalid JCL statement (must start with //): \\x00\\x00\\x00", {}},
      // A text that is not UTF-8 is read as Latin-1, as the same bytes in a file are.
      {"Latin-1 bytes in a text", "//J JOB\n//S\xC9 EXEC PGM=X,PARM='CAF\xC9'\n", "", {},
       [](const Job& job) {
         EXPECT_EQ(step(job, 0)->name, "S\u00C9");
         EXPECT_EQ(text_param(step(job, 0)->parameters, "PARM"), "CAF\u00C9");
       }},
      {"a UTF-8 sequence cut at the end", "//J JOB\n//S1 EXEC PGM=\xE2\x82", "", {},
       [](const Job& job) { EXPECT_EQ(*step(job, 0)->program, "\u00E2\u0082"); }},
      {"an 80-character card of two-byte characters", "//J JOB\n" + card + "\n", "", {},
       [](const Job& job) {
         EXPECT_EQ(text_param(step(job, 0)->parameters, "PARM"), repeat("\xC3\x89", 40));
       }},
      // Its byte-order mark is two Latin-1 letters, which the message shows as they are.
      {"a UTF-16 file", std::string("\xFF\xFE/\0/\0J\0 \0J\0O\0B\0\n\0", 18),
       "line 1: Invalid JCL statement (must start with //): \u00FF\u00FE/\\x00/\\x00J\\x00 \\x00J\\x00O\\x00B\\x00", {}},
  });
}

TEST(HostileInput, FileThatIsNotUtf8) {
  const auto path = std::filesystem::temp_directory_path() / "corvane_hostile_latin1.jcl";
  std::ofstream(path, std::ios::binary) << "//J JOB\n//S1 EXEC PGM=X,PARM='CAF\xC9'\n";
  const auto job = parse_jcl(path);
  std::filesystem::remove(path);
  // Read as Latin-1 and held as UTF-8.
  EXPECT_EQ(text_param(step(*job, 0)->parameters, "PARM"), "CAF\u00C9");
}

TEST(HostileInput, EmptyAndWhitespaceOnly) {
  for (const std::string text : {"", " ", "\n\n\n", "\r\n\r\n", "\r", "\t\f\v ", "\x1c\x1d\x1e\x1f"}) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(detect_file_type_from_content(text), FileType::UNKNOWN);
    for (const bool strict : {false, true}) {
      const auto job = parse_jcl(text, {.strict_mode = strict});
      EXPECT_EQ(dump_job(*job), "JOB (none) line=0\n");
      EXPECT_TRUE(job->warnings.empty());
    }
  }
}

// Each repetition is a test of its own: under the sanitizers a million of
// anything takes a while.
TEST(HostileInput, KeywordRepeatedAMillionTimes) {
  // Warnings for a repeated keyword stop at MAX_DUPLICATE_PARAMETER_WARNINGS
  // per statement; one more gives the count of the rest.
  Strings duplicates(MAX_DUPLICATE_PARAMETER_WARNINGS,
                     "Line 3: duplicate parameter 'A' (previous value '1' overwritten by '1')");
  duplicates.push_back("Line 3: 999979 more duplicate parameter(s) overwritten");
  run({{"a keyword repeated a million times", kHead + "//D DD " + repeat("A=1,", 999999) + "A=1\n", "", duplicates,
        [](const Job& job) { EXPECT_EQ(step(job, 0)->get_dd("D")->parameters, (ParamDict{{"A", "1"}})); }}});
}

TEST(HostileInput, SymbolReferencedAMillionTimes) {
  const std::string refs = repeat("&A", 1000000);
  run({
      {"a symbol referenced a million times", "//  SET A=X\n" + kHead + "//D DD DSN=" + refs + "\n", "", {},
       [&](const Job& job) { EXPECT_EQ(*step(job, 0)->get_dd("D")->dataset_name, repeat("X", 1000000)); }},
      {"an undefined symbol referenced a million times", kHead + "//D DD DSN=" + refs + "\n", "", {},
       [&](const Job& job) { EXPECT_EQ(*step(job, 0)->get_dd("D")->dataset_name, refs); }},
  });
}

TEST(HostileInput, LongValueReferencedOverAndOver) {
  // Values handed out are bounded by the texts they go into: 1 MiB plus 16
  // bytes per byte of the texts with references (here DSN twice: 400,000).
  const std::string refs = repeat("&A", 100000);
  const std::string long_value = repeat("V", MAX_SET_VALUE_LENGTH);
  run({{"a long SET value referenced 100,000 times",
        "//  SET A=" + long_value + "\n" + kHead + "//D DD DSN=" + refs + "\n", "",
        {"SET symbols substituted up to 7448576 bytes of values; the references after that stay as written"},
        [&](const Job& job) {
          const std::string& dsn = *step(job, 0)->get_dd("D")->dataset_name;
          EXPECT_TRUE(dsn.starts_with(long_value + long_value));
          EXPECT_TRUE(dsn.ends_with("&A&A"));
          EXPECT_LE(dsn.size(), 7448576u + refs.size());
        }}});
}

// The entries below parse_jcl, fed directly.
TEST(HostileInput, SingleEntries) {
  struct ConditionCase {
    std::string text;
    std::string reason;
  };
  const ConditionCase conditions[] = {
      {repeat("(", 100000) + "RC = 0" + repeat(")", 100000), "Condition nested deeper than 100 levels"},
      {repeat("NOT (", 100000) + "RC = 0" + repeat(")", 100000), "Condition nested deeper than 100 levels"},
      {repeat("(", 100000), "Condition nested deeper than 100 levels"},
      {repeat("NOT ", 100000) + "RC = 0", "Unrecognised condition atom: 'NOT'"},
  };
  for (const auto& c : conditions) {
    std::string reason;
    EXPECT_EQ(parse_condition(c.text, &reason), nullptr);
    EXPECT_EQ(reason, c.reason);
  }

  // Each text adds at most MAX_UNRESOLVED_SYMBOL_WARNINGS messages, then one
  // that counts the rest.
  const std::string refs = repeat("&U", 1000000);
  Strings warnings;
  EXPECT_EQ(substitute_symbols(refs, SymbolScope{}, {.warnings = &warnings}), "");
  ASSERT_EQ(warnings.size(), MAX_UNRESOLVED_SYMBOL_WARNINGS + 1);
  EXPECT_EQ(warnings.back(), "999980 more unresolved symbol(s) in '" + repeat("&U", 100) + "...' resolved to empty string");

  Strings statement_warnings;
  EXPECT_EQ(_parse_parameters(repeat("K=(", 100000) + repeat(")", 100000), 1, &statement_warnings).size(), 1u);
  EXPECT_TRUE(statement_warnings.empty());
}

}  // namespace
}  // namespace corvane
