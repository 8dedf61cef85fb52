// The SOURCE text format of the data tool: myth records as plain UTF-8 text
// that a person can write and read.
//
//   Lines before the first record header are comments: any UTF-8 text
//   (tabs allowed, other control characters not), otherwise ignored.
//   "@KEY c" (the four characters "@KEY", one blank, one key character c,
//   which may be a blank) starts a record with key c. Every following line up
//   to the next header or the end of the text is one memo line, from line 1
//   on; missing columns and lines are blanks, and so are blank lines after
//   line 200. Any other line that begins with "@KEY" in any mix of
//   cases ("@key A", "@KEYA") is taken for a mistyped header and refused.
//
// Characters are code page 437, written as the UTF-8 of their glyphs. Codes
// below 0x20 (whose glyphs are not accepted as text) are written "\xHH" with
// two hex digits, and a backslash is written "\\"; no other backslash escape
// exists. A memo line whose written form begins with "\" or with "@KEY" (in
// any case) gets one more "\" in front; reading removes the first backslash of a line that
// begins with "\\" or "\@" before it decodes the escapes (so a line written
// by hand as "\x01..." still reads as code 1 first). A key below 0x20 is
// written "@KEY \xHH".
//
// Writing leaves out the trailing blanks of a line and the trailing blank
// lines of a memo, so every record reads back exactly as it was written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/myth_file.h"

namespace tq {

struct SourceRecord {
  SourceRecord() { memo.fill(' '); }
  uint8_t key = ' ';
  std::array<uint8_t, kMemoLength> memo;
  int header_line = 0;  // source line of its "@KEY" header (0: not from a source)

  bool operator==(const SourceRecord& other) const {
    return key == other.key && memo == other.memo;
  }
};

struct SourceError {
  int line = 0;    // 1-based line of the source text
  int column = 0;  // 1-based character (not byte) of that line
  std::string message;
};

// The largest source the tool reads. The largest valid one is about 14 MB
// (230 distinct keys, each memo 200 lines of 76 escaped codes), so this
// leaves room for comments and blank lines while a wrong file such as
// /dev/zero is refused in bounded memory.
inline constexpr size_t kMaxSourceBytes = size_t{32} << 20;  // 32 MiB

// At most this many faults are kept with their text; the rest are counted.
inline constexpr size_t kMaxSourceErrors = 20;

struct SourceParse {
  std::vector<SourceRecord> records;  // in source order; none when refused
  std::vector<SourceError> errors;    // the first faults, one per line at most
  size_t more_errors = 0;             // faults found beyond those in errors

  bool refused() const { return !errors.empty(); }
};

// Reads a whole source text. Every faulty line is found in one reading;
// when there is any, the source is refused as a whole and no records are
// returned. Two keys the store folds to one value are a duplicate.
SourceParse ParseSource(std::string_view text);

// Writes records in the order given (the caller sorts them into key order).
std::string FormatSource(std::span<const SourceRecord> records);
// The memo lines that writing gives: up to the last that is not blank.
int WrittenMemoLines(std::span<const uint8_t, kMemoLength> memo);
// One memo line as writing gives it: escapes, no trailing blanks, and the
// extra backslash in front where it needs one.
std::string FormatMemoLine(std::span<const uint8_t> line);

// The key as it is shown in messages: the glyph, or \xHH below 0x20.
std::string DescribeKey(uint8_t key);

}  // namespace tq
