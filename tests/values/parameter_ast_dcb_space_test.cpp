/*
 * Checks how DCB and SPACE parameter texts become records, and how these records read and judge
 * their own values. The parser fills a mapping whose values are texts or flags; accessors convert
 * them on demand, and validate() returns messages in a fixed order without changing the record.
 * Numbers go through BigInt, so values beyond 64 bits are compared and printed in full. Accessor
 * and validation tests mostly build records directly through small helpers, while the parser
 * tables also check the log line of each parse through a fixture that hooks into the module's
 * logger.
 */
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include "base/logging.hpp"
#include "corvane/values/parameter_ast.hpp"

namespace corvane {

// Readable failure output for whole-record comparisons.
void print_record(const NestedParameter& record, std::ostream* os) {
  *os << "{raw_value='" << record.raw_value << "', line_number=" << record.line_number << ", key='" << record.key
      << "', subparameters={";
  // Entries print in the order the mapping gives them, which plays no part in equality.
  for (const auto& [key, value] : record.subparameters) {
    *os << " '" << key << "': ";
    // The quotes keep the text 'true' apart from the flag true in a failure message.
    if (const auto* text = std::get_if<std::string>(&value)) {
      *os << "'" << *text << "'";
    } else {
      *os << (std::get<bool>(value) ? "true" : "false");
    }
  }
  *os << " }}";
}
// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads have to stay in the
// namespace of the record types and not move into the unnamed one below.
void PrintTo(const DCBParameter& record, std::ostream* os) { print_record(record, os); }
void PrintTo(const SPACEParameter& record, std::ostream* os) { print_record(record, os); }

namespace {

// 39 digits, far past the 19 of the largest int64. The tables below store its c_str(), so it must
// stay alive and unchanged while they are in use.
const std::string kHuge = "123456789012345678901234567890123456789";

std::optional<BigInt> big(const std::string& text) { return BigInt::from_decimal(text); }

// The conversion to std::string is spelled out because a bare const char* also converts to bool,
// the other kind of value a mapping holds. It copies the characters too, so a pointer into a
// temporary string is good enough for the call.
Subparameters texts(std::initializer_list<std::pair<const char*, const char*>> entries) {
  Subparameters out;
  for (const auto& [k, v] : entries) out.set(k, std::string(v));
  return out;
}

DCBParameter dcb_of(Subparameters subparameters) { return DCBParameter("", 0, "DCB", std::move(subparameters)); }
SPACEParameter space_of(Subparameters subparameters) {
  return SPACEParameter("", 0, "SPACE", std::move(subparameters));
}

TEST(BigInt, ParsesCanonicalisesAndOrders) {
  struct Case { const char* in; std::optional<std::string> canonical; };
  // Leading zeros and a plus sign disappear and minus zero becomes 0, so "-007" gives "-7".
  // Blanks, underscores and a decimal point make the whole text fail, so a caller that wants to
  // allow them has to remove them first.
  const Case cases[] = {
      {"0", "0"},   {"000", "0"},  {"-0", "0"},   {"+0", "0"},  {"080", "80"}, {"-007", "-7"},
      {"+12", "12"}, {"", std::nullopt}, {"-", std::nullopt}, {"1_0", std::nullopt}, {" 1", std::nullopt},
      {"1.0", std::nullopt}, {"--1", std::nullopt}, {"00123456789012345678901234567890123456789", kHuge},
  };
  for (const auto& c : cases) {
    const auto got = BigInt::from_decimal(c.in);
    // Stops here on a mismatch, so that *c.canonical below is not read while empty.
    ASSERT_EQ(got.has_value(), c.canonical.has_value()) << c.in;
    if (got) {
      EXPECT_EQ(got->to_string(), *c.canonical) << c.in;
    }
  }

  // Must stay strictly ascending, because the index comparison below serves as the expected
  // answer. Comparing digits as text would fail here: "9" sorts after "10", and -100 would land
  // above -9.
  const std::vector<BigInt> ascending = {*big("-" + kHuge), BigInt(-100), BigInt(-9), BigInt(0),
                                         BigInt(9),         BigInt(10),   BigInt(32760), *big(kHuge)};
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      // Every pair is tried both ways round and each value against itself, so less, equal and
      // greater are all covered.
      EXPECT_EQ(ascending[i] <=> ascending[j], i <=> j) << ascending[i] << " vs " << ascending[j];
      EXPECT_EQ(ascending[i] == ascending[j], i == j);
    }
  }
  EXPECT_EQ(BigInt(-42).to_int64(), -42);
  EXPECT_EQ(big("9223372036854775807")->to_int64(), INT64_MAX);
  // One past INT64_MAX gives nothing; it does not wrap round to a negative number.
  EXPECT_EQ(big("9223372036854775808")->to_int64(), std::nullopt);
}

