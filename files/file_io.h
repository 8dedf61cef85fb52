// The file layer under the keyed store: every byte the store reads or writes
// and every sync goes through this interface, so that tests can put a
// simulated, fault-injecting file system in its place.
//
// Every call returns its Outcome: success, or the system's error number
// (errno) with a sentence naming the call and the file ("cannot open
// BIBLE.DAT: No such file or directory"). Handles are small non-negative
// integers owned by the file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include <sys/types.h>

#include <utility>

#include "files/device_error.h"
#include "outcome/outcome.h"

namespace tq {

enum class FileKinds { kRegular, kRegularOrCharDevice, kCharDevice };

// Opens path with open(2) flags (O_CLOEXEC and O_NOCTTY added) so that the
// open can never block: a FIFO, socket, directory or device (unless
// accepted) is refused at once, EISDIR for a directory and EINVAL for the
// rest. The descriptor is above 2 and blocking again. -1 with errno set on
// failure.
int OpenRegularFile(const std::string& path, int flags, mode_t mode,
                    FileKinds accepted = FileKinds::kRegular);

// The failure of a call on a file: error with "cannot <what> <base name of
// path>: <the system's message>".
Outcome FileFailure(int error, std::string_view what, const std::string& path);

// Moves a descriptor 0-2 above them (the terminal's numbers), closing the
// old one; any other descriptor is returned as it is.
int MoveAboveStdio(int fd);

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing regular file without ever blocking. A directory
  // gives EISDIR, any other kind that is not a regular file EINVAL.
  virtual Outcome OpenReadWrite(const std::string& path, int& handle) = 0;
  virtual Outcome OpenReadOnly(const std::string& path, int& handle) = 0;
  // Creates a new, empty file, read-write: whatever was under the name is
  // unlinked first and the file is made exclusively, never through a link.
  virtual Outcome CreateTemp(const std::string& path, int& handle) = 0;

  // Reads up to out.size() bytes at offset; got is less only at end of file.
  virtual Outcome Read(int handle, uint64_t offset, std::span<uint8_t> out, size_t& got) = 0;
  // Writes all of data at offset (short writes are continued).
  virtual Outcome Write(int handle, uint64_t offset, std::span<const uint8_t> data) = 0;
  // fdatasync: the file's data (and size) are durable on return.
  virtual Outcome Sync(int handle) = 0;
  virtual Outcome Size(int handle, uint64_t& size) = 0;
  // Exclusive, non-blocking lock held until the handle is closed
  // (EWOULDBLOCK when another process holds it).
  virtual Outcome Lock(int handle) = 0;
  virtual void Close(int handle) = 0;

  virtual Outcome Rename(const std::string& from, const std::string& to) = 0;
  virtual Outcome Unlink(const std::string& path) = 0;
  // Makes the directory's entries (creates, renames, unlinks) durable.
  virtual Outcome SyncDir(const std::string& dir) = 0;
  // Success when path names an existing entry, ENOENT when not, else the
  // error.
  virtual Outcome Exists(const std::string& path) = 0;
  // The absolute form of path (for showing it); path itself if unknown.
  virtual std::string FullPath(const std::string& path) = 0;

  // Appends text to the regular file path, creating it (mode 0644), for a
  // log. The open cannot block or lead elsewhere: a FIFO, device or
  // directory under the name gives EINVAL or EISDIR, a link ELOOP. opened
  // tells a failed open from a failed write. Never offered to the
  // device-error prompt: a log is written when the run is ending.
  virtual Outcome AppendToFile(const std::string& path, std::string_view text, bool& opened) = 0;

  // Offers a device fault met on the file device (a base name such as
  // "BIBLE.DAT") to the device-error prompt this file system was given.
  virtual DeviceAnswer AskDevice(std::string_view device, int error) = 0;
};

// The real file system. Descriptors are opened with O_CLOEXEC and never
// below 3. A write or read that fails with a device fault (no space, I/O
// error, read-only file system, quota) is offered to the device-error
// prompt first: retry repeats the call at the same offset; every other
// answer returns the error. A failed sync is never repeated here: the
// caller writes the block again first (see the store's durable write).
// Without a prompt every fault is answered fail.
class PosixFileSystem : public FileSystem {
 public:
  explicit PosixFileSystem(DevicePrompt prompt = {}) : prompt_(std::move(prompt)) {}
  ~PosixFileSystem() override;

  Outcome OpenReadWrite(const std::string& path, int& handle) override;
  Outcome OpenReadOnly(const std::string& path, int& handle) override;
  Outcome CreateTemp(const std::string& path, int& handle) override;
  Outcome Read(int handle, uint64_t offset, std::span<uint8_t> out, size_t& got) override;
  Outcome Write(int handle, uint64_t offset, std::span<const uint8_t> data) override;
  Outcome Sync(int handle) override;
  Outcome Size(int handle, uint64_t& size) override;
  Outcome Lock(int handle) override;
  void Close(int handle) override;
  Outcome Rename(const std::string& from, const std::string& to) override;
  Outcome Unlink(const std::string& path) override;
  Outcome SyncDir(const std::string& dir) override;
  Outcome Exists(const std::string& path) override;
  std::string FullPath(const std::string& path) override;
  Outcome AppendToFile(const std::string& path, std::string_view text, bool& opened) override;
  DeviceAnswer AskDevice(std::string_view device, int error) override;

 protected:
  // The system calls themselves, so that tests can make them fail.
  virtual long RawPread(int fd, void* buffer, size_t count, uint64_t offset);
  virtual long RawPwrite(int fd, const void* buffer, size_t count, uint64_t offset);
  virtual int RawFdatasync(int fd);

 private:
  Outcome OpenWith(const std::string& path, int flags, int& handle);
  std::string DeviceName(int handle) const;
  bool AskRetry(int handle, int error);
  Outcome Failed(int error, const char* what, int handle) const;
  std::map<int, std::string> names_;  // handle -> path, for the device prompt
  DevicePrompt prompt_;
};

}  // namespace tq
