// corvane job model: the records a parse builds and every analysis reads.
//
//   auto job = corvane::parse_jcl(text);
//   for (const auto& step : corvane::iter_execution_steps(job->steps)) {
//     if (auto dd = step->get_dd("SYSIN")) print(dd->inline_data.value_or(""));
//   }
//
// Model objects (Job, Step, DDStatement, ConditionalBlock, Procedure,
// OutputStatement) are held by std::shared_ptr because identity matters:
// procedures are shared between loaders and jobs, and passes rewrite the DD
// statements of a job in place. `Statement` is a plain value. The objects a
// parse builds share a few large storage blocks: one kept after its job keeps
// those blocks (not the other objects) allocated until it is released.
// Every member of these records has an initializer or a constructor of its
// own: the parse builds them default-initialised, so a member added without
// one would be left indeterminate.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvane/base/ordered_map.hpp"

namespace corvane {

// Records of higher layers that a job carries; defined by their own modules.
class ConditionNode;
class ProcedureLoader;  // model/procedure_loader.hpp
struct ExplosionRecord;
struct ProcExpansionInfo;
struct SQLDetectionResult;
struct JESControlStatement;
struct SymbolScope;     // symbols/substitution.hpp

/// Marker for the value `true` of the keys "*" and "DATA".
struct Flag {
  friend bool operator==(Flag, Flag) = default;
};

/// One value of a parameter dictionary: a text, a parenthesised list of texts,
/// or the flag that `DD *` and `DD DATA` set.
using ParamValue = std::variant<std::string, std::vector<std::string>, Flag>;

/// A parameter dictionary: keyword operands under their upper-case keyword,
/// positional operands under POSITIONAL_PARAM_PREFIX + index.
using ParamDict = OrderedMap<ParamValue>;

/// The text of a value when it is one, else nullptr.
inline const std::string* as_text(const ParamValue& v) noexcept { return std::get_if<std::string>(&v); }
/// The list of a value when it is one, else nullptr.
inline const std::vector<std::string>* as_list(const ParamValue& v) noexcept {
  return std::get_if<std::vector<std::string>>(&v);
}
/// The value as Python's repr() of it writes it: 'A', ['A', 'B'] or True.
std::string repr(const ParamValue& v);
/// `text` as a JCL quoted string: in apostrophes, inner apostrophes doubled.
std::string quote_jcl(std::string_view text);
/// The value as JCL text: A, (A,B) with items re-quoted where needed, or "".
std::string to_jcl_text(const ParamValue& v);

/// One parsed JCL statement.
struct Statement {
  std::string type;        ///< upper-case operation word, or "JES", "NULL", "UNKNOWN"
  std::string name;        ///< the label; empty when there is none
  ParamDict parameters;    ///< the operand field as a dictionary
  int line_number = 0;     ///< 1-based line of the statement's first record
  std::vector<std::string> warnings;  ///< non-fatal diagnostics of the operands

  friend bool operator==(const Statement&, const Statement&) = default;
};

/// The sub-parameters of a raw DISP value (a text such as "(NEW,CATLG)" or the
/// list of its positions), upper-cased in position order: one pair of outer
/// parentheses is removed, an omitted position is "", and an absent or blank
/// value gives no tokens.
std::vector<std::string> split_disp_value(const std::optional<ParamValue>& disposition);

struct OutputStatement;

/// One DD statement.
struct DDStatement {
  std::string name;                          ///< DD name; empty for a concatenation
  std::optional<std::string> dataset_name;   ///< DSN as written ("&&T" for a temporary)
  std::optional<ParamValue> disposition;     ///< DISP as written: text or list of tokens
  ParamDict parameters;
  /// In-stream data, its records joined by line feeds ("" is one blank
  /// record); nothing when no record follows the DD, whatever ends its data.
  std::optional<std::string> inline_data;
  std::vector<std::string> comments;
  int line_number = 0;
  std::vector<std::shared_ptr<OutputStatement>> output_refs;  ///< OUTPUT=*.name targets
  /// The dataset name as written, when symbol substitution changed it
  /// ("&HLQ..LOAD" for a `dataset_name` of "PROD.LOAD"); nothing otherwise.
  std::optional<std::string> written_dataset_name;
  /// Where the symbols of its in-stream data take their values from, when its
  /// SYMBOLS= parameter asks for them to be substituted (set by the parse; see
  /// in_stream_text); null otherwise. `inline_data` itself stays as written.
  std::shared_ptr<const SymbolScope> in_stream_symbols;
  /// The INCLUDE member the statement was read from (`line_number` is then its
  /// line in that member); empty for a statement of the text itself.
  std::string include_member;
  /// How many of the job's `set_assignments` stand before this statement:
  /// the SET values in force here (set_values_in_force).
  std::size_t sets_in_force = 0;