TEST(DCBParameter, DigitsOnlyAccessors) {
  // An empty stored means the key is not set at all, which differs from a key set to empty text;
  // an empty read means the accessor yields nothing.
  struct Case { std::optional<const char*> stored; std::optional<BigInt> read; };
  // These keys take bare digits: "080" reads as 80, but a sign, blank, underscore or letter turns
  // the whole value into nothing. The SPACE accessors below accept more, so the two kinds cannot
  // share one conversion rule.
  const Case cases[] = {
      {std::nullopt, std::nullopt}, {"80", BigInt(80)},  {"080", BigInt(80)},   {"0", BigInt(0)},
      {"", std::nullopt},           {"-1", std::nullopt}, {"+80", std::nullopt}, {"8.0", std::nullopt},
      {" 80", std::nullopt},        {"80A", std::nullopt}, {"1_000", std::nullopt}, {kHuge.c_str(), big(kHuge)},
  };
  for (const auto& c : cases) {
    for (const char* key : {"LRECL", "BLKSIZE", "BUFNO"}) {
      Subparameters subs;
      if (c.stored) subs.set(key, std::string(*c.stored));
      const DCBParameter dcb = dcb_of(subs);
      // The key is wrapped in std::string to compare by content; == on two const char* would
      // compare addresses.
      const std::optional<BigInt> got = std::string(key) == "LRECL"     ? dcb.lrecl()
                                        : std::string(key) == "BLKSIZE" ? dcb.blksize()
                                                                        : dcb.bufno();
      EXPECT_EQ(got, c.read) << key << "=" << c.stored.value_or("(absent)");
    }
  }
}

TEST(SPACEParameter, SignedAccessors) {
  struct Case { std::optional<const char*> stored; std::optional<BigInt> read; };
  // Blanks around the number, one sign and single underscores between digits are accepted:
  // "\t-1_2_3\n" reads as -123. A doubled underscore, one at either end, or a gap after the sign
  // gives nothing.
  const Case cases[] = {
      {std::nullopt, std::nullopt}, {"10", BigInt(10)},     {" 7 ", BigInt(7)},     {"+7", BigInt(7)},
      {"-5", BigInt(-5)},           {"007", BigInt(7)},     {"1_000", BigInt(1000)}, {"\t-1_2_3\n", BigInt(-123)},
      {"", std::nullopt},           {"   ", std::nullopt},  {"ABC", std::nullopt},   {"1__0", std::nullopt},
      {"_1", std::nullopt},         {"1_", std::nullopt},   {"+-1", std::nullopt},   {"- 5", std::nullopt},
      {"1 0", std::nullopt},        {"1.5", std::nullopt},  {"-", std::nullopt},     {kHuge.c_str(), big(kHuge)},
  };
  for (const auto& c : cases) {
    for (const char* key : {"_primary", "_secondary", "_directory"}) {
      Subparameters subs;
      if (c.stored) subs.set(key, std::string(*c.stored));
      const SPACEParameter space = space_of(subs);
      const std::optional<BigInt> got = std::string(key) == "_primary"     ? space.primary()
                                        : std::string(key) == "_secondary" ? space.secondary()
                                                                           : space.directory();
      EXPECT_EQ(got, c.read) << key << "=" << c.stored.value_or("(absent)");
    }
  }
}

