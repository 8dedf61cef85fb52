#include "tools/source_format.h"

#include <algorithm>
#include <cstdio>

#include "platform/cp437.h"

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

// Decodes the written form of one line (escapes included) into codes.
// Returns an error message, or "" on success.
std::string DecodeLine(std::string_view text, std::vector<uint8_t>& codes) {
  codes.clear();
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t column = codes.size() + 1;
    if (text[pos] == '\\') {
      if (pos + 1 < text.size() && text[pos + 1] == '\\') {
        codes.push_back('\\');
        pos += 2;
        continue;
      }
      if (pos + 3 < text.size() && text[pos + 1] == 'x') {
        const int hi = HexDigit(text[pos + 2]);
        const int lo = HexDigit(text[pos + 3]);
        if (hi >= 0 && lo >= 0) {
          codes.push_back(static_cast<uint8_t>(hi * 16 + lo));
          pos += 4;
          continue;
        }
      }
      return "invalid escape at column " + std::to_string(column) +
             ": write \\\\ for a backslash or \\xHH (two hex digits) for a character code" +
             (column == 1 ? ", with one more \\ in front at the start of a line" : "");
    }
    const size_t start = pos;
    const std::optional<char32_t> cp = DecodeUtf8(text, pos);
    if (!cp) {
      return "invalid UTF-8 (byte 0x" + Hex2(static_cast<uint8_t>(text[start])) + " at column " +
             std::to_string(column) + ")";
    }
    if (*cp == '\t') {
      return "a tab at column " + std::to_string(column) +
             " is not text: use blanks (or \\x09 for code 9)";
    }
    if (IsControl(*cp)) {
      return "control character " + CodePointName(*cp) + " at column " + std::to_string(column) +
             " is not text: write codes below 0x20 as \\xHH";
    }
    const uint8_t code = Cp437FromUnicode(*cp);
    if (code == 0) {
      return "character " + CodePointName(*cp) + " at column " + std::to_string(column) +
             " has no code page 437 form";
    }
    codes.push_back(code);
  }
  return "";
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

// The key character of a header line (the text after "@KEY "): one
// character, or one escape.
std::string DecodeKey(std::string_view text, uint8_t& key) {
  const std::string malformed =
      "malformed record header: write \"@KEY\", one blank and exactly one key character";
  if (text.empty()) return malformed;
  if (text == "\\") {
    key = '\\';
    return "";
  }
  std::vector<uint8_t> codes;
  if (text[0] == '\\') {
    if (std::string error = DecodeLine(text, codes); !error.empty()) return malformed;
  } else {
    size_t pos = 0;
    if (!DecodeUtf8(text, pos)) return "invalid UTF-8 in the record header's key";
    if (pos != text.size()) return malformed;
    if (std::string error = DecodeLine(text, codes); !error.empty()) return error + " (the key)";
  }
  if (codes.size() != 1) return malformed;
  key = codes[0];
  return "";
}

}  // namespace

uint8_t FoldAsciiLetters(uint8_t key) {
  return key >= 'a' && key <= 'z' ? static_cast<uint8_t>(key - 'a' + 'A') : key;
}

std::string DescribeKey(uint8_t key) {
  if (key < 0x20) return "\\x" + Hex2(key);
  std::string out;
  AppendCp437Utf8(key, out);
  return out;
}

SourceParse ParseSource(std::string_view text, const KeyFold& fold) {
  SourceParse result;
  const auto fail = [&](int line, std::string message) {
    result.records.clear();
    result.error = SourceError{line, std::move(message)};
    return result;
  };

  if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  std::array<int, 256> key_line{};  // folded key -> its header's line, 0 = unused
  std::vector<uint8_t> codes;
  SourceRecord* record = nullptr;
  int memo_line = 0;  // memo lines of the current record so far
  int line_number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++line_number;
    if (line.ends_with('\r')) line.remove_suffix(1);

    if (line.starts_with(kHeader) || line == "@KEY") {
      uint8_t key = ' ';
      const std::string error = line == "@KEY" ? DecodeKey("", key)
                                               : DecodeKey(line.substr(kHeader.size()), key);
      if (!error.empty()) return fail(line_number, error);
      const uint8_t folded = fold(key);
      if (key_line[folded] != 0) {
        return fail(line_number, "duplicate key '" + DescribeKey(key) + "': line " +
                                     std::to_string(key_line[folded]) +
                                     " already starts a record with that key");
      }
      key_line[folded] = line_number;
      record = &result.records.emplace_back();
      record->key = key;
      record->header_line = line_number;
      memo_line = 0;
      continue;
    }
    if (record == nullptr) continue;  // a comment

    // The extra backslash that writing puts in front of a line beginning
    // with "\" or "@KEY ". Before anything else a leading backslash starts
    // an escape (both "\\x01" and "\x01" at the start read as code 1).
    if (line.size() >= 2 && line[0] == '\\' && (line[1] == '\\' || line[1] == '@')) {
      line.remove_prefix(1);
    }
    if (std::string error = DecodeLine(line, codes); !error.empty()) {
      return fail(line_number, error);
    }
    if (++memo_line > kMemoLines) {
      return fail(line_number, "record '" + DescribeKey(record->key) + "' has more than " +
                                   std::to_string(kMemoLines) + " memo lines");
    }
    if (codes.size() > static_cast<size_t>(kMemoLineWidth)) {
      return fail(line_number, "memo line is " + std::to_string(codes.size()) +
                                   " characters long; at most " +
                                   std::to_string(kMemoLineWidth) + " fit");
    }
    std::copy(codes.begin(), codes.end(),
              record->memo.begin() + (memo_line - 1) * kMemoLineWidth);
  }
  return result;
}

std::string FormatSource(std::span<const SourceRecord> records) {
  std::string out;
  for (const SourceRecord& record : records) {
    out += kHeader;
    out += DescribeKey(record.key);
    out += '\n';
    const std::span<const uint8_t> memo(record.memo);
    int last = kMemoLines;
    const auto line_at = [&](int k) { return memo.subspan((k - 1) * kMemoLineWidth, kMemoLineWidth); };
    const auto is_blank = [](std::span<const uint8_t> l) {
      for (const uint8_t c : l)
        if (c != ' ') return false;
      return true;
    };
    while (last > 0 && is_blank(line_at(last))) --last;
    for (int k = 1; k <= last; ++k) {
      std::span<const uint8_t> l = line_at(k);
      const bool header_like =
          std::string_view(reinterpret_cast<const char*>(l.data()), kHeader.size()) == kHeader;
      size_t used = l.size();
      while (used > 0 && l[used - 1] == ' ') --used;
      const std::string written = EncodeCodes(l.first(used));
      if (header_like || written.starts_with('\\')) out += '\\';
      out += written;
      out += '\n';
    }
  }
  return out;
}

}  // namespace tq
