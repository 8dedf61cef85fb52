#include "store/record_reader.h"

#include <utility>

#include "store/file_errors.h"
#include "store/keyed_store.h"

namespace tq {

FileStatus ForEachRecord(FileSystem& fs, const std::string& dir, std::string_view owner,
                         const std::function<bool(const LoadRecord&)>& visit) {
  const auto code_text = [](int code) {
    return std::string(FileErrorText(code)) + " (" + std::to_string(code) + ")";
  };
  // The file the open stopped at and why, with the code unless it says it.
  const auto failed = [&code_text](const std::string& failure, int code) {
    if (failure.find(code_text(code)) != std::string::npos) return failure;
    return failure + " (error " + std::to_string(code) + ", " + std::string(FileErrorText(code)) +
           ")";
  };
  KeyedStore store(fs, dir, BibleDeclaration(), std::string(owner));
  try {
    FileStatus opened = store.Open();
    // The order comes from the table anyway.
    if (opened.code() == kKeyFileMustBeRebuilt) opened = store.OpenWithoutKey();
    if (!opened.ok() && opened.code() != kFileOpenedReadOnly) {
      return FileStatus::ReportedBack(opened.code())
          .WithText("cannot open the set: " + failed(store.Failure(), opened.code()));
    }
    LoadRecord record{};
    store.SetToStart();
    while (store.Next(RecordView{record.initial, record.memo}).ok()) {
      if (!visit(record)) break;
    }
    return FileStatus();
  } catch (const FatalFileError& e) {
    // A fatal open names the file it stopped at; a failed read the set.
    FileStatus fatal = FileStatus::Fatal(static_cast<FileErrorCode>(e.code), e.os_error);
    if (!store.Failure().empty()) {
      return std::move(fatal).WithText(e.heading + " " + failed(store.Failure(), e.code));
    }
    return std::move(fatal).WithText(e.heading + " " + e.file + ": " + code_text(e.code));
  }
}

}  // namespace tq
