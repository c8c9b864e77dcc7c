// corvane record reading: JCL text into records as z/OS reads its card images.
//
//   corvane::PreparedText prepared = corvane::prepare_records(text);
//   // prepared.records: one entry per input line, ready for continuation merging
//   // prepared.data_blocks: in-stream data, keyed by the line of its first record
//
// Before statements are merged, each record is read the way the system reads
// it: the sequence field (columns 73-80) of statement and JES2 records and the
// comments field of statement records are dropped, and in-stream data (and
// the records an XMIT statement transmits, and those of a JES3 "//*DATASET"
// statement up to "//*ENDDATASET") is taken out so that neither the
// merge nor the statement parser ever sees it. A byte-order mark before the
// first record, an end-of-file byte after the last and every record after a
// "/*EOF" statement are no input.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

/// The JES3 statement that ends the records of a "//*DATASET" statement.
inline constexpr std::string_view JES3_END_DATASET = "//*ENDDATASET";

/// One run of in-stream data records.
struct DataBlock {
  std::string text;            ///< the data records joined by line feeds
  std::size_t record_count = 0;  ///< at least 1; a blank record counts, its text is ""
  int statement_line = 0;      ///< first line of the DD, XMIT or JES3 DATASET statement the data follows; 0 for implicit data
  bool implicit = false;       ///< data with no DD * before it (the system reads it as SYSIN DD *)
  bool terminated = false;     ///< ended by its delimiter rather than by a statement or the end of text
  std::string delimiter;       ///< "/*" or the DLM= value that ends it
  friend bool operator==(const DataBlock&, const DataBlock&) = default;
};

/// Records ready for continuation merging.
struct PreparedText {
  /// One entry per input line, in order, up to a "/*EOF" statement. Statement
  /// records are trimmed to their operand field; data records and their
  /// delimiter are replaced by "".
  std::vector<std::string> records;
  /// In-stream data keyed by the 1-based line of its first masked record.
  /// Only runs of at least one record are blocks: a DD * whose data ends
  /// before any record (at "/*", a DLM, a statement or the end) has none.
  std::map<int, DataBlock> data_blocks;
};

/// The records of `text`: they end at a line feed or a carriage return and
/// line feed, neither of which belongs to a record. In a text without any line
/// feed they end at each carriage return instead; in one with line feeds a
/// carriage return before no line feed is a byte of its record.
std::vector<std::string_view> split_records(std::string_view text);

/// The part of `text` that holds records: without a UTF-8 byte-order mark
/// before the first record, and without the end-of-file bytes (0x1A) that end
/// it, line ends after them included. Any other text comes back unchanged.
std::string_view input_text(std::string_view text) noexcept;

/// Splits the input_text() of `text` into records as split_records does, and
/// prepares them; see the file comment. Never fails.
PreparedText prepare_records(std::string_view text);

/// The operand text of one statement record with its comments field removed:
/// the record up to the first blank outside apostrophes after the operation
/// word. A record that does not begin with "//" comes back unchanged. Exposed
/// for tests.
std::string strip_statement_comments(std::string_view record);

}  // namespace corvane