TEST(ParameterRecords, EmptyMappingReadsAsNothing) {
  const DCBParameter dcb("");
  EXPECT_EQ(dcb.recfm(), std::nullopt);
  EXPECT_EQ(dcb.lrecl(), std::nullopt);
  EXPECT_EQ(dcb.blksize(), std::nullopt);
  EXPECT_EQ(dcb.bufno(), std::nullopt);
  EXPECT_EQ(dcb.dsorg(), std::nullopt);
  // Missing values are not reported: validate() judges what is there, so an empty record passes.
  EXPECT_TRUE(dcb.validate().empty());

  const SPACEParameter space("");
  EXPECT_EQ(space.unit(), std::nullopt);
  EXPECT_EQ(space.primary(), std::nullopt);
  EXPECT_EQ(space.secondary(), std::nullopt);
  EXPECT_EQ(space.directory(), std::nullopt);
  // An absent flag reads as plain false, while absent texts and numbers read as nothing.
  EXPECT_FALSE(space.rlse());
  EXPECT_FALSE(space.contig());
  EXPECT_FALSE(space.round());
  EXPECT_TRUE(space.validate().empty());
  EXPECT_EQ(space.line_number, 0);
  EXPECT_EQ(space.key, "");
}

TEST(ParameterRecords, PlainAndFlagAccessorsReadStoredValues) {
  Subparameters subs = texts({{"RECFM", "fb"}, {"DSORG", ""}, {"_unit", "BLK"}});
  subs.set("RLSE", true);
  subs.set("CONTIG", false);
  // A non-empty text in a flag's place reads as true below, whereas the stored false of CONTIG
  // stays false.
  subs.set("ROUND", std::string("YES"));
  const DCBParameter dcb = dcb_of(subs);
  EXPECT_EQ(dcb.recfm(), "fb");
  // An empty text is returned as such and is not turned into nothing.
  EXPECT_EQ(dcb.dsorg(), "");
  const SPACEParameter space = space_of(subs);
  EXPECT_EQ(space.unit(), "BLK");
  EXPECT_TRUE(space.rlse());
  EXPECT_FALSE(space.contig());
  EXPECT_TRUE(space.round());

  // A flag where a text belongs reads as nothing rather than as a value.
  Subparameters odd;
  odd.set("RECFM", true);
  odd.set("LRECL", true);
  odd.set("_primary", true);
  EXPECT_EQ(dcb_of(odd).recfm(), std::nullopt);
  EXPECT_EQ(dcb_of(odd).lrecl(), std::nullopt);
  EXPECT_EQ(space_of(odd).primary(), std::nullopt);
  // Values that cannot be read count as absent for validate() too, so it stays silent about them.
  EXPECT_TRUE(dcb_of(odd).validate().empty());
}

