#include "terminal/drivers/terminal_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <system_error>

namespace tq {

TerminalReader::TerminalReader(int in_fd, int wake_fd, const std::atomic<bool>& reading,
                               int64_t epoch_us, bool linux_console)
    : in_fd_(in_fd),
      wake_fd_(wake_fd),
      reading_(reading),
      epoch_us_(epoch_us),
      linux_(linux_console) {}

TerminalReader::~TerminalReader() { Stop(); }

bool TerminalReader::Start() {
  if (poke_read_ >= 0) return true;
  int poke[2];
  if (pipe2(poke, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  poke_read_ = poke[0];
  poke_write_ = poke[1];
  busy_timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  if (busy_timer_ < 0) return false;
  // The handlers run on the program's thread, never here: the thread is
  // born with every signal held but SIGTTIN (a read from the background
  // then stops the program as it would without the thread, where a held
  // SIGTTIN would make it fail) and the faults, which cannot wait.
  sigset_t held, previous;
  sigfillset(&held);
  for (int sig : {SIGTTIN, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP}) sigdelset(&held, sig);
  pthread_sigmask(SIG_BLOCK, &held, &previous);
  bool started = true;
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error& e) {
    errno = e.code().value();
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return started;
}

void TerminalReader::Stop() {
  if (poke_write_ < 0) return;
  stopping_ = true;  // the program reads no more either
  if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // a fatal error on the thread itself: the process ends
  } else if (thread_.joinable()) {
    stopping_ = true;
    Poke();
    thread_.join();
  }
  close(poke_read_);
  close(poke_write_);
  poke_read_ = poke_write_ = -1;
  if (busy_timer_ >= 0) close(busy_timer_);
  busy_timer_ = -1;
}

int TerminalReader::Wait(std::vector<pollfd>& fds, int timeout_ms) {
  bool mine = false;
  {
    const std::lock_guard own(read_mutex_);
    waiting_ = true;
    mine = program_reads_ && CanRead();
    if (program_reads_ && !mine) {
      // Nothing may be read now (the terminal given back, the queue full):
      // the thread, which waits that out, takes the input.
      program_reads_ = false;
      Poke();
    }
  }
  if (mine) {
    SetBusyTimer(false);
    fds.push_back({in_fd_, POLLIN, 0});
  }
  const int n = poll(fds.data(), fds.size(), timeout_ms);
  bool readable = false;
  if (mine) {
    readable = n > 0 && (fds.back().revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
    fds.pop_back();
  }
  bool busy = false;
  {
    const std::lock_guard own(read_mutex_);
    waiting_ = false;
    if (readable && program_reads_) ReadAsProgram(true);
    busy = program_reads_;
  }
  if (busy) SetBusyTimer(true);
  return n;
}

void TerminalReader::ReadWhatCame() {
  const std::lock_guard own(read_mutex_);
  if (program_reads_) ReadAsProgram(false);
}

bool TerminalReader::CanRead() {
  if (!reading_.load() || stopping_.load()) return false;
  const std::lock_guard lock(mutex_);
  return !hung_up_ && queued_bytes_ < kMaxQueuedBytes;
}

void TerminalReader::ReadAsProgram(bool readable) {
  char buf[4096];
  for (bool more = true; more && CanRead();) {
    if (!readable) {
      pollfd fd{in_fd_, POLLIN, 0};
      if (poll(&fd, 1, 0) <= 0 || !(fd.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) return;
    }
    readable = false;
    const int64_t at = NowMs();
    const ssize_t got = read(in_fd_, buf, sizeof buf);
    const int read_errno = errno;
    Queue(buf, got, read_errno, at, got > 0 ? ConsoleMods() : 0);
    // A full buffer may have left more behind.
    more = got == static_cast<ssize_t>(sizeof buf);
  }
}

void TerminalReader::SetBusyTimer(bool armed) {
  itimerspec when{};
  if (armed) when.it_value.tv_nsec = static_cast<long>(kBusyMs) * 1000000;
  timerfd_settime(busy_timer_, 0, &when, nullptr);
}

int TerminalReader::ConsoleMods() const {
  if (!linux_) return 0;
  // The modifiers held now belong to the bytes just read (Ctrl-Enter).
  char state = 6;  // TIOCL_GETSHIFTSTATE
  return ioctl(in_fd_, TIOCLINUX, &state) == 0 ? static_cast<unsigned char>(state) : 0;
}

bool TerminalReader::Queue(const char* bytes, ssize_t got, int read_errno, int64_t at, int mods) {
  const bool again = got < 0 && (read_errno == EINTR || read_errno == EAGAIN);
  const std::lock_guard lock(mutex_);
  in_flight_ = false;
  if (got > 0) {
    queue_.push_back({std::string(bytes, static_cast<size_t>(got)), at, mods});
    queued_bytes_ += static_cast<size_t>(got);
  } else if (!again) {
    hung_up_ = true;
  }
  return !again;
}

bool TerminalReader::Take(size_t max_bytes, StampedBytes* out) {
  const std::lock_guard lock(mutex_);
  if (queue_.empty() || max_bytes == 0) return false;
  StampedBytes& front = queue_.front();
  if (front.bytes.size() <= max_bytes) {
    *out = std::move(front);
    queue_.pop_front();
  } else {
    out->bytes.assign(front.bytes, 0, max_bytes);
    out->at_ms = front.at_ms;
    out->console_mods = front.console_mods;
    front.bytes.erase(0, max_bytes);
  }
  queued_bytes_ -= out->bytes.size();
  return true;
}

int64_t TerminalReader::QuietUntil(int64_t now_ms) {
  const std::lock_guard lock(mutex_);
  if (!queue_.empty()) return std::min(now_ms, queue_.front().at_ms);
  if (in_flight_) return std::min(now_ms, in_flight_ms_);
  return now_ms;
}

size_t TerminalReader::QueuedBytes() {
  const std::lock_guard lock(mutex_);
  return queued_bytes_;
}

bool TerminalReader::HungUp() {
  const std::lock_guard lock(mutex_);
  return hung_up_ && queue_.empty();
}

int64_t TerminalReader::NowMs() const {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const int64_t us = static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
  return (us - epoch_us_) / 1000;
}

bool TerminalReader::CatchUp(int timeout_ms) {
  if (!thread_.joinable()) return true;
  {
    const std::lock_guard own(read_mutex_);
    if (program_reads_) {
      ReadAsProgram(false);
      return true;
    }
  }
  // Every byte is in the terminal, being read or queued. With none in the
  // terminal and none being read, the queue holds all there was: no round
  // trip to the thread (two switches of the processor at every key).
  int unread = 0;
  if (ioctl(in_fd_, FIONREAD, &unread) == 0 && unread == 0) {
    const std::lock_guard lock(mutex_);
    if (!in_flight_) return true;
  }
  const uint64_t want = requested_.fetch_add(1) + 1;
  Poke();
  std::unique_lock lock(mutex_);
  return answered_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                               [&] { return answered_ >= want; });
}

void TerminalReader::Poke() {
  const char b = 1;
  while (write(poke_write_, &b, 1) < 0 && errno == EINTR) {
  }
}

void TerminalReader::Answer(uint64_t request) {
  const std::lock_guard lock(mutex_);
  answered_ = std::max(answered_, request);
  answered_cv_.notify_all();
}

void TerminalReader::Run() {
  char buf[4096];
  for (;;) {
    if (stopping_.load()) return;
    const uint64_t request = requested_.load();
    bool full = false;
    bool owed = false;  // a CatchUp waits for its answer
    {
      const std::lock_guard lock(mutex_);
      full = queued_bytes_ >= kMaxQueuedBytes;
      owed = answered_ < request;
    }
    pollfd fds[2] = {{in_fd_, POLLIN, 0}, {poke_read_, POLLIN, 0}};
    // While the terminal is not ours, or the program has not caught up,
    // the bytes stay in the terminal.
    if (full || !reading_.load()) {
      Answer(request);
      if (poll(&fds[1], 1, 10) > 0) DrainPokes();
      continue;
    }
    bool program_reads = false;
    {
      const std::lock_guard own(read_mutex_);
      program_reads = program_reads_;
    }
    if (program_reads) {
      // A CatchUp asked before the program took the input is answered by
      // the program's own reads now.
      if (owed) Answer(request);
      AwaitTakeOver();
      continue;
    }
    // With no one asking, the look for more before the wait is spared: a
    // CatchUp made meanwhile pokes the wait.
    int n = owed ? poll(fds, 2, 0) : 0;
    if (n == 0) {
      // Nothing more to read: whoever asked now has all there was.
      if (owed) Answer(request);
      n = poll(fds, 2, -1);
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents & POLLIN) DrainPokes();
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
    // The terminal was given back while the poll waited: what has come is
    // the shell's.
    if (!reading_.load() || stopping_.load()) continue;
    // The bytes came when the poll woke for them.
    const int64_t at = NowMs();
    {
      const std::lock_guard lock(mutex_);
      in_flight_ = true;
      in_flight_ms_ = at;
    }
    const ssize_t got = read(in_fd_, buf, sizeof buf);
    const int read_errno = errno;
    if (!Queue(buf, got, read_errno, at, got > 0 ? ConsoleMods() : 0)) continue;
    if (got > 0) {
      // The program waits: it takes the input back with these bytes.
      const std::lock_guard own(read_mutex_);
      if (waiting_) program_reads_ = true;
    }
    const char b = 1;
    [[maybe_unused]] const ssize_t w = write(wake_fd_, &b, 1);  // full: already awake
    if (got <= 0) {  // the terminal hung up: nothing more will come
      Answer(requested_.load());
      return;
    }
  }
}

void TerminalReader::AwaitTakeOver() {
  pollfd fds[2] = {{busy_timer_, POLLIN, 0}, {poke_read_, POLLIN, 0}};
  if (poll(fds, 2, -1) <= 0) return;  // a signal: the loop looks again
  if (fds[1].revents & POLLIN) DrainPokes();
  if (!(fds[0].revents & POLLIN)) return;
  uint64_t expirations = 0;
  [[maybe_unused]] const ssize_t n = read(busy_timer_, &expirations, sizeof expirations);
  // The program may have gone back to its wait meanwhile: it keeps the input.
  const std::lock_guard own(read_mutex_);
  if (!waiting_) program_reads_ = false;
}

void TerminalReader::DrainPokes() {
  char buf[64];
  while (read(poke_read_, buf, sizeof buf) > 0) {
  }
}

}  // namespace tq
