// The terminal's input as the program sees it through the reader: read by
// the program itself while it waits, by the thread while it is busy. A
// pipe stands in for the terminal. What must hold either way: bytes typed
// while the program is held keep the times they came (two keys typed 40 ms
// apart are two reads, not one), nothing is lost or reordered across the
// hand-overs, and the end of the input is seen.
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "terminal/drivers/terminal_reader.h"

namespace {

int64_t MonotonicMicros() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe2(in_, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(wake_, O_CLOEXEC | O_NONBLOCK), 0);
    reading_ = true;
    reader_ =
        std::make_unique<tq::TerminalReader>(in_[0], wake_[1], reading_, MonotonicMicros(), false);
    ASSERT_TRUE(reader_->Start());
  }
  void TearDown() override {
    reader_.reset();
    for (int fd : {in_[0], in_[1], wake_[0], wake_[1]}) {
      if (fd >= 0) close(fd);
    }
  }
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(in_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // The program's wait, as the console does it: until bytes are queued or
  // the time is up.
  void WaitForInput(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (reader_->QueuedBytes() == 0 && !reader_->HungUp() &&
           std::chrono::steady_clock::now() < end) {
      std::vector<pollfd> fds{{wake_[0], POLLIN, 0}};
      reader_->Wait(fds, 50);
      char drain[64];
      while (read(wake_[0], drain, sizeof drain) > 0) {
      }
    }
  }
  std::vector<tq::StampedBytes> TakeAll() {
    std::vector<tq::StampedBytes> all;
    for (tq::StampedBytes b; reader_->Take(1024, &b);) all.push_back(b);
    return all;
  }

  int in_[2] = {-1, -1};
  int wake_[2] = {-1, -1};
  std::atomic<bool> reading_{false};
  std::unique_ptr<tq::TerminalReader> reader_;
};

// Keys typed 40 ms apart while the program is held for 120 ms, after
// waits in which it read the terminal itself, come as two reads stamped
// about 40 ms apart: the thread has taken the terminal over.
TEST_F(ReaderTest, KeysTypedWhileBusyKeepTheirTimes) {
  std::string typed;
  for (int round = 0; round < 3; ++round) {
    Type("k");  // the key the program wakes for
    WaitForInput(2000);
    for (const tq::StampedBytes& b : TakeAll()) typed += b.bytes;
    // Busy: no wait, no look at the input.
    std::thread typist([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      Type("\x1b");
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      Type("[");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    typist.join();
    const std::vector<tq::StampedBytes> got = TakeAll();
    ASSERT_EQ(got.size(), 2u) << "round " << round << ": the two keys came as one read";
    EXPECT_EQ(got[0].bytes, "\x1b");
    EXPECT_EQ(got[1].bytes, "[");
    EXPECT_GE(got[1].at_ms - got[0].at_ms, 25) << "round " << round;
    typed += got[0].bytes + got[1].bytes;
  }
  EXPECT_EQ(typed, "k\x1b[k\x1b[k\x1b[");
}

// A CatchUp sees everything typed before it, whoever holds the terminal,
// and the bytes stay in order across the hand-overs.
TEST_F(ReaderTest, CatchUpSeesAllTypedBeforeItInOrder) {
  std::string typed, got;
  for (int i = 0; i < 40; ++i) {
    const std::string key(1, static_cast<char>('a' + i % 26));
    typed += key;
    Type(key);
    if (i % 3 == 0) WaitForInput(2000);  // the program reads it itself, or is handed it
    if (i % 5 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // busy
    ASSERT_TRUE(reader_->CatchUp(2000));
    for (const tq::StampedBytes& b : TakeAll()) got += b.bytes;
    ASSERT_EQ(got, typed) << "after key " << i;
  }
}

// The end of the input is seen while the program waits and while it is
// busy.
TEST_F(ReaderTest, TheEndOfTheInputIsSeen) {
  Type("x");
  WaitForInput(2000);  // the program holds the input from here
  EXPECT_EQ(TakeAll().size(), 1u);
  close(in_[1]);
  in_[1] = -1;
  WaitForInput(2000);
  EXPECT_TRUE(reader_->HungUp());
}

}  // namespace
