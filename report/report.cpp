/*
 * Turns sections into bytes for the printer and counts the body lines of the page, which decides
 * where it breaks. Print starts the report on demand, closes a full page with PageFooter and opens
 * the next with PageHeader; Finish prints the last footer and releases the device. All bytes pass
 * through Send, and a section's lines are counted only when it succeeds.
 */
#include "report/report.h"

#include <algorithm>

#include "printer/printer.h"

namespace tq {

Report::Report(Printer& printer, const ReportLayout& layout, int& line_number, int& page_number)
    : printer_(printer), layout_(layout), line_number_(&line_number), page_number_(&page_number) {}

// The counter pointers aim at this object's own members, so a copy would go on counting in the
// report it came from; the deleted copying rules that out.
Report::Report(Printer& printer, const ReportLayout& layout)
    : printer_(printer),
      layout_(layout),
      line_number_(&own_line_number_),
      page_number_(&own_page_number_) {}

bool Report::Send(std::string_view bytes) {
  error_code_ = printer_.Write(bytes).error();
  return error_code_ == 0;
}

std::string_view Report::Bytes(const Section& section, std::string_view field) {
  // Every line of a listing comes through here: the length is worked out
  // first and the pieces are copied into the reused buffer, which only ever
  // grows, so that nothing is filled twice.
  std::string number;
  size_t length = 0;
  for (const Piece& piece : section.pieces) {
    switch (piece.kind) {
      case Piece::Kind::kText: length += piece.text.size(); break;
      case Piece::Kind::kField: length += static_cast<size_t>(piece.width); break;
      case Piece::Kind::kPageNumber:
        // Wider numbers are printed whole rather than cut.
        number = std::to_string(*page_number_);
        length += std::max(number.size(), static_cast<size_t>(piece.width));
        break;
    }
  }
  if (bytes_.size() < length) bytes_.resize(length);
  char* out = bytes_.data();
  for (const Piece& piece : section.pieces) {
    switch (piece.kind) {
      case Piece::Kind::kText: out = std::copy(piece.text.begin(), piece.text.end(), out); break;
      case Piece::Kind::kField: {
        // With width 5, "abc" is sent as abc and two blanks, "abcdefg" as abcde.
        const std::string_view cut = field.substr(0, static_cast<size_t>(piece.width));
        out = std::copy(cut.begin(), cut.end(), out);
        out = std::fill_n(out, static_cast<size_t>(piece.width) - cut.size(), ' ');
        break;
      }
      case Piece::Kind::kPageNumber:
        if (number.size() < static_cast<size_t>(piece.width))
          out = std::fill_n(out, static_cast<size_t>(piece.width) - number.size(), ' ');
        out = std::copy(number.begin(), number.end(), out);
        break;
    }
  }
  // The buffer may still be longer than this section after an earlier one, so the view ends at
  // length.
  return {bytes_.data(), length};
}

void Report::Start() {
  if (started_) return;
  started_ = true;
  *line_number_ = 1;
  *page_number_ = 0;
  error_code_ = printer_.Claim().error();
  PageHeader();
}

void Report::PageHeader() {
  if (layout_.header != nullptr) {
    *page_number_ += 1;
    *line_number_ = 1;
    if (Send(Bytes(*layout_.header, {}))) *line_number_ = layout_.header->lines + 1;
  }
  count_ = 0;
}

void Report::PageFooter() {
  if (layout_.footer == nullptr) return;
  // With 55 body lines and 50 used, 5 feeds bring the footer to its usual place; a count past the
  // page length gives none.
  const int feeds = count_ > layout_.page_length ? 0 : layout_.page_length - count_;
  // One CR and the line feeds down to the foot of the page.
  bytes_.assign(1, '\r');
  bytes_.append(static_cast<size_t>(feeds), '\n');
  if (Send(bytes_)) {
    *line_number_ += feeds;
    count_ += feeds;
  }
  if (Send(Bytes(*layout_.footer, {}))) {
    *line_number_ += layout_.footer->lines;
    count_ += layout_.footer->lines;
  }
}

void Report::Print(const Section& section, std::string_view field) {
  if (!started_) Start();
  if (layout_.page_length > 0 && count_ + section.lines > layout_.page_length) {
    // A section taller than a page leaves count_ past the length; the foot of that page has gone
    // by, so only a new header follows.
    if (count_ <= layout_.page_length) PageFooter();
    PageHeader();
  }
  if (Send(Bytes(section, field))) {
    *line_number_ += section.lines;
    count_ += section.lines;
  }
}

void Report::Finish() {
  if (!started_) return;
  PageFooter();
  started_ = false;
  error_code_ = printer_.Release().error();
}

}  // namespace tq
