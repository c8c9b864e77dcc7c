// corvane SQL detection: SQL statements in a step's in-stream data, and steps
// that run a known DB2 program.
//
//   for (const auto& result : corvane::detect_sql_in_job(*job)) {
//     for (const auto& sql : result.sql_statements)
//       print(result.step_name, sql.keyword, sql.category, sql.dd_name);   // "SELECT" "DML" "SYSIN"
//   }
//   auto found = corvane::detect_sql_in_text("  select * from t\n");    // {{"SELECT", "DML"}}
//
// The detection is lexical and line-based: a line counts when, after leading
// white space, it begins with one of 17 keywords (any case, followed by a word
// boundary). Nothing parses SQL; the steps of programs that take no SQL (an
// IDCAMS DELETE) are left unread, and TSO batch input is SQL only where a DSN
// session runs it.
#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/model/model.hpp"

namespace corvane {

/// The programs that run DB2 work: SQL processors, TSO batch and the DB2
/// utility drivers. Sorted.
inline constexpr std::array<std::string_view, 9> DB2_PROGRAMS{
    "DSNTEP",   "DSNTEP2",  "DSNTEP4",  "DSNTIAD",  "DSNUPROC",
    "DSNUTILB", "IKJEFT01", "IKJEFT1A", "IKJEFT1B"};

/// Programs known to read no SQL: the dataset utilities, sort and ICETOOL,
/// FTP, the binder, the assemblers (ASMA90, IEV90, IFOX00), SMP/E (GIMSMP),
/// PDSLOAD, MQ's CSQUTIL and CICS's DFHCSDUP. Their input (an IDCAMS or
/// DFHCSDUP DELETE, an assembler DROP, an MQSC ALTER) is not SQL, so the
/// in-stream data of their steps is not scanned. Sorted.
inline constexpr std::array<std::string_view, 29> NON_SQL_PROGRAMS{
    "ADRDSSU",  "ASMA90",   "CSQUTIL",  "DFHCSDUP", "DFSORT",   "FTP",      "GIMSMP",   "HEWL",
    "ICEGENER", "ICEMAN",   "ICETOOL",  "IDCAMS",   "IEBCOMPR", "IEBCOPY",  "IEBDG",    "IEBEDIT",
    "IEBGENER", "IEBPTPCH", "IEBUPDTE", "IEFBR14",  "IEHLIST",  "IEHPROGM", "IEV90",    "IEWL",
    "IFOX00",   "PDSLOAD",  "SORT",     "SORTD",    "SYNCSORT"};

/// One SQL statement found in a text: the keyword that begins its line,
/// upper-cased ("SELECT", "EXEC SQL"), and its category ("DML", "DDL", "DCL",
/// "UTILITY" or "EMBEDDED").
struct SQLFinding {
  std::string keyword;
  std::string category;

  friend bool operator==(const SQLFinding&, const SQLFinding&) = default;
};

/// One SQL statement found in a step: the finding and the DD whose data holds it.
struct SQLStatement {
  std::string keyword;
  std::string category;
  std::string dd_name;  ///< the DD's name; "" for a DD without one

  friend bool operator==(const SQLStatement&, const SQLStatement&) = default;
};

/// What detection found in one step.
struct SQLDetectionResult {
  std::string step_name{};               ///< the step's name, unchanged ("" when unnamed)
  std::optional<std::string> program{};  ///< the step's program, unchanged; nothing for a procedure call
  bool is_db2_program = false;           ///< `program` is one of DB2_PROGRAMS
  std::vector<SQLStatement> sql_statements{};  ///< in the order found

  /// True when the step runs a DB2 program or its data holds SQL.
  bool has_sql() const noexcept { return is_db2_program || !sql_statements.empty(); }
  /// The distinct categories of `sql_statements`, sorted; empty without
  /// statements, even for a DB2 program.
  std::set<std::string> sql_categories() const;

  friend bool operator==(const SQLDetectionResult&, const SQLDetectionResult&) = default;
};

/// True when `program_name`, upper-cased (a-z) and not stripped, is one of
/// DB2_PROGRAMS; false for an empty name.
[[nodiscard]]
bool is_db2_program(std::string_view program_name) noexcept;

/// The SQL findings of `text`, one at most per line, in line order. Lines
/// split as Python's splitlines() does; each is stripped, and skipped when empty
/// or beginning with "--". A line counts when it begins with a keyword in any
/// (ASCII) case that no letter, digit or underscore follows; "EXEC SQL" needs
/// exactly one blank between its words.
[[nodiscard]]
std::vector<SQLFinding> detect_sql_in_text(std::string_view text);

/// The findings of the DD's in-stream data; empty without data.
[[nodiscard]]
std::vector<SQLFinding> detect_sql_in_dd(const DDStatement& dd);

/// The detection of one step: its own DD statements' in-stream data, in order,
/// and whether its program is a DB2 program. The data of a step whose program
/// (upper-cased, a-z) is one of NON_SQL_PROGRAMS is not read. A procedure call
/// is never a DB2 program; its override DDs are still read.
///
/// A TSO batch step (IKJEFT01, IKJEFT1A, IKJEFT1B) is read as TSO reads it:
/// its PARM, then its SYSTSIN concatenation (a DDNAME= member reads the DD it
/// names, DUMMY nothing), as commands continued by a record ending in "-" or
/// "+", columns 1-72, /* comments */ left out. Only the subcommands of a DSN
/// session (from DSN to END) can be SQL, each on its first record; a TSO
/// command such as DELETE 'dsn' is not. The step's other DDs are read only
/// when DSN runs a program (RUN), or when its input is not all in-stream (no
/// SYSTSIN, or a member that is a dataset). It runs a DB2 program when its
/// input starts DSN or is not all in-stream.
[[nodiscard]]
SQLDetectionResult detect_sql_in_step(const Step& step);

/// The detections of the job's steps that have SQL (`has_sql`), in execution
/// order, IF/THEN/ELSE branches included. An override DD of a procedure call
/// whose procedure the job holds is not read when the procedure step it feeds
/// (the one the qualified override before it names, else the first) runs one
/// of NON_SQL_PROGRAMS. The job is not changed.
[[nodiscard]]
std::vector<SQLDetectionResult> detect_sql_in_job(const Job& job);

}  // namespace corvane
