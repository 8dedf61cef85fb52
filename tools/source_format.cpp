#include "tools/source_format.h"

#include <algorithm>
#include <cstdio>

#include "codepage/cp437.h"
#include "store/store_format.h"

namespace tq {
namespace {

constexpr std::string_view kHeader = "@KEY ";
constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string Hex2(unsigned value) {
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02X", value & 0xFFu);
  return buf;
}

std::string CodePointName(char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decodes one UTF-8 character at text[pos]; advances pos. Refuses overlong
// forms, surrogates and values beyond U+10FFFF.
std::optional<char32_t> DecodeUtf8(std::string_view text, size_t& pos) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(pos);
  int extra;
  char32_t cp;
  char32_t min;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (pos + extra >= text.size()) return std::nullopt;
  for (int i = 1; i <= extra; ++i) {
    const uint8_t b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  pos += extra + 1;
  return cp;
}

bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

// A fault within one line: where it starts and what is wrong.
struct LineFault {
  int column = 0;  // 1-based character of the source line; 0: no fault
  std::string message;

  explicit operator bool() const { return column != 0; }
};

// Decodes the written form of a line (escapes included) into codes. The
// text's first character stands in source column first_column. When the
// line holds more codes than a memo line, overflow_column is set to the
// column of the first one that does not fit.
LineFault DecodeLine(std::string_view text, int first_column, std::vector<uint8_t>& codes,
                     int* overflow_column = nullptr) {
  codes.clear();
  size_t pos = 0;
  int column = first_column;
  const auto push = [&](uint8_t code, int width) {
    codes.push_back(code);
    if (overflow_column && codes.size() == static_cast<size_t>(kMemoLineWidth) + 1)
      *overflow_column = column;
    column += width;
  };
  while (pos < text.size()) {
    if (text[pos] == '\\') {
      if (pos + 1 < text.size() && text[pos + 1] == '\\') {
        push('\\', 2);
        pos += 2;
        continue;
      }
      if (pos + 3 < text.size() && text[pos + 1] == 'x') {
        const int hi = HexDigit(text[pos + 2]);
        const int lo = HexDigit(text[pos + 3]);
        if (hi >= 0 && lo >= 0) {
          push(static_cast<uint8_t>(hi * 16 + lo), 4);
          pos += 4;
          continue;
        }
      }
      return {column,
              std::string("invalid escape: write \\\\ for a backslash or \\xHH (two hex digits) "
                          "for a character code") +
                  (codes.empty() ? ", with one more \\ in front at the start of a line" : "")};
    }
    const size_t start = pos;
    const std::optional<char32_t> cp = DecodeUtf8(text, pos);
    if (!cp) {
      return {column, "invalid UTF-8 (byte 0x" + Hex2(static_cast<uint8_t>(text[start])) + ")"};
    }
    if (*cp == '\t') return {column, "a tab is not text: use blanks (or \\x09 for code 9)"};
    if (IsControl(*cp)) {
      return {column, "control character " + CodePointName(*cp) +
                          " is not text: write codes below 0x20 as \\xHH"};
    }
    const uint8_t code = Cp437FromUnicode(*cp);
    if (code == 0) {
      return {column, "character " + CodePointName(*cp) + " has no code page 437 form"};
    }
    push(code, 1);
  }
  return {};
}

// A comment line must still be text: UTF-8 without control characters
// other than the tab. A binary file is refused here, before its first
// "@KEY" (if any) could make a record of it.
LineFault CheckCommentText(std::string_view text) {
  constexpr std::string_view kNotText = "not text before the first record: ";
  size_t pos = 0;
  int column = 1;
  while (pos < text.size()) {
    const size_t start = pos;
    const std::optional<char32_t> cp = DecodeUtf8(text, pos);
    if (!cp) {
      return {column, std::string(kNotText) + "invalid UTF-8 (byte 0x" +
                          Hex2(static_cast<uint8_t>(text[start])) + ")"};
    }
    if (IsControl(*cp) && *cp != '\t')
      return {column, std::string(kNotText) + "control character " + CodePointName(*cp)};
    ++column;
  }
  return {};
}

// The written form of a sequence of codes, without the leading-"\" rule.
std::string EncodeCodes(std::span<const uint8_t> codes) {
  std::string out;
  for (const uint8_t c : codes) {
    if (c < 0x20) {
      out += "\\x" + Hex2(c);
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      AppendCp437Utf8(c, out);
    }
  }
  return out;
}

constexpr int kKeyColumn = static_cast<int>(kHeader.size()) + 1;

// The key character of a header line (the text after "@KEY "): one
// character, or one escape.
LineFault DecodeKey(std::string_view text, uint8_t& key) {
  const LineFault malformed{
      kKeyColumn,
      "malformed record header: expected \"@KEY\", one blank and exactly one key character "
      "(\"@KEY \\x20\" for a blank key)"};
  if (text.empty()) return malformed;
  if (text == "\\") {
    key = '\\';
    return {};
  }
  std::vector<uint8_t> codes;
  if (text[0] == '\\') {
    if (DecodeLine(text, kKeyColumn, codes)) return malformed;
  } else {
    size_t pos = 0;
    if (!DecodeUtf8(text, pos)) return {kKeyColumn, "invalid UTF-8 in the record header's key"};
    if (pos != text.size()) return malformed;
    if (LineFault fault = DecodeLine(text, kKeyColumn, codes)) {
      fault.message += " (the key)";
      return fault;
    }
  }
  if (codes.size() != 1) return malformed;
  key = codes[0];
  return {};
}

// "@KEY" in any mix of cases at the start of a line.
bool BeginsWithKeyWord(std::string_view text) {
  if (text.size() < 4 || text[0] != '@') return false;
  for (size_t i = 1; i < 4; ++i) {
    const char upper = text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 32) : text[i];
    if (upper != kHeader[i]) return false;
  }
  return true;
}

// What a line that begins like a header but is not one should have been.
LineFault MistypedHeader(std::string_view line) {
  if (line == "@KEY") {
    return {5,
            "record header without a key: expected \"@KEY\", one blank and the key "
            "character (\"@KEY \\x20\" for a blank key)"};
  }
  if (line.starts_with("@KEY")) {
    return {5,
            "expected a blank after \"@KEY\": a record header is \"@KEY\", one blank and "
            "the key character; a memo line that begins with \"@KEY\" is written \"\\@KEY\""};
  }
  std::string message(1, '"');
  message.append(line.substr(0, 4))
      .append(
          "\" is not a record header: expected \"@KEY\" in capitals, one blank and the "
          "key character; a memo line that begins so is written with \"\\\" in front");
  return {1, message};
}

bool AllBlank(const std::vector<uint8_t>& codes) {
  return std::all_of(codes.begin(), codes.end(), [](uint8_t c) { return c == ' '; });
}

}  // namespace

std::string DescribeKey(uint8_t key) {
  if (key < 0x20) return "\\x" + Hex2(key);
  std::string out;
  AppendCp437Utf8(key, out);
  return out;
}

namespace {

// One reading of a source text, a line at a time: a header starts a
// record, the lines after it are its memo lines, and the lines before the
// first header are comments.
class SourceReader {
 public:
  SourceParse Read(std::string_view text) {
    if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(pos, end - pos);
      pos = end + 1;
      ++line_number_;
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (BeginsWithKeyWord(line)) {
        ReadHeader(line);
      } else if (record_ == nullptr) {
        if (const LineFault bad = CheckCommentText(line)) Fault(bad);
      } else {
        ReadMemoLine(line);
      }
    }
    if (result_.refused()) result_.records.clear();
    return std::move(result_);
  }

