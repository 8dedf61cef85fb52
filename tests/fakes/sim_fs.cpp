/*
 * Keeps a file system in memory that separates what has been done from what would outlast a power
 * cut. Each inode holds current bytes, durable bytes and the writes pending between them; names
 * have a current and a durable map with a list of changes between. Creating, writing, syncing,
 * renaming and unlinking pass through Begin, which numbers the calls and can fail one or cut the
 * power there. Sync settles one inode's bytes and SyncDir the names, neither doing the other's
 * work. CrashImage and PowerCutImages turn this state into separate file systems.
 */
#include "tests/fakes/sim_fs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tq::test {
namespace {

constexpr uint64_t kSector = 512;

// A write that starts past the end fills the gap with zeros; a file is never shortened here.
void Apply(std::vector<uint8_t>& bytes, uint64_t offset, std::span<const uint8_t> data) {
  if (bytes.size() < offset + data.size()) bytes.resize(offset + data.size(), 0);
  std::copy(data.begin(), data.end(), bytes.begin() + static_cast<long>(offset));
}

// Every outcome of one write that was pending at a power cut, on top of
// base (the file as it stands without it).
std::vector<std::vector<uint8_t>> WriteFates(const std::vector<uint8_t>& base, uint64_t offset,
                                             const std::vector<uint8_t>& data) {
  // The dropped fate must stay first, because PowerCutImages skips the first entry when it would
  // repeat an image. A write of 1000 bytes covers two sectors and gives six fates: dropped, whole,
  // two torn after the first sector and two with one garbage sector.
  std::vector<std::vector<uint8_t>> fates;
  fates.push_back(base);  // dropped
  std::vector<uint8_t> whole = base;
  Apply(whole, offset, data);
  fates.push_back(whole);  // landed whole
  const uint64_t sectors = (data.size() + kSector - 1) / kSector;
  // Seeded from the offset alone, so the garbage is the same in every run and a failing image can
  // be reproduced.
  uint32_t noise = 0x9E3779B9u ^ static_cast<uint32_t>(offset);
  for (uint64_t k = 1; k < sectors; ++k) {
    const auto prefix = std::span<const uint8_t>(data.data(), k * kSector);
    // The first k sectors new, the rest as before (an extending write may
    // also leave the file cut after them).
    std::vector<uint8_t> old_rest = base;
    Apply(old_rest, offset, prefix);
    fates.push_back(old_rest);
    // The first k sectors new, the rest zeros.
    std::vector<uint8_t> zero_rest = whole;
    std::fill(zero_rest.begin() + static_cast<long>(offset + k * kSector),
              zero_rest.begin() + static_cast<long>(offset + data.size()), 0);
    fates.push_back(zero_rest);
  }
  for (uint64_t k = 0; k < sectors; ++k) {
    // Landed, except one sector that holds garbage.
    std::vector<uint8_t> garbage = whole;
    // The last sector may be short: with 1000 bytes at offset 0 the second one ends at 1000, not
    // 1024. Sectors are counted from the start of the write, not of the file.
    const uint64_t end = std::min<uint64_t>(offset + (k + 1) * kSector, offset + data.size());
    for (uint64_t i = offset + k * kSector; i < end; ++i) {
      noise = noise * 1664525u + 1013904223u;
      garbage[i] = static_cast<uint8_t>(noise >> 24);
    }
    fates.push_back(garbage);
  }
  return fates;
}

}  // namespace

// An inode can be reached through several names and handles, so the set counts its writes once.
// Handles are searched too, since an open file may have lost its name.
int SimFs::PendingWriteCount() const {
  std::set<const Inode*> seen;
  int count = 0;
  auto add = [&](const InodePtr& inode) {
    if (seen.insert(inode.get()).second) count += static_cast<int>(inode->pending.size());
  };
  for (const auto& [name, inode] : names_) add(inode);
  for (const auto& [handle, h] : handles_) add(h.inode);
  for (const auto& [name, inode] : durable_names_) add(inode);
  return count;
}

std::vector<uint8_t> SimFs::Contents(const std::string& path) const {
  const auto it = names_.find(path);
  return it == names_.end() ? std::vector<uint8_t>() : it->second->current;
}