  /// DISP sub-parameters upper-cased in position order (status, normal,
  /// abnormal); an omitted position is "", and an absent DISP gives no tokens.
  std::vector<std::string> _disp_tokens() const;
  /// True when the dataset name begins with "&&".
  bool is_temporary() const noexcept;
  /// A copy that shares nothing with this statement, output references included.
  std::shared_ptr<DDStatement> deep_copy() const;
};

/// One OUTPUT statement; `name` is what `OUTPUT=*.name` refers to.
struct OutputStatement {
  std::string name;
  ParamDict parameters;
  int line_number = 0;
  std::string include_member;  ///< the INCLUDE member it was read from, or empty
};

struct Step;
struct ConditionalBlock;

/// An entry of a list of "steps and conditional blocks".
using StepItem = std::variant<std::shared_ptr<Step>, std::shared_ptr<ConditionalBlock>>;

/// One EXEC statement.
struct Step {
  std::string name;                        ///< step name; empty when unnamed
  std::optional<std::string> program;      ///< PGM= name as written
  std::optional<std::string> procedure;    ///< called procedure's name as written
  ParamDict parameters;                    ///< EXEC operands other than the one naming what runs
  std::vector<std::shared_ptr<DDStatement>> dd_statements;  ///< for a call: unqualified overrides
  std::vector<std::string> comments;
  int line_number = 0;
  bool is_exploded = false;                ///< set on the steps an expansion produced
  std::optional<std::string> original_proc_call;  ///< on expanded steps: the calling step's name
  /// The INCLUDE member the EXEC statement was read from (`line_number` is
  /// then its line in that member); empty for a statement of the text itself.
  std::string include_member;
  /// How many of the job's `set_assignments` stand before this EXEC statement:
  /// the SET values in force here, and so at a procedure call
  /// (set_values_in_force).
  std::size_t sets_in_force = 0;
  /// Which JOB of the stream the step belongs to: 0 for the first job (and
  /// for steps before any JOB statement), 1 for the next, and so on.
  std::size_t stream_job = 0;
  /// For a procedure call: qualified override DDs ("PSTEP.DD", "OUTER.INNER.DD"),
  /// each followed by the unnamed DDs that continue its concatenation, under
  /// override_concatenation_key ("PSTEP.DD+2", "PSTEP.DD+3" ...).
  OrderedMap<std::shared_ptr<DDStatement>> dd_overrides;