 private:
  void Fault(const LineFault& fault) {
    if (result_.errors.size() < kMaxSourceErrors) {
      result_.errors.push_back({line_number_, fault.column, fault.message});
    } else {
      ++result_.more_errors;
    }
  }

  void ReadHeader(std::string_view line) {
    memo_line_ = 0;
    too_many_told_ = false;
    record_ = &refused_;
    uint8_t key = ' ';
    const LineFault bad = line.starts_with(kHeader) ? DecodeKey(line.substr(kHeader.size()), key)
                                                    : MistypedHeader(line);
    if (bad) return Fault(bad);
    // Two keys are the same when the store would take them for the same.
    int& first_line = key_line_[FoldKey(key)];
    if (first_line != 0) {
      return Fault({kKeyColumn, "duplicate key '" + DescribeKey(key) + "': line " +
                                    std::to_string(first_line) +
                                    " already starts a record with that key"});
    }
    first_line = line_number_;
    record_ = &result_.records.emplace_back();
    record_->key = key;
    record_->header_line = line_number_;
  }

  void ReadMemoLine(std::string_view line) {
    // The extra backslash that writing puts in front of a line beginning
    // with "\" or "@KEY". Before anything else a leading backslash starts
    // an escape (both "\\x01" and "\x01" at the start read as code 1).
    int first_column = 1;
    if (line.size() >= 2 && line[0] == '\\' && (line[1] == '\\' || line[1] == '@')) {
      line.remove_prefix(1);
      first_column = 2;
    }
    int overflow_column = 0;
    const LineFault bad = DecodeLine(line, first_column, codes_, &overflow_column);
    ++memo_line_;
    if (bad) return Fault(bad);
    if (memo_line_ > kMemoLines) {
      if (AllBlank(codes_)) return;  // blanks, as a missing line is
      if (!too_many_told_) {
        Fault({1, "record '" + DescribeKey(record_->key) + "' has more than " +
                      std::to_string(kMemoLines) + " memo lines"});
      }
      too_many_told_ = true;
      return;
    }
    if (codes_.size() > static_cast<size_t>(kMemoLineWidth)) {
      return Fault({overflow_column, "memo line is " + std::to_string(codes_.size()) +
                                         " characters long; at most " +
                                         std::to_string(kMemoLineWidth) + " fit"});
    }
    std::copy(codes_.begin(), codes_.end(),
              record_->memo.begin() + (memo_line_ - 1) * kMemoLineWidth);
  }

