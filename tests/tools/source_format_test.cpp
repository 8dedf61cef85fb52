#include "tools/source_format.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tq {
namespace {

// Memo line k (1-based) of a record as text, trailing blanks cut.
std::string Line(const SourceRecord& record, int k) {
  std::string line(record.memo.begin() + (k - 1) * kMemoLineWidth,
                   record.memo.begin() + k * kMemoLineWidth);
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

SourceRecord Record(uint8_t key, const std::vector<std::string>& lines) {
  SourceRecord record;
  record.key = key;
  for (size_t i = 0; i < lines.size(); ++i)
    std::copy(lines[i].begin(), lines[i].end(), record.memo.begin() + i * kMemoLineWidth);
  return record;
}

SourceRecord ParseOne(const std::string& text) {
  const SourceParse parse = ParseSource(text);
  EXPECT_FALSE(parse.error) << parse.error->line << ": " << parse.error->message;
  EXPECT_EQ(parse.records.size(), 1u);
  return parse.records.empty() ? SourceRecord() : parse.records[0];
}

TEST(SourceParse, CommentsHeadersAndMissingLines) {
  const SourceParse parse = ParseSource(
      "A comment, even with @KEY inside\n"
      "\\ and a backslash, and bad UTF-8 \xC3 that nobody reads\n"
      "@KEY B\n"
      "first line\n"
      "\n"
      "third line\n"
      "@KEY  \n"
      "@KEY a\n"
      "  indented");  // no newline at the end
  ASSERT_FALSE(parse.error) << parse.error->message;
  ASSERT_EQ(parse.records.size(), 3u);
  EXPECT_EQ(parse.records[0].key, 'B');
  EXPECT_EQ(parse.records[0].header_line, 3);
  EXPECT_EQ(Line(parse.records[0], 1), "first line");
  EXPECT_EQ(Line(parse.records[0], 2), "");
  EXPECT_EQ(Line(parse.records[0], 3), "third line");
  EXPECT_EQ(parse.records[0], Record('B', {"first line", "", "third line"}));
  EXPECT_EQ(parse.records[1], Record(' ', {}));  // blank key, blank memo
  EXPECT_EQ(parse.records[2], Record('a', {"  indented"}));
}

TEST(SourceParse, OnlyCommentsGiveNoRecords) {
  const SourceParse parse = ParseSource("just a note\n@KEYB is not a header\n");
  EXPECT_FALSE(parse.error);
  EXPECT_TRUE(parse.records.empty());
}

TEST(SourceParse, ByteOrderMarkAndCrLfAreAccepted) {
  EXPECT_EQ(ParseOne("\xEF\xBB\xBF@KEY B\r\nline one\r\nline two\r\n"),
            Record('B', {"line one", "line two"}));
}

TEST(SourceParse, FullRecordFits) {
  std::string text = "@KEY B\n";
  for (int k = 1; k <= kMemoLines; ++k) text += std::string(kMemoLineWidth, 'a' + k % 26) + "\n";
  const SourceRecord record = ParseOne(text);
  EXPECT_EQ(record.memo.front(), 'b');
  EXPECT_EQ(record.memo.back(), 'a' + kMemoLines % 26);
}

// Written form of a line -> the codes it stands for.
TEST(SourceParse, EscapesAndTheLeadingBackslash) {
  struct Case {
    std::string written;
    std::string memo_line;
  };
  const std::vector<Case> cases = {
      {"a\\\\b", "a\\b"},
      {"a\\x01b\\x1f\\x1F", std::string("a\x01" "b\x1f\x1f", 5)},
      {"\\\\x00", std::string(1, '\0')},           // escape at the start: one more "\"
      {"\\\\\\", "\\"},                            // a lone backslash at the start
      {"\\\\\\\\\\", "\\\\"},                      // two of them
      {"\\@KEY B", "@KEY B"},                      // a memo line that looks like a header
      {"\\@KEY", "@KEY"},
      {"@KEYB", "@KEYB"},
      {"\\x41b", "Ab"},                           // an escape at the start without the extra "\"
      {"\\\\\\\\x41b", "\\Ab"},
      {"x\\xfF", "x\xFF"},                         // hex digits of either case
      {"\xE2\x95\x94\xC3\xA9\xE2\x8C\x82", "\xC9\x82\x7F"},  // box corner, e acute, house
      {"\xC2\xA0", "\xFF"},                        // no-break space is code 0xFF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(Line(ParseOne("@KEY B\n" + c.written + "\n"), 1), c.memo_line);
  }
}

TEST(SourceParse, KeyForms) {
  struct Case {
    std::string header;
    uint8_t key;
  };
  const std::vector<Case> cases = {
      {"@KEY B", 'B'},    {"@KEY b", 'b'},         {"@KEY  ", ' '},
      {"@KEY \\", '\\'},  {"@KEY \\\\", '\\'},     {"@KEY \\x00", 0x00},
      {"@KEY \\x1B", 0x1B}, {"@KEY \xC3\x84", 0x8E},  // A with diaeresis
      {"@KEY \xE2\x96\x88", 0xDB},                    // full block
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(ParseOne(c.header + "\n").key, c.key);
  }
}

TEST(SourceParse, BadInputNamesItsLine) {
  struct Case {
    const char* name;
    std::string text;
    int line;
    std::string message;  // a part of the message
  };
  const std::string full(kMemoLineWidth, 'x');
  std::string too_many = "note\n@KEY B\n";
  for (int k = 0; k < kMemoLines; ++k) too_many += "line\n";
  too_many += "one too many\n";
  const std::vector<Case> cases = {
      {"duplicate key", "@KEY B\nx\n@KEY B\n", 3, "duplicate key 'B': line 1"},
      {"duplicate key, other case", "@KEY B\nx\n@KEY C\n@KEY b\n", 4,
       "duplicate key 'b': line 1"},
      {"duplicate blank key", "@KEY  \n@KEY  \n", 2, "duplicate key ' '"},
      {"line over 76", "@KEY B\n" + full + "\n" + full + "x\n", 3,
       "77 characters long; at most 76"},
      {"line over 76 with escapes", "@KEY B\n" + full.substr(1) + "\\x01\\x02\n", 2,
       "77 characters"},
      {"more than 200 lines", too_many, 203, "more than 200 memo lines"},
      {"no code page 437 form", "@KEY B\nem \xE2\x80\x94 dash\n", 2,
       "U+2014 at column 4 has no code page 437 form"},
      {"tab", "@KEY B\na\tb\n", 2, "a tab at column 2"},
      {"control character", "@KEY B\na\x01" "b\n", 2, "control character U+0001"},
      {"DEL", "@KEY B\n\x7F\n", 2, "control character U+007F"},
      {"glyph of a code below 0x20", "@KEY B\n\xE2\x98\xBA\n", 2,  // smiling face, code 1
       "U+263A at column 1 has no code page 437 form"},
      {"header without a key", "@KEY B\n@KEY\n", 2, "malformed record header"},
      {"header with two keys", "comment\n@KEY AB\n", 2, "malformed record header"},
      {"header with a trailing blank", "@KEY A \n", 1, "malformed record header"},
      {"header with a bad escape", "@KEY \\q\n", 1, "malformed record header"},
      {"header with a long escape", "@KEY \\x411\n", 1, "malformed record header"},
      {"header with a tab key", "@KEY \t\n", 1, "a tab"},
      {"header with invalid UTF-8", "@KEY \xC3\n", 1, "invalid UTF-8"},
      {"invalid UTF-8: stray continuation", "@KEY B\nok\nab\x80\n", 3,
       "invalid UTF-8 (byte 0x80 at column 3)"},
      {"invalid UTF-8: cut short", "@KEY B\n\xE2\x95\n", 2, "invalid UTF-8"},
      {"invalid UTF-8: cut by the line end", "@KEY B\n\xE2\n\x95\x94\n", 2, "invalid UTF-8"},
      {"invalid UTF-8: overlong", "@KEY B\n\xC0\xAF\n", 2, "invalid UTF-8"},
      {"invalid UTF-8: surrogate", "@KEY B\n\xED\xA0\x80\n", 2, "invalid UTF-8"},
      {"invalid UTF-8: beyond U+10FFFF", "@KEY B\n\xF4\x90\x80\x80\n", 2, "invalid UTF-8"},
      {"unknown escape", "@KEY B\nsee \\n\n", 2, "invalid escape at column 5"},
      {"escape with one digit", "@KEY B\n\\\\x4\n", 2, "invalid escape"},
      {"escape with no hex", "@KEY B\n\\\\xZZ\n", 2, "invalid escape"},
      {"backslash at the end", "@KEY B\nend\\\n", 2, "invalid escape"},
      {"backslash at the start, unescaped", "@KEY B\n\\\\q\n", 2, "invalid escape"},
      {"backslash at the start before a letter", "@KEY B\n\\plain\n", 2,
       "invalid escape at column 1: write \\\\ for a backslash or \\xHH (two hex digits) for a "
       "character code, with one more \\ in front at the start of a line"},
      {"one backslash alone at the start", "@KEY B\n\\\\\n", 2, "invalid escape at column 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SourceParse parse = ParseSource(c.text);
    ASSERT_TRUE(parse.error);
    EXPECT_EQ(parse.error->line, c.line);
    EXPECT_NE(parse.error->message.find(c.message), std::string::npos) << parse.error->message;
    EXPECT_TRUE(parse.records.empty());
  }
}

TEST(SourceFormat, WritesNoTrailingBlanksOrBlankLines) {
  const std::vector<SourceRecord> records = {
      Record('B', {"abc   ", "", "   ", "  x", "", ""}),
      Record(' ', {}),
      Record('C', {std::string(kMemoLineWidth, ' '), "\xFF"}),  // 0xFF is not a blank
  };
  EXPECT_EQ(FormatSource(records),
            "@KEY B\nabc\n\n\n  x\n"
            "@KEY  \n"
            "@KEY C\n\n\xC2\xA0\n");
}

TEST(SourceFormat, EscapesHeadersBackslashesAndLowCodes) {
  const std::vector<SourceRecord> records = {
      Record('\\', {"@KEY B", "@KEY", "@KEYB", "\\start", "mid\\dle", std::string("\x01x", 2),
                    std::string("a\0b\x1F", 4), "\x7F\xC9"}),
      Record(0x07, {}),
  };
  EXPECT_EQ(FormatSource(records),
            "@KEY \\\n"
            "\\@KEY B\n"
            "\\@KEY\n"
            "@KEYB\n"
            "\\\\\\start\n"
            "mid\\\\dle\n"
            "\\\\x01x\n"
            "a\\x00b\\x1F\n"
            "\xE2\x8C\x82\xE2\x95\x94\n"
            "@KEY \\x07\n");
}

TEST(SourceRoundTrip, EveryCodeInEveryPlaceAndEveryKey) {
  // 256 records, one per key code, so that every key round-trips; the
  // memos put every code at the start, in the middle and at the end of a
  // line, and fill whole lines with it.
  std::vector<SourceRecord> records;
  for (int key = 0; key < 256; ++key) {
    SourceRecord record;
    record.key = static_cast<uint8_t>(key);
    for (int k = 1; k <= kMemoLines; ++k) {
      uint8_t* line = record.memo.data() + (k - 1) * kMemoLineWidth;
      const uint8_t code = static_cast<uint8_t>(key + k);
      line[0] = code;
      line[kMemoLineWidth / 2] = code;
      line[kMemoLineWidth - 1] = code;
      if (k == kMemoLines) std::fill(line, line + kMemoLineWidth, static_cast<uint8_t>(key));
    }
    records.push_back(record);
  }
  const std::string text = FormatSource(records);
  const SourceParse parse = ParseSource(text, [](uint8_t key) { return key; });
  ASSERT_FALSE(parse.error) << parse.error->line << ": " << parse.error->message;
  ASSERT_EQ(parse.records.size(), records.size());
  for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(parse.records[i], records[i]) << i;
  for (const char c : text) ASSERT_TRUE(static_cast<uint8_t>(c) >= 0x20 || c == '\n');
}

TEST(SourceRoundTrip, RandomMemosFromTrickyCharacters) {
  // Blanks, backslashes, the header's letters and the low codes, in random
  // mixes: the cases where escaping and trimming could meet.
  const std::string alphabet = std::string("  \\\\@KEY x\x01\x00\x1F\xFF\x7F", 15);
  std::mt19937 random(20261220);
  for (int round = 0; round < 200; ++round) {
    SourceRecord record;
    record.key = static_cast<uint8_t>(alphabet[random() % alphabet.size()]);
    const int lines = static_cast<int>(random() % (kMemoLines + 1));
    for (int i = 0; i < lines * kMemoLineWidth; ++i) {
      record.memo[i] = static_cast<uint8_t>(alphabet[random() % alphabet.size()]);
      if (random() % 3 == 0 && i % kMemoLineWidth == 0) {  // often a header at the start
        std::copy_n("@KEY ", 5, record.memo.begin() + i);
        i += 4;
      }
    }
    const std::vector<SourceRecord> records = {record};
    const SourceParse parse = ParseSource(FormatSource(records));
    ASSERT_FALSE(parse.error) << round << ": " << parse.error->message;
    ASSERT_EQ(parse.records.size(), 1u);
    ASSERT_EQ(parse.records[0], record) << round;
  }
}

}  // namespace
}  // namespace tq
