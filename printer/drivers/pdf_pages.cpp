#include "printer/drivers/pdf_pages.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "codepage/cp437.h"
#include "printer/drivers/pdf_draw.h"
#include "printer/drivers/print_title.h"

namespace tq {
namespace {

constexpr const char* kFontFamily = "DejaVu Sans Mono";
// The font's own line height (ascent plus descent, in ems): at this line
// spacing its box and block characters join from one line to the next.
constexpr double kLineSpacing = 1.164;
// Lines of a long sheet close up to this spacing before the glyphs shrink.
constexpr double kMinLineSpacing = 1.05;

// Runs the print head over the job: visit.Mark(row, column, code) for each
// byte that prints, visit.EndSheet() for each FF. Rows and columns from 0.
template <class Visitor>
void Walk(std::string_view job, Visitor& visit) {
  int row = 0;
  int column = 0;
  for (const char c : job) {
    const auto code = static_cast<uint8_t>(c);
    switch (code) {
      case '\r': column = 0; break;
      case '\n': ++row; break;
      case '\f':
        visit.EndSheet();
        row = 0;
        column = 0;
        break;
      default:
        if (!Blank(code)) visit.Mark(row, column, code);
        ++column;
    }
  }
}

// How far the job's marks reach, and how many sheets it fills.
struct Extent {
  int columns = 0;  // the longest line, to its last mark
  int rows = 0;     // the longest sheet, to its last marked line
  int sheets = 0;
  bool marks = false;
  bool sheet_marked = false;  // marks since the last FF

