// Finding words in a text laid out as lines of a fixed width (the memo):
// letters match without regard to case (ASCII and the code page 437 letters
// that have a capital), and a blank of the words matches any run of blanks
// in the text, a line end included, so a phrase that the word wrap split
// over two lines is still found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tq {

// The code page 437 character as a small letter when it is a capital that
// has one; any other character as it is.
uint8_t FoldLetter(uint8_t c);

// A found place: the positions of its first and last characters.
struct TextMatch {
  long first = 0;
  long last = 0;
};

class FindWords {
 public:
  // The words as typed: leading and trailing blanks are left out and every
  // run of blanks inside counts as one.
  explicit FindWords(std::string_view typed);
  bool empty() const { return words_.empty(); }

  // The first place that starts at or after `from` in text[0, len) of
  // lines `width` long, or none.
  std::optional<TextMatch> FirstFrom(const uint8_t* text, size_t len, int width, long from) const;
  // The first place that starts after `after`, wrapping round to the start
  // once: a place starting at `after` itself comes last.
  std::optional<TextMatch> NextAfter(const uint8_t* text, size_t len, int width, long after) const;

 private:
  // The last position of the place starting at p, or -1 when none does.
  long MatchAt(const uint8_t* text, size_t len, int width, long p) const;
  // As FirstFrom, only places starting before `until`.
  std::optional<TextMatch> Scan(const uint8_t* text, size_t len, int width, long from,
                                long until) const;

  std::string words_;  // folded, blank runs as one blank
};

}  // namespace tq
