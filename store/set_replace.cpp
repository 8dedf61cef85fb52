#include "store/set_replace.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "files/file_io.h"

namespace tq {
namespace {

FileStatus SystemFailure(const std::string& what, const std::string& path, const Outcome& failed) {
  return FileStatus::System(failed).WithText(what + " " + BaseNameOf(path) + ": " +
                                             std::strerror(failed.error()));
}

// Closes a handle when it goes out of scope; -1 is none.
class HeldFile {
 public:
  explicit HeldFile(FileSystem& fs) : fs_(fs) {}
  ~HeldFile() { Release(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  void Release() {
    if (handle >= 0) fs_.Close(handle);
    handle = -1;
  }
  int handle = -1;

 private:
  FileSystem& fs_;
};

// Opens path read-write and locks it: success, or ENOENT when it is not
// there, the lock's error (another process holds it), or the open's (not a
// regular file).
Outcome OpenLocked(FileSystem& fs, const std::string& path, HeldFile& held, bool writable) {
  Outcome opened =
      writable ? fs.OpenReadWrite(path, held.handle) : fs.OpenReadOnly(path, held.handle);
  if (!opened.ok()) {
    held.handle = -1;
    return opened;
  }
  Outcome locked = fs.Lock(held.handle);
  if (!locked.ok()) held.Release();
  return locked;
}

bool IsLockRefusal(const Outcome& rc) { return rc.error() == EWOULDBLOCK || rc.error() == EAGAIN; }

// Writes one temporary file whole and syncs it.
Outcome WriteTemp(FileSystem& fs, const std::string& path, const std::vector<uint8_t>& bytes) {
  HeldFile file(fs);
  if (Outcome created = fs.CreateTemp(path, file.handle); !created.ok()) {
    file.handle = -1;
    return created;
  }
  Outcome rc = fs.Write(file.handle, 0, bytes);
  if (rc.ok()) rc = fs.Sync(file.handle);
  return rc;
}

// Removes the temporaries of a replacement that did not reach its commit
// point. One that cannot be removed is found, and removed, by the next
// open or replacement of the set.
void RemoveTemporaries(FileSystem& fs, const ReplacementNames& r) {
  for (const std::string* temp : {&r.memo_temp, &r.key_temp, &r.data_temp}) {
    (void)fs.Unlink(*temp);
  }
}

// After the commit point: every file still under a temporary name goes
// into place, the data file last, and the directory is synced. ENOENT on a
// temporary means it is in place already.
Outcome FinishReplacement(FileSystem& fs, const FileNames& names, const ReplacementNames& r,
                          std::string& failed) {
  const std::pair<const std::string*, const std::string*> moves[] = {
      {&r.memo_temp, &names.memo}, {&r.key_temp, &names.key}, {&r.data_ready, &names.data}};
  for (const auto& [from, to] : moves) {
    Outcome renamed = fs.Rename(*from, *to);
    if (!renamed.ok() && renamed.error() != ENOENT) {
      failed = *from;
      return renamed;
    }
  }
  Outcome synced = fs.SyncDir(DirectoryOf(names.data));
  if (!synced.ok()) failed = DirectoryOf(names.data);
  return synced;
}

}  // namespace

ReplacementNames ReplacementNamesFor(const FileNames& names) {
  return ReplacementNames{names.memo + ".tmp", names.key + ".tmp", names.data + ".tmp",
                          names.data + ".new"};
}

FileStatus ReplaceSetFiles(FileSystem& fs, const FileNames& names, const SetContents& contents) {
  const ReplacementNames r = ReplacementNamesFor(names);
  const std::string dir = DirectoryOf(names.data);

  // The new data file first, locked for the whole replacement: an opener
  // meanwhile sees a replacement in progress and leaves it alone.
  HeldFile data(fs);
  Outcome rc = fs.CreateTemp(r.data_temp, data.handle);
  if (!rc.ok()) {
    data.handle = -1;
    return SystemFailure("cannot create", r.data_temp, rc);
  }
  std::string failed = r.data_temp;
  rc = fs.Lock(data.handle);
  if (rc.ok()) {
    failed = r.memo_temp;
    rc = WriteTemp(fs, r.memo_temp, contents.mem);
  }
  if (rc.ok()) {
    failed = r.key_temp;
    rc = WriteTemp(fs, r.key_temp, contents.k01);
  }
  if (rc.ok()) {
    failed = r.data_temp;
    rc = fs.Write(data.handle, 0, contents.dat);
    if (rc.ok()) rc = fs.Sync(data.handle);
  }
  // The temporaries' names must last before the commit point names them.
  if (rc.ok() && !(rc = fs.SyncDir(dir)).ok()) failed = dir;
  // The commit point.
  if (rc.ok() && !(rc = fs.Rename(r.data_temp, r.data_ready)).ok()) failed = r.data_temp;
  if (!rc.ok()) {
    data.Release();
    RemoveTemporaries(fs, r);
    return SystemFailure("cannot write", failed, rc);
  }
  rc = FinishReplacement(fs, names, r, failed);
  if (!rc.ok()) {
    return FileStatus::System(rc).WithText(
        "cannot put " + BaseNameOf(failed) + " in place: " + std::strerror(rc.error()) +
        "; the new set is complete, and the next open of the set puts it in place");
  }
  return FileStatus();
}

Leftovers FindLeftovers(FileSystem& fs, const FileNames& names) {
  const ReplacementNames r = ReplacementNamesFor(names);
  Leftovers found;
  found.ready = fs.Exists(r.data_ready).ok();
  for (const std::string* path : {&r.data_ready, &r.memo_temp, &r.key_temp, &r.data_temp}) {
    if (fs.Exists(*path).ok()) found.found.push_back(*path);
  }
  return found;
}

FileStatus SettleLeftovers(FileSystem& fs, const FileNames& names) {
  const ReplacementNames r = ReplacementNamesFor(names);
  const Leftovers left = FindLeftovers(fs, names);
  if (left.found.empty()) return FileStatus();

  // The set in use by another process (the program, which may be
  // rebuilding its key file under the temporary name) is left alone; so is
  // a replacement whose new data file is still locked by its writer.
  HeldFile old_data(fs);
  Outcome rc = OpenLocked(fs, names.data, old_data, false);
  if (IsLockRefusal(rc)) return FileStatus::ReportedBack(CodeForErrno(rc.error()));
  HeldFile new_data(fs);
  rc = OpenLocked(fs, left.ready ? r.data_ready : r.data_temp, new_data, true);
  if (IsLockRefusal(rc)) return FileStatus::ReportedBack(CodeForErrno(rc.error()));

  if (!left.ready) {
    // Cut short before its commit point: nothing of the set was replaced.
    RemoveTemporaries(fs, r);
    return FileStatus();
  }
  // Something that is not a file under the ready name was not made here.
  if (new_data.handle < 0) return FileStatus();
  std::string failed;
  rc = FinishReplacement(fs, names, r, failed);
  if (!rc.ok()) return FileStatus::ReportedBack(CodeForErrno(rc.error()));
  return FileStatus();
}

}  // namespace tq
