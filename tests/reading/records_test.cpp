/*
 * Checks how raw JCL text is cut into records and how the data cards among them are set aside.
 * Most tests pass a text to prepare_records and read two results that must agree: the list of
 * cleaned records, and the data blocks keyed by the line number of their first data record. A data
 * record and the delimiter that ends it stay in the list as empty strings, so the record for line
 * n is found at index n - 1. strip_statement_comments is tested alone on single records, without
 * the state that runs from one record to the next.
 */
#include "corvane/reading/records.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Builds an 80-column card: 71 columns of body, one for column 72 and eight for the sequence
// field. The resize pads a short body with blanks and would cut a longer one, so "//IN DD
// DSN=A.B," with its 16 characters gets 55 blanks and the mark still lands in column 72.
std::string card(std::string body, char col72 = ' ', const std::string& seq = "00010000") {
  body.resize(71, ' ');
  return body + col72 + seq;
}

// The operand field ends at the first blank outside quotes, so PARM='A B C' is kept whole. An IF
// keeps its blanks up to THEN, and ELSE and ENDIF take no operands, so whatever follows them is
// comment.
TEST(Records, StripsCommentsFieldsOfStatements) {
  struct Case { const char* record; const char* kept; };
  const Case cases[] = {
      {"//IN DD DSN=A.B,DISP=SHR   INPUT FILE", "//IN DD DSN=A.B,DISP=SHR"},
      {"//S1 EXEC PGM=X,PARM='A B C'  RUN IT", "//S1 EXEC PGM=X,PARM='A B C'"},
      {"//S1 EXEC PGM=X  IT'S A COMMENT", "//S1 EXEC PGM=X"},
      {"//  IF (S1.RC = 0 | S2.RC > 4) THEN  ONLY WHEN OK", "//  IF (S1.RC = 0 | S2.RC > 4) THEN"},
      {"//  ENDIF   END OF CHECK", "//  ENDIF"},
      {"//  ELSE  OTHERWISE", "//  ELSE"},
      {"//SYSIN DD *  CONTROL CARDS", "//SYSIN DD *"},
      {"//X DD DSN=A,", "//X DD DSN=A,"},
      // Operations the reader does not model keep their operand field.
      {"// JOBGROUP NAME=G1,  THE GROUP", "// JOBGROUP NAME=G1,"},
      {"// CONCURRENT NAME=JOBB", "// CONCURRENT NAME=JOBB"},
      {"//G1 JOBGROUP OWNER=ME  OWNER", "//G1 JOBGROUP OWNER=ME"},
      // A continuation record's operands start at its first word.
      {"//    DISP=SHR  THE DISP", "//    DISP=SHR"},
      {"//    SYSOUT=A  MORE", "//    SYSOUT=A"},
      {"//", "//"},
      {"//STEP1 EXEC", "//STEP1 EXEC"},
      {"/", "/"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_statement_comments(c.record), c.kept) << c.record;
}

// One card ends with a line feed and the other with CR LF. Neither the carriage return nor the
// sequence number may stay in the record, and the final break must not open a third one.
TEST(Records, DropsSequenceFieldAndColumn72) {
  const std::string text = card("//IN DD DSN=A.B,") + "\n" + card("//         DISP=SHR") + "\r\n";
  const PreparedText p = prepare_records(text);
  ASSERT_EQ(p.records.size(), 2u);
  EXPECT_EQ(p.records[0], "//IN DD DSN=A.B,");
  EXPECT_EQ(p.records[1], "//         DISP=SHR");
}

TEST(Records, Column72MarkContinuesTheComment) {
  const std::string text = card("//IN DD DSN=A.B  THIS COMMENT", 'X') + "\n" + card("//             GOES ON HERE") +
                           "\n//S2 EXEC PGM=Y\n";
  const PreparedText p = prepare_records(text);
  ASSERT_EQ(p.records.size(), 3u);
  EXPECT_EQ(p.records[0], "//IN DD DSN=A.B");
  EXPECT_EQ(p.records[1].substr(0, 3), "//*");
  EXPECT_EQ(p.records[2], "//S2 EXEC PGM=Y");
}

TEST(Records, QuotedStringRunsOntoTheNextRecord) {
  const PreparedText p = prepare_records("//S1 EXEC PGM=X,PARM='ABC\n//             DEF GHI'  COMMENT\n");
  EXPECT_EQ(p.records[1], "//             DEF GHI'");
}

TEST(Records, TakesOutInStreamData) {
  const std::string text =
      "//S1 EXEC PGM=X\n"        // 1
      "//IN DD *\n"              // 2
      "  DATA ONE\n"             // 3
      "  DATA TWO\n"             // 4
      "/*\n"                     // 5
      "//D2 DD DATA,DLM=$$\n"    // 6
      "//* NOT A COMMENT\n"      // 7
      "$$\n"                     // 8
      "//D3 DD *\n"              // 9
      "X\n"                      // 10
      "//S2 EXEC PGM=Y\n";       // 11
  const PreparedText p = prepare_records(text);
  ASSERT_EQ(p.records.size(), 11u);
  for (int line : {3, 4, 5, 7, 8, 10}) EXPECT_EQ(p.records[line - 1], "") << line;
  EXPECT_EQ(p.records[10], "//S2 EXEC PGM=Y");
  ASSERT_EQ(p.data_blocks.size(), 3u);
  // The key 3 is the line of the first data record, while statement_line is that of the DD before
  // it. Line feeds join the records, with none after the last.
  EXPECT_EQ(p.data_blocks.at(3).text, "  DATA ONE\n  DATA TWO");
  EXPECT_EQ(p.data_blocks.at(3).statement_line, 2);
  EXPECT_TRUE(p.data_blocks.at(3).terminated);
  EXPECT_EQ(p.data_blocks.at(7).text, "//* NOT A COMMENT");
  EXPECT_EQ(p.data_blocks.at(7).delimiter, "$$");
  EXPECT_EQ(p.data_blocks.at(10).text, "X");
  EXPECT_FALSE(p.data_blocks.at(10).terminated);
}

// The data is taken as one block: its text, record count and the masked
// records must come out the same whatever ends the records and the block.
TEST(Records, InStreamDataBlockBoundaries) {
  struct Case {
    const char* label;
    std::string text;
    std::string data;
    // Needed beside the text, which can't tell how many blank records it holds: one blank record
    // gives the text "" and a count of 1, two give "\n" and 2.
    std::size_t data_records;
    bool terminated;
    std::size_t masked;  // records replaced by "" from line 2 on
  };
  const Case cases[] = {
      {"line feeds", "//IN DD *\nA\n\nB\n/*\n//S EXEC PGM=X\n", "A\n\nB", 3, true, 4},
      {"CR LF pairs", "//IN DD *\r\nA\r\n\r\nB\r\n/*\r\n//S EXEC PGM=X\r\n", "A\n\nB", 3, true, 4},
      {"mixed ends", "//IN DD *\nA\r\nB\n/*\n", "A\nB", 2, true, 3},
      // Line feeds end the records: a carriage return before none is data.
      {"a stray carriage return", "//IN DD *\nA\r\nB\rC\n/*\n", "A\nB\rC", 2, true, 3},
      {"ends at end of text", "//IN DD *\nA\nB", "A\nB", 2, false, 2},
      {"ends at a statement", "//IN DD *\nA\n//S EXEC PGM=X\n", "A", 1, false, 1},
      {"DATA reads statements", "//IN DD DATA\n//A\n/*\n", "//A", 1, true, 2},
      {"DLM reads /*", "//IN DD DATA,DLM=ZZ\n/*\n//A\nZZ\n", "/*\n//A", 2, true, 3},
      {"one blank record", "//IN DD *\n\n/*\n", "", 1, true, 2},
      {"one blank record at the end of text", "//IN DD *\n\n", "", 1, false, 1},
      {"blank records", "//IN DD *\n\n\n//S EXEC PGM=X\n", "\n", 2, false, 2},
      {"/*EOF ends data and input", "//IN DD *\nA\n/*EOF\nB\n", "A", 1, true, 1},
  };
  for (const auto& c : cases) {
    const PreparedText p = prepare_records(c.text);
    ASSERT_EQ(p.data_blocks.size(), 1u) << c.label;
    const DataBlock& block = p.data_blocks.at(2);
    EXPECT_EQ(block.text, c.data) << c.label;
    EXPECT_EQ(block.record_count, c.data_records) << c.label;
    EXPECT_EQ(block.terminated, c.terminated) << c.label;
    // Stops the test before the loop below could index past the end. It is a lower bound because
    // statements may follow the masked records.
    ASSERT_GE(p.records.size(), 1 + c.masked) << c.label;
    for (std::size_t k = 1; k <= c.masked; ++k) EXPECT_EQ(p.records[k], "") << c.label << " record " << k + 1;
  }
}

// However the data ends, no records are no block: the one form of "none".
TEST(Records, NoDataRecordsAreNoBlock) {
  struct Case {
    const char* label;
    std::string text;
    // 1 where a delimiter directly follows the DD, since it is emptied even though no block is
    // made.
    std::size_t masked;  // records replaced by "" from line 2 on
  };
  const Case cases[] = {
      {"no records before the delimiter", "//IN DD *\n/*\n//S EXEC PGM=X\n", 1},
      {"no records before a statement", "//IN DD *\n//S EXEC PGM=X\n", 0},
      {"no records before the end of text", "//IN DD *", 0},
      {"no records before a DLM", "//IN DD DATA,DLM=ZZ\nZZ\n//S EXEC PGM=X\n", 1},
      {"no records before /*EOF", "//IN DD *\n/*EOF\n", 0},
  };
  for (const auto& c : cases) {
    const PreparedText p = prepare_records(c.text);
    EXPECT_TRUE(p.data_blocks.empty()) << c.label;
    for (std::size_t k = 1; k <= c.masked; ++k) EXPECT_EQ(p.records.at(k), "") << c.label << " record " << k + 1;
    // The record after the masked ones must have kept its text, which shows that masking stopped
    // in time. A text such as "//IN DD *" has no such record.
    if (p.records.size() > c.masked + 1) {
      EXPECT_NE(p.records[c.masked + 1], "") << c.label;
    }
  }
}

// A card blank up to its sequence field is a blank record, not data.
TEST(Records, ASequenceNumberAloneIsABlankRecord) {
  const PreparedText p = prepare_records("//S EXEC PGM=X\n" + card("") + "\n" + card("", 'X') + "\n" +
                                         card("  DATA") + "\n");
  ASSERT_EQ(p.records.size(), 4u);
  EXPECT_EQ(p.records[1], "");
  // A mark in column 72 or text in columns 1-71 is not blank: data.
  ASSERT_EQ(p.data_blocks.size(), 1u);
  // Unlike statements, data keeps all 80 columns, the mark and sequence number included.
  EXPECT_EQ(p.data_blocks.at(3).text, card("", 'X') + "\n" + card("  DATA"));
}

TEST(Records, DlmOnAContinuationRecord) {
  const PreparedText p = prepare_records("//IN DD DATA,\n//   DLM='@@'\n/*\n@@\n");
  ASSERT_EQ(p.data_blocks.size(), 1u);
  EXPECT_EQ(p.data_blocks.at(3).text, "/*");
}

TEST(Records, DataWithoutDdIsImplicit) {
  const PreparedText p = prepare_records("//S1 EXEC PGM=X\nCARD 1\nCARD 2\n//S2 EXEC PGM=Y\n");
  ASSERT_EQ(p.data_blocks.size(), 1u);
  EXPECT_TRUE(p.data_blocks.at(2).implicit);
  EXPECT_EQ(p.data_blocks.at(2).text, "CARD 1\nCARD 2");
}

// The unclosed apostrophe in the comment opens no string for the next record, and the JES record
// is not cut at its double blank.
TEST(Records, CommentsAndJesRecordsPassUnchanged) {
  const PreparedText p = prepare_records("//* A COMMENT WITH 'QUOTE\n/*JOBPARM  LINES=5  X\n\n");
  EXPECT_EQ(p.records, (std::vector<std::string>{"//* A COMMENT WITH 'QUOTE", "/*JOBPARM  LINES=5  X", ""}));
}

TEST(Records, EndAtLineFeedsAndCarriageReturns) {
  struct Case {
    const char* label;
    std::string text;
    std::vector<std::string> records;
  };
  // One carriage return is dropped before a line feed or at the end of the text. So "\r\n\n\r"
  // splits into "\r", "" and "\r", which gives three empty records.
  const Case cases[] = {
      {"line feeds", "//A JOB\n//S EXEC PGM=X\n", {"//A JOB", "//S EXEC PGM=X"}},
      {"CR LF pairs", "//A JOB\r\n//S EXEC PGM=X\r\n", {"//A JOB", "//S EXEC PGM=X"}},
      {"carriage returns alone", "//A JOB\r//S EXEC PGM=X\r", {"//A JOB", "//S EXEC PGM=X"}},
      {"no final break", "//A JOB\r//S EXEC PGM=X", {"//A JOB", "//S EXEC PGM=X"}},
      // With any line feed in the text, only line feeds end records.
      {"mixed", "//* A\r//* B\n//C JOB\r\n//D JOB", {"//* A\r//* B", "//C JOB", "//D JOB"}},
      {"CR CR LF is one break", "//* A\r\r\n//B JOB", {"//* A\r", "//B JOB"}},
      {"empty records kept", "\r\n\n\r", {"", "", ""}},
      {"empty text", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(prepare_records(c.text).records, c.records) << c.label;

  // In-stream data of a file written with carriage returns only.
  const PreparedText p = prepare_records("//S EXEC PGM=X\r//IN DD *\rCARD 1\rCARD 2\r/*\r//T EXEC PGM=Y\r");
  EXPECT_EQ(p.records, (std::vector<std::string>{"//S EXEC PGM=X", "//IN DD *", "", "", "", "//T EXEC PGM=Y"}));
  EXPECT_EQ(p.data_blocks.at(3).text, "CARD 1\nCARD 2");
}

}  // namespace
}  // namespace corvane
