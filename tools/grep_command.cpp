#include "tools/grep_command.h"

#include <regex.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "outcome/outcome.h"
#include "store/record_reader.h"
#include "tools/commands.h"
#include "tools/source_format.h"

namespace tq {
namespace {

constexpr const char* kTool = "talequarry-data: ";
constexpr int kMatched = 0, kNoMatch = 1, kError = 2;

// As GNU grep colours them: the key as a file name, the line number, the
// separators and the matched text.
constexpr std::string_view kKeyColour = "\x1b[35m\x1b[K", kLineColour = "\x1b[32m\x1b[K",
                           kSeparatorColour = "\x1b[36m\x1b[K", kMatchColour = "\x1b[01;31m\x1b[K",
                           kColourEnd = "\x1b[m\x1b[K";

// UTF-8 text with the capitals that code page 437 holds (ASCII, Latin-1
// and Greek ones) made small; every character keeps its length, so places
// found in the folded text are places in the text.
std::string FoldCase(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    auto b = static_cast<unsigned char>(out[i]);
    if (b >= 'A' && b <= 'Z') {
      out[i] = static_cast<char>(b + 32);
    } else if (i + 1 < out.size()) {
      auto next = static_cast<unsigned char>(out[i + 1]);
      if (b == 0xC3 && next >= 0x80 && next <= 0x9E && next != 0x97) {  // Latin-1 capitals
        out[++i] = static_cast<char>(next + 0x20);
      } else if (b == 0xCE && next >= 0x91 && next <= 0x9F) {  // Alpha to Omicron
        out[++i] = static_cast<char>(next + 0x20);
      } else if (b == 0xCE && next >= 0xA0 && next <= 0xA9) {  // Pi to Omega
        out[i] = static_cast<char>(0xCF);
        out[++i] = static_cast<char>(next - 0x20);
      }
    }
  }
  return out;
}

// Where a pattern matches a line: the byte ranges, in order.
class LineMatcher {
 public:
  LineMatcher(const GrepRequest& r) : fixed_(!r.extended), ignore_case_(r.ignore_case) {
    pattern_ = ignore_case_ && fixed_ ? FoldCase(r.pattern) : r.pattern;
  }
  ~LineMatcher() {
    if (compiled_) regfree(&regex_);
  }
  LineMatcher(const LineMatcher&) = delete;
  LineMatcher& operator=(const LineMatcher&) = delete;

  // Success when the pattern can be used; else the text says why not.
  Outcome Compile() {
    if (fixed_) return Outcome();
    // The text is UTF-8: the expression reads it as characters in a UTF-8
    // locale (the user's, or C.UTF-8 when theirs is not one).
    if (std::setlocale(LC_CTYPE, "") == nullptr || MB_CUR_MAX == 1)
      std::setlocale(LC_CTYPE, "C.UTF-8");
    const int flags = REG_EXTENDED | (ignore_case_ ? REG_ICASE : 0);
    const int rc = regcomp(&regex_, pattern_.c_str(), flags);
    if (rc != 0) {
      char message[256];
      regerror(rc, &regex_, message, sizeof message);
      return Outcome::Failed(message);
    }
    compiled_ = true;
    return Outcome();
  }

  // All places (or only whether there is one, with all = false).
  std::vector<std::pair<size_t, size_t>> Places(const std::string& line, bool all) const {
    std::vector<std::pair<size_t, size_t>> places;
    if (fixed_) {
      const std::string folded = ignore_case_ ? FoldCase(line) : std::string();
      const std::string& text = ignore_case_ ? folded : line;
      size_t from = 0;
      while (from <= text.size()) {
        const size_t at = text.find(pattern_, from);
        if (at == std::string::npos) break;
        places.emplace_back(at, at + pattern_.size());
        if (!all) break;
        from = pattern_.empty() ? at + 1 : at + pattern_.size();
        if (pattern_.empty()) break;  // an empty pattern matches every line once
      }
      return places;
    }
    size_t from = 0;
    while (from <= line.size()) {
      regmatch_t m{};
      const int flags = from > 0 ? REG_NOTBOL : 0;
      if (regexec(&regex_, line.c_str() + from, 1, &m, flags) != 0) break;
      const size_t begin = from + static_cast<size_t>(m.rm_so);
      const size_t end = from + static_cast<size_t>(m.rm_eo);
      places.emplace_back(begin, end);
      if (!all) break;
      from = end > begin ? end : end + 1;  // an empty match moves on by one
    }
    return places;
  }

 private:
  bool fixed_;
  bool ignore_case_;
  std::string pattern_;
  regex_t regex_{};
  bool compiled_ = false;
};

void WriteLine(std::ostream& out, const std::string& key, int number, const std::string& text,
               const std::vector<std::pair<size_t, size_t>>& places, bool colour) {
  if (!colour) {
    out << key << ':' << number << ':' << text << '\n';
    return;
  }
  out << kKeyColour << key << kColourEnd << kSeparatorColour << ':' << kColourEnd << kLineColour
      << number << kColourEnd << kSeparatorColour << ':' << kColourEnd;
  size_t at = 0;
  for (const auto& [begin, end] : places) {
    if (end == begin) continue;
    out.write(text.data() + at, static_cast<std::streamsize>(begin - at));
    out << kMatchColour;
    out.write(text.data() + begin, static_cast<std::streamsize>(end - begin));
    out << kColourEnd;
    at = end;
  }
  out.write(text.data() + at, static_cast<std::streamsize>(text.size() - at));
  out << '\n';
}

}  // namespace

int RunGrep(FileSystem& fs, const GrepRequest& request, std::ostream& out, std::ostream& err) {
  if (!SetIsThere(request.dir, err)) return kError;
  LineMatcher matcher(request);
  if (const Outcome compiled = matcher.Compile(); !compiled.ok()) {
    err << kTool << "bad expression: " << compiled.text() << "\n";
    return kError;
  }
  bool matched = false;
  const FileStatus read =
      ForEachRecord(fs, request.dir, request.owner, [&](const LoadRecord& record) {
        const std::span<const uint8_t, kMemoLength> memo(record.memo);
        const int lines = WrittenMemoLines(memo);
        std::string key;
        for (int k = 1; k <= lines; ++k) {
          const std::string text = FormatMemoLine(
              memo.subspan(static_cast<size_t>(k - 1) * kMemoLineWidth, kMemoLineWidth));
          const auto places = matcher.Places(text, request.colour);
          if (places.empty()) continue;
          if (key.empty()) key = DescribeKey(record.initial);
          WriteLine(out, key, k, text, places, request.colour);
          matched = true;
        }
        return static_cast<bool>(out);
      });
  if (!read.ok()) {
    if (InUse(read)) {
      err << kTool << request.dir << ": in use by another program; nothing read\n";
      return kExitInUse;
    }
    err << kTool << request.dir << ": " << read.text() << "\n";
    return kError;
  }
  out.flush();
  if (!out) {
    err << kTool << "cannot write standard output\n";
    return kError;
  }
  return matched ? kMatched : kNoMatch;
}

}  // namespace tq
