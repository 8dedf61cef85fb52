#include "store/record_reader.h"

#include "store/file_errors.h"
#include "store/keyed_store.h"

namespace tq {

std::string ForEachRecord(FileSystem& fs, const std::string& dir, std::string_view owner,
                          const std::function<bool(const LoadRecord&)>& visit, bool* in_use) {
  if (in_use != nullptr) *in_use = false;
  const auto code_text = [](int code) {
    return std::string(FileErrorText(code)) + " (" + std::to_string(code) + ")";
  };
  try {
    KeyedStore store(fs, dir, BibleDeclaration(), std::string(owner));
    FileStatus opened = store.Open();
    // The order comes from the table anyway.
    if (opened.code() == kKeyFileMustBeRebuilt) opened = store.OpenWithoutKey();
    if (opened.code() == kFileAlreadyLocked && in_use != nullptr) *in_use = true;
    if (!opened.ok() && opened.code() != kFileOpenedReadOnly) {
      return "cannot open " + store.FileName() + ": " + code_text(opened.code());
    }
    LoadRecord record{};
    store.SetToStart();
    while (store.Next(RecordView{record.initial, record.memo}).ok()) {
      if (!visit(record)) break;
    }
    return "";
  } catch (const FatalFileError& e) {
    return e.heading + " " + e.file + ": " + code_text(e.code);
  }
}

}  // namespace tq
