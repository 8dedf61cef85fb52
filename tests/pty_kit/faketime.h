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

}  // namespace tq::pty
