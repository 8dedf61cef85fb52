// A printer command that misbehaves on purpose, for the screen tests of the
// waits on a printer. It copies its standard input to the end of OUT, notes
// its process id in OUT.pid (and adds it as a line to OUT.runs) and whether
// it could open a terminal in OUT.tty ("none" or "tty"). A job shorter than
// N bytes is simply taken; after the first N bytes of a longer one (with N
// 0, before the first byte of any job):
//   test_printer OUT stall N      reads no more, says so on standard error
//                                 (its process id in OUT.stalled), and
//                                 waits to be ended by a signal
//   test_printer OUT pause N MS   as stall, but goes on reading after MS
//                                 milliseconds
//   test_printer OUT stop N       stops itself (SIGSTOP), then goes on
//   test_printer OUT exit N       says "out of paper" on standard error and
//                                 exits with status 1 (also for a short job)
//   test_printer OUT slow N MS    goes on reading N bytes a read, with a
//                                 pause of MS milliseconds after each
//   test_printer OUT linger MS    takes the whole job, then ends MS
//                                 milliseconds after its end of input
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t w = ::write(fd, data, size);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) std::exit(1);
    data += w;
    size -= static_cast<size_t>(w);
  }
}

void Note(const std::string& path, const std::string& text, int how = O_TRUNC) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | how | O_CLOEXEC, 0644);
  if (fd < 0) std::exit(1);
  WriteAll(fd, text.data(), text.size());
  ::close(fd);
}

void Say(const char* text) { WriteAll(2, text, std::strlen(text)); }

void SleepMs(long ms) {
  const timespec pause{ms / 1000, (ms % 1000) * 1000000};
  ::nanosleep(&pause, nullptr);
}

// How fast a copy goes: `chunk` bytes a read, with a pause of `pause_ms`
// after each.
struct Pace {
  long chunk = 4096;
  long pause_ms = 0;
};

// Copies up to `limit` bytes (all when negative). False at the end of
// input.
bool Copy(int out, long limit, Pace pace = {}) {
  std::vector<char> buf(static_cast<size_t>(pace.chunk));
  while (limit != 0) {
    const size_t want =
        limit < 0 ? buf.size() : std::min<size_t>(buf.size(), static_cast<size_t>(limit));
    const ssize_t n = ::read(0, buf.data(), want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) std::exit(1);
    if (n == 0) return false;
    WriteAll(out, buf.data(), static_cast<size_t>(n));
    if (limit > 0) limit -= n;
    if (pace.pause_ms > 0) SleepMs(pace.pause_ms);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string out_path = argv[1];
  const std::string mode = argv[2];
  const long n = std::atol(argv[3]);
  Note(out_path + ".pid", std::to_string(::getpid()));
  Note(out_path + ".runs", std::to_string(::getpid()) + "\n", O_APPEND);
  const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  Note(out_path + ".tty", tty >= 0 ? "tty" : "none");
  const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (out < 0) return 1;

  if (mode == "slow" && argc == 5) {
    Copy(out, -1, {.chunk = n, .pause_ms = std::atol(argv[4])});
    return 0;
  }
  if (mode == "linger") {
    Copy(out, -1);
    SleepMs(n);
    return 0;
  }
  // A job shorter than N bytes (the one-CR wake-up job) is simply taken.
  const bool more = Copy(out, n);
  if (!more && mode != "exit") return 0;
  if (mode == "stall" || (mode == "pause" && argc == 5)) {
    Note(out_path + ".stalled", std::to_string(::getpid()));
    Say(mode == "stall" ? "test printer: stalled\n" : "test printer: paused\n");
    if (mode == "stall")
      for (;;) ::pause();
    SleepMs(std::atol(argv[4]));
    Copy(out, -1);
    return 0;
  }
  if (mode == "stop") {
    ::raise(SIGSTOP);
    Copy(out, -1);
    return 0;
  }
  if (mode == "exit") {
    Say("\ntest printer: out of paper\nsecond line\n");
    return 1;
  }
  return 2;
}
