// The signals the test run itself was started with ignored: a shell starts
// a background job with SIGINT and SIGQUIT ignored, nohup leaves SIGHUP
// ignored, and an ignored signal stays ignored across fork and exec. A
// program the tests start is to meet the signals as a user's shell gives
// them, so the launchers put these back to the default in the child before
// exec; a signal a test ignores on purpose (one that was not ignored at
// the start) still reaches the program ignored.
#pragma once

#include <signal.h>

namespace tq::testing {

// Taken before main, before any test has changed a disposition.
inline const sigset_t kIgnoredAtStart = [] {
  sigset_t ignored;
  sigemptyset(&ignored);
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) sigaddset(&ignored, sig);
  }
  return ignored;
}();

// In the child between fork and exec (sigaction only: safe there).
inline void ResetIgnoredAtStart() {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig)
    if (sigismember(&kIgnoredAtStart, sig) == 1) sigaction(sig, &byDefault, nullptr);
}

}  // namespace tq::testing
