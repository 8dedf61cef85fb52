// The word-wrap pass in one sweep over the text.
//
// A word moved to the next line gets blanks inserted in front of it, one at
// a time as in insert mode: each takes the first blank of the first pair of
// blanks after the word, or the text's last character when that is a blank
// and no pair is left. Carried out line by line, every move shifts the text
// up to that pair, and a line without room costs a search to the end of the
// text and an undo: quadratic in the lines on a full text.
//
// Here the text after the lines already settled is read as a stream: first
// the characters still to be put down (the words moved on and what they
// pushed aside), then the text not yet read, which is still in place. The
// blanks the moves owe are taken out of the stream where it reaches them,
// so each character is put down once per pass, and whether a move has room
// is answered by a running count of the pairs of blanks left in the stream.
// Once nothing is owed the rest of the text is in place again and the sweep
// only looks at the lines' last columns.
#include <algorithm>
#include <cstring>
#include <vector>

#include "screen/text_area_ops.h"
#include "screen/text_area_pairs.h"

namespace tq::text_area {

namespace {

using pairs::FirstPair;
using pairs::PairsIn;

// A queue of characters that also takes characters at its front, and
// knows where the pairs of blanks inside it start. Storage is taken only
// when a word actually moves. Characters come and go in runs, copied a
// run at a time: a cascade passes the rest of the text through it.
class CharQueue {
  // Runs shorter than this go a character at a time, which costs them less.
  static constexpr long kShortRun = 16;

 public:
  bool empty() const { return size_ == 0; }
  long size() const { return static_cast<long>(size_); }
  long pairs() const { return static_cast<long>(pair_starts_.size() - first_pair_); }
  // Where the first pair inside starts, counted from the front (pairs() > 0).
  long first_pair() const { return pair_starts_[first_pair_] - base_; }
  uint8_t front() const { return At(0); }
  uint8_t back() const { return At(size_ - 1); }
  uint8_t pop_front() {
    const uint8_t c = At(0);
    if (pairs() > 0 && pair_starts_[first_pair_] == base_ && ++first_pair_ == pair_starts_.size()) {
      pair_starts_.clear();
      first_pair_ = 0;
    }
    head_ = (head_ + 1) & mask_;
    --size_;
    ++base_;
    return c;
  }
  // The first n characters into out.
  void pop_front(uint8_t* out, long n) {
    if (n >= kShortRun) {
      PopRun(out, n);
      return;
    }
    for (long i = 0; i < n; ++i) out[i] = pop_front();
  }
  void push_back(const uint8_t* first, const uint8_t* last) {
    const long n = last - first;
    if (n >= kShortRun) {
      PushRun(first, n);
      return;
    }
    Reserve(size_ + static_cast<size_t>(n));
    for (; first != last; ++first) {
      if (size_ && IsBlank(*first) && IsBlank(back())) {
        pair_starts_.push_back(base_ + static_cast<long>(size_) - 1);
      }
      buf_[(head_ + size_) & mask_] = *first;
      ++size_;
    }
  }
  // A word (no blanks) goes in front, in its order.
  void push_word_front(const uint8_t* first, const uint8_t* last) {
    Reserve(size_ + static_cast<size_t>(last - first));
    while (last != first) {
      head_ = (head_ + mask_) & mask_;
      buf_[head_] = *--last;
      ++size_;
      --base_;
    }
  }
  void clear() {
    head_ = size_ = 0;
    pair_starts_.clear();
    first_pair_ = 0;
  }

 private:
  uint8_t At(size_t i) const { return buf_[(head_ + i) & mask_]; }
  void Reserve(size_t n) {
    if (n > buf_.size()) Grow(n);
  }
  __attribute__((noinline)) void Grow(size_t n) {
    size_t cap = buf_.empty() ? 128 : buf_.size();
    while (cap < n) cap *= 2;
    std::vector<uint8_t> bigger(cap);
    if (size_ > 0) {
      const size_t first = std::min(size_, buf_.size() - head_);
      std::memcpy(bigger.data(), buf_.data() + head_, first);
      std::memcpy(bigger.data() + first, buf_.data(), size_ - first);
    }
    buf_.swap(bigger);
    head_ = 0;
    mask_ = cap - 1;
  }
  __attribute__((noinline)) void PopRun(uint8_t* out, long n) {
    const size_t count = static_cast<size_t>(n);
    const size_t first = std::min(count, buf_.size() - head_);
    std::memcpy(out, buf_.data() + head_, first);
    std::memcpy(out + first, buf_.data(), count - first);
    head_ = (head_ + count) & mask_;
    size_ -= count;
    base_ += n;
    LeftBefore();
  }
  __attribute__((noinline)) void PushRun(const uint8_t* first, long n) {
    Reserve(size_ + static_cast<size_t>(n));
    const long at = base_ + static_cast<long>(size_);  // the number of *first
    if (size_ && IsBlank(*first) && IsBlank(back())) pair_starts_.push_back(at - 1);
    for (long i = pairs::FirstPair(first, 0, n - 1); i < n - 1;
         i = pairs::FirstPair(first, i + 1, n - 1)) {
      pair_starts_.push_back(at + i);
    }
    const size_t tail = (head_ + size_) & mask_;
    const size_t count = static_cast<size_t>(n);
    const size_t part = std::min(count, buf_.size() - tail);
    std::memcpy(buf_.data() + tail, first, part);
    std::memcpy(buf_.data(), first + part, count - part);
    size_ += count;
  }
  // The pairs whose first character left are no longer inside.
  void LeftBefore() {
    while (first_pair_ < pair_starts_.size() && pair_starts_[first_pair_] < base_) ++first_pair_;
    if (first_pair_ == pair_starts_.size()) {
      pair_starts_.clear();
      first_pair_ = 0;
    }
  }