TEST(DCBParameter, ValidateReportsInOrder) {
  struct Case { Subparameters subs; std::vector<std::string> messages; };
  // 100 leaves 20 when divided by 80. The message is expected when RECFM begins with a capital F
  // and both sizes read as numbers.
  const std::string fixed_100 = "BLKSIZE (100) should be multiple of LRECL (80) for fixed-length records";
  // Messages come as RECFM, LRECL, BLKSIZE range, BLKSIZE multiple and DSORG, whatever order the
  // keys were set in. The multiple check looks at the first letter and not at validity: "FXX"
  // gives both messages, "fb" just the RECFM one. It also runs for a BLKSIZE out of range: 32761
  // is 409 * 80 + 41, hence two messages. An LRECL of 0 has to skip it, since the remainder would
  // mean dividing by zero. Unreadable numbers such as "80A" are not reported.
  const std::vector<Case> cases = {
      {texts({{"RECFM", "FB"}, {"LRECL", "80"}, {"BLKSIZE", "800"}, {"DSORG", "PS"}}), {}},
      {texts({{"LRECL", "0"}}), {"LRECL out of range (1-32760): 0"}},
      {texts({{"RECFM", "FB"}, {"LRECL", "0"}, {"BLKSIZE", "800"}}), {"LRECL out of range (1-32760): 0"}},
      {texts({{"LRECL", "1"}, {"BLKSIZE", "1"}}), {}},
      {texts({{"LRECL", "32760"}, {"BLKSIZE", "32760"}}), {}},
      {texts({{"LRECL", "32761"}}), {"LRECL out of range (1-32760): 32761"}},
      {texts({{"LRECL", "80A"}, {"BLKSIZE", "-1"}}), {}},
      {texts({{"RECFM", "FB"}, {"LRECL", "80"}, {"BLKSIZE", "32761"}}),
       {"BLKSIZE out of range (1-32760): 32761",
        "BLKSIZE (32761) should be multiple of LRECL (80) for fixed-length records"}},
      {texts({{"RECFM", "FB"}, {"LRECL", "80"}, {"BLKSIZE", "0"}}), {"BLKSIZE out of range (1-32760): 0"}},
      {texts({{"RECFM", "FB"}, {"LRECL", "80"}, {"BLKSIZE", "100"}}), {fixed_100}},
      {texts({{"RECFM", "F"}, {"LRECL", "80"}, {"BLKSIZE", "100"}}), {fixed_100}},
      {texts({{"RECFM", "FXX"}, {"LRECL", "80"}, {"BLKSIZE", "100"}}), {"Invalid RECFM value: FXX", fixed_100}},
      {texts({{"RECFM", "VB"}, {"LRECL", "80"}, {"BLKSIZE", "100"}}), {}},
      {texts({{"RECFM", "fb"}, {"LRECL", "80"}, {"BLKSIZE", "100"}}), {"Invalid RECFM value: fb"}},
      {texts({{"RECFM", "FB"}, {"BLKSIZE", "100"}}), {}},
      {texts({{"RECFM", "FB"}, {"LRECL", "80"}}), {}},
      {texts({{"LRECL", "80"}, {"BLKSIZE", "100"}}), {}},
      {texts({{"RECFM", ""}, {"LRECL", "80"}, {"BLKSIZE", "100"}}), {}},
      {texts({{"DSORG", "PO"}}), {}},
      {texts({{"DSORG", "po"}}), {"Invalid DSORG value: po"}},
      {texts({{"DSORG", ""}}), {}},
      {texts({{"BLKSIZE", "0032761"}}), {"BLKSIZE out of range (1-32760): 32761"}},
      {texts({{"LRECL", kHuge.c_str()}}), {"LRECL out of range (1-32760): " + kHuge}},
      {texts({{"RECFM", "FB"}, {"LRECL", "7"}, {"BLKSIZE", ("0" + kHuge).c_str()}}),
       {"BLKSIZE out of range (1-32760): " + kHuge,
        "BLKSIZE (" + kHuge + ") should be multiple of LRECL (7) for fixed-length records"}},
      {texts({{"BUFNO", "0"}, {"OPTCD", "nonsense"}}), {}},
      {texts({{"DSORG", "XX"}, {"BLKSIZE", "100"}, {"LRECL", "0"}, {"RECFM", "FZ"}}),
       {"Invalid RECFM value: FZ", "LRECL out of range (1-32760): 0", "Invalid DSORG value: XX"}},
      {texts({{"DSORG", "XX"}, {"BLKSIZE", "99999"}, {"LRECL", "80"}, {"RECFM", "FZ"}}),
       {"Invalid RECFM value: FZ", "BLKSIZE out of range (1-32760): 99999",
        "BLKSIZE (99999) should be multiple of LRECL (80) for fixed-length records", "Invalid DSORG value: XX"}},
  };
  for (const auto& c : cases) {
    const DCBParameter dcb = dcb_of(c.subs);
    // The row index comes from pointer subtraction, which works because c refers to the element
    // inside the vector and is not a copy. As raw_value is empty for these records, the index is
    // what identifies a failed row.
    EXPECT_EQ(dcb.validate(), c.messages) << dcb.raw_value << " case " << (&c - cases.data());
    EXPECT_EQ(dcb, dcb_of(c.subs)) << "validate must not change the record";
  }
}

