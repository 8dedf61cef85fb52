// libfaketime, found once when the build is configured (package faketime):
// preloaded into a program under test, it lets the program's clock start
// at a given moment or run faster.
#pragma once

#include <string>

namespace tq::pty {

// The library's path, or the empty string when it was not found.
std::string FaketimeLibrary();

// A sanitizer build checks that its runtime is the first library loaded;
// with libfaketime preloaded it comes second, so this goes into the
// child's ASAN_OPTIONS.
inline constexpr const char* kAsanAfterPreload = "verify_asan_link_order=0";

// Set (to 1) in the child's environment: libfaketime then leaves the times
// of stat() alone. Its stat wrappers take and give back a semaphore of its
// own, which is already torn down when the leak check of a sanitizer build
// runs at the very end of the process; the check's symbolizer stats every
// loaded library, and the wrapper's sem_post then aborts the process
// ("The futex facility returned an unexpected error code") in place of the
// leak report. The programs under test never read a file's times.
inline constexpr const char* kRealFileTimes = "NO_FAKE_STAT";

}  // namespace tq::pty
