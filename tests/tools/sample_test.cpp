// The shipped sample text: it must load, and its entries must stand under
// the form's headings (the myth in columns 1-37 under "MYTH", the fact in
// columns 40-75 under "FACT"). Column 76 stays blank: the form's word wrap
// moves a word that ends in the last column to the next line.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/source_format.h"

namespace tq {
namespace {

constexpr int kHalf = 37;        // width of each column of text
constexpr int kFactColumn = 40;  // 1-based first column of the facts

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// A book and chapter ("Genesis 3", "Luke 2:7"), the words "not in the
// Bible", or a year from 1000 to 1999.
bool NamesItsGround(const std::string& fact) {
  if (fact.find("not in the Bible") != std::string::npos) return true;
  for (size_t i = 0; i + 2 < fact.size(); ++i) {
    const bool word_start = i == 0 || !std::isalnum(static_cast<unsigned char>(fact[i - 1]));
    if (word_start && std::isupper(static_cast<unsigned char>(fact[i]))) {
      size_t j = i + 1;
      while (j < fact.size() && std::islower(static_cast<unsigned char>(fact[j]))) ++j;
      if (j > i + 1 && j + 1 < fact.size() && fact[j] == ' ' && IsDigit(fact[j + 1])) return true;
    }
    if (word_start && fact[i] == '1' && i + 4 <= fact.size() && IsDigit(fact[i + 1]) &&
        IsDigit(fact[i + 2]) && IsDigit(fact[i + 3]) &&
        (i + 4 == fact.size() || !IsDigit(fact[i + 4])))
      return true;
  }
  return false;
}

std::string ReadSample() {
  std::ifstream file(TQ_SAMPLE_PATH, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

class Sample : public ::testing::Test {
 protected:
  void SetUp() override {
    text_ = ReadSample();
    ASSERT_FALSE(text_.empty()) << TQ_SAMPLE_PATH;
    const SourceParse parse = ParseSource(text_);
    ASSERT_FALSE(parse.refused()) << parse.errors[0].line << ": " << parse.errors[0].message;
    ASSERT_EQ(parse.records.size(), 1u);
    record_ = parse.records[0];
    for (int k = 1; k <= kMemoLines; ++k) {
      std::string line(record_.memo.begin() + (k - 1) * kMemoLineWidth,
                       record_.memo.begin() + k * kMemoLineWidth);
      line.erase(line.find_last_not_of(' ') + 1);
      lines_.push_back(line);
    }
  }

  std::string text_;
  SourceRecord record_;
  std::vector<std::string> lines_;  // the 200 memo lines, trailing blanks cut
};

TEST_F(Sample, IsOneRecordWithTheKeyB) { EXPECT_EQ(record_.key, 'B'); }

TEST_F(Sample, SourceIsPlainAsciiWithShortLines) {
  std::istringstream in(text_);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    EXPECT_LT(line.size(), static_cast<size_t>(kMemoLineWidth)) << "line " << number;
    for (const char c : line) {
      ASSERT_TRUE(c >= 0x20 && c < 0x7F)
          << "line " << number << ": code " << static_cast<int>(static_cast<uint8_t>(c));
    }
  }
}

TEST_F(Sample, UsesAtLeast150Lines) {
  int used = 0;
  for (const std::string& line : lines_) used += line.empty() ? 0 : 1;
  EXPECT_GE(used, 150);
}

// After the title (up to the first blank line) come entries separated by
// one blank line: the myth from column 1, the fact from column 40, nothing
// in columns 38-39, and each fact names a reference, says the saying is not
// in the Bible, or dates the history it tells.
TEST_F(Sample, EntriesStandUnderMythAndFact) {
  size_t k = 0;
  while (k < lines_.size() && !lines_[k].empty()) ++k;
  ASSERT_GT(k, 0u) << "no title";
  ASSERT_LT(k, lines_.size());
  ++k;

  int entries = 0;
  while (k < lines_.size()) {
    if (lines_[k].empty()) break;  // two blank lines in a row: the end
    const size_t first = k;
    std::string myth, fact;
    for (; k < lines_.size() && !lines_[k].empty(); ++k) {
      const std::string& line = lines_[k];
      SCOPED_TRACE("memo line " + std::to_string(k + 1) + ": " + line);
      const std::string left = line.substr(0, kHalf);
      const std::string gap = line.size() > kHalf ? line.substr(kHalf, 2) : "";
      const std::string right = line.size() >= kFactColumn ? line.substr(kFactColumn - 1) : "";
      EXPECT_EQ(gap.find_first_not_of(' '), std::string::npos);
      EXPECT_LE(right.size(), static_cast<size_t>(kHalf));
      myth += left + " ";
      fact += right + " ";
      if (k == first) {
        EXPECT_NE(line[0], ' ') << "the myth starts in column 1";
        EXPECT_NE(right.find_first_not_of(' '), std::string::npos);
        EXPECT_NE(right[0], ' ') << "the fact starts in column 40";
      }
    }
    ++entries;
    SCOPED_TRACE("entry at memo line " + std::to_string(first + 1));
    EXPECT_NE(myth.find_first_not_of(' '), std::string::npos);
    EXPECT_TRUE(NamesItsGround(fact)) << fact;
    ++k;
  }
  for (; k < lines_.size(); ++k) EXPECT_TRUE(lines_[k].empty()) << "memo line " << k + 1;
  EXPECT_GE(entries, 25);
}

}  // namespace
}  // namespace tq
