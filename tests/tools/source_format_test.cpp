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
  EXPECT_FALSE(parse.refused()) << parse.errors[0].line << ": " << parse.errors[0].message;
  EXPECT_EQ(parse.records.size(), 1u);
  return parse.records.empty() ? SourceRecord() : parse.records[0];
}

TEST(SourceParse, CommentsHeadersAndMissingLines) {
  const SourceParse parse = ParseSource(
      "A comment, even with @KEY inside\n"
      "\\ and a backslash, a\ttab and an em dash \xE2\x80\x94 that nobody reads\n"
      "@KEY B\n"
      "first line\n"
      "\n"
      "third line\n"
      "@KEY  \n"
      "@KEY a\n"
      "  indented");  // no newline at the end
  ASSERT_FALSE(parse.refused()) << parse.errors[0].message;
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
  const SourceParse parse = ParseSource("just a note\n @KEY B is not a header\n");
  EXPECT_FALSE(parse.refused());
  EXPECT_TRUE(parse.records.empty());
}

// Past line 200 a blank line is a blank like any missing line; the first
// line there that is not blank is refused, once per record.
TEST(SourceParse, BlankLinesAfterAFullRecord) {
  std::string full = "@KEY B\n";
  for (int k = 1; k <= kMemoLines; ++k) full += "line " + std::to_string(k) + "\n";
  const SourceParse ok = ParseSource(full + "\n   \n\r\n@KEY C\nx\n\n");
  ASSERT_FALSE(ok.refused()) << ok.errors[0].line << ": " << ok.errors[0].message;
  ASSERT_EQ(ok.records.size(), 2u);
  EXPECT_EQ(Line(ok.records[0], kMemoLines), "line 200");
  EXPECT_EQ(ok.records[1], Record('C', {"x"}));

  const SourceParse bad = ParseSource(full + "\nlate\nlater\n@KEY C\n");
  ASSERT_EQ(bad.errors.size(), 1u);
  EXPECT_EQ(bad.errors[0].line, 1 + kMemoLines + 2);
  EXPECT_NE(bad.errors[0].message.find("more than 200 memo lines"), std::string::npos);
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
      {"a\\x01b\\x1f\\x1F", std::string("a\x01"
                                        "b\x1f\x1f",
                                        5)},
      {"\\\\x00", std::string(1, '\0')},  // escape at the start: one more "\"
      {"\\\\\\", "\\"},                   // a lone backslash at the start
      {"\\\\\\\\\\", "\\\\"},             // two of them
      {"\\@KEY B", "@KEY B"},             // a memo line that looks like a header
      {"\\@KEY", "@KEY"},
      {"\\@KEYB", "@KEYB"},
      {"\\x41b", "Ab"},  // an escape at the start without the extra "\"
      {"\\\\\\\\x41b", "\\Ab"},
      {"x\\xfF", "x\xFF"},                                   // hex digits of either case
      {"\xE2\x95\x94\xC3\xA9\xE2\x8C\x82", "\xC9\x82\x7F"},  // box corner, e acute, house
      {"\xC2\xA0", "\xFF"},                                  // no-break space is code 0xFF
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
      {"@KEY B", 'B'},
      {"@KEY b", 'b'},
      {"@KEY  ", ' '},
      {"@KEY \\", '\\'},
      {"@KEY \\\\", '\\'},
      {"@KEY \\x00", 0x00},
      {"@KEY \\x1B", 0x1B},
      {"@KEY \xC3\x84", 0x8E},      // A with diaeresis
      {"@KEY \xE2\x96\x88", 0xDB},  // full block
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(ParseOne(c.header + "\n").key, c.key);
  }
}