  SourceParse result_;
  int line_number_ = 0;
  std::array<int, 256> key_line_{};  // folded key -> its header's line, 0 = unused
  std::vector<uint8_t> codes_;
  // A header that is refused still starts a record, so that the lines after
  // it are checked as the memo lines they were meant to be.
  SourceRecord refused_;
  SourceRecord* record_ = nullptr;  // the record the memo lines go to; null in the comments
  int memo_line_ = 0;               // memo lines of the current record so far
  bool too_many_told_ = false;      // the current record's surplus line is reported
};

}  // namespace

SourceParse ParseSource(std::string_view text) { return SourceReader().Read(text); }

int WrittenMemoLines(std::span<const uint8_t, kMemoLength> memo) {
  int last = kMemoLines;
  while (last > 0) {
    const auto line = memo.subspan(static_cast<size_t>(last - 1) * kMemoLineWidth, kMemoLineWidth);
    if (std::any_of(line.begin(), line.end(), [](uint8_t c) { return c != ' '; })) break;
    --last;
  }
  return last;
}

std::string FormatMemoLine(std::span<const uint8_t> line) {
  const bool header_like =
      BeginsWithKeyWord(std::string_view(reinterpret_cast<const char*>(line.data()), line.size()));
  size_t used = line.size();
  while (used > 0 && line[used - 1] == ' ') --used;
  std::string written = EncodeCodes(line.first(used));
  if (header_like || written.starts_with('\\')) written.insert(written.begin(), '\\');
  return written;
}

std::string FormatSource(std::span<const SourceRecord> records) {
  std::string out;
  for (const SourceRecord& record : records) {
    out += kHeader;
    out += DescribeKey(record.key);
    out += '\n';
    const std::span<const uint8_t, kMemoLength> memo(record.memo);
    const int last = WrittenMemoLines(memo);
    for (int k = 1; k <= last; ++k) {
      out +=
          FormatMemoLine(memo.subspan(static_cast<size_t>(k - 1) * kMemoLineWidth, kMemoLineWidth));
      out += '\n';
    }
  }
  return out;
}

}  // namespace tq
