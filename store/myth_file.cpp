/*
 * Passes the file operations on to a KeyedStore, lending it views of the one record buffer where a
 * record is read or written. Reading calls fill initial_ and memo_; Add and Put take their record
 * from the same two fields, so the buffer must be loaded before them. Operations clear error_code_
 * before calling the store, so a call that throws leaves 0 there, not an older outcome.
 */
#include "store/myth_file.h"

#include <algorithm>

#include "store/keyed_store.h"

namespace tq {

MythFile::MythFile(FileSystem& fs, std::string directory, std::string owner)
    : store_(std::make_unique<KeyedStore>(fs, std::move(directory), BibleDeclaration(),
                                          std::move(owner))) {
  // The array starts as zero bytes; filling it gives the same blank buffer as Clear() with its
  // default.
  memo_.fill(' ');
}

// Defined here because the header has KeyedStore only as a forward declaration, and unique_ptr
// needs the full type to delete it.
MythFile::~MythFile() = default;

void MythFile::Open() {
  error_code_ = kNoFileError;
  error_code_ = store_->Open().code();
}

void MythFile::RebuildKey() {
  error_code_ = kNoFileError;
  error_code_ = store_->RebuildKey().code();
}

void MythFile::Create() {
  error_code_ = kNoFileError;
  error_code_ = store_->Create().code();
}

std::string MythFile::FileName() const { return store_->FileName(); }
std::string MythFile::FailedBecause() const { return store_->Failure(); }

void MythFile::SetToStartOfKey() {
  error_code_ = kNoFileError;
  store_->SetToStart();
}

void MythFile::SetToKeyValue(uint32_t record) {
  error_code_ = kNoFileError;
  store_->SetToKey(initial_, record);
}

void MythFile::Next() {
  error_code_ = kNoFileError;
  error_code_ = store_->Next(RecordView{initial_, memo_}).code();
}

void MythFile::Previous() {
  error_code_ = kNoFileError;
  error_code_ = store_->Previous(RecordView{initial_, memo_}).code();
}

void MythFile::NextKey() {
  error_code_ = kNoFileError;
  error_code_ = store_->NextKey(initial_).code();
}

void MythFile::PreviousKey() {
  error_code_ = kNoFileError;
  error_code_ = store_->PreviousKey(initial_).code();
}

bool MythFile::Eof() {
  error_code_ = kNoFileError;
  return store_->Eof();
}

bool MythFile::Bof() {
  error_code_ = kNoFileError;
  return store_->Bof();
}

void MythFile::Get(uint32_t record) {
  error_code_ = kNoFileError;
  error_code_ = store_->Get(record, RecordView{initial_, memo_}).code();
}

uint32_t MythFile::Pointer() const { return store_->Pointer(); }

void MythFile::Skip(int n) {
  error_code_ = kNoFileError;
  store_->Skip(n);
}

uint32_t MythFile::Records() {
  error_code_ = kNoFileError;
  // A closed set is opened first to be counted. An open can report a code and still succeed, as
  // for read-only, so IsOpen decides, and that code stays set beside the count.
  if (!store_->IsOpen()) {
    error_code_ = store_->Open().code();
    if (!store_->IsOpen()) return 0;
  }
  return store_->Records();
}

void MythFile::Add() {
  error_code_ = kNoFileError;
  error_code_ = store_->Add(RecordView{initial_, memo_}).code();
}

void MythFile::Put() {
  error_code_ = kNoFileError;
  error_code_ = store_->Put(RecordView{initial_, memo_}).code();
}

void MythFile::Delete() {
  error_code_ = kNoFileError;
  error_code_ = store_->Delete().code();
}

void MythFile::Clear(Fill fill) {
  error_code_ = kNoFileError;
  const uint8_t c = fill == Fill::kBlank ? ' ' : fill == Fill::kLowest ? 0 : 255;
  initial_ = c;
  memo_.fill(c);
}

// The whole key order (at most 256 entries) is always in memory, so the
// key cache has nothing to hold: both calls change nothing.
void MythFile::ReserveCache(double) { error_code_ = kNoFileError; }
void MythFile::ReleaseCache() { error_code_ = kNoFileError; }

void MythFile::Close() {
  error_code_ = kNoFileError;
  store_->Close();
}

}  // namespace tq