// Two headers name one key when the store takes them for one: every small
// letter with its capital, and no other pair (the codes beside the letters
// and the accented letters of code page 437 stand for themselves).
TEST(SourceParse, KeysAreTheSameAsTheStoreFoldsThem) {
  struct Case {
    uint8_t first;
    uint8_t second;
    bool same;
  };
  std::vector<Case> cases = {
      {'@', '`', false},    // the codes just before the letters
      {'[', '{', false},    // and just after them
      {'A', 'B', false},    // two capitals
      {0x81, 0x9A, false},  // u and U with diaeresis
      {0x84, 0x8E, false},  // a and A with diaeresis
      {0xA4, 0xA5, false},  // n and N with tilde
  };
  for (char c = 'a'; c <= 'z'; ++c) {
    cases.push_back({static_cast<uint8_t>(c), static_cast<uint8_t>(c - 'a' + 'A'), true});
  }
  for (const Case& c : cases) {
    const std::string text =
        "@KEY " + DescribeKey(c.first) + "\n@KEY " + DescribeKey(c.second) + "\n";
    SCOPED_TRACE(text);
    const SourceParse parse = ParseSource(text);
    ASSERT_EQ(parse.refused(), c.same);
    if (c.same) {
      EXPECT_NE(parse.errors[0].message.find("duplicate key"), std::string::npos);
    }
  }
}

