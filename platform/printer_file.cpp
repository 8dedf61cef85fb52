#include "platform/printer_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_io.h"

namespace tq {

FilePrinter::~FilePrinter() {
  if (fd_ < 0) return;
  // The program is ending in the middle of a job: what is held still goes
  // out, but nobody is asked about faults any more.
  size_t done = 0;
  WriteFrom(fd_, held_, done);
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
  if (fstat(fd, &st) == 0) {
    for (const std::string& name : never_into_) {
      struct stat other {};
      if (::stat(name.c_str(), &other) == 0 && other.st_dev == st.st_dev &&
          other.st_ino == st.st_ino) {
        ::close(fd);
        errno = EPERM;  // the listing would go into the data set itself
        return -1;
      }
    }
  }
  return fd;
}

int FilePrinter::Claim() {
  faults_.NewJob();
  held_.clear();
  no_device_ = 0;
  claimed_ = true;
  for (;;) {
    fd_ = Open();
    if (fd_ >= 0) return 0;
    const int error = errno;
    if (error == EINTR) continue;
    switch (faults_.Offer(error)) {
      case PrinterFaults::Answer::kRetry:
        continue;
      case PrinterFaults::Answer::kFail:
        no_device_ = error;
        return error;
    }
  }
}

int FilePrinter::Write(std::string_view bytes) {
  if (!claimed_) return EBADF;
  if (fd_ < 0) return no_device_;
  held_.append(bytes);
  return held_.size() < kPrinterBlock ? 0 : HandOver();
}

int FilePrinter::HandOver() {
  size_t done = 0;
  int result = 0;
  while (done < held_.size()) {
    const int error = WriteFrom(fd_, held_, done);
    if (error == 0) break;
    const PrinterFaults::Answer answer = faults_.Offer(error);
    if (answer == PrinterFaults::Answer::kRetry) continue;
    if (answer == PrinterFaults::Answer::kFail) result = error;
    break;  // the rest of the block is lost
  }
  held_.clear();
  return result;
}

int FilePrinter::Release() {
  if (!claimed_) return 0;
  claimed_ = false;
  if (fd_ < 0) return no_device_;
  const int result = HandOver();
  const int closed = ::close(fd_) == 0 || errno == EINTR ? 0 : errno;
  fd_ = -1;
  return result != 0 ? result : closed;
}

}  // namespace tq