  std::vector<uint8_t> buf_;  // a power of two long
  size_t mask_ = 0;
  size_t head_ = 0;
  size_t size_ = 0;
  // Each character has a number that stays with it: the front's is base_.
  long base_ = 0;
  std::vector<long> pair_starts_;  // numbers of the pairs' first characters, in order
  size_t first_pair_ = 0;          // those before it have left
};

// Pairs of blanks that start in the unread text t[from, size - 1), counted
// only as far as a question needs: the text there is as it was read.
class PairCount {
 public:
  explicit PairCount(const Text& t) : t_(t.data()), end_(static_cast<long>(t.size()) - 1) {}

  // The count now starts at `from` (never earlier than before).
  void StartAt(long from) {
    if (from <= from_) return;
    if (from <= scanned_) {
      // None of the counted pairs starts before first_.
      if (found_ > 0 && from > first_) {
        found_ -= PairsIn(t_, first_, from);
        first_ = from;
      }
    } else {
      scanned_ = from;
      found_ = 0;
    }
    from_ = from;
  }
  // The text from `from` on is no longer as it was counted.
  void Restart(long from) { from_ = scanned_ = from, found_ = 0; }
  // Whether no pair starts at or after the start.
  bool None() { return !AtLeast(1); }
  // Whether at least k pairs start at or after the start.
  bool AtLeast(long k) {
    while (found_ < k && scanned_ < end_) {
      const long p = FirstPair(t_, scanned_, end_);
      if (p == end_) {
        scanned_ = end_;
        break;
      }
      if (found_++ == 0) first_ = p;
      scanned_ = p + 1;
    }
    return found_ >= k;
  }

 private:
  const uint8_t* t_;
  const long end_;  // the last position a pair can start at, plus one
  long from_ = 0;
  long scanned_ = 0;  // pairs in [from_, scanned_) are counted
  long found_ = 0;
  long first_ = 0;  // none of them starts before it (the first one, when first found)
};

class WrapSweep {
 public:
  explicit WrapSweep(Text& t)
      : t_(t), n_(static_cast<long>(t.size())), last_blank_(n_ > 0 && IsBlank(t[n_ - 1])) {}

  // Puts the text down up to and including position `end`.
  void Settle(long end) {
    while (!InPlace() && out_ <= end) {
      const long run = FreeRun(end + 1 - out_);
      if (run > 0) PutRun(run);
      else PutNext();
    }
    if (InPlace()) out_ = read_ = end + 1;  // all in place: the stream starts after `end`
  }

  // Whether the stream after the settled text can give up `count` blanks
  // more than it owes: one for each pair of blanks in it, and its last
  // character, the text's, when that is a blank.
  bool HasRoom(long count) {
    long have = last_blank_ ? 1 : 0;
    if (!InPlace()) {
      have += held_.pairs();
      if (!held_.empty() && IsBlank(held_.back()) && read_ < n_ && IsBlank(t_[read_])) ++have;
    }
    source_pairs_.StartAt(read_);
    return source_pairs_.AtLeast(owed_ + count - have);
  }

  // Whether no word after the settled text can move any more: all of it is
  // in place and it has no blank to give up.
  bool NoRoomLeft() {
    if (!InPlace() || last_blank_) return false;
    source_pairs_.StartAt(read_);
    return source_pairs_.None();
  }

  // The word at [s, end], the end of the settled text, moves on: blanks take
  // its place and the stream owes as many.
  void MoveOn(long s, long end) {
    held_.push_word_front(t_.data() + s, t_.data() + end + 1);
    std::fill(t_.begin() + s, t_.begin() + end + 1, ' ');
    owed_ += end - s + 1;
    changed_.Add(s, end);
  }

  // Puts down the rest of what is owed; blanks still owed at the end of the
  // text fall off it (the text's last character, a blank).
  const Span& Finish() {
    while (!InPlace() && out_ < n_) {
      const long run = FreeRun(n_ - out_);
      if (run > 0) PutRun(run);
      else PutNext();
    }
    held_.clear();
    owed_ = 0;
    return changed_;
  }

  bool AllInPlace() const { return InPlace(); }
  const Span& changed() const { return changed_; }

 private:
  bool InPlace() const { return owed_ == 0; }

