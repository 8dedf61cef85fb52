#include "store/myth_file.h"

#include <algorithm>

#include "store/keyed_store.h"

namespace tq {

std::string_view FileErrorText(int code) {
  switch (code) {
    case 0: return "";
    case 1: return "INVALID FUNCTION NUMBER";
    case 2: return "FILE NOT FOUND";
    case 3: return "PATH NOT FOUND";
    case 4: return "TOO MANY OPEN FILES";
    case 5: return "ACCESS DENIED";
    case 6: return "INVALID HANDLE";
    case 7: return "MEMORY CORRUPTED";
    case 8: return "INSUFFICIENT MEMORY";
    case 9: return "INVALID MEMORY BLOCK ADDRESS";
    case 10: return "INVALID ENVIRONMENT";
    case 11: return "INVALID FORMAT";
    case 12: return "INVALID ACCESS CODE";
    case 13: return "INVALID DATA";
    case 14: return "UNKNOWN DOS ERROR";
    case 15: return "INVALID DRIVE";
    case 16: return "CAN'T DELETE CURRENT DIRECTORY";
    case 17: return "NOT SAME DEVICE";
    case 18: return "NO MORE FILES";
    // 19-26, 28-31, 41, 44, 48-50, 52, 53, 57-59, 61, 62, 65, 69, 70 and
    // 72 never arise from the myth file; their texts are our own.
    case 19: return "DISK IS WRITE-PROTECTED";
    case 20: return "UNKNOWN UNIT";
    case 21: return "DRIVE NOT READY";
    case 22: return "UNKNOWN COMMAND";
    case 23: return "DATA ERROR";
    case 24: return "BAD REQUEST LENGTH";
    case 25: return "SEEK ERROR";
    case 26: return "UNKNOWN MEDIA TYPE";
    case 27: return "DATA FILE DOES NOT MATCH PROGRAM";
    case 28: return "PRINTER OUT OF PAPER";
    case 29: return "WRITE FAULT";
    case 30: return "READ FAULT";
    case 31: return "GENERAL FAILURE";
    case 32: return "FILE IS ALREADY LOCKED";
    case 33: return "RECORD NOT AVAILABLE";
    case 34: return "END OF FILE";
    case 35: return "RECORD NOT FOUND";
    case 36: return "INVALID DATA FILE";
    case 37: return "FILE NOT OPEN";
    case 38: return "INVALID KEY FILE";
    case 39: return "TOO MANY KEYS";
    case 40: return "CREATES DUPLICATE KEY";
    case 41: return "RECORD HAS NO KEY VALUE";
    case 42: return "INVALID KEY DECLARATION";
    case 43: return "RECORD IS ALREADY HELD";
    case 44: return "RECORD CHANGED SINCE READ";
    case 45: return "INVALID FILENAME";
    case 46: return "KEY FILE MUST BE REBUILT";
    case 47: return "INVALID RECORD DECLARATION";
    case 48: return "INVALID MEMO DECLARATION";
    case 49: return "INVALID FIELD DECLARATION";
    case 50: return "FILE IS FULL";
    case 51: return "FILE ALREADY OPEN";
    case 52: return "FILE NOT CLOSED";
    case 53: return "INVALID RECORD NUMBER";
    case 54: return "NO CREATE ATTRIBUTE";
    case 55: return "FILE MUST BE SHARED";
    case 56: return "KEY AND FILE MISMATCH";
    case 57: return "INVALID KEY VALUE";
    case 58: return "KEY FILE IN USE";
    case 59: return "MEMO FILE IN USE";
    case 60: return "INVALID MEMO FILE";
    case 61: return "MEMO TOO LONG";
    case 62: return "INVALID OWNER IDENTIFIER";
    case 63: return "EXCLUSIVE ACCESS REQUIRED";
    case 64: return "SHARING VIOLATION";
    case 65: return "FILE SET INCOMPLETE";
    case 66: return "INVALID FILE EXTENSION";
    case 67: return "FILE OPENED READ-ONLY";
    case 68: return "VIRTUAL MEMORY ERROR";
    case 69: return "DIRECTORY NOT WRITABLE";
    case 70: return "TEMPORARY FILE ERROR";
    case 71: return "CRITICAL ERROR ABORT";
    case 72: return "OPERATION INTERRUPTED";
    case 73: return "MEMO FILE NOT FOUND";
    default: return "UNKNOWN ERROR";
  }
}

MythFile::MythFile(FileSystem& fs, std::string directory, std::string owner)
    : store_(std::make_unique<KeyedStore>(fs, std::move(directory), BibleDeclaration(),
                                          std::move(owner))) {
  memo_.fill(' ');
}

MythFile::~MythFile() = default;

void MythFile::Open() {
  error_code_ = 0;
  error_code_ = store_->Open();
}

void MythFile::RebuildKey() {
  error_code_ = 0;
  error_code_ = store_->RebuildKey();
}

void MythFile::Create() {
  error_code_ = 0;
  error_code_ = store_->Create();
}

std::string MythFile::FileName() const { return store_->FileName(); }

void MythFile::SetToStartOfKey() {
  error_code_ = 0;
  store_->SetToStart();
}

void MythFile::SetToKeyValue(uint32_t record) {
  error_code_ = 0;
  store_->SetToKey(initial_, record);
}

void MythFile::Next() {
  error_code_ = 0;
  error_code_ = store_->Next(RecordView{initial_, memo_});
}

void MythFile::Previous() {
  error_code_ = 0;
  error_code_ = store_->Previous(RecordView{initial_, memo_});
}

bool MythFile::Eof() {
  error_code_ = 0;
  return store_->Eof();
}

bool MythFile::Bof() {
  error_code_ = 0;
  return store_->Bof();
}

void MythFile::Get(uint32_t record) {
  error_code_ = 0;
  error_code_ = store_->Get(record, RecordView{initial_, memo_});
}

uint32_t MythFile::Pointer() const { return store_->Pointer(); }

void MythFile::Skip(int n) {
  error_code_ = 0;
  store_->Skip(n);
}

uint32_t MythFile::Records() {
  error_code_ = 0;
  if (!store_->IsOpen()) {
    error_code_ = store_->Open();
    if (!store_->IsOpen()) return 0;
  }
  return store_->Records();
}

void MythFile::Add() {
  error_code_ = 0;
  error_code_ = store_->Add(RecordView{initial_, memo_});
}

void MythFile::Put() {
  error_code_ = 0;
  error_code_ = store_->Put(RecordView{initial_, memo_});
}

void MythFile::Delete() {
  error_code_ = 0;
  error_code_ = store_->Delete();
}

void MythFile::Clear(Fill fill) {
  error_code_ = 0;
  const uint8_t c = fill == Fill::kBlank ? ' ' : fill == Fill::kLowest ? 0 : 255;
  initial_ = c;
  memo_.fill(c);
}

// The whole key order (at most 256 entries) is always in memory, so the
// key cache has nothing to hold: both calls change nothing.
void MythFile::ReserveCache(double) { error_code_ = 0; }
void MythFile::ReleaseCache() { error_code_ = 0; }

void MythFile::Close() {
  error_code_ = 0;
  store_->Close();
}

}  // namespace tq
