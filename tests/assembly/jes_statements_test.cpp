/*
 * Feeds command names, bodies and whole lines to the JES statement parsers and compares the
 * records that come back with records built by hand. Both sides travel as shared pointers to the
 * base record, so one table can mix record types, and a null pointer stands for text that is not
 * recognised. Comparison goes through the records' own equality and failure text through repr();
 * the closing tests check those two and clone() directly.
 */
#include "corvane/assembly/jes_statements.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

namespace corvane {

// GoogleTest finds this printer by argument-dependent lookup, which does not search unnamed
// namespaces, so it must stay directly in corvane. A failed comparison of two dereferenced
// pointers then prints the text of the derived record.
void PrintTo(const JESControlStatement& s, std::ostream* os) { *os << s.repr(); }

namespace {

using Ptr = std::shared_ptr<JESControlStatement>;

// Accepts a null pointer, because failure messages are also built for results that are absent.
std::string show(const Ptr& p) { return p ? p->repr() : std::string("nothing"); }

// Compares pointers for absence first and records by value afterwards, so two separately allocated
// records count as the same when their fields agree.
void expect_same(const Ptr& actual, const Ptr& expected, const std::string& label) {
  if (!expected) {
    EXPECT_EQ(actual, nullptr) << label << ": got " << show(actual);
    return;
  }
  // This check is fatal because the next line dereferences actual. It returns from this helper
  // only, so the caller's loop still reaches its remaining cases.
  ASSERT_NE(actual, nullptr) << label << ": expected " << show(expected);
  EXPECT_EQ(*actual, *expected) << label << ": got " << show(actual) << ", expected " << show(expected);
}

// Entries go in by list order. That order shows in repr() but does not count in equality.
OrderedMap<std::string> dict(std::initializer_list<std::pair<std::string, std::string>> items) {
  OrderedMap<std::string> m;
  for (const auto& [k, v] : items) m.set(k, v);
  return m;
}

// The command matches in either letter case but must otherwise be exact, so a leading or trailing
// blank gives null. The record keeps the command as written and the body trimmed at both ends,
// with inner spacing untouched.
TEST(ParseJesControl, TypesTheEightCommands) {
  struct Case {
    std::string command;
    std::string params;
    Ptr expected;
  };
  // ROUTE upper-cases its first word and keeps the rest as one text: "print  rmt5 extra" gives
  // "PRINT" and "rmt5 extra". XMIT takes a delimiter only from a DLM keyword, with blanks allowed
  // around the equals sign, so "NODE2 ZZ" has none. An empty body gives MESSAGE an empty text, but
  // leaves the NETACCT account and the NOTIFY destination unset.
  const Case cases[] = {
      {"jobparm", "lines=5", std::make_shared<JobParmStatement>("jobparm", "lines=5", 3, dict({{"LINES", "5"}}))},
      {"JOBPARM", "", std::make_shared<JobParmStatement>("JOBPARM", "", 3)},
      {"JOBPARM", "  CLASS=A, TIME=5  ",
       std::make_shared<JobParmStatement>("JOBPARM", "CLASS=A, TIME=5", 3, dict({{"CLASS", "A"}, {"TIME", "5"}}))},
      {"ROUTE", "print  rmt5 extra",
       std::make_shared<RouteStatement>("ROUTE", "print  rmt5 extra", 3, "PRINT", "rmt5 extra")},
      {"ROUTE", "XEQ", std::make_shared<RouteStatement>("ROUTE", "XEQ", 3, "XEQ", std::nullopt)},
      {"Route", " \t", std::make_shared<RouteStatement>("Route", "", 3)},
      {"XMIT", "NODE2 dlm=zz", std::make_shared<XmitStatement>("XMIT", "NODE2 dlm=zz", 3, "NODE2", "zz")},
      {"XMIT", "NODE2 ZZ", std::make_shared<XmitStatement>("XMIT", "NODE2 ZZ", 3, "NODE2", std::nullopt)},
      {"XMIT", "NODE2 X=1, DLM = $$ ,Y=2",
       std::make_shared<XmitStatement>("XMIT", "NODE2 X=1, DLM = $$ ,Y=2", 3, "NODE2", "$$")},
      {"XMIT", "NODE2.USER", std::make_shared<XmitStatement>("XMIT", "NODE2.USER", 3, "NODE2.USER", std::nullopt)},
      {"XMIT", "", std::make_shared<XmitStatement>("XMIT", "", 3)},
      {"SIGNON", "REMOTE5 PASSWORD", std::make_shared<SignonStatement>("SIGNON", "REMOTE5 PASSWORD", 3)},
      {"MESSAGE", " CALL OPS  NOW ", std::make_shared<MessageStatement>("MESSAGE", "CALL OPS  NOW", 3, "CALL OPS  NOW")},
      {"MESSAGE", "", std::make_shared<MessageStatement>("MESSAGE", "", 3, "")},
      {"NETACCT", "ACCT42", std::make_shared<NetacctStatement>("NETACCT", "ACCT42", 3, "ACCT42")},
      {"NETACCT", "", std::make_shared<NetacctStatement>("NETACCT", "", 3, std::nullopt)},
      {"NOTIFY", "NODE1.USER1", std::make_shared<NotifyStatement>("NOTIFY", "NODE1.USER1", 3, "NODE1.USER1")},
      {"notify", "  ", std::make_shared<NotifyStatement>("notify", "", 3, std::nullopt)},
      {"PRIORITY", " 7 ", std::make_shared<PriorityStatement>("PRIORITY", "7", 3, 7)},
      // Commands that are not typed, or not written exactly.
      {"JOBPARMS", "LINES=5", nullptr},
      {" JOBPARM", "LINES=5", nullptr},
      {"JOBPARM ", "LINES=5", nullptr},
      {"OUTPUT", "X", nullptr},
      {"SETUP", "VOL1", nullptr},
      {"", "", nullptr},
  };
  for (const auto& c : cases) {
    // The line number 3 is also in the expected records, so a parser that dropped it would fail on
    // the typed cases.
    expect_same(parse_jes_control(c.command, c.params, 3), c.expected, "command '" + c.command + "' body '" + c.params + "'");
  }
}

// Commas split the body only outside parentheses, and apostrophes do not protect them. Each piece
// is cut at its first equals sign, the key is trimmed and upper-cased, and empty pieces are
// dropped.
TEST(ParseJesControl, SplitsJobparmKeywords) {
  struct Case {
    std::string body;
    OrderedMap<std::string> expected;
  };
  // In "a , b = 1 , c" the positional counter skips the keyword, so c becomes _pos1, not _pos2.
  // Surplus closing parentheses do not block later splits: "X=)),Y=1" still yields Y. An unclosed
  // one holds the rest together, as in "(A,B". When a key repeats, the last value wins.
  const Case cases[] = {
      {"CLASS=A,,TIME=5,", dict({{"CLASS", "A"}, {"TIME", "5"}})},
      {"a , b = 1 , c", dict({{"_pos0", "a"}, {"B", "1"}, {"_pos1", "c"}})},
      {"FORMS=(A,B),X=1", dict({{"FORMS", "(A,B)"}, {"X", "1"}})},
      {"X=)),Y=1", dict({{"X", "))"}, {"Y", "1"}})},
      {"(A,B", dict({{"_pos0", "(A,B"}})},
      {"MSG='A,B'", dict({{"MSG", "'A"}, {"_pos0", "B'"}})},
      {"LINES=100 EXTRA TEXT", dict({{"LINES", "100 EXTRA TEXT"}})},
      {"A=B=C", dict({{"A", "B=C"}})},
      {"K=", dict({{"K", ""}})},
      {"=V", dict({{"", "V"}})},
      {"A=1,a=2", dict({{"A", "2"}})},
      {"A=1,B=2,a=3", dict({{"A", "3"}, {"B", "2"}})},
      {"R=((1,2),3),S=4", dict({{"R", "((1,2),3)"}, {"S", "4"}})},
      {",,,", dict({})},
  };
  for (const auto& c : cases) {
    auto typed = parse_jes_control("JOBPARM", c.body);
    // A null result and a record of another type both turn into a null pointer here, so the check
    // below covers the two.
    auto* jobparm = dynamic_cast<JobParmStatement*>(typed.get());
    ASSERT_NE(jobparm, nullptr) << c.body;
    EXPECT_EQ(jobparm->parameters, c.expected) << c.body << ": got " << jobparm->repr();
  }
}

// An unreadable number still yields a PriorityStatement, just without a value. The whole trimmed
// body must be one optional sign followed by decimal digits.
TEST(ParseJesControl, PriorityValues) {
  struct Case {
    std::string body;
    std::optional<std::int64_t> value;
  };
  // Leading zeros do not mean octal, so "007" is 7, and 99 shows that no small upper limit
  // applies. The lowest 64-bit value is accepted although the same digits without the minus sign
  // are out of range, so reading the magnitude as a signed number before negating it would fail.
  const Case cases[] = {
      {"7", 7},
      {"  15\t", 15},
      {"-3", -3},
      {"+4", 4},
      {"99", 99},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},  // beyond 64 bits: kept in raw only
      {"99999999999999999999999", std::nullopt},
      {"A", std::nullopt},
      {"5X", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-3", std::nullopt},
      {"--3", std::nullopt},
      {"1 2", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& c : cases) {
    auto typed = parse_jes_control("PRIORITY", c.body);
    auto* priority = dynamic_cast<PriorityStatement*>(typed.get());
    ASSERT_NE(priority, nullptr) << c.body;
    EXPECT_EQ(priority->value, c.value) << "body '" << c.body << "'";
  }
}

TEST(ParseJes3RouteXeq, RecognisesOnlyTheRouteXeqForm) {
  struct Case {
    std::string line;
    Ptr expected;
  };
  // The name is "ROUTE" even for a lower-case line, while raw and the node keep their letter case.
  // Only the third word is the node: "N1 MORE WORDS" gives "N1", with the full text left in raw. A
  // missing node still gives a record, but a missing XEQ gives null.
  const Case cases[] = {
      {"//*ROUTE XEQ NODEB", std::make_shared<Jes3RouteXeqStatement>("ROUTE", "ROUTE XEQ NODEB", 11, "NODEB")},
      {"   //*  route  xeq   nodeB  ",
       std::make_shared<Jes3RouteXeqStatement>("ROUTE", "route  xeq   nodeB", 11, "nodeB")},
      {"//*ROUTE XEQ", std::make_shared<Jes3RouteXeqStatement>("ROUTE", "ROUTE XEQ", 11, std::nullopt)},
      {"//*ROUTE XEQ N1 MORE WORDS",
       std::make_shared<Jes3RouteXeqStatement>("ROUTE", "ROUTE XEQ N1 MORE WORDS", 11, "N1")},
      {"//*ROUTE\tXEQ\tN2\r\n", std::make_shared<Jes3RouteXeqStatement>("ROUTE", "ROUTE\tXEQ\tN2", 11, "N2")},
      {"//*ROUTE PRINT X", nullptr},
      {"//*ROUTEXEQ N", nullptr},
      {"//*ROUTE", nullptr},
      {"//*", nullptr},
      {"", nullptr},
      {"/*ROUTE XEQ N", nullptr},
      {"//ROUTE XEQ N", nullptr},
      {"//* THIS IS A COMMENT", nullptr},
      {"//*XEQ ROUTE N", nullptr},
  };
  for (const auto& c : cases) {
    expect_same(parse_jes3_route_xeq(c.line, 11), c.expected, "line '" + c.line + "'");
  }
}

TEST(ParseJes3Dataset, RecognisesTheDatasetStatement) {
  using Dataset = std::shared_ptr<Jes3DatasetStatement>;
  struct Case {
    std::string line;
    Dataset expected;
  };
  // DDNAME is found after other operands too: "MODE=C,DDNAME=IN1" gives "IN1". Without it the
  // statement is still recognised and ddname stays unset.
  const Case cases[] = {
      {"//*DATASET DDNAME=SYSIN", std::make_shared<Jes3DatasetStatement>("DATASET", "DATASET DDNAME=SYSIN", 7, "SYSIN")},
      {"//*DATASET MODE=C,DDNAME=IN1  ",
       std::make_shared<Jes3DatasetStatement>("DATASET", "DATASET MODE=C,DDNAME=IN1", 7, "IN1")},
      {"//*dataset ddname=in", std::make_shared<Jes3DatasetStatement>("DATASET", "dataset ddname=in", 7, "in")},
      {"//*DATASET", std::make_shared<Jes3DatasetStatement>("DATASET", "DATASET", 7, std::nullopt)},
      {"//*DATASETS X", nullptr},
      {"//* DATASET DDNAME=X", nullptr},
      {"//*ENDDATASET", nullptr},
      {"//DATASET DDNAME=X", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) expect_same(parse_jes3_dataset(c.line, 7), c.expected, "line '" + c.line + "'");
  auto with_data = std::make_shared<Jes3DatasetStatement>("DATASET", "DATASET DDNAME=X", 1, "X");
  // The line break has to appear in repr() as a backslash and an n, which keeps the record's text
  // on one line.
  with_data->data = "A\nB";
  EXPECT_EQ(with_data->repr(),
            "Jes3DatasetStatement(name='DATASET', raw='DATASET DDNAME=X', line_number=1, ddname='X', data='A\\nB')");
  const Ptr copy = with_data->clone();
  EXPECT_EQ(*copy, *with_data);
  // Clearing the data of the source alone must make the two differ. That shows both that equality
  // looks at data and that the clone holds its own.
  with_data->data.reset();
  EXPECT_NE(*copy, *with_data);
}

// Pins the exact text, including field order. Unset values print as None, and text that holds an
// apostrophe is put in double quotes.
TEST(JesRecords, TextForm) {
  struct Case {
    Ptr record;
    std::string text;
  };
  // SIGNON is the exception among these records: its text leaves raw out, so "RMT5 SECRET" does
  // not appear.
  const Case cases[] = {
      {std::make_shared<JobParmStatement>("jobparm", "lines=5,X", 3, dict({{"LINES", "5"}, {"_pos0", "X"}})),
       "JobParmStatement(name='jobparm', raw='lines=5,X', line_number=3, parameters={'LINES': '5', '_pos0': 'X'})"},
      {std::make_shared<JobParmStatement>("JOBPARM"), "JobParmStatement(name='JOBPARM', raw='', line_number=0, parameters={})"},
      {std::make_shared<RouteStatement>("ROUTE", "XEQ", 1, "XEQ"),
       "RouteStatement(name='ROUTE', raw='XEQ', line_number=1, subcommand='XEQ', destination=None)"},
      {std::make_shared<XmitStatement>("XMIT", "N2 DLM=ZZ", 2, "N2", "ZZ"),
       "XmitStatement(name='XMIT', raw='N2 DLM=ZZ', line_number=2, destination='N2', dlm='ZZ')"},
      {std::make_shared<SignonStatement>("SIGNON", "RMT5 SECRET", 4), "SignonStatement(name='SIGNON', line_number=4)"},
      {std::make_shared<MessageStatement>("MESSAGE", "IT'S OK", 5, "IT'S OK"),
       "MessageStatement(name='MESSAGE', raw=\"IT'S OK\", line_number=5, text=\"IT'S OK\")"},
      {std::make_shared<NetacctStatement>("NETACCT", "", 6),
       "NetacctStatement(name='NETACCT', raw='', line_number=6, account=None)"},
      {std::make_shared<NotifyStatement>("NOTIFY", "U1", 7, "U1"),
       "NotifyStatement(name='NOTIFY', raw='U1', line_number=7, destination='U1')"},
      {std::make_shared<PriorityStatement>("PRIORITY", "-3", 8, -3),
       "PriorityStatement(name='PRIORITY', raw='-3', line_number=8, value=-3)"},
      {std::make_shared<PriorityStatement>("PRIORITY", "X", 8),
       "PriorityStatement(name='PRIORITY', raw='X', line_number=8, value=None)"},
      {std::make_shared<Jes3RouteXeqStatement>("ROUTE", "ROUTE XEQ N", 9, "N"),
       "Jes3RouteXeqStatement(name='ROUTE', raw='ROUTE XEQ N', line_number=9, node='N')"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.record->repr(), c.text);
    EXPECT_EQ(c.record->type, "JES");
  }
}

// Matching fields are not enough, since the dynamic type and the type tag count as well.
TEST(JesRecords, EqualityNeedsTheSameRecordTypeAndFields) {
  const NotifyStatement notify("X", "Y", 1, "Y");
  const NetacctStatement netacct("X", "Y", 1, "Y");
  EXPECT_FALSE(notify == netacct);
  // A base record and a derived one differ even though SignonStatement is given the same three
  // values.
  EXPECT_FALSE(JESControlStatement("X", "Y", 1) == SignonStatement("X", "Y", 1));
  EXPECT_TRUE(notify == NotifyStatement("X", "Y", 1, "Y"));
  EXPECT_FALSE(notify == NotifyStatement("X", "Y", 2, "Y"));
  EXPECT_FALSE(notify == NotifyStatement("X", "Y", 1, std::nullopt));
  NotifyStatement retagged = notify;
  retagged.type = "OTHER";
  EXPECT_FALSE(notify == retagged);
  // Parameters compare as mappings, whatever their order.
  EXPECT_TRUE(JobParmStatement("J", "", 0, dict({{"A", "1"}, {"B", "2"}})) ==
              JobParmStatement("J", "", 0, dict({{"B", "2"}, {"A", "1"}})));
  EXPECT_FALSE(JobParmStatement("J", "", 0, dict({{"A", "1"}, {"B", "2"}})) ==
               JobParmStatement("J", "", 0, dict({{"A", "1"}, {"B", "3"}})));
  // Each entry on the left also exists on the right, so a comparison that walked only the left map
  // would wrongly report a match.
  EXPECT_FALSE(JobParmStatement("J", "", 0, dict({{"A", "1"}})) ==
               JobParmStatement("J", "", 0, dict({{"A", "1"}, {"B", "2"}})));
}

// Cloning goes through the base pointer, so a copy that sliced the record to its base would fail
// the cast below.
TEST(JesRecords, CloneKeepsTheTypeAndSharesNothing) {
  auto original = parse_jes_control("JOBPARM", "LINES=5", 12);
  auto copy = original->clone();
  ASSERT_NE(dynamic_cast<JobParmStatement*>(copy.get()), nullptr);
  EXPECT_EQ(*copy, *original);
  // If the clone shared its map with the source, the source would now read 6 instead of 5.
  static_cast<JobParmStatement&>(*copy).parameters.set("LINES", "6");
  EXPECT_EQ(static_cast<JobParmStatement&>(*original).parameters, dict({{"LINES", "5"}}));
}

}  // namespace
}  // namespace corvane