  bool StreamEmpty() const { return held_.empty() && read_ >= n_; }
  uint8_t Front() const { return held_.empty() ? t_[read_] : held_.front(); }
  uint8_t Pop() {
    if (!held_.empty()) return held_.pop_front();
    const uint8_t c = t_[read_];
    ReadTo(read_ + 1);
    return c;
  }
  // The unread text starts at `to` now; the pairs it had before are counted
  // off before anything is written there.
  void ReadTo(long to) {
    source_pairs_.StartAt(to);
    read_ = to;
  }

  // How many of the stream's next characters (at most `limit`) go down as
  // they are: none of them starts a pair of blanks, so nothing owed is
  // taken out among them.
  long FreeRun(long limit) {
    if (held_.pairs() > 0) return std::min(limit, held_.first_pair());
    const long h = held_.size();
    if (h > 0 && IsBlank(held_.back()) && read_ < n_ && IsBlank(t_[read_])) {
      return std::min(limit, h - 1);
    }
    if (read_ >= n_) return std::min(limit, h);
    if (next_pair_ < read_) next_pair_ = FirstPair(t_.data(), read_, n_ - 1);
    return std::min(limit, h + (next_pair_ < n_ - 1 ? next_pair_ : n_) - read_);
  }

  // Puts down the next `run` characters of the stream, none of them taken
  // out: the held ones, then the unread text, shifted right as far as
  // is owed. Unread characters that land under the run are held first.
  void PutRun(long run) {
    const long h = held_.size();
    const long used = std::max(0L, run - h);  // unread characters put down
    const long keep_from = read_ + used, keep_to = out_ + run;
    const long from = read_;
    ReadTo(std::max(keep_to, read_ + used));
    if (keep_to > keep_from) held_.push_back(t_.data() + keep_from, t_.data() + keep_to);
    if (used > 0) std::memmove(t_.data() + out_ + h, t_.data() + from, static_cast<size_t>(used));
    held_.pop_front(t_.data() + out_, std::min(run, h));
    changed_.Add(out_, out_ + run - 1);
    out_ += run;
  }

  void PutNext() {
    // The character at out_ may not have been read yet: keep it.
    if (read_ == out_) {
      held_.push_back(t_.data() + read_, t_.data() + read_ + 1);
      ReadTo(read_ + 1);
    }
    uint8_t c = 0;
    for (;;) {
      c = Pop();
      const bool pair = IsBlank(c) && !StreamEmpty() && IsBlank(Front());
      if (!pair || owed_ == 0) break;
      --owed_;  // the first blank of a pair is taken out
    }
    t_[out_] = c;
    changed_.Add(out_, out_);
    ++out_;
    if (InPlace()) {
      // What is held belongs just before the unread text: put it there.
      source_pairs_.Restart(out_);
      const long from = out_;
      const long h = held_.size();
      held_.pop_front(t_.data() + out_, h);
      out_ += h;
      changed_.Add(from, out_ - 1);
      read_ = out_;
      next_pair_ = -1;  // the text in place from here on is no longer as read
    }
  }

  Text& t_;
  const long n_;
  const bool last_blank_;  // the stream's last character stays the text's
  long out_ = 0;           // positions below are settled
  long read_ = 0;          // text not yet read into the stream starts here
  CharQueue held_;
  long owed_ = 0;
  PairCount source_pairs_{t_};
  long next_pair_ = -1;  // first pair of blanks in the unread text, once looked for
  Span changed_;
};

}  // namespace

void WordWrap(Text& t, int w, long* cursor, Span* changed, const WrapSince* since) {
  if (w <= 1) return;
  if (since && since->edited.empty()) return;  // a wrapped text, untouched
  const long lines = static_cast<long>(t.size()) / w;
  // Lines before the first edited one hold what a pass left, and with no
  // more room after them than then, their words stay: the pass starts at
  // the edited line.
  const long first_line = since && !since->room_grew ? since->edited.first / w : 0;
  WrapSweep sweep(t);
  for (long line = first_line; line + 1 < lines; ++line) {
    const long begin = line * w;
    // Past the edits and the moves, with nothing owed, the text is what a
    // pass left and has the room it had then: no word moves from here on.
    if (since && sweep.AllInPlace() && begin > std::max(since->edited.last, sweep.changed().last))
      break;
    const long end = begin + w - 1;  // the line's last column
    sweep.Settle(end);
    if (IsBlank(t[end])) continue;
    long s = end;
    while (s > begin && !IsBlank(t[s - 1])) --s;
    // A word filling the whole line, or one that runs on from the line
    // before, stays where it is.
    if (s == begin) continue;
    const long count = end - s + 1;
    if (!sweep.HasRoom(count)) {  // never leave a word split between two lines
      // Room only shrinks further on: once there is none, the pass is done.
      if (sweep.NoRoomLeft()) break;
      continue;
    }
    sweep.MoveOn(s, end);
    if (cursor && *cursor >= s && *cursor <= end + 1) *cursor += count;
  }
  const Span& moved = sweep.Finish();
  if (changed) changed->Add(moved.first, moved.last);
}

}  // namespace tq::text_area
