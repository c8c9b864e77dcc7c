/*
 * Checks how a source is sorted into job, procedure or unknown by the first statement that settles
 * it. Text, paths and streams must all lead to the same decision. detect_file_type lets an error
 * reach its caller, while is_jcl_file and is_proc_file answer false when the source cannot be
 * read, and log the reason when it is null.
 */
#include "corvane/reading/jcl_file_type.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/log_capture.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

TEST(FileType, NamesItsMembers) {
  EXPECT_STREQ(to_string(FileType::JCL), "JCL");
  EXPECT_STREQ(to_string(FileType::PROC), "PROC");
  EXPECT_STREQ(to_string(FileType::UNKNOWN), "UNKNOWN");
}

TEST(FileType, TheFirstSignificantStatementDecides) {
  struct Case {
    std::string text;
    FileType type;
  };
  // Statements that may come before either kind, such as SET, JCLLIB, INCLUDE, IF and OUTPUT, are
  // passed over, so a JOB after them still gives JCL. EXEC or DD coming first means that no JOB
  // card leads the text, which makes it a procedure. A record with only a name settles nothing.
  const Case cases[] = {
      {"", FileType::UNKNOWN},
      {"\n   \n//* COMMENT\n/*JOBPARM X\nDATA RECORD\n//\n//NAMEONLY\n", FileType::UNKNOWN},
      {"//MYJOB JOB CLASS=A", FileType::JCL},
      {"//MYPROC PROC", FileType::PROC},
      {"//MYPROC PROC\n//PEND", FileType::PROC},
      {"// SET A=1\n//LIBS JCLLIB ORDER=X\n// INCLUDE MEMBER=M\n// IF (RC=0) THEN\n// ELSE\n// ENDIF\n"
       "//J JOB 1",
       FileType::JCL},
      {"//S1 EXEC PGM=IEFBR14", FileType::PROC},
      {"//DD1 DD DSN=A.B,DISP=SHR", FileType::PROC},
      {"// PEND", FileType::PROC},
      {"//O OUTPUT CLASS=A\n//X XMIT DEST=N\n// EXPORT SYMLIST=*\n//J JOB", FileType::JCL},
      {"   //myjob job class=a\r\n//S1 EXEC PGM=X\r\n", FileType::JCL},
      {"//SETUP EXEC PGM=X", FileType::PROC},
      {"//IFJOB1 JOB 1", FileType::JCL},
      {"//JOB", FileType::JCL},
      {"//  PROC", FileType::PROC},
      {"//DD1 DD*", FileType::PROC},
      {"//NAMEONLY\n//J JOB", FileType::JCL},
      {"//J JOB\n//S EXEC PGM=X", FileType::JCL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detect_file_type_from_content(c.text), c.type) << "[" << c.text << "]";
    // A std::string is taken as the text itself; a file is opened only for an fs::path.
    EXPECT_EQ(detect_file_type(c.text), c.type) << "[" << c.text << "]";
    EXPECT_EQ(is_jcl_file(c.text), c.type == FileType::JCL);
    EXPECT_EQ(is_proc_file(c.text), c.type == FileType::PROC);
  }
}

TEST(FileType, StatementTypeOfOneRecord) {
  struct Case {
    std::string line;
    std::optional<std::string> type;
  };
  // A keyword is recognised with other characters directly behind it: DD* gives DD, IF(RC=0)THEN
  // gives IF and EXECUTE gives EXEC. A name that merely begins like a keyword must not win, so
  // //SETUP EXEC gives EXEC and not SET.
  const Case cases[] = {
      {"//J JOB 1", "JOB"},
      {"  //j job 1  ", "JOB"},
      {"// SET A=1", "SET"},
      {"//set a=1", "SET"},
      {"//SETUP EXEC PGM=X", "EXEC"},
      {"//IFJOB1 JOB", "JOB"},
      {"//JOB", "JOB"},
      {"//  PEND", "PEND"},
      {"//PEND", "PEND"},
      {"//NAME", std::nullopt},
      {"//", std::nullopt},
      {"//   ", std::nullopt},
      {"X JOB", std::nullopt},
      {"//DD1 DD*", "DD"},
      {"//C1 IF(RC=0)THEN", "IF"},
      {"//O OUTPUT CLASS=A", std::nullopt},
      {"//S1 EXECUTE X", "EXEC"},
      {"//X ENDIF", "ENDIF"},
  };
  for (const auto& c : cases) EXPECT_EQ(_extract_statement_type(c.line), c.type) << c.line;

  // SET is a type for a single record but is skipped in this search, so the EXEC in the third
  // record is found, and a text with nothing but SET has no answer.
  EXPECT_EQ(_find_first_statement_type("// SET A=1\n//* X\n//S1 EXEC PGM=X"), "EXEC");
  EXPECT_EQ(_find_first_statement_type("// SET A=1\n"), std::nullopt);
  EXPECT_EQ(_find_first_statement_type("//J JOB\r\r\n"), "JOB");
}

TEST(FileType, ReadsPathsAndStreams) {
  // The process id keeps test runs at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("corvane_file_type_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path job = dir / "JOB1.jcl";
  const fs::path proc = dir / "PROC1.jcl";
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // it is read.
  std::ofstream(job) << "//* A JOB\n//J1 JOB (1),'X'\n//S1 EXEC PGM=IEFBR14\n";
  std::ofstream(proc) << "//P1 PROC A=1\n//S1 EXEC PGM=IEFBR14\n// PEND\n";

  EXPECT_EQ(detect_file_type(job), FileType::JCL);
  EXPECT_EQ(detect_file_type(proc), FileType::PROC);
  EXPECT_TRUE(is_jcl_file(job));
  EXPECT_FALSE(is_proc_file(job));
  EXPECT_TRUE(is_proc_file(proc));
  std::istringstream stream("//J JOB\n");
  EXPECT_EQ(detect_file_type(stream), FileType::JCL);

  const fs::path missing = dir / "MISSING.jcl";
  EXPECT_THROW((void)detect_file_type(missing), fs::filesystem_error);
  EXPECT_FALSE(is_jcl_file(missing));
  EXPECT_FALSE(is_proc_file(missing));
  EXPECT_FALSE(is_jcl_file(dir));  // a directory cannot be read as a file
  fs::remove_all(dir);
}

TEST(FileType, NoSourceIsAValueError) {
  try {
    (void)detect_file_type(nullptr);
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Source cannot be None");
  }
  test::LogCapture log("corvane.jcl_file_type");
  EXPECT_FALSE(is_jcl_file(nullptr));
  // The cast picks the overload for character pointers, which must test for null before it treats
  // the pointer as text.
  EXPECT_FALSE(is_proc_file(static_cast<const char*>(nullptr)));
  EXPECT_EQ(log.text(),
            "debug is_jcl_file: could not detect file type: Source cannot be None\n"
            "debug is_proc_file: could not detect file type: Source cannot be None\n");
}

}  // namespace
}  // namespace corvane
