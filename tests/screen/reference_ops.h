// The reference for the text operations: the first, plainly written form of
// insert, delete and the word-wrap pass, kept unchanged as the model the
// faster operations in screen/text_area_ops.cpp must agree with. Its wrap
// pass copies the text for every line it tries and is quadratic on full
// texts; it is for tests only.
#pragma once

#include "screen/text_area_ops.h"

namespace tq::text_area::reference {

bool InsertBlank(Text& t, long p, Span* changed);
bool DeleteAt(Text& t, long p, Span* changed);
void WordWrap(Text& t, int w, long* cursor, Span* changed);

}  // namespace tq::text_area::reference