// Sets up a file as if it had long been on disk: current and durable bytes agree and nothing is
// pending. It bypasses Begin, so it takes no call number and cannot be made to fail. An existing
// inode is kept, so open handles see the new bytes.
void SimFs::SetContents(const std::string& path, std::vector<uint8_t> bytes) {
  auto it = names_.find(path);
  if (it == names_.end()) {
    auto inode = std::make_shared<Inode>();
    names_[path] = inode;
    durable_names_[path] = inode;
    it = names_.find(path);
  }
  it->second->current = bytes;
  it->second->durable = std::move(bytes);
  it->second->pending.clear();
}

void SimFs::Remove(const std::string& path) {
  names_.erase(path);
  durable_names_.erase(path);
}

std::vector<std::string> SimFs::Names() const {
  std::vector<std::string> out;
  for (const auto& [name, inode] : names_) out.push_back(name);
  return out;
}

// Gives the names as they stand after the first count changes. The map comes by value, so the
// caller's durable names stay untouched.
std::map<std::string, SimFs::InodePtr> SimFs::Replay(std::map<std::string, InodePtr> names,
                                                     const std::vector<NameChange>& changes,
                                                     size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const NameChange& c = changes[i];
    switch (c.kind) {
      case CallKind::kCreate: names[c.to] = c.inode; break;
      case CallKind::kRename: {
        auto it = names.find(c.from);
        if (it != names.end()) {
          // The pointer is copied out first, because erasing the entry ends the iterator's life.
          InodePtr inode = it->second;
          names.erase(it);
          names[c.to] = inode;
        }
        break;
      }
      case CallKind::kUnlink: names.erase(c.from); break;
      default: break;
    }
  }
  return names;
}

std::unique_ptr<SimFs> SimFs::MakeImage(
    const std::map<std::string, InodePtr>& names,
    const std::map<const Inode*, std::vector<uint8_t>>& bytes) const {
  auto image = std::make_unique<SimFs>();
  std::map<const Inode*, InodePtr> copies;
  for (const auto& [name, inode] : names) {
    // Two names for one inode share one copy in the image too. The copies are new inodes, so
    // whatever a test does to the image leaves this file system and the other images alone.
    InodePtr& copy = copies[inode.get()];
    if (!copy) {
      copy = std::make_shared<Inode>();
      const auto it = bytes.find(inode.get());
      copy->durable = it != bytes.end() ? it->second : inode->durable;
      copy->current = copy->durable;
    }
    image->names_[name] = copy;
    image->durable_names_[name] = copy;
  }
  image->read_only = read_only;
  return image;
}

// The state after the process dies while the system runs on: unsynced names and bytes survive, but
// open handles and locks do not.
std::unique_ptr<SimFs> SimFs::CrashImage() const {
  std::map<const Inode*, std::vector<uint8_t>> bytes;
  for (const auto& [name, inode] : names_) bytes[inode.get()] = inode->current;
  return MakeImage(names_, bytes);
}

// Name changes survive in order, so each prefix of them is tried. For each prefix one inode at a
// time gets the fates of its pending writes while the others keep only durable bytes; combinations
// across inodes are not built. With no name changes and one pending write of 1000 bytes this gives
// six images.
std::vector<std::unique_ptr<SimFs>> SimFs::PowerCutImages() const {
  std::vector<std::unique_ptr<SimFs>> images;
  // The inodes that may be reachable, and the fates of each one's bytes.
  std::vector<InodePtr> inodes;
  std::set<const Inode*> seen;
  auto note = [&](const InodePtr& inode) {
    if (inode && seen.insert(inode.get()).second) inodes.push_back(inode);
  };
  for (const auto& [n, i] : durable_names_) note(i);
  // A file created and since unlinked is in neither map, yet a shorter prefix of the changes still
  // reaches it.
  for (const auto& c : name_changes_) note(c.inode);
  for (const auto& [n, i] : names_) note(i);
  std::map<const Inode*, std::vector<uint8_t>> dropped;
  for (const InodePtr& inode : inodes) dropped[inode.get()] = inode->durable;

  for (size_t prefix = 0; prefix <= name_changes_.size(); ++prefix) {
    // NameChange for renames carries no inode; fill from the names in play.
    const auto names = Replay(durable_names_, name_changes_, prefix);
    images.push_back(MakeImage(names, dropped));
    for (const InodePtr& inode : inodes) {
      if (inode->pending.empty()) continue;
      std::vector<uint8_t> base = inode->durable;
      // All pending writes but the last are taken as landed, so only the last one varies.
      for (size_t w = 0; w + 1 < inode->pending.size(); ++w) {
        Apply(base, inode->pending[w].offset, inode->pending[w].data);
      }
      const PendingWrite& last = inode->pending.back();
      bool first = true;
      for (auto& fate : WriteFates(base, last.offset, last.data)) {
        if (first) {  // the all-dropped image is already there
          first = false;
          // With a single pending write the dropped fate equals the image pushed above. With more
          // it is a state of its own: the earlier writes landed and the last was lost.
          if (inode->pending.size() == 1) continue;
        }
        auto bytes = dropped;
        bytes[inode.get()] = std::move(fate);
        images.push_back(MakeImage(names, bytes));
      }
    }
  }
  return images;
}

