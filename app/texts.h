// Fixed-length text helpers shared by the procedures: blank padding,
// clip, centre and the 255-character cut of built texts.
#pragma once

#include <string>
#include <string_view>

namespace tq {

inline constexpr size_t kMaxBuiltText = 255;

// The text blank-padded (or cut) to exactly n characters.
std::string Padded(std::string_view text, size_t n);
// The text without its trailing blanks.
std::string Clip(std::string_view text);
// Leading and trailing blanks removed, then placed in w characters with
// (w - length + 1) div 2 blanks in front.
std::string Centre(std::string_view text, size_t w);
// A built text is cut at 255 characters.
std::string Built(std::string_view text);

}  // namespace tq
