// The bytes of the printed listing, written out for expectations: the
// title, a body line, the footer after the line feeds down to the foot.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace tq::testing {

inline const std::string kTitleBytes = std::string(33, ' ') + "Bible TaleQuarry" + "\r\n\n\r";

// A body line: two blanks, the 76 characters of the memo line, CR LF CR.
inline std::string LineBytes(std::string_view text) {
  std::string line = "  " + std::string(text);
  line.resize(2 + 76, ' ');
  return line + "\r\n\r";
}

inline std::string FootBytes(int page, int feeds) {
  char number[16];
  std::snprintf(number, sizeof number, "%3d", page);
  std::string foot(1, '\r');
  foot.append(static_cast<size_t>(feeds), '\n').append("\r\n\r").append(35, ' ');
  return foot.append("PAGE ").append(number).append("\r\n\r\f\r");
}

// Bytes shown with CR, LF, FF and the rest below 32 or above 126 escaped.
inline std::string Escaped(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\f') {
      out += "\\f";
    } else if (c < 32 || c > 126) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Compares two listings whole; on a difference, says where the first one
// is, with some bytes on either side, instead of printing megabytes.
inline ::testing::AssertionResult SameBytes(const std::string& actual, const std::string& want) {
  if (actual == want) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < actual.size() && at < want.size() && actual[at] == want[at]) ++at;
  const size_t from = at < 120 ? 0 : at - 120;
  return ::testing::AssertionFailure()
         << "sizes " << actual.size() << " and " << want.size() << " (wanted); first difference at "
         << at << "\n  actual: ..." << Escaped(std::string_view(actual).substr(from, 200))
         << "\n  wanted: ..." << Escaped(std::string_view(want).substr(from, 200));
}

// The listing of a stream of body lines and lone CRs (record and listing
// ends), 55 body lines a page.
class PagedListing {
 public:
  PagedListing() : bytes_(kTitleBytes) {}
  PagedListing& Line(std::string_view text) {
    if (count_ == 55) {
      bytes_ += FootBytes(page_, 0) + kTitleBytes;
      ++page_;
      count_ = 0;
    }
    bytes_ += LineBytes(text);
    ++count_;
    return *this;
  }
  PagedListing& Cr() {
    bytes_ += "\r";
    return *this;
  }
  std::string Finished() const { return bytes_ + FootBytes(page_, 55 - count_); }
  int pages() const { return page_; }

 private:
  std::string bytes_;
  int page_ = 1;
  int count_ = 0;
};

}  // namespace tq::testing