  /// True for a step that calls a procedure.
  bool is_procedure() const noexcept { return procedure.has_value() && !procedure->empty(); }
  /// The first DD of this name (compared upper-cased), or nullptr.
  std::shared_ptr<DDStatement> get_dd(std::string_view ddname) const;
};

/// The `dd_overrides` key of the `member`-th DD (2, 3 ...) of the concatenation
/// that the qualified override under `key` begins: `key`, "+" and the number
/// ("S1.STEPLIB+2"). A DD name holds no "+", so no override is ever keyed so.
std::string override_concatenation_key(std::string_view key, std::size_t member);

class ConditionNode;

/// One IF/THEN/ELSE/ENDIF construct.
struct ConditionalBlock {
  std::string condition;                          ///< raw condition text; authoritative
  int line_number = 0;                            ///< line of the IF statement
  std::shared_ptr<const ConditionNode> condition_ast;  ///< parsed tree, or null
  std::vector<StepItem> then_steps;
  std::vector<StepItem> else_steps;               ///< empty when there is no ELSE
  std::string include_member;                     ///< the INCLUDE member of the IF statement, or empty
  std::size_t stream_job = 0;                     ///< which JOB of the stream it belongs to (Step::stream_job)
};

/// One PROC definition, inline or loaded from a library.
struct Procedure {
  std::string name;
  ParamDict parameters;            ///< symbolic parameter -> default
  std::vector<StepItem> steps;
  int line_number = 0;
  bool is_external = false;        ///< built by a loader from procedure text
  std::string include_member;      ///< the INCLUDE member of the PROC statement, or empty
  /// Which JOB of the stream defines it, or had it loaded for its calls
  /// (Step::stream_job): only that job's steps call it.
  std::size_t stream_job = 0;
};

/// A DD whose OUTPUT=*.name names no OUTPUT statement.
struct UnresolvedOutputRef {
  std::string step_name;    ///< "" when the DD's step has no name
  std::string output_name;  ///< upper-cased
  int line_number = 0;      ///< the DD statement's line
  friend bool operator==(const UnresolvedOutputRef&, const UnresolvedOutputRef&) = default;
};

/// One INCLUDE statement left in the parsed text (its member was not spliced in).
struct IncludeRef {
  std::string member;
  int line_number = 0;
  std::string include_member{};  ///< the INCLUDE member that holds the statement, or empty
  friend bool operator==(const IncludeRef&, const IncludeRef&) = default;
};

/// A comment record of the job, as read.
struct Comment {
  std::string text;
  int line_number = 0;
  friend bool operator==(const Comment&, const Comment&) = default;
};

/// One SET assignment, in statement order.
struct SetAssignment {
  std::string name;               ///< upper-case, without "&"
  std::string value;              ///< as resolved where the SET stands (as in Job::set_statements)
  int line_number = 0;
  std::string include_member{};   ///< the INCLUDE member of the SET statement, or empty
  std::size_t stream_job = 0;     ///< which JOB of the stream sets it (Step::stream_job)
  friend bool operator==(const SetAssignment&, const SetAssignment&) = default;
};

/// One parsed job (or procedure text, which gives a job without a JOB statement).
struct Job {
  std::string name;                         ///< job name; empty without a JOB statement
  ParamDict parameters;                     ///< JOB keyword operands
  std::optional<std::string> accounting_info;
  int line_number = 0;
  std::vector<StepItem> steps;              ///< steps and conditional blocks in source order
  std::vector<std::shared_ptr<Procedure>> procedures;       ///< inline procedures
  std::vector<std::shared_ptr<ConditionalBlock>> conditionals;  ///< every block, outermost first
  OrderedMap<std::string> set_statements;   ///< SET name (upper-case, no "&") -> its last value
  /// Every SET assignment in statement order: a statement sees the values of
  /// those before it (its `sets_in_force`), see set_values_in_force.
  std::vector<SetAssignment> set_assignments;
  std::optional<std::vector<std::string>> jcllib_order;
  std::vector<IncludeRef> includes;
  std::vector<Comment> comments;
  std::set<std::string> exported_symbols;
  std::vector<std::string> warnings;
  std::vector<std::shared_ptr<OutputStatement>> output_statements;
  std::vector<UnresolvedOutputRef> unresolved_output_refs;
  std::vector<std::shared_ptr<DDStatement>> joblib_dds;     ///< JOBLIB/JOBCAT before the first step
  std::vector<Statement> jes_statements;                    ///< JES2 statements kept generic
  std::vector<std::shared_ptr<JESControlStatement>> jes_typed_statements;
  std::vector<std::shared_ptr<SQLDetectionResult>> sql_detections;
  // Set by explosion.
  std::vector<std::shared_ptr<ExplosionRecord>> explosion_audit;
  OrderedMap<std::shared_ptr<ProcExpansionInfo>> explosion_map;
  // Set by external procedure loading: the loader chain the job was parsed with.
  std::shared_ptr<ProcedureLoader> _proc_loader;
  // Set by parse_jcl: the library base it was given (nothing when none), which
  // the job's explosion reads its libraries under.
  std::optional<std::filesystem::path> _proc_base_path;
  // Set by parse_jcl: the system procedure libraries it searched, which the
  // job's explosion searches too (nothing: the default list).
  std::optional<std::vector<std::string>> _system_libraries;
  // Set by parse_jcl for a stream of several jobs: each job's JCLLIB order by
  // its stream_job (the first job's is `jcllib_order`), which the explosion
  // searches for that job's calls.
  std::vector<std::optional<std::vector<std::string>>> _stream_jcllib_orders;

  /// The inline (or added) procedure of this name, compared upper-cased, or null.
  std::shared_ptr<Procedure> get_procedure(std::string_view name) const;
  /// The same among the procedures of one job of a stream (Procedure::stream_job):
  /// the one a step of that job calls.
  std::shared_ptr<Procedure> get_procedure(std::string_view name, std::size_t stream_job) const;
  /// Makes `procedure` findable by get_procedure.
  void add_procedure(std::shared_ptr<Procedure> procedure);
  /// The job's own DD statements, not copies: JOBLIB/JOBCAT DDs, then for each
  /// step in execution order its DD statements and its qualified overrides.
  std::vector<std::shared_ptr<DDStatement>> get_dd_statements() const;
};

/// Where a statement stands, as warnings begin: "Line 12", or "Line 3 of
/// member PAYDEFS" for a statement read from an INCLUDE member.
std::string source_line_label(int line_number, std::string_view include_member);

/// The steps of `items` in execution order, descending into both branches of
/// every conditional block; the objects themselves. Nesting depth is not limited
/// by the call stack.
std::vector<std::shared_ptr<Step>> iter_execution_steps(const std::vector<StepItem>& items);

}  // namespace corvane
