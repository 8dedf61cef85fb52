// Writing to the terminal when its descriptor was left non-blocking by
// another program: every byte must still arrive, in order.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "terminal/drivers/terminal_session.h"

namespace {

TEST(TerminalSession, WriteAllWaitsOnAFullNonBlockingTerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK), 0);

  // Fill the pipe to the brim, so the next write cannot go through at once.
  std::string prefill;
  for (const char chunk[512] = {};;) {
    const ssize_t n = write(fds[1], chunk, sizeof chunk);
    if (n <= 0) break;
    prefill.append(static_cast<size_t>(n), '\0');
  }
  ASSERT_FALSE(prefill.empty());

  std::string frame;
  for (int i = 0; frame.size() < 300000; ++i) frame += "row " + std::to_string(i) + "\r\n";

  std::atomic<bool> started{false};
  std::thread writer([&] {
    started = true;
    tq::session::WriteAll(fds[1], frame.data(), frame.size());
    close(fds[1]);  // the reader sees the end once WriteAll has returned
  });
  while (!started) std::this_thread::yield();

  std::string got;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0) continue;  // EINTR
    got.append(buf, static_cast<size_t>(n));
  }
  writer.join();
  close(fds[0]);

  ASSERT_EQ(got.size(), prefill.size() + frame.size());
  EXPECT_EQ(got.substr(prefill.size()), frame);
}

}  // namespace
