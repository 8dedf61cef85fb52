// The PDF drawing itself (pdf_pages.cpp, with cairo), under a plain name:
// the tests link it in, and the program loads it as a module on its first
// PDF job (pdf_module.cpp), so that a start does not load cairo and the
// twenty libraries it brings.
//
// The entry point is plain C. The program carries its own copy of the C++
// runtime and the module uses the system's, so nothing of C++ may pass
// between them: no object, no allocation one side makes and the other
// frees, no exception. The job goes in as bytes and a length, the paper as
// two numbers; the document comes out in pieces through a function of the
// caller's, which stores them with its own runtime; the rest comes back as
// numbers and a text in a fixed buffer. The module exports this one name.
#pragma once

#include <stddef.h>

extern "C" {

// Takes the next piece of the document: 0, or an error number, which ends
// the drawing with that error. Must not throw.
// NOLINTNEXTLINE(modernize-use-using): the module's C interface.
typedef int (*tq_pdf_sink)(void* closure, const unsigned char* data, size_t length);

struct tq_pdf_drawn {
  int pages;
  // Where the columns and lines fall (see PdfPages).
  double column_pitch;
  double line_pitch;
  double font_size;
  char said[80];  // with an error: what went wrong, in a few words; NUL-ended
};

// Draws length bytes of job on paper of the given size in points, passing
// the document to sink. 0, or the error number (whatever was passed to the
// sink is then no document). Never throws.
int tq_draw_pdf_document(const char* job, size_t length, double paper_width, double paper_height,
                         tq_pdf_sink sink, void* closure, tq_pdf_drawn* drawn);

}  // extern "C"
