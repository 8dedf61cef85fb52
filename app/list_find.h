// Finding words in the records of the myth file for the record list: the
// records after the highlighted one in key order, wrapping round, the
// highlighted one last. Each record is read into the record buffer and
// searched in turn, so no more than one memo is held at a time.
#pragma once

#include <cstdint>
#include <optional>

#include "screen/text_find.h"

namespace tq {

class MythFile;

struct FoundRecord {
  uint32_t record = 0;  // its record number
  TextMatch place;      // the first place in its memo that holds the words
};

// From the record `record` with key `key` on. The record buffer holds the
// found record afterwards (and some other record when none was found); the
// file's position is left wherever the search ended.
std::optional<FoundRecord> FindInRecords(MythFile& bible, const FindWords& words, uint32_t record,
                                         uint8_t key);

}  // namespace tq
