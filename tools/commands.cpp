/*
 * Loads a source text into a new file set, dumps a stored set back as source text, and checks a
 * set for faults. A load reads and parses the whole text and looks at the target directory before
 * WriteNewFileSet is called, so a refusal in those steps changes no file. Dump and check pass
 * SetIsThere first and then leave the reading to the store. Results go to out and complaints to
 * err; the commands return 0, 1, or, when dump or check finds the set in use, kExitInUse.
 */
#include "tools/commands.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "outcome/outcome.h"
#include "store/file_set.h"
#include "store/set_check.h"
#include "store/store_format.h"
#include "tools/source_format.h"

namespace tq {
namespace {

constexpr const char* kTool = "talequarry-data: ";

// How a path that could not be used is described.
std::string PathReason(int error, bool directory_expected) {
  if (error == ENOENT) return directory_expected ? "no such directory" : "no such file";
  if (error == ENOTDIR) return "not a directory";
  if (error == EISDIR) return "is a directory";
  // Other codes, such as EACCES, get the system's own wording.
  return std::strerror(error);
}

// Success when dir is a directory; otherwise the text says what is wrong
// with it.
Outcome CheckDirectory(const std::string& dir) {
  struct stat st {};
  // stat follows symbolic links, so a link to a directory passes.
  if (stat(dir.c_str(), &st) != 0) {
    // Saved at once: building the text may call library functions that change errno.
    const int error = errno;
    return Outcome::Errno(error, PathReason(error, true));
  }
  return S_ISDIR(st.st_mode) ? Outcome() : Outcome::Errno(ENOTDIR, "not a directory");
}

// "." gives "BIBLE.DAT", "data" and "data/" both give "data/BIBLE.DAT". An empty dir would give a
// path under the root, so dir must have passed CheckDirectory, where stat fails on an empty path.
std::string InDirectory(const std::string& dir, const char* name) {
  if (dir == ".") return name;
  return dir.ends_with('/') ? dir + name : dir + "/" + name;
}

void TooLarge(const std::string& shown, std::ostream& err) {
  err << kTool << shown << ": larger than " << (kMaxSourceBytes >> 20)
      << " MiB, so it is not a source text (the largest valid source is about 14 MB)\n";
}

// Reads at most kMaxSourceBytes; false when the stream holds more or
// cannot be read.
bool ReadBounded(std::istream& in, const std::string& shown, std::string& text, std::ostream& err) {
  text.clear();
  std::vector<char> buffer(size_t{1} << 16);
  // The last block is usually short, which makes read() fail with gcount() above 0. For 70000
  // bytes the passes append 65536 and 4464, and the third gets 0 and ends the loop.
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    text.append(buffer.data(), static_cast<size_t>(in.gcount()));
    // Tested after each block, so an endless stream is given up at most one buffer past the limit.
    // A text of exactly kMaxSourceBytes is accepted.
    if (text.size() > kMaxSourceBytes) {
      TooLarge(shown, err);
      text.clear();
      return false;
    }
  }
  // The normal end of input also sets failbit; only badbit tells a read error from it.
  if (in.bad()) {
    err << kTool << shown << ": cannot be read\n";
    return false;
  }
  return true;
}

}  // namespace

bool ReadSource(const std::string& name, std::istream& in, std::string& text, std::ostream& err) {
  // in is read only for "-"; a file of that name can be given as "./-".
  if (name == "-") return ReadBounded(in, "(standard input)", text, err);
  struct stat st {};
  if (stat(name.c_str(), &st) != 0) {
    err << kTool << name << ": " << PathReason(errno, false) << "\n";
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    err << kTool << name << ": is a directory, not a source text\n";
    return false;
  }
  // Refuses a big file before reading it. Pipes and devices have no useful st_size, so the limit
  // in ReadBounded covers them, and a file that grows meanwhile.
  if (S_ISREG(st.st_mode) && static_cast<uintmax_t>(st.st_size) > kMaxSourceBytes) {
    TooLarge(name, err);
    return false;
  }
  std::ifstream file(name, std::ios::binary);
  if (!file) {
    err << kTool << name << ": " << PathReason(errno, false) << "\n";
    return false;
  }
  return ReadBounded(file, name, text, err);
}

void ReportRefusedSource(const std::string& shown, const SourceParse& parse, std::ostream& err) {
  for (const SourceError& e : parse.errors)
    err << kTool << shown << ":" << e.line << ":" << e.column << ": " << e.message << "\n";
  // With 25 faulty lines and 20 kept in errors, this reports "and 5 more faulty lines".
  if (parse.more_errors > 0) {
    err << kTool << "and " << parse.more_errors << " more faulty "
        << (parse.more_errors == 1 ? "line" : "lines") << "\n";
  }
}