TEST(SourceParse, BadInputNamesItsLineAndColumn) {
  struct Case {
    const char* name;
    std::string text;
    int line;
    int column;           // in characters of the source line
    std::string message;  // a part of the message
  };
  const std::string full(kMemoLineWidth, 'x');
  std::string too_many = "note\n@KEY B\n";
  for (int k = 0; k < kMemoLines; ++k) too_many += "line\n";
  too_many += "one too many\n";
  const std::vector<Case> cases = {
      {"duplicate key", "@KEY B\nx\n@KEY B\n", 3, 6, "duplicate key 'B': line 1"},
      {"duplicate key, other case", "@KEY B\nx\n@KEY C\n@KEY b\n", 4, 6,
       "duplicate key 'b': line 1"},
      {"duplicate blank key", "@KEY  \n@KEY  \n", 2, 6, "duplicate key ' '"},
      {"line over 76", "@KEY B\n" + full + "\n" + full + "x\n", 3, 77,
       "77 characters long; at most 76"},
      {"line over 76 with escapes", "@KEY B\n" + full.substr(1) + "\\x01\\x02\n", 2, 80,
       "77 characters"},
      {"line over 76 after a leading backslash", "@KEY B\n\\\\\\" + full + "\n", 2, 79,
       "77 characters"},
      {"more than 200 lines", too_many, 203, 1, "more than 200 memo lines"},
      {"no code page 437 form", "@KEY B\nem \xE2\x80\x94 dash\n", 2, 4,
       "U+2014 has no code page 437 form"},
      {"column counts characters, not bytes", "@KEY B\n\xC3\xA9\xC3\xA9\xE2\x80\x94\n", 2, 3,
       "U+2014"},
      {"tab", "@KEY B\na\tb\n", 2, 2, "a tab is not text"},
      {"control character",
       "@KEY B\na\x01"
       "b\n",
       2, 2, "control character U+0001"},
      {"DEL", "@KEY B\n\x7F\n", 2, 1, "control character U+007F"},
      {"glyph of a code below 0x20", "@KEY B\n\xE2\x98\xBA\n", 2, 1,  // smiling face, code 1
       "U+263A has no code page 437 form"},
      {"header with two keys", "comment\n@KEY AB\n", 2, 6, "malformed record header"},
      {"header with a trailing blank", "@KEY A \n", 1, 6, "malformed record header"},
      {"header with a bad escape", "@KEY \\q\n", 1, 6, "malformed record header"},
      {"header with a long escape", "@KEY \\x411\n", 1, 6, "malformed record header"},
      {"header with a tab key", "@KEY \t\n", 1, 6, "a tab"},
      {"header with invalid UTF-8", "@KEY \xC3\n", 1, 6, "invalid UTF-8"},
      {"invalid UTF-8: stray continuation", "@KEY B\nok\nab\x80\n", 3, 3,
       "invalid UTF-8 (byte 0x80)"},
      {"invalid UTF-8: cut short", "@KEY B\n\xE2\x95\n", 2, 1, "invalid UTF-8"},
      {"invalid UTF-8: cut by the line end", "@KEY B\n\xE2\nok\n", 2, 1, "invalid UTF-8"},
      {"invalid UTF-8: overlong", "@KEY B\n\xC0\xAF\n", 2, 1, "invalid UTF-8"},
      {"invalid UTF-8: surrogate", "@KEY B\n\xED\xA0\x80\n", 2, 1, "invalid UTF-8"},
      {"invalid UTF-8: beyond U+10FFFF", "@KEY B\n\xF4\x90\x80\x80\n", 2, 1, "invalid UTF-8"},
      {"unknown escape", "@KEY B\nsee \\n\n", 2, 5, "invalid escape"},
      {"escape with one digit", "@KEY B\n\\\\x4\n", 2, 2, "invalid escape"},
      {"escape with no hex", "@KEY B\n\\\\xZZ\n", 2, 2, "invalid escape"},
      {"backslash at the end", "@KEY B\nend\\\n", 2, 4, "invalid escape"},
      {"backslash at the start, unescaped", "@KEY B\n\\\\q\n", 2, 2, "invalid escape"},
      {"backslash at the start before a letter", "@KEY B\n\\plain\n", 2, 1,
       "invalid escape: write \\\\ for a backslash or \\xHH (two hex digits) for a "
       "character code, with one more \\ in front at the start of a line"},
      {"one backslash alone at the start", "@KEY B\n\\\\\n", 2, 2, "invalid escape"},
      // Before the first record: any text, but text.
      {"NUL in a comment", std::string("a note\nbinary \0 data\n@KEY B\n", 27), 2, 8,
       "not text before the first record: control character U+0000"},
      {"invalid UTF-8 in a comment", "caf\xE9\n", 1, 4,
       "not text before the first record: invalid UTF-8 (byte 0xE9)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SourceParse parse = ParseSource(c.text);
    ASSERT_EQ(parse.errors.size(), 1u);
    EXPECT_EQ(parse.errors[0].line, c.line);
    EXPECT_EQ(parse.errors[0].column, c.column);
    EXPECT_NE(parse.errors[0].message.find(c.message), std::string::npos)
        << parse.errors[0].message;
    EXPECT_TRUE(parse.records.empty());
  }
}

// A line that begins like a header but is not one is refused wherever it
// stands, with what a header must look like; one that is meant as memo text
// is written with a backslash in front.
TEST(SourceParse, MistypedHeaders) {
  struct Case {
    std::string line;
    int column;
    std::string message;  // a part of the message
  };
  const std::vector<Case> cases = {
      {"@key A", 1, "\"@key\" is not a record header: expected \"@KEY\" in capitals"},
      {"@Key A", 1, "\"@Key\" is not a record header"},
      {"@kEYA", 1, "\"@kEY\" is not a record header"},
      {"@KEYA", 5, "expected a blank after \"@KEY\""},
      {"@KEY\tA", 5, "expected a blank after \"@KEY\""},
      {"@KEY", 5, "record header without a key: expected \"@KEY\", one blank and the key"},
      {"@KEY ", 6, "\"@KEY \\x20\" for a blank key"},
  };
  for (const Case& c : cases) {
    for (const std::string& before : {std::string("a comment\n"), std::string("@KEY B\nx\n")}) {
      SCOPED_TRACE(c.line + " after " + before);
      const SourceParse parse = ParseSource(before + c.line + "\n");
      ASSERT_EQ(parse.errors.size(), 1u);
      EXPECT_EQ(parse.errors[0].line, before == "a comment\n" ? 2 : 3);
      EXPECT_EQ(parse.errors[0].column, c.column);
      EXPECT_NE(parse.errors[0].message.find(c.message), std::string::npos)
          << parse.errors[0].message;
      EXPECT_TRUE(parse.records.empty());
    }
  }
  EXPECT_EQ(Line(ParseOne("@KEY B\n\\@key a\n\\@KEYA\n"), 2), "@KEYA");
  EXPECT_EQ(Line(ParseOne("@KEY B\n\\@key a\n"), 1), "@key a");
}

// Every faulty line in one reading, in order; past the first 20 only
// counted. The lines after a refused header are still read as its memo.
TEST(SourceParse, EveryFaultIsFound) {
  const SourceParse some = ParseSource(
      "@KEY B\n"
      "a\tb\n"  // 2: tab
      "fine\n"
      "@KEY BC\n"   // 4: malformed header
      "x\x01y\n"    // 5: control character, in the refused header's memo
      "@key D\n"    // 6: mistyped header
      "@KEY b\n");  // 7: duplicate of line 1
  ASSERT_EQ(some.errors.size(), 5u);
  std::vector<int> lines;
  for (const SourceError& e : some.errors) lines.push_back(e.line);
  EXPECT_EQ(lines, (std::vector<int>{2, 4, 5, 6, 7}));
  EXPECT_EQ(some.more_errors, 0u);
  EXPECT_TRUE(some.records.empty());

  std::string many = "@KEY B\n";
  for (int k = 1; k <= 25; ++k) many += "bad " + std::to_string(k) + "\t\nfine\n";
  const SourceParse lots = ParseSource(many);
  ASSERT_EQ(lots.errors.size(), kMaxSourceErrors);
  EXPECT_EQ(lots.errors.front().line, 2);
  EXPECT_EQ(lots.errors.back().line, 2 + 2 * (static_cast<int>(kMaxSourceErrors) - 1));
  EXPECT_EQ(lots.more_errors, 25 - kMaxSourceErrors);
}

TEST(SourceFormat, WritesNoTrailingBlanksOrBlankLines) {
  const std::vector<SourceRecord> records = {
      Record('B', {"abc   ", "", "   ", "  x", "", ""}), Record(' ', {}),
      Record('C', {std::string(kMemoLineWidth, ' '), "\xFF"}),  // 0xFF is not a blank
  };
  EXPECT_EQ(FormatSource(records),
            "@KEY B\nabc\n\n\n  x\n"
            "@KEY  \n"
            "@KEY C\n\n\xC2\xA0\n");
}

TEST(SourceFormat, EscapesHeadersBackslashesAndLowCodes) {
  const std::vector<SourceRecord> records = {
      Record('\\', {"@KEY B", "@KEY", "@KEYB", "@key b", "\\start", "mid\\dle",
                    std::string("\x01x", 2), std::string("a\0b\x1F", 4), "\x7F\xC9"}),
      Record(0x07, {}),
  };
  EXPECT_EQ(FormatSource(records),
            "@KEY \\\n"
            "\\@KEY B\n"
            "\\@KEY\n"
            "\\@KEYB\n"
            "\\@key b\n"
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
  // A small letter and its capital are one key to the store: the small
  // letters go in a source of their own.
  const auto small =
      std::stable_partition(records.begin(), records.end(),
                            [](const SourceRecord& r) { return r.key < 'a' || r.key > 'z'; });
  for (const std::span<const SourceRecord> part :
       {std::span<const SourceRecord>(records.begin(), small),
        std::span<const SourceRecord>(small, records.end())}) {
    const std::string text = FormatSource(part);
    const SourceParse parse = ParseSource(text);
    ASSERT_FALSE(parse.refused()) << parse.errors[0].line << ": " << parse.errors[0].message;
    ASSERT_EQ(parse.records.size(), part.size());
    for (size_t i = 0; i < part.size(); ++i) EXPECT_EQ(parse.records[i], part[i]) << i;
    for (const char c : text) ASSERT_TRUE(static_cast<uint8_t>(c) >= 0x20 || c == '\n');
  }
}

TEST(SourceRoundTrip, RandomMemosFromTrickyCharacters) {
  // Blanks, backslashes, the header's letters and the low codes, in random
  // mixes: the cases where escaping and trimming could meet.
  const std::string alphabet = std::string("  \\\\@KEY x\x01\x00\x1F\xFF\x7Fkey", 18);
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
    ASSERT_FALSE(parse.refused()) << round << ": " << parse.errors[0].message;
    ASSERT_EQ(parse.records.size(), 1u);
    ASSERT_EQ(parse.records[0], record) << round;
  }
}

}  // namespace
}  // namespace tq