int SimFs::Begin(CallKind kind, const std::string& path) {
  const int k = static_cast<int>(log_.size());
  // The cut comes before the call is logged or has any effect, so with cut_at 3 exactly calls 0 to
  // 2 have happened.
  if (cut_at == k) throw PowerCut{};
  int result = 0;
  // With fail_at 3, call 3 alone fails, or call 3 and all later ones when fail_persistent is set.
  // Failed calls are logged as well and so use up a number.
  if (fail_at >= 0 && (k == fail_at || (fail_persistent && k > fail_at))) result = fail_errno;
  log_.push_back(Call{kind, path, result});
  return result;
}

int SimFs::Open(const std::string& path, bool writable, int& handle) {
  const auto it = names_.find(path);
  if (it == names_.end()) return ENOENT;
  if (writable && read_only.count(path) != 0) return EACCES;
  // Numbers are not reused, so a handle used after Close gets EBADF instead of reaching another
  // file.
  handle = next_handle_++;
  handles_[handle] = Handle{it->second, writable, path};
  return 0;
}

Outcome SimFs::OpenReadWrite(const std::string& path, int& handle) {
  const int rc = Open(path, true, handle);
  return rc == 0 ? Outcome() : FileFailure(rc, "open", path);
}

Outcome SimFs::OpenReadOnly(const std::string& path, int& handle) {
  const int rc = Open(path, false, handle);
  return rc == 0 ? Outcome() : FileFailure(rc, "open", path);
}

std::string SimFs::PathOf(int handle) const {
  const auto it = handles_.find(handle);
  return it == handles_.end() ? std::string() : it->second.path;
}

Outcome SimFs::CreateTemp(const std::string& path, int& handle) {
  if (const int rc = Begin(CallKind::kCreate, path); rc != 0)
    return FileFailure(rc, "create", path);
  auto inode = std::make_shared<Inode>();
  // An existing name now points to a fresh, empty inode; handles opened on the old one keep it.
  names_[path] = inode;
  name_changes_.push_back(NameChange{CallKind::kCreate, "", path, inode});
  handle = next_handle_++;
  handles_[handle] = Handle{inode, true, path};
  return Outcome();
}

Outcome SimFs::Read(int handle, uint64_t offset, std::span<uint8_t> out, size_t& got) {
  got = 0;
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return FileFailure(EBADF, "read", PathOf(handle));
  // Reads have a counter of their own, so adding one does not shift the numbers fail_at and cut_at
  // refer to.
  if (reads_++ == read_fail_at) return FileFailure(fail_errno, "read", PathOf(handle));
  const std::vector<uint8_t>& bytes = it->second.inode->current;
  if (offset >= bytes.size()) return Outcome();
  // A read across the end is cut short and still succeeds: 50 bytes asked at offset 80 of a
  // 100-byte file give 20.
  got = std::min<uint64_t>(out.size(), bytes.size() - offset);
  std::memcpy(out.data(), bytes.data() + offset, got);
  return Outcome();
}

Outcome SimFs::Write(int handle, uint64_t offset, std::span<const uint8_t> data) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return FileFailure(EBADF, "write", PathOf(handle));
  if (!it->second.writable) return FileFailure(EBADF, "write", PathOf(handle));
  if (const int rc = Begin(CallKind::kWrite, it->second.path); rc != 0)
    return FileFailure(rc, "write", PathOf(handle));
  Inode& inode = *it->second.inode;
  inode.sync_failed = false;  // the next sync covers this write afresh
  Apply(inode.current, offset, data);
  inode.pending.push_back(PendingWrite{offset, std::vector<uint8_t>(data.begin(), data.end())});
  bytes_written_ += data.size();
  return Outcome();
}