bool SetIsThere(const std::string& dir, std::ostream& err) {
  if (const Outcome checked = CheckDirectory(dir); !checked.ok()) {
    err << kTool << dir << ": " << checked.text() << "\n";
    return false;
  }
  // BIBLE.K01 is not asked for, so a set without it still reaches the store's functions.
  for (const char* name : {"BIBLE.DAT", "BIBLE.MEM"}) {
    const std::string path = InDirectory(dir, name);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
      err << kTool << path << ": " << PathReason(errno, false) << "\n";
      return false;
    }
  }
  return true;
}

int RunLoad(FileSystem& fs, const LoadRequest& request, std::istream& in, std::ostream& out,
            std::ostream& err) {
  std::string text;
  if (!ReadSource(request.source, in, text, err)) {
    err << kTool << "nothing written\n";
    return 1;
  }

  // Duplicates are judged as the key file judges them.
  const SourceParse parse = ParseSource(text);
  const std::string shown = request.source == "-" ? "(standard input)" : request.source;
  if (parse.refused()) {
    ReportRefusedSource(shown, parse, err);
    err << kTool << "nothing written\n";
    return 1;
  }

  // Selects the overload of symlink_status that does not throw; a status that cannot be read then
  // counts as no file.
  std::error_code ec;
  if (const Outcome checked = CheckDirectory(request.dir); !checked.ok()) {
    err << kTool << request.dir << ": " << checked.text() << "\n" << kTool << "nothing written\n";
    return 1;
  }
  if (!request.force) {
    // One of the three names is enough to refuse. symlink_status does not follow links, so a
    // dangling link counts as existing too.
    for (const char* name : {"BIBLE.DAT", "BIBLE.MEM", "BIBLE.K01"}) {
      const std::filesystem::path path = std::filesystem::path(request.dir) / name;
      if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        err << kTool << path.string() << " exists already; --force overwrites it\n"
            << kTool << "nothing written\n";
        return 1;
      }
    }
  }

  std::vector<LoadRecord> records;
  records.reserve(parse.records.size());
  for (const SourceRecord& record : parse.records) records.push_back({record.key, record.memo});
  const FileStatus written =
      WriteNewFileSet(fs, request.dir, request.owner, records, request.force);
  // Unlike the refusals above, this one does not claim "nothing written", as the writing may have
  // begun.
  if (!written.ok()) {
    err << kTool << request.dir << ": " << written.text() << "\n";
    return 1;
  }
  out << records.size() << (records.size() == 1 ? " record" : " records") << " written to "
      << request.dir << "\n";
  // A text of comments only parses without errors, so the empty set is written and the result
  // stays 0.
  if (records.empty()) {
    err << kTool << "warning: the data set written to " << request.dir << " is empty: " << shown
        << " has no record line (\"@KEY\", one blank and the key character)\n";
  }
  return 0;
}

int RunDump(FileSystem& fs, const std::string& dir, const std::string& owner, std::ostream& out,
            std::ostream& err) {
  if (!SetIsThere(dir, err)) return 1;
  std::vector<LoadRecord> stored;
  // The whole set is read before the first output, so a failed read leaves out empty.
  if (const FileStatus read = ReadAllRecords(fs, dir, owner, stored); !read.ok()) {
    if (InUse(read)) {
      err << kTool << dir << ": in use by another program; nothing read\n";
      return kExitInUse;
    }
    err << kTool << dir << ": " << read.text() << "\n";
    return 1;
  }
  std::vector<SourceRecord> records(stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    records[i].key = stored[i].initial;
    records[i].memo = stored[i].memo;
  }
  out << FormatSource(records);
  // Forces buffered text out now, so that a full disk or closed pipe shows in the stream state
  // before the exit code is chosen.
  out.flush();
  if (!out) {
    err << kTool << "cannot write standard output\n";
    return 1;
  }
  return 0;
}

int RunCheck(FileSystem& fs, const std::string& dir, const std::string& owner, std::ostream& out,
             std::ostream& err) {
  if (!SetIsThere(dir, err)) return 1;
  const SetCheck check = CheckFileSet(fs, dir, owner);
  // Tested before the faults, so a set in use is never reported as faultless.
  if (check.in_use) {
    err << kTool << dir << ": in use by another program; not checked\n";
    return kExitInUse;
  }
  for (const std::string& fault : check.faults) out << dir << ": " << fault << "\n";
  // Notes do not affect the result: a set with notes alone still ends in "no faults found" and 0.
  for (const std::string& note : check.notes) out << dir << ": note: " << note << "\n";
  if (!check.faults.empty()) {
    err << kTool << check.faults.size() << (check.faults.size() == 1 ? " fault" : " faults")
        << " found in " << dir << "\n";
    return 1;
  }
  out << dir << ": no faults found\n";
  return 0;
}

}  // namespace tq
