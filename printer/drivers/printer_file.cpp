#include "printer/drivers/printer_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/file_io.h"
#include "printer/device_wait.h"
#include "printer/drivers/printer_command.h"

namespace tq {
namespace {

// The longest wait between two tries of a device that takes nothing.
constexpr int kStepMs = 100;

int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int StepMs(int64_t left) { return static_cast<int>(std::clamp<int64_t>(left, 0, kStepMs)); }

}  // namespace

FilePrinter::FilePrinter(std::string path, PrinterFence fence, DevicePrompt prompt,
                         DeviceWatcher* watcher)
    : FilePrinter(std::move(path), std::move(fence),
                  PrinterNotReadyMs(std::getenv(kPrinterTimeoutVariable)), std::move(prompt),
                  watcher) {}

FilePrinter::~FilePrinter() {
  if (fd_ < 0) return;
  // The program is ending in the middle of a job: what is held still goes
  // out as far as the device takes it in the time the end allows, but
  // nobody is asked about faults any more.
  size_t done = 0;
  const int64_t end = NowMs() + CommandPrinter::kEndGraceMs;
  while (WriteFrom(fd_, held_, done) == EAGAIN && NowMs() < end) {
    pollfd fd{fd_, POLLOUT, 0};
    ::poll(&fd, 1, StepMs(end - NowMs()));
  }
  ::close(fd_);
}

int FilePrinter::Open() {
  int fd = OpenRegularFile(path_, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0666,
                           FileKinds::kRegularOrCharDevice);
  if (fd < 0 && errno == ELOOP) {
    fd = OpenRegularFile(path_, O_WRONLY | O_APPEND, 0, FileKinds::kCharDevice);
    if (fd < 0 && errno == EINVAL) errno = ELOOP;  // a link to no device
  }
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) == 0 && Fenced(st)) {
    ::close(fd);
    errno = kDataSetFile;
    return -1;
  }
  return fd;
}

bool FilePrinter::Fenced(const struct stat& st) const {
  for (const std::string& name : fence_.files) {
    struct stat other {};
    if (::stat(name.c_str(), &other) == 0 && other.st_dev == st.st_dev &&
        other.st_ino == st.st_ino) {
      return true;
    }
  }
  if (!S_ISREG(st.st_mode) || st.st_size == 0 || !fence_.refuses) return false;
  // The descriptor is write-only: its start is read through a second,
  // read-only open of the name, a plain file reached without a link (the
  // same device and inode, else the name now leads elsewhere and nothing
  // is written). A file the user may not read is taken to be no set of his.
  const int reader = OpenRegularFile(path_, O_RDONLY | O_NOFOLLOW, 0);
  if (reader < 0) return errno != EACCES;
  struct stat seen {};
  bool fenced = fstat(reader, &seen) != 0 || seen.st_dev != st.st_dev || seen.st_ino != st.st_ino;
  if (!fenced) {
    std::vector<uint8_t> head(std::min<uint64_t>(fence_.probe_bytes, st.st_size));
    size_t got = 0;
    while (got < head.size()) {
      const ssize_t n = ::pread(reader, head.data() + got, head.size() - got, got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    head.resize(got);
    fenced = fence_.refuses(head);
  }
  ::close(reader);
  return fenced;
}

Outcome FilePrinter::Claim() {
  faults_.NewJob();
  held_.clear();
  no_device_ = 0;
  claimed_ = true;
  for (;;) {
    fd_ = Open();
    if (fd_ >= 0) {
      // Writes that a device cannot take now fail with EAGAIN instead of
      // blocking (a plain file takes no notice).
      const int flags = ::fcntl(fd_, F_GETFL);
      if (flags >= 0) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
      return Outcome();
    }
    const int error = errno;
    if (error == EINTR) continue;
    switch (faults_.Offer(error)) {
      case PrinterFaults::Answer::kRetry: continue;
      case PrinterFaults::Answer::kFail: no_device_ = error; return PrinterFailure(error);
    }
  }
}

Outcome FilePrinter::Write(std::string_view bytes) {
  if (!claimed_) return PrinterFailure(EBADF);
  if (fd_ < 0) return PrinterFailure(no_device_);
  held_.append(bytes);
  return PrinterFailure(held_.size() < kPrinterBlock ? 0 : HandOver());
}

int FilePrinter::HandOver() {
  size_t done = 0;
  int result = 0;
  int64_t progress_ms = NowMs();  // when the device last took a byte
  while (done < held_.size()) {
    const size_t before = done;
    int error = WriteFrom(fd_, held_, done);
    if (done > before) progress_ms = NowMs();
    if (error == 0) break;
    if (error == EAGAIN) {
      if (!DeviceNotReady(watcher_, NowMs() - progress_ms, not_ready_ms_)) {
        pollfd fd{fd_, POLLOUT, 0};
        // After the stop box the device's patience starts again.
        const int64_t left = progress_ms + not_ready_ms_ - NowMs();
        if (WaitOnDevice(watcher_, {&fd, 1}, StepMs(left))) progress_ms = NowMs();
        continue;
      }
      error = kDeviceNotReady;
    }
    const PrinterFaults::Answer answer = faults_.Offer(error);
    if (answer == PrinterFaults::Answer::kRetry) {
      progress_ms = NowMs();
      // Waiting on is the answer to a Ctrl-Esc that brought up the box.
      if (error == kDeviceNotReady && watcher_ != nullptr) watcher_->ForgetCancel();
      continue;
    }
    if (answer == PrinterFaults::Answer::kFail) result = error;
    break;  // the rest of the block is lost
  }
  held_.clear();
  return result;
}

Outcome FilePrinter::Release() {
  if (!claimed_) return Outcome();
  claimed_ = false;
  if (fd_ < 0) return PrinterFailure(no_device_);
  const int result = HandOver();
  const int closed = ::close(fd_) == 0 || errno == EINTR ? 0 : errno;
  fd_ = -1;
  return PrinterFailure(result != 0 ? result : closed);
}

}  // namespace tq