TEST(DCBParameter, EveryAcceptedFormatAndOrganisationIsSilent) {
  for (const char* recfm : {"F", "FB", "FBA", "FBM", "FBS", "V", "VB", "VBA", "VBM", "VBS", "U", "D", "DB"}) {
    EXPECT_TRUE(dcb_of(texts({{"RECFM", recfm}})).validate().empty()) << recfm;
  }
  for (const char* dsorg : {"PS", "PO", "DA", "IS", "VS"}) {
    EXPECT_TRUE(dcb_of(texts({{"DSORG", dsorg}})).validate().empty()) << dsorg;
  }
  // Accepted formats form a fixed list, not free combinations of letters: "VS" and "FBB" fail
  // although "VBS" and "FB" pass. Blanks are not trimmed either, so " FB" is refused and shown as
  // stored.
  for (const char* recfm : {"VS", "FBB", "DS", "A", " FB"}) {
    EXPECT_EQ(dcb_of(texts({{"RECFM", recfm}})).validate(),
              std::vector<std::string>{std::string("Invalid RECFM value: ") + recfm});
  }
}

TEST(SPACEParameter, ValidateReportsInOrder) {
  struct Case { Subparameters subs; std::vector<std::string> messages; };
  // The primary quantity must be above zero, while secondary and directory may be zero. A unit of
  // bare digits such as "800" passes beside TRK and CYL, "-80" does not, and an empty one goes
  // unreported. Messages show the number as read, not as written: "-1_0" appears as -10 and "-0"
  // as 0. Their order is unit, primary, secondary, directory, whatever order the keys were set in.
  const std::vector<Case> cases = {
      {texts({{"_unit", "TRK"}, {"_primary", "10"}, {"_secondary", "0"}, {"_directory", "0"}}), {}},
      {texts({{"_unit", "CYL"}}), {}},
      {texts({{"_unit", "800"}}), {}},
      {texts({{"_unit", ""}}), {}},
      {texts({{"_unit", "BLK"}}), {"Invalid SPACE unit: BLK"}},
      {texts({{"_unit", "trk"}}), {"Invalid SPACE unit: trk"}},
      {texts({{"_unit", "-80"}}), {"Invalid SPACE unit: -80"}},
      {texts({{"_primary", "0"}}), {"Primary space must be > 0: 0"}},
      {texts({{"_primary", "-3"}}), {"Primary space must be > 0: -3"}},
      {texts({{"_primary", " 7 "}}), {}},
      {texts({{"_primary", "+7"}}), {}},
      {texts({{"_primary", ""}, {"_secondary", "ABC"}, {"_directory", "x"}}), {}},
      {texts({{"_secondary", "-1"}}), {"Secondary space cannot be negative: -1"}},
      {texts({{"_directory", "-1"}}), {"Directory blocks cannot be negative: -1"}},
      {texts({{"_primary", ("-" + kHuge).c_str()}}), {"Primary space must be > 0: -" + kHuge}},
      {texts({{"_directory", "-02"}, {"_secondary", "-1_0"}, {"_primary", "-0"}, {"_unit", "BLK"}}),
       {"Invalid SPACE unit: BLK", "Primary space must be > 0: 0", "Secondary space cannot be negative: -10",
        "Directory blocks cannot be negative: -2"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(space_of(c.subs).validate(), c.messages) << "case " << (&c - cases.data());
  }
}

TEST(ParameterRecords, AccessorsSeeLaterChanges) {
  // Without LRECL the multiple check has nothing to divide by and stays silent; once 80 is set,
  // 100 leaves 20 over and the message appears. Accessors therefore have to read the mapping at
  // each call and must not keep an earlier result.
  DCBParameter dcb = dcb_of(texts({{"RECFM", "FB"}, {"BLKSIZE", "100"}}));
  EXPECT_EQ(dcb.lrecl(), std::nullopt);
  EXPECT_TRUE(dcb.validate().empty());
  dcb.subparameters.set("LRECL", std::string("80"));
  EXPECT_EQ(dcb.lrecl(), BigInt(80));
  EXPECT_EQ(dcb.validate(), std::vector<std::string>{
                                "BLKSIZE (100) should be multiple of LRECL (80) for fixed-length records"});

  SPACEParameter space("CYL");
  space.subparameters.set("RLSE", true);
  EXPECT_TRUE(space.rlse());
}

TEST(ParameterRecords, EqualityNeedsSameClassAndFields) {
  const Subparameters subs = texts({{"A", "1"}});
  const NestedParameter nested("X", 3, "K", subs);
  const DCBParameter dcb("X", 3, "K", subs);
  const SPACEParameter space("X", 3, "K", subs);
  EXPECT_EQ(dcb, DCBParameter("X", 3, "K", subs));
  EXPECT_EQ(nested, NestedParameter("X", 3, "K", subs));
  EXPECT_EQ(ParameterNode("X", 3), ParameterNode("X", 3));

  // Through base references the comparison still has to look at the real class of both sides:
  // these three agree in raw text, line, key and entries and differ in type alone.
  const ParameterNode& as_dcb = dcb;
  const ParameterNode& as_space = space;
  const ParameterNode& as_nested = nested;
  EXPECT_FALSE(as_dcb == as_space);
  EXPECT_FALSE(as_dcb == as_nested);
  EXPECT_FALSE(as_nested == ParameterNode("X", 3));
  // Each of the next checks changes one thing, first raw text, then line, key and mapping, so a
  // field left out of the comparison makes a line fail.
  EXPECT_FALSE(dcb == DCBParameter("Y", 3, "K", subs));
  EXPECT_FALSE(dcb == DCBParameter("X", 4, "K", subs));
  EXPECT_FALSE(dcb == DCBParameter("X", 3, "L", subs));
  EXPECT_FALSE(dcb == DCBParameter("X", 3, "K", texts({{"A", "2"}})));
  EXPECT_FALSE(dcb == DCBParameter("X", 3, "K", texts({{"A", "1"}, {"B", "1"}})));
  // Mappings compare by content: the order of insertion does not matter.
  EXPECT_EQ(DCBParameter("X", 3, "K", texts({{"A", "1"}, {"B", "1"}})),
            DCBParameter("X", 3, "K", texts({{"B", "1"}, {"A", "1"}})));
  // B is present on both sides, but once as a flag and once as the text "1": the kind of value
  // counts as well.
  Subparameters flagged = texts({{"A", "1"}});
  flagged.set("B", true);
  EXPECT_FALSE(DCBParameter("X", 3, "K", flagged) == DCBParameter("X", 3, "K", texts({{"A", "1"}, {"B", "1"}})));
}

// Collects what the module logger writes at DEBUG while the fixture lives.
class ParserLog : public ::testing::Test {
 protected:
  // Adds a sink beside those the logger already has and lowers its level to debug, where the parse
  // message would otherwise be dropped. The old level is saved first, so that TearDown can put it
  // back.
  void SetUp() override {
    logger_ = get_logger("corvane.parameter_ast");
    saved_level_ = logger_->level();
    sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(out_);
    // Prints the bare message without time or level, so a log line can be matched exactly. spdlog
    // adds the line end that the tests expect as "\n".
    sink_->set_pattern("%v");
    logger_->sinks().push_back(sink_);
    logger_->set_level(spdlog::level::debug);
  }
  // The sink writes to out_ by reference, so it has to leave the logger before the fixture dies,
  // or a later log call would write to a dead stream. Erasing by value takes out this sink and
  // leaves the others.
  void TearDown() override {
    auto& sinks = logger_->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    logger_->set_level(saved_level_);
  }
  // Returns what was logged since the last call and empties the buffer, so each table row is
  // compared with its own line and not with the output of earlier rows.
  std::string take_log() {
    std::string text = out_.str();
    out_.str("");
    return text;
  }

  const ParameterParser parser_{};

 private:
  // Declared before sink_ and so destroyed after it, since the sink holds a reference to this
  // stream.
  std::ostringstream out_;
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
  spdlog::level::level_enum saved_level_ = spdlog::level::warn;
};

TEST_F(ParserLog, ParseDcb) {
  struct Case { const char* in; int line; const char* raw; Subparameters subs; };
  // Outer blanks and one outer pair of parentheses are gone from raw_value, while a lone "("
  // stays. A comma inside quotes does not split, so 'P,S' remains one value. The first "="
  // separates key and value: "A=B=C" gives A with "B=C". Pieces without "=" are left out of the
  // mapping but stay in raw_value. Keys are upper-cased, values keep their case, and for a
  // repeated key the last value wins.
  const std::vector<Case> cases = {
      {"(RECFM=FB,LRECL=80,BLKSIZE=800)", 12, "RECFM=FB,LRECL=80,BLKSIZE=800",
       texts({{"RECFM", "FB"}, {"LRECL", "80"}, {"BLKSIZE", "800"}})},
      {" recfm = fb ", 0, "recfm = fb", texts({{"RECFM", "fb"}})},
      {"(MODEL.DSN,RECFM=FB)", 0, "MODEL.DSN,RECFM=FB", texts({{"RECFM", "FB"}})},
      {"*.STEP1.DD1", 0, "*.STEP1.DD1", {}},
      {"RECFM=FB,LRECL=80,RECFM=VB", 0, "RECFM=FB,LRECL=80,RECFM=VB", texts({{"RECFM", "VB"}, {"LRECL", "80"}})},
      {"A=B=C", 0, "A=B=C", texts({{"A", "B=C"}})},
      {"(RECFM=FB,BUFNO=(5))", 0, "RECFM=FB,BUFNO=(5)", texts({{"RECFM", "FB"}, {"BUFNO", "(5)"}})},
      {"(A=1)(B=2)", 0, "A=1)(B=2", texts({{"A", "1)(B=2"}})},
      {"", 0, "", {}},
      {"()", 0, "", {}},
      {"  ", 0, "", {}},
      {"(", 0, "(", {}},
      {"((RECFM=FB))", 0, "(RECFM=FB)", texts({{"(RECFM", "FB)"}})},
      {"=X,DSORG='P,S'", 0, "=X,DSORG='P,S'", texts({{"", "X"}, {"DSORG", "'P,S'"}})},
      {"RECFM=FB,,LRECL=80,", 0, "RECFM=FB,,LRECL=80,", texts({{"RECFM", "FB"}, {"LRECL", "80"}})},
  };
  for (const auto& c : cases) {
    const DCBParameter got = parser_.parse_dcb(c.in, c.line);
    EXPECT_EQ(got, DCBParameter(c.raw, c.line, "DCB", c.subs)) << c.in;
    // The count is that of stored entries, not of pieces in the text: "RECFM=FB,LRECL=80,RECFM=VB"
    // logs 2.
    EXPECT_EQ(take_log(), fmt::format("parsed DCB at line {} into {} subparameter(s)\n", c.line, c.subs.size()))
        << c.in;
  }
}

TEST_F(ParserLog, ParseSpace) {
  // Builds an expected mapping in the form parse_space stores it: quantities as texts, even when
  // numeric, and options as flags set to true.
  auto subs = [](std::initializer_list<std::pair<const char*, const char*>> quantities,
                 std::initializer_list<const char*> options) {
    Subparameters out = texts(quantities);
    for (const char* option : options) out.set(option, true);
    return out;
  };
  struct Case { const char* in; int line; const char* raw; Subparameters subs; };
  // The first piece is the unit, the second the quantities, and the rest are options; unit and
  // options are upper-cased. A gap keeps its place: in "(10,,5)" the secondary is stored empty so
  // that 5 still lands in the directory. A fourth quantity is ignored. An empty second piece
  // stores an empty primary, while an empty piece among the options becomes a flag with an empty
  // name.
  const std::vector<Case> cases = {
      {"(CYL,(10,5,2),RLSE,CONTIG)", 7, "CYL,(10,5,2),RLSE,CONTIG",
       subs({{"_unit", "CYL"}, {"_primary", "10"}, {"_secondary", "5"}, {"_directory", "2"}}, {"RLSE", "CONTIG"})},
      {"(TRK,5)", 0, "TRK,5", subs({{"_unit", "TRK"}, {"_primary", "5"}}, {})},
      {"(CYL)", 0, "CYL", subs({{"_unit", "CYL"}}, {})},
      {"(80,(100,10))", 0, "80,(100,10)", subs({{"_unit", "80"}, {"_primary", "100"}, {"_secondary", "10"}}, {})},
      {"(cyl,(10,,5))", 0, "cyl,(10,,5)",
       subs({{"_unit", "CYL"}, {"_primary", "10"}, {"_secondary", ""}, {"_directory", "5"}}, {})},
      {"(CYL,,RLSE)", 0, "CYL,,RLSE", subs({{"_unit", "CYL"}, {"_primary", ""}}, {"RLSE"})},
      {"(CYL,(10,5),,CONTIG)", 0, "CYL,(10,5),,CONTIG",
       subs({{"_unit", "CYL"}, {"_primary", "10"}, {"_secondary", "5"}}, {"", "CONTIG"})},
      {"(CYL,(1,2,3,4))", 0, "CYL,(1,2,3,4)",
       subs({{"_unit", "CYL"}, {"_primary", "1"}, {"_secondary", "2"}, {"_directory", "3"}}, {})},
      {"CYL,10,rlse", 0, "CYL,10,rlse", subs({{"_unit", "CYL"}, {"_primary", "10"}}, {"RLSE"})},
      {"", 0, "", {}},
      {"()", 0, "", {}},
      {"(TRK,( 1 , 2 ),ROUND,round)", 0, "TRK,( 1 , 2 ),ROUND,round",
       subs({{"_unit", "TRK"}, {"_primary", "1"}, {"_secondary", "2"}}, {"ROUND"})},
      {"(CYL,())", 0, "CYL,()", subs({{"_unit", "CYL"}, {"_primary", ""}}, {})},
      {"(,(10))", 0, ",(10)", subs({{"_unit", ""}, {"_primary", "10"}}, {})},
  };
  for (const auto& c : cases) {
    const SPACEParameter got = parser_.parse_space(c.in, c.line);
    EXPECT_EQ(got, SPACEParameter(c.raw, c.line, "SPACE", c.subs)) << c.in;
    // A repeated option counts once: "(TRK,( 1 , 2 ),ROUND,round)" logs 4, for unit, primary,
    // secondary and ROUND.
    EXPECT_EQ(take_log(), fmt::format("parsed SPACE at line {} into {} subparameter(s)\n", c.line, c.subs.size()))
        << c.in;
  }
}

TEST(ParameterParser, ParsedRecordsCheckThemselves) {
  const ParameterParser parser;
  // "080" reads as 80, and 27800 is 347 * 80 + 40, so the block size is within range but misses a
  // multiple by half a record.
  const DCBParameter dcb = parser.parse_dcb("(RECFM=FB,LRECL=080,BLKSIZE=27800,DSORG=PS)");
  EXPECT_EQ(dcb.lrecl(), BigInt(80));
  EXPECT_EQ(dcb.validate(), std::vector<std::string>{
                                "BLKSIZE (27800) should be multiple of LRECL (80) for fixed-length records"});

  // The parser upper-cases the unit, which is why the message below says BLK, and validate()
  // refuses it all the same. The quantities parse without complaint, zero and negative ones
  // included; range checks are left to validate().
  const SPACEParameter space = parser.parse_space("(blk,(0,-1,-2),rlse)");
  EXPECT_TRUE(space.rlse());
  EXPECT_FALSE(space.contig());
  EXPECT_EQ(space.validate(),
            (std::vector<std::string>{"Invalid SPACE unit: BLK", "Primary space must be > 0: 0",
                                      "Secondary space cannot be negative: -1",
                                      "Directory blocks cannot be negative: -2"}));
}

}  // namespace
}  // namespace corvane
