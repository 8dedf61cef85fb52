// A slow printer for the listing's screen tests: copies its standard input
// to the end of a file, at most CHUNK bytes a read, with a pause of MS
// milliseconds after each.
//   slow_sink OUT CHUNK MS
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const int out = ::open(argv[1], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (out < 0) return 1;
  const long chunk = std::atol(argv[2]);
  const long ms = std::atol(argv[3]);
  if (chunk <= 0 || ms < 0) return 2;
  std::vector<char> buf(static_cast<size_t>(chunk));
  for (;;) {
    const ssize_t n = ::read(0, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 1;
    if (n == 0) return 0;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buf.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return 1;
      done += w;
    }
    const timespec pause{ms / 1000, (ms % 1000) * 1000000};
    ::nanosleep(&pause, nullptr);
  }
}
