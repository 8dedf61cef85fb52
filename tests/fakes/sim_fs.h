// A simulated file system for the store's tests. It keeps, for every file,
// the durable bytes and the writes made since the last sync, and for the
// directory the durable names and the changes since the last directory
// sync. It numbers every mutating call (write, sync, create, rename,
// unlink, directory sync) and can fail call k with an errno (once or from
// k on) or cut the power before call k. After a cut, PowerCutImages gives
// every state the disk may be found in: each pending write dropped,
// applied, torn at a sector boundary (rest old or zero) or with one sector
// garbage, and a prefix of the pending directory changes applied.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "files/file_io.h"

namespace tq::test {

// Thrown by the call at which the power is cut (not a std::exception, so
// nothing in the store mistakes it for an error it could handle).
struct PowerCut {};

class SimFs : public FileSystem {
 public:
  enum class CallKind { kWrite, kSync, kCreate, kRename, kUnlink, kSyncDir };
  struct Call {
    CallKind kind;
    std::string path;
    int result;
  };

  SimFs() = default;
  SimFs(const SimFs&) = delete;
  SimFs& operator=(const SimFs&) = delete;

  // --- fault injection ------------------------------------------------
  int cut_at = -1;                  // power cut before mutating call cut_at
  int fail_at = -1;                 // mutating call fail_at fails with fail_errno
  int fail_errno = 5;               // EIO
  bool fail_persistent = false;     // and every mutating call after it
  int read_fail_at = -1;            // read call read_fail_at fails with fail_errno
  std::set<std::string> read_only;  // paths that refuse a read-write open
  DevicePrompt prompt;              // asked about faults the store offers (fail without one)

  const std::vector<Call>& Log() const { return log_; }
  int MutatingCalls() const { return static_cast<int>(log_.size()); }
  int Reads() const { return reads_; }
  uint64_t BytesWritten() const { return bytes_written_; }
  int Syncs() const { return syncs_; }
  // True when a file was synced again after a sync of it had failed,
  // without being written in between.
  bool SyncRetriedAfterFailure() const { return sync_retried_; }
  int PendingWriteCount() const;

  // --- direct access for tests ---------------------------------------
  bool Has(const std::string& path) const { return names_.count(path) != 0; }
  // Current bytes of a file; changing them changes the durable state too.
  std::vector<uint8_t> Contents(const std::string& path) const;
  void SetContents(const std::string& path, std::vector<uint8_t> bytes);
  void Remove(const std::string& path);
  std::vector<std::string> Names() const;

  // The state after the process died with the system still up: every
  // completed call is kept.
  std::unique_ptr<SimFs> CrashImage() const;
  // Every state the disk may be found in after a power cut now.
  std::vector<std::unique_ptr<SimFs>> PowerCutImages() const;

  // FileSystem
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
  DeviceAnswer AskDevice(std::string_view device, int error) override {
    return tq::AskDevice(prompt, device, error);
  }

 private:
  struct PendingWrite {
    uint64_t offset;
    std::vector<uint8_t> data;
  };
  struct Inode {
    std::vector<uint8_t> durable;
    std::vector<uint8_t> current;
    std::vector<PendingWrite> pending;
    int lock_holder = -1;
    bool sync_failed = false;
  };
  using InodePtr = std::shared_ptr<Inode>;
  struct NameChange {
    CallKind kind;
    std::string from;
    std::string to;
    InodePtr inode;
  };
  struct Handle {
    InodePtr inode;
    bool writable;
    std::string path;  // the name it was opened under
  };

  int Begin(CallKind kind, const std::string& path);
  std::string PathOf(int handle) const;  // the name a handle was opened under
  int Open(const std::string& path, bool writable, int& handle);
  static std::map<std::string, InodePtr> Replay(std::map<std::string, InodePtr> names,
                                                const std::vector<NameChange>& changes,
                                                size_t count);
  std::unique_ptr<SimFs> MakeImage(const std::map<std::string, InodePtr>& names,
                                   const std::map<const Inode*, std::vector<uint8_t>>& bytes) const;

  std::map<std::string, InodePtr> names_;
  std::map<std::string, InodePtr> durable_names_;
  std::vector<NameChange> name_changes_;
  std::map<int, Handle> handles_;
  int next_handle_ = 3;
  std::vector<Call> log_;
  int reads_ = 0;
  uint64_t bytes_written_ = 0;
  int syncs_ = 0;
  bool sync_retried_ = false;
};

}  // namespace tq::test