Outcome SimFs::Sync(int handle) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return FileFailure(EBADF, "sync", PathOf(handle));
  Inode& inode = *it->second.inode;
  // Notes a sync repeated after a failure with no write in between. On a real system such a retry
  // may succeed although the data was lost, so a test can check that it never happens.
  if (inode.sync_failed) sync_retried_ = true;
  if (const int rc = Begin(CallKind::kSync, it->second.path); rc != 0) {
    inode.sync_failed = true;
    return FileFailure(rc, "sync", PathOf(handle));
  }
  ++syncs_;
  inode.durable = inode.current;
  inode.pending.clear();
  return Outcome();
}

Outcome SimFs::Size(int handle, uint64_t& size) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return FileFailure(EBADF, "look at", PathOf(handle));
  size = it->second.inode->current.size();
  return Outcome();
}

Outcome SimFs::Lock(int handle) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return FileFailure(EBADF, "lock", PathOf(handle));
  Inode& inode = *it->second.inode;
  // The lock belongs to the handle, so a second handle on the same file is refused even within one
  // process. Locking again through the holder succeeds.
  if (inode.lock_holder >= 0 && inode.lock_holder != handle && handles_.count(inode.lock_holder)) {
    return FileFailure(EWOULDBLOCK, "lock", PathOf(handle));
  }
  inode.lock_holder = handle;
  return Outcome();
}

void SimFs::Close(int handle) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return;
  if (it->second.inode->lock_holder == handle) it->second.inode->lock_holder = -1;
  handles_.erase(it);
}

Outcome SimFs::Rename(const std::string& from, const std::string& to) {
  if (const int rc = Begin(CallKind::kRename, from); rc != 0)
    return FileFailure(rc, "rename", from);
  const auto it = names_.find(from);
  if (it == names_.end()) return FileFailure(ENOENT, "rename", from);
  InodePtr inode = it->second;
  names_.erase(it);
  // An existing target is replaced. The inode brings its pending writes along, so a file renamed
  // before its Sync can appear under the new name with old or torn bytes after a power cut.
  names_[to] = inode;
  name_changes_.push_back(NameChange{CallKind::kRename, from, to, inode});
  return Outcome();
}

Outcome SimFs::Unlink(const std::string& path) {
  if (const int rc = Begin(CallKind::kUnlink, path); rc != 0)
    return FileFailure(rc, "remove", path);
  const auto it = names_.find(path);
  if (it == names_.end()) return FileFailure(ENOENT, "remove", path);
  name_changes_.push_back(NameChange{CallKind::kUnlink, path, "", it->second});
  names_.erase(it);
  return Outcome();
}

Outcome SimFs::SyncDir(const std::string&) {
  if (const int rc = Begin(CallKind::kSyncDir, ""); rc != 0)
    return FileFailure(rc, "sync", std::string("."));
  ++syncs_;
  // Only names become durable; pending writes stay pending until their own file is synced.
  durable_names_ = names_;
  name_changes_.clear();
  return Outcome();
}

Outcome SimFs::Exists(const std::string& path) {
  return names_.count(path) ? Outcome() : FileFailure(ENOENT, "look at", path);
}

std::string SimFs::FullPath(const std::string& path) { return "/sim/" + path; }

Outcome SimFs::AppendToFile(const std::string& path, std::string_view text, bool& opened) {
  opened = false;
  int handle = -1;
  // A new file uses two numbered calls, create and write, and an existing one only the write,
  // which matters when choosing fail_at.
  Outcome rc = Has(path) ? OpenReadWrite(path, handle) : CreateTemp(path, handle);
  if (!rc.ok()) return rc;
  opened = true;
  uint64_t size = 0;
  (void)Size(handle, size);  // a handle just opened has one
  Outcome written =
      Write(handle, size, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  // Closed whether or not the write succeeded; opened stays true, so the caller can tell a failed
  // write from a failed open.
  Close(handle);
  return written;
}

}  // namespace tq::test
