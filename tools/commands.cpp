#include "tools/commands.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "store/file_set.h"
#include "store/store_format.h"
#include "tools/source_format.h"

namespace tq {
namespace {

constexpr const char* kTool = "talequarry-data: ";

// Reads the whole source; false (with the reason on err) when it cannot.
bool ReadSource(const std::string& name, std::istream& in, std::string& text,
                std::ostream& err) {
  if (name == "-") {
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
      err << kTool << "cannot read standard input\n";
      return false;
    }
    return true;
  }
  std::error_code ec;
  if (std::filesystem::is_directory(name, ec)) {
    err << kTool << "cannot read " << name << ": it is a directory\n";
    return false;
  }
  std::ifstream file(name, std::ios::binary);
  if (!file) {
    err << kTool << "cannot open " << name << ": " << std::strerror(errno) << "\n";
    return false;
  }
  text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (file.bad()) {
    err << kTool << "cannot read " << name << "\n";
    return false;
  }
  return true;
}

}  // namespace

int RunLoad(FileSystem& fs, const LoadRequest& request, std::istream& in, std::ostream& out,
            std::ostream& err) {
  std::string text;
  if (!ReadSource(request.source, in, text, err)) return 1;

  // Duplicates are judged as the key file judges them.
  const SourceParse parse = ParseSource(text, FoldKey);
  if (parse.error) {
    const std::string shown = request.source == "-" ? "(standard input)" : request.source;
    err << kTool << shown << ":" << parse.error->line << ": " << parse.error->message << "\n"
        << kTool << "nothing written\n";
    return 1;
  }

  std::error_code ec;
  if (!std::filesystem::is_directory(request.dir, ec)) {
    err << kTool << request.dir << ": no such directory\n" << kTool << "nothing written\n";
    return 1;
  }
  if (!request.force) {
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
  const std::string error = WriteNewFileSet(fs, request.dir, request.owner, records, request.force);
  if (!error.empty()) {
    err << kTool << error << "\n";
    return 1;
  }
  out << records.size() << (records.size() == 1 ? " record" : " records")
      << " written to " << request.dir << "\n";
  return 0;
}

int RunDump(FileSystem& fs, const std::string& dir, const std::string& owner, std::ostream& out,
            std::ostream& err) {
  std::vector<LoadRecord> stored;
  if (const std::string error = ReadAllRecords(fs, dir, owner, stored); !error.empty()) {
    err << kTool << error << "\n";
    return 1;
  }
  std::vector<SourceRecord> records(stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    records[i].key = stored[i].initial;
    records[i].memo = stored[i].memo;
  }
  out << FormatSource(records);
  out.flush();
  if (!out) {
    err << kTool << "cannot write standard output\n";
    return 1;
  }
  return 0;
}

int RunCheck(FileSystem& fs, const std::string& dir, const std::string& owner,
             std::ostream& out, std::ostream& err) {
  const std::vector<std::string> findings = CheckFileSet(fs, dir, owner);
  for (const std::string& finding : findings) out << dir << ": " << finding << "\n";
  if (!findings.empty()) {
    err << kTool << findings.size() << (findings.size() == 1 ? " fault" : " faults")
        << " found in " << dir << "\n";
    return 1;
  }
  out << dir << ": no faults found\n";
  return 0;
}

}  // namespace tq
