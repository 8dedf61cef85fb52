// The report writer: a report is a page layout (body lines per page, a page
// header and a page footer) and sections of bytes that are printed into it.
// It keeps the report's line and page counters and COUNT, the body lines of
// the current page, and breaks pages so that the footer always lands at the
// foot of the page. Sections are data: constant bytes and at most one field
// filled in when the section is printed.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tq {

class Printer;

// One piece of a section's bytes.
struct Piece {
  enum class Kind { kText, kField, kPageNumber };
  Kind kind = Kind::kText;
  std::string_view text;  // kText: sent as it stands
  int width = 0;          // kField: cut or blank-padded to it; kPageNumber:
                          // right-aligned in it, without leading zeros
};
constexpr Piece Text(std::string_view text) { return {Piece::Kind::kText, text, 0}; }
constexpr Piece Field(int width) { return {Piece::Kind::kField, {}, width}; }
constexpr Piece PageNumber(int width) { return {Piece::Kind::kPageNumber, {}, width}; }

struct Section {
  std::string_view name;
  std::vector<Piece> pieces;
  int lines = 0;  // lines the section advances the paper
};

struct ReportLayout {
  int page_length = 0;              // body lines per page; 0: no pages
  const Section* header = nullptr;  // printed at the top of each page
  const Section* footer = nullptr;  // printed at the foot of each page
};

class Report {
 public:
  // A report with counters: line_number and page_number are the report's
  // line and page counters (variables of the caller, which keep their last
  // values after the report).
  Report(Printer& printer, const ReportLayout& layout, int& line_number, int& page_number);
  // A report without counters of its own.
  Report(Printer& printer, const ReportLayout& layout);
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  // Line counter 1, page counter 0, claims the device and prints the page
  // header. Does nothing on a report already started.
  void Start();
  // Prints one section (starting the report first if need be); `field`
  // fills the section's field. A section that does not fit on the page
  // moves to the next one, after the page footer and header.
  void Print(const Section& section, std::string_view field = {});
  // Prints the page footer and gives the device back. Does nothing on a
  // report that is not started.
  void Finish();

  bool started() const { return started_; }
  // The lines sent on the current page after its header.
  int count() const { return count_; }
  int line_number() const { return *line_number_; }
  int page_number() const { return *page_number_; }
  // The error number of the last device operation, 0 when it succeeded. A
  // byte sequence the device refuses is lost and its lines are not counted;
  // the report goes on.
  int error_code() const { return error_code_; }

 private:
  bool Send(std::string_view bytes);  // true when the device took them
  // The section's bytes with the field and page number filled in (valid
  // until the next call).
  std::string_view Bytes(const Section& section, std::string_view field);
  void PageHeader();
  void PageFooter();

  Printer& printer_;
  ReportLayout layout_;
  int own_line_number_ = 0;
  int own_page_number_ = 0;
  int* line_number_;
  int* page_number_;
  int count_ = 0;
  bool started_ = false;
  int error_code_ = 0;
  std::string bytes_;  // reused, so that printing a line allocates nothing
};

}  // namespace tq
