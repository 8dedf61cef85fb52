#include "files/file_io.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "files/device_error.h"

namespace tq {
namespace {

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Outcome FileFailure(int error, std::string_view what, const std::string& path) {
  return Outcome::Errno(
      error, "cannot " + std::string(what) + " " + BaseName(path) + ": " + std::strerror(error));
}

int MoveAboveStdio(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int error = errno;
  close(fd);
  errno = error;
  return moved;
}

static bool KindAccepted(mode_t mode, FileKinds accepted) {
  switch (accepted) {
    case FileKinds::kRegular: return S_ISREG(mode);
    case FileKinds::kRegularOrCharDevice: return S_ISREG(mode) || S_ISCHR(mode);
    case FileKinds::kCharDevice: return S_ISCHR(mode);
  }
  return false;
}

int OpenRegularFile(const std::string& path, int flags, mode_t mode, FileKinds accepted) {
  int fd;
  // O_NONBLOCK: opening a FIFO (or a device that waits for a carrier)
  // would otherwise block before the type can be looked at.
  do {
    fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  fd = MoveAboveStdio(fd);
  if (fd < 0) return -1;
  struct stat st;
  int error = 0;
  if (fstat(fd, &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  } else if (!KindAccepted(st.st_mode, accepted)) {
    error = EINVAL;
  } else {
    // Reads and writes block as usual from here on.
    const int fl = fcntl(fd, F_GETFL);
    if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) error = errno;
  }
  if (error != 0) {
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

PosixFileSystem::~PosixFileSystem() {
  for (const auto& [fd, name] : names_) close(fd);
}

Outcome PosixFileSystem::OpenWith(const std::string& path, int flags, int& handle) {
  const int fd = OpenRegularFile(path, flags, 0644);
  if (fd < 0) return FileFailure(errno, "open", path);
  handle = fd;
  names_[fd] = path;
  return Outcome();
}

Outcome PosixFileSystem::OpenReadWrite(const std::string& path, int& handle) {
  return OpenWith(path, O_RDWR, handle);
}

Outcome PosixFileSystem::OpenReadOnly(const std::string& path, int& handle) {
  return OpenWith(path, O_RDONLY, handle);
}

Outcome PosixFileSystem::CreateTemp(const std::string& path, int& handle) {
  // A temporary left by an earlier run goes first; whatever is found under
  // the name is only unlinked, never opened (a link planted there must not
  // lead the write elsewhere). The new file is then made exclusively: if
  // something appears under the name meanwhile, the create fails.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return FileFailure(errno, "replace", path);
  return OpenWith(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, handle);
}

DeviceAnswer PosixFileSystem::AskDevice(std::string_view device, int error) {
  return tq::AskDevice(prompt_, device, error);
}

// The device-error prompt decides whether a failed read or write is tried
// once more. Only retry repeats; ignore on a write must not pretend the
// data was written, so it fails like fail (and kEnd, if the prompt
// returns at all).
bool PosixFileSystem::AskRetry(int handle, int error) {
  if (!IsDeviceFault(error)) return false;
  return AskDevice(DeviceName(handle), error) == DeviceAnswer::kRetry;
}

std::string PosixFileSystem::DeviceName(int handle) const {
  const auto it = names_.find(handle);
  return it == names_.end() ? std::string() : BaseName(it->second);
}

Outcome PosixFileSystem::Failed(int error, const char* what, int handle) const {
  const auto it = names_.find(handle);
  return FileFailure(error, what, it == names_.end() ? std::string() : it->second);
}

Outcome PosixFileSystem::Read(int handle, uint64_t offset, std::span<uint8_t> out, size_t& got) {
  got = 0;
  while (got < out.size()) {
    const long n = RawPread(handle, out.data() + got, out.size() - got, offset + got);
    if (n == 0) break;
    if (n < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      if (AskRetry(handle, error)) continue;
      return Failed(error, "read", handle);
    }
    got += static_cast<size_t>(n);
  }
  return Outcome();
}

Outcome PosixFileSystem::Write(int handle, uint64_t offset, std::span<const uint8_t> data) {
  size_t done = 0;
  while (done < data.size()) {
    const long n = RawPwrite(handle, data.data() + done, data.size() - done, offset + done);
    if (n <= 0) {
      // A write that takes nothing would loop for ever: count it as EIO.
      const int error = n == 0 ? EIO : errno;
      if (error == EINTR) continue;
      if (AskRetry(handle, error)) continue;
      return Failed(error, "write", handle);
    }
    done += static_cast<size_t>(n);
  }
  return Outcome();
}

Outcome PosixFileSystem::Sync(int handle) {
  // Never repeated after a failure: the kernel may already have dropped
  // the dirty pages, and a second sync would report them as written.
  return RawFdatasync(handle) == 0 ? Outcome() : Failed(errno, "sync", handle);
}

long PosixFileSystem::RawPread(int fd, void* buffer, size_t count, uint64_t offset) {
  return pread(fd, buffer, count, static_cast<off_t>(offset));
}

long PosixFileSystem::RawPwrite(int fd, const void* buffer, size_t count, uint64_t offset) {
  return pwrite(fd, buffer, count, static_cast<off_t>(offset));
}

int PosixFileSystem::RawFdatasync(int fd) { return fdatasync(fd); }

Outcome PosixFileSystem::Size(int handle, uint64_t& size) {
  struct stat st;
  if (fstat(handle, &st) != 0) return Failed(errno, "look at", handle);
  size = static_cast<uint64_t>(st.st_size);
  return Outcome();
}

Outcome PosixFileSystem::Lock(int handle) {
  // flock, not fcntl locks: those vanish when any descriptor of the file
  // is closed anywhere in the process.
  while (flock(handle, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return Failed(errno, "lock", handle);
  }
  return Outcome();
}

void PosixFileSystem::Close(int handle) {
  if (names_.erase(handle) != 0) close(handle);
}

Outcome PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0 ? Outcome() : FileFailure(errno, "rename", from);
}

Outcome PosixFileSystem::Unlink(const std::string& path) {
  return unlink(path.c_str()) == 0 ? Outcome() : FileFailure(errno, "remove", path);
}

Outcome PosixFileSystem::SyncDir(const std::string& dir) {
  const std::string name = dir.empty() ? "." : dir;
  const int fd = MoveAboveStdio(open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd < 0) return FileFailure(errno, "open", name);
  Outcome result = fsync(fd) == 0 ? Outcome() : FileFailure(errno, "sync", name);
  close(fd);
  return result;
}

Outcome PosixFileSystem::Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? Outcome() : FileFailure(errno, "look at", path);
}

std::string PosixFileSystem::FullPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) == nullptr) return path;
  return buffer;
}

Outcome PosixFileSystem::AppendToFile(const std::string& path, std::string_view text,
                                      bool& opened) {
  opened = false;
  const int fd = OpenRegularFile(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0644);
  if (fd < 0) return FileFailure(errno, "open", path);
  opened = true;
  size_t done = 0;
  int error = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return error == 0 ? Outcome() : FileFailure(error, "write", path);
}

}  // namespace tq
