#include "app/list_find.h"

#include "store/myth_file.h"

namespace tq {

std::optional<FoundRecord> FindInRecords(MythFile& bible, const FindWords& words, uint32_t record,
                                         uint8_t key) {
  if (words.empty()) return std::nullopt;
  bible.initial() = key;
  bible.SetToKeyValue(record);
  bible.Next();  // the highlighted record itself: the search starts after it
  if (!bible.ErrorText().empty()) return std::nullopt;
  // One pass round the file; the count ends it even if the highlighted
  // record is not met again.
  const uint32_t records = bible.Records();
  for (uint32_t read = 0; read < records; ++read) {
    if (bible.Eof()) bible.SetToStartOfKey();
    bible.Next();
    if (!bible.ErrorText().empty()) return std::nullopt;
    const std::optional<TextMatch> place =
        words.FirstFrom(bible.memo().data(), kMemoLength, kMemoLineWidth, 0);
    if (place) return FoundRecord{bible.Pointer(), *place};
    if (bible.Pointer() == record) break;
  }
  return std::nullopt;
}

}  // namespace tq