  void Mark(int row, int column, uint8_t) {
    columns = std::max(columns, column + 1);
    rows = std::max(rows, row + 1);
    marks = sheet_marked = true;
  }
  void EndSheet() {
    ++sheets;
    sheet_marked = false;
  }
};

struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextFree {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// The caller's sink, and the first error it gave.
struct Sink {
  tq_pdf_sink take;
  void* closure;
  int error = 0;
};

cairo_status_t PassOn(void* closure, const unsigned char* data, unsigned int length) {
  auto& sink = *static_cast<Sink*>(closure);
  if (sink.error == 0) sink.error = sink.take(sink.closure, data, length);
  return sink.error == 0 ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

void Say(tq_pdf_drawn& drawn, const char* text) {
  std::snprintf(drawn.said, sizeof drawn.said, "%s", text);
}

// Where a sheet's marks go, in points: the left edge of column 0, the
// baseline of row 0, and the pitches from one to the next.
struct SheetGrid {
  double left = 0;
  double baseline = 0;
  double column_pitch = 0;
  double line_pitch = 0;
};

// Draws each sheet's glyphs in one call, at fixed column and line pitches.
class SheetDrawer {
 public:
  SheetDrawer(cairo_t* cr, const std::array<unsigned long, 256>& glyphs, const SheetGrid& grid)
      : cr_(cr), glyphs_(glyphs), grid_(grid) {}

  void Mark(int row, int column, uint8_t code) {
    sheet_.push_back({glyphs_[code], grid_.left + column * grid_.column_pitch,
                      grid_.baseline + row * grid_.line_pitch});
  }
  void EndSheet() {
    if (!sheet_.empty()) cairo_show_glyphs(cr_, sheet_.data(), static_cast<int>(sheet_.size()));
    sheet_.clear();
    cairo_show_page(cr_);
  }
  bool pending() const { return !sheet_.empty(); }

 private:
  cairo_t* cr_;
  const std::array<unsigned long, 256>& glyphs_;
  SheetGrid grid_;
  std::vector<cairo_glyph_t> sheet_;
};

}  // namespace

namespace {

// 0, or the error number (drawn.said then tells it).
int Draw(std::string_view job, double paper_width, double paper_height, Sink& sink,
         tq_pdf_drawn& drawn) {
  Extent extent;
  Walk(job, extent);
  if (!extent.marks) return 0;

  std::unique_ptr<cairo_surface_t, SurfaceFree> surface(
      cairo_pdf_surface_create_for_stream(PassOn, &sink, paper_width, paper_height));
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, kPrintTitle);
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "talequarry");
  std::unique_ptr<cairo_t, ContextFree> cr(cairo_create(surface.get()));
  cairo_select_font_face(cr.get(), kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

  // The font's measures at 1 point, then the size at which the longest line
  // and the longest sheet both fit.
  cairo_set_font_size(cr.get(), 1);
  cairo_font_extents_t font{};
  cairo_font_extents(cr.get(), &font);
  cairo_text_extents_t em{};
  cairo_text_extents(cr.get(), "M", &em);
  const double width = paper_width - 2 * kPdfMargin;
  const double height = paper_height - 2 * kPdfMargin;
  const int columns = std::max(extent.columns, kPdfMinColumns);
  const double column_pitch = width / columns;
  double size = column_pitch / em.x_advance;
  double line_pitch = size * kLineSpacing;
  if (line_pitch * extent.rows > height) {
    // Lines close up; the glyphs get smaller only when they would overlap.
    line_pitch = height / extent.rows;
    size = std::min(size, line_pitch / kMinLineSpacing);
  }
  cairo_set_font_size(cr.get(), size);
  drawn.column_pitch = column_pitch;
  drawn.line_pitch = line_pitch;
  drawn.font_size = size;

  // The glyph of each code in this font.
  std::array<unsigned long, 256> glyphs{};
  cairo_scaled_font_t* scaled = cairo_get_scaled_font(cr.get());
  for (int code = 0; code < 256; ++code) {
    std::string utf8;
    AppendCp437Utf8(static_cast<uint8_t>(code), utf8);
    cairo_glyph_t* found = nullptr;
    int count = 0;
    if (cairo_scaled_font_text_to_glyphs(scaled, 0, 0, utf8.data(), static_cast<int>(utf8.size()),
                                         &found, &count, nullptr, nullptr,
                                         nullptr) == CAIRO_STATUS_SUCCESS &&
        count == 1)
      glyphs[code] = found[0].index;
    cairo_glyph_free(found);
  }

  // Each line's glyphs stand in the middle of its pitch.
  const double baseline =
      kPdfMargin + (line_pitch - (font.ascent + font.descent) * size) / 2 + font.ascent * size;
  SheetDrawer drawer(cr.get(), glyphs,
                     {.left = kPdfMargin,
                      .baseline = baseline,
                      .column_pitch = column_pitch,
                      .line_pitch = line_pitch});
  Walk(job, drawer);
  if (drawer.pending()) drawer.EndSheet();
  drawn.pages = extent.sheets + (extent.sheet_marked ? 1 : 0);

  cairo_status_t status = cairo_status(cr.get());
  cr.reset();
  cairo_surface_finish(surface.get());
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface.get());
  if (sink.error != 0) {
    drawn.pages = 0;
    Say(drawn, "PDF drawing: the document could not be kept");
    return sink.error;
  }
  if (status != CAIRO_STATUS_SUCCESS) {
    drawn.pages = 0;
    std::snprintf(drawn.said, sizeof drawn.said, "PDF drawing: %s", cairo_status_to_string(status));
    return status == CAIRO_STATUS_NO_MEMORY ? ENOMEM : EIO;
  }
  return 0;
}

}  // namespace

}  // namespace tq

// The one name the module exports (the rest is hidden, see CMakeLists.txt).
extern "C" __attribute__((visibility("default"))) int tq_draw_pdf_document(
    const char* job, size_t length, double paper_width, double paper_height, tq_pdf_sink sink,
    void* closure, tq_pdf_drawn* drawn) {
  *drawn = {};
  try {
    tq::Sink to{sink, closure};
    return tq::Draw(std::string_view(job, length), paper_width, paper_height, to, *drawn);
  } catch (const std::bad_alloc&) {
    *drawn = {};
    tq::Say(*drawn, "PDF drawing: out of memory");
    return ENOMEM;
  } catch (...) {
    *drawn = {};
    tq::Say(*drawn, "PDF drawing failed");
    return EIO;
  }
}
