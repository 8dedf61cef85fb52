// The PDF drawing itself (pdf_pages.cpp, with cairo), under a plain name:
// the tests link it in, and the program loads it as a module on its first
// PDF job (pdf_module.cpp), so that a start does not load cairo and the
// twenty libraries it brings.
#pragma once

#include <string_view>

#include "platform/pdf_pages.h"

extern "C" void tq_draw_pdf_pages(std::string_view job, const tq::PaperSize& paper,
                                  tq::PdfPages& out);
