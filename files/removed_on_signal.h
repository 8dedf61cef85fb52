// Files that a signal ending the program removes on its way out, such as a
// temporary that is half written: the destructors that would remove it do
// not run when a signal kills. The path is copied when it is registered
// into a buffer of its own, so that the handler only calls unlink.
#pragma once

#include <string>

namespace tq {

class RemovedOnSignal {
 public:
  RemovedOnSignal() = default;
  ~RemovedOnSignal() { Forget(); }
  RemovedOnSignal(const RemovedOnSignal&) = delete;
  RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

  // From now on a dying signal removes path (as it is named now, relative
  // to the working directory). False when it cannot be kept: a path longer
  // than PATH_MAX, or as many files registered as there is room for.
  bool Register(const std::string& path);
  // The file is no longer removed (it has been renamed into place, or
  // removed already).
  void Forget();

 private:
  int slot_ = -1;
};

// For a handler of a signal that ends the program: removes every file
// registered. Async-signal-safe.
void RemoveRegisteredFilesNow() noexcept;

}  // namespace tq
