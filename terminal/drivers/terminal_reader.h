// The terminal's input, read as it arrives. A thread of its own does
// nothing but wait for the terminal's bytes, read them and stamp each read
// with the moment it came (the monotonic clock); the program takes them
// from the queue when it gets round to it. So the decoder's timeouts (a
// lone Esc, Esc Esc, CR LF) measure when the keys were typed, not when the
// program was free to look: a beep, a save's sync or a listing can hold the
// program without merging keys typed seconds apart.
//
// While the program waits for input it reads the terminal itself, as a
// program without the thread would: a key then wakes one thread, not two
// (the thread's read and its wake-up of the program cost more than the
// answer to most keys). Once the program has been busy for kBusyMs the
// thread takes the terminal over, so that what is typed while it is held
// is stamped as it comes; it hands the terminal back with the first bytes
// it reads while the program waits. Only the one holding the terminal
// reads it, so the bytes keep their order.
//
// The thread touches nothing but the terminal's input, its queue and the
// wake-up pipe; everything else (decoding, the screen, the signals) stays
// on the program's own thread. It reads only while the session says the
// terminal is held (TerminalSession::reading), so bytes typed after the
// terminal has been given back (a stop, a fatal signal) stay for the
// shell, and Stop ends it before the terminal is given back on the normal
// ways out.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tq {

// Bytes of one read and when they came.
struct StampedBytes {
  std::string bytes;
  int64_t at_ms = 0;     // from the reader's epoch
  int console_mods = 0;  // the Linux console's modifier state as they were read
};

class TerminalReader {
 public:
  // in_fd: the terminal; wake_fd: written to (one byte) after every read
  // of the thread's, so that a poll on its other end wakes up; reading:
  // the session's flag;
  // epoch_us: the monotonic time (microseconds) stamps are counted from.
  // linux_console: the console's modifier state is read with each read.
  TerminalReader(int in_fd, int wake_fd, const std::atomic<bool>& reading, int64_t epoch_us,
                 bool linux_console);
  ~TerminalReader();  // stops
  TerminalReader(const TerminalReader&) = delete;
  TerminalReader& operator=(const TerminalReader&) = delete;

  // Starts the thread (once; later calls do nothing). False, with errno
  // set, when it cannot be started.
  bool Start();
  // Ends the thread and waits for it (idempotent); what it has queued stays
  // to be taken. Nothing is read after it returns.
  void Stop();

  // Waits until the thread has read everything the terminal held when
  // called (at most timeout_ms): a look at the queue then sees all that was
  // typed before it, as a read of the terminal would. False on the timeout.
  bool CatchUp(int timeout_ms);

  // The program's wait for input: polls `fds` (their revents set as
  // poll sets them) and, while the program holds the terminal's input, the
  // terminal too, reading and queueing what it sent before returning.
  // Returns poll's result.
  int Wait(std::vector<pollfd>& fds, int timeout_ms);
  // While the program holds the terminal's input, reads what has come and
  // not been read yet (a decision on the clock needs all that came before
  // it); otherwise nothing.
  void ReadWhatCame();

  // Takes the oldest bytes, at most max_bytes of them (the rest of a read
  // keeps its stamp). False when none are queued.
  bool Take(size_t max_bytes, StampedBytes* out);
  // The time up to which nothing more has come than what is queued: the
  // stamp of the oldest bytes queued or being read, else now_ms.
  int64_t QuietUntil(int64_t now_ms);
  // Bytes read and not yet taken.
  size_t QueuedBytes();
  // The terminal hung up (a read found its end) and everything before it
  // has been taken.
  bool HungUp();

  // Bytes queued at most; beyond them the thread waits and the rest stays
  // in the terminal.
  static constexpr size_t kMaxQueuedBytes = 64 * 1024;
  // The program busy this long (not in Wait) with the terminal's input:
  // the thread takes it over. Bytes that came meanwhile are stamped when it
  // does, at most this late; the decoder's shortest time is 50 ms.
  static constexpr int kBusyMs = 2;

 private:
  void Run();
  int64_t NowMs() const;
  // Wakes the thread (to stop, or to answer CatchUp).
  void Poke();
  void DrainPokes();
  // The thread has read all there was at request number `request`.
  void Answer(uint64_t request);
  // The thread's turn while the program holds the input: it waits for the
  // busy timer (then takes the input over) or a poke.
  void AwaitTakeOver();
  // The program's read of the terminal it holds, read_mutex_ held.
  // readable: a poll has just found bytes or a hangup.
  void ReadAsProgram(bool readable);
  // Arms (busy) or disarms the timer after which the thread takes over.
  void SetBusyTimer(bool armed);
  // Queues one read's bytes, or marks the hangup; false when nothing came
  // and the read should be tried again.
  bool Queue(const char* bytes, ssize_t got, int read_errno, int64_t at, int mods);
  int ConsoleMods() const;
  // The terminal is held and there is room to queue.
  bool CanRead();

  const int in_fd_;
  const int wake_fd_;
  const std::atomic<bool>& reading_;
  const int64_t epoch_us_;
  const bool linux_;
  int poke_read_ = -1;  // Stop and CatchUp write, the thread polls
  int poke_write_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<uint64_t> requested_{0};  // CatchUp requests made
  int busy_timer_ = -1;                 // timerfd: the program has been busy kBusyMs

  // Guards program_reads_ and waiting_, and is held across the program's
  // reads of in_fd_. Only the thread changes program_reads_ (to true after
  // its read, to false before its next), so either reads alone.
  std::mutex read_mutex_;
  bool program_reads_ = false;  // the program holds the input, not the thread
  bool waiting_ = false;        // the program is in Wait
  std::thread thread_;

  std::mutex mutex_;  // guards everything below
  std::deque<StampedBytes> queue_;
  size_t queued_bytes_ = 0;
  bool in_flight_ = false;  // bytes found, being read
  int64_t in_flight_ms_ = 0;
  bool hung_up_ = false;
  uint64_t answered_ = 0;  // CatchUp requests answered
  std::condition_variable answered_cv_;
};

}  // namespace tq
