// The word-wrap pass against the reference model on many texts: the same
// text, the same cursor, and a changed span that covers every position
// that changed.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "screen/text_area_ops.h"
#include "tests/screen/reference_ops.h"
#include "tests/screen/texts.h"

namespace tq::text_area {
namespace {

Text Bytes(const std::string& s) { return Text(s.begin(), s.end()); }

// One pass of both on `text` with the cursor at `cursor`.
void ExpectSameWrap(const Text& text, int w, long cursor, const std::string& what) {
  Text ours = text, ref = text;
  long our_cursor = cursor, ref_cursor = cursor;
  Span our_span, ref_span;
  WordWrap(ours, w, &our_cursor, &our_span);
  reference::WordWrap(ref, w, &ref_cursor, &ref_span);
  ASSERT_EQ(std::string(ours.begin(), ours.end()), std::string(ref.begin(), ref.end())) << what;
  ASSERT_EQ(our_cursor, ref_cursor) << what;
  for (size_t i = 0; i < text.size(); ++i) {
    if (ours[i] != text[i]) {
      ASSERT_TRUE(!our_span.empty() && our_span.first <= static_cast<long>(i) &&
                  static_cast<long>(i) <= our_span.last)
          << what << ": position " << i << " changed outside the span";
    }
  }
  ASSERT_EQ(our_span.empty(), ref_span.empty()) << what;
}

// Each text with the cursor at a few places, and the wrap's result wrapped
// again (a pass over a wrapped text moves nothing more in either).
void ExpectSameWrapAround(const std::string& s, int w, std::mt19937& rng, const std::string& what) {
  const Text text = Bytes(s);
  for (int i = 0; i < 4; ++i) {
    ExpectSameWrap(text, w, static_cast<long>(rng() % text.size()), what);
  }
  Text once = text;
  WordWrap(once, w, nullptr, nullptr);
  ExpectSameWrap(once, w, 0, what + ", wrapped again");
  Text twice = once;
  Span moved;
  WordWrap(twice, w, nullptr, &moved);
  ASSERT_TRUE(moved.empty() && twice == once) << what << ": a second pass moved a word";
}

TEST(TextAreaWrap, AgreesWithTheReferenceOnHardTexts) {
  std::mt19937 rng(13);
  for (int lines : {2, 25, 200, 800}) {
    for (uint32_t seed = 1; seed <= (lines == 800 ? 3u : 12u); ++seed) {
      const std::string at = std::to_string(lines) + " lines, seed " + std::to_string(seed);
      const std::string full = texts::Full(lines, 76, seed);
      ExpectSameWrapAround(full, 76, rng, "full, " + at);
      std::string full_blank_end = full;
      full_blank_end.back() = ' ';
      ExpectSameWrapAround(full_blank_end, 76, rng, "full with a blank at the end, " + at);
      std::string full_pair_end = full_blank_end;
      full_pair_end[full_pair_end.size() - 2] = ' ';
      ExpectSameWrapAround(full_pair_end, 76, rng, "full with a pair at the end, " + at);
      ExpectSameWrapAround(texts::BlankLastColumn(lines, 76, seed), 76, rng,
                           "blank in the last column, " + at);
      // Full text with a few pairs of blanks far apart: moves that run a
      // long way and moves that find no room.
      std::string sparse = full;
      for (int k = 0; k < 3; ++k) {
        const size_t p = rng() % (sparse.size() - 1);
        sparse[p] = sparse[p + 1] = ' ';
      }
      ExpectSameWrapAround(sparse, 76, rng, "full with three pairs, " + at);
    }
  }
}

TEST(TextAreaWrap, AgreesWithTheReferenceOnRandomTexts) {
  std::mt19937 rng(1306);
  for (int round = 0; round < 3000; ++round) {
    const int w = 2 + static_cast<int>(rng() % 14);
    const int lines = 1 + static_cast<int>(rng() % 12);
    const int longest = 1 + static_cast<int>(rng() % (w + 2));
    const int gap = 1 + static_cast<int>(rng() % 4);
    const bool blank_end = rng() % 3 == 0;
    std::string s = texts::Mixed(lines, w, static_cast<uint32_t>(rng()), longest, gap, blank_end);
    // Now and then a partial last line, as the operations allow.
    if (rng() % 5 == 0) s.resize(s.size() - rng() % w);
    ExpectSameWrapAround(
        s, w, rng,
        "round " + std::to_string(round) + " w " + std::to_string(w) + ": \"" + s + "\"");
  }
}

TEST(TextAreaWrap, MovesEveryWordThatFitsOnALongRun) {
  // Pairs of blanks only at the very end: each line's last word moves, and
  // everything after it goes along, as in the reference.
  std::string s = texts::Full(30, 20, 7);
  s.replace(s.size() - 20, 20, std::string(20, ' '));
  ExpectSameWrap(Bytes(s), 20, 0, "pairs only in the last line");
  Text t = Bytes(s);
  WordWrap(t, 20, nullptr, nullptr);
  EXPECT_NE(std::string(t.begin(), t.end()), s) << "the words moved";
}

// A wrapped text edited as the field edits it, then wrapped again knowing
// what was edited: the same text and cursor as a pass over all of it, and
// every change inside the changed span.
TEST(TextAreaWrap, APassToldWhatWasEditedAgreesWithAFullPass) {
  std::mt19937 rng(2612);
  for (int round = 0; round < 4000; ++round) {
    const bool big = round % 10 == 0;
    const int w = big ? 76 : 2 + static_cast<int>(rng() % 14);
    const int lines = big ? 200 : 1 + static_cast<int>(rng() % 12);
    std::string s;
    switch (rng() % 4) {
      case 0:
        s = texts::Mixed(lines, w, static_cast<uint32_t>(rng()), 1 + rng() % (w + 2), 1 + rng() % 4,
                         rng() % 3 == 0);
        break;
      case 1: s = texts::Full(lines, w, static_cast<uint32_t>(rng())); break;
      case 2: s = texts::BlankLastColumn(lines, w, static_cast<uint32_t>(rng())); break;
      default: s = texts::ShortWords(lines, w, static_cast<uint32_t>(rng())); break;
    }
    Text base = Bytes(s);
    WordWrap(base, w, nullptr, nullptr);
    Text edited = base;
    WrapSince since;
    const long n = static_cast<long>(edited.size());
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits; ++e) {
      const long p = static_cast<long>(rng() % n);
      Span span;
      switch (rng() % 4) {
        case 0:  // a character or a blank inserted
          if (InsertBlank(edited, p, &span)) {
            edited[p] = rng() % 4 == 0 ? ' ' : 'q';
            span.Add(p, p);
          }
          since.Edit(span, false);
          break;
        case 1:  // a character typed over
          edited[p] = 'q';
          since.Edit(Span{p, p}, false);
          break;
        case 2:  // a blank typed over
          edited[p] = ' ';
          since.Edit(Span{p, p}, true);
          break;
        default:
          DeleteAt(edited, p, &span);
          since.Edit(span, true);
          break;
      }
    }
    Text full = edited, told = edited;
    long full_cursor = static_cast<long>(rng() % n), told_cursor = full_cursor;
    Span told_span;
    WordWrap(full, w, &full_cursor, nullptr);
    WordWrap(told, w, &told_cursor, &told_span, &since);
    const std::string what = "round " + std::to_string(round) + ": \"" +
                             std::string(edited.begin(), edited.end()) + "\"";
    ASSERT_EQ(std::string(told.begin(), told.end()), std::string(full.begin(), full.end())) << what;
    ASSERT_EQ(told_cursor, full_cursor) << what;
    for (long i = 0; i < n; ++i) {
      if (told[i] != edited[i]) {
        ASSERT_TRUE(told_span.first <= i && i <= told_span.last) << what << " at " << i;
      }
    }
  }
}

}  // namespace
}  // namespace tq::text_area
