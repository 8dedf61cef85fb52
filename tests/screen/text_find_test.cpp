// The matching of the find: case, blank runs and line ends, and where the
// search starts and wraps, on texts of lines 10 characters wide.
#include "screen/text_find.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tq {
namespace {

constexpr int kWidth = 10;

// The bytes go in unsigned and with an explicit size, so codes from 0x80 up stay positive and no
// closing zero is needed.
std::optional<TextMatch> First(std::string_view words, const std::string& text, long from = 0) {
  return FindWords(words).FirstFrom(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                    kWidth, from);
}

TEST(FindWords, MatchesLettersAndBlanksAsTheUserMeansThem) {
  struct Case {
    const char* what;
    std::string words;
    std::string text;  // lines of 10
    long first;        // -1: not found
    long last;
  };
  // Both places are offsets into the whole text from 0, inclusive. In "the great fish" the first
  // line ends with "great" at 9 and "fish" takes 10 to 13, so the line end alone stands for the
  // blank. The same line end makes "greatfish" fail.
  const std::vector<Case> cases = {
      {"case does not matter", "JoNaH", "xx jonah  ", 3, 7},
      {"code page 437 capitals", "\x90LIE \x80\x8E", "  \x82lie \x87\x84 ", 2, 8},
      {"sigma and phi too", "\xE4\xE8", "\xE5\xED        ", 0, 1},
      {"letters without a capital stay themselves", "\xE1", "ss        ", -1, 0},
      {"a blank matches a run of blanks", "a fish", "a    fish ", 0, 8},
      {"a run in the words counts as one", "great   fish", "great fish", 0, 9},
      {"a line end is a blank", "the great fish", "the  greatfish      ", 0, 13},
      {"a line end is not nothing", "greatfish", "     greatfish      ", -1, 0},
      {"a blank needs a blank", "ab", "a b       ", -1, 0},
      {"leading and trailing blanks left out", "  fish  ", "a fish    ", 2, 5},
      {"nothing to find", "   ", "   ", -1, 0},
      {"not found", "whale", "a fish    ", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<TextMatch> m = First(c.words, c.text);
    // A case of -1 has no meaningful last, so it is left before that is compared.
    if (c.first < 0) {
      EXPECT_FALSE(m.has_value());
      continue;
    }
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->first, c.first);
    EXPECT_EQ(m->last, c.last);
  }
}

TEST(FindWords, NextAfterWrapsOnceWithThePlaceAtTheCursorLast) {
  const std::string text = "ab   ab   ab";
  const FindWords words("ab");
  const auto* t = reinterpret_cast<const uint8_t*>(text.data());
  // The places are 0, 5 and 10. The search starts one past the given place, so from 0 the match at
  // 0 is passed over.
  EXPECT_EQ(words.NextAfter(t, text.size(), kWidth, 0)->first, 5);
  EXPECT_EQ(words.NextAfter(t, text.size(), kWidth, 5)->first, 10);
  EXPECT_EQ(words.NextAfter(t, text.size(), kWidth, 10)->first, 0);  // wrapped
  const std::string one = "   ab     ";
  const auto* o = reinterpret_cast<const uint8_t*>(one.data());
  EXPECT_EQ(words.NextAfter(o, one.size(), kWidth, 3)->first, 3);  // itself, last
  // Nothing starts after 4, so the search goes round to the top and meets 3.
  EXPECT_EQ(words.NextAfter(o, one.size(), kWidth, 4)->first, 3);
  // A place that runs past the end of the text is no place.
  EXPECT_FALSE(FindWords("ab c").FirstFrom(o, one.size(), kWidth, 0).has_value());
}

}  // namespace
}  // namespace tq
