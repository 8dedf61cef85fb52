// UPD_BIBLE: the update form. A full-screen form that shows the record's
// memo 20 lines at a time in a text area, lets the user page through it and
// edit it, and then adds, rewrites or deletes the record as RECORD_ACTION
// asks; RECORD_ACTION becomes 0 when the operation was carried out. F1 shows
// the about screen over the form.
#include "app/record_form.h"

#include <cstdint>
#include <span>
#include <string>

#include "app/program.h"
#include "app/texts.h"
#include "screen/box_chars.h"
#include "screen/engine.h"
#include "store/myth_file.h"
#include "terminal/key_codes.h"

namespace tq {
namespace {

constexpr uint8_t kFormColour = 0x3F;    // white on cyan
constexpr uint8_t kHintColour = 0x3B;    // light cyan on cyan
constexpr uint8_t kReturnColour = 0x3E;  // yellow on cyan

// Field numbers.
constexpr int kTitleStop = 1;
constexpr int kTextArea = 2;
constexpr int kOperation = 3;
constexpr int kDeletePause = 4;
// Display element number of the key character in the title.
constexpr int kKeyChar = 1;

constexpr size_t kErrorTextLength = 32;  // a longer error message is cut to this

std::string Rep(int n, char c) { return std::string(static_cast<size_t>(n), c); }

// Rows 2-4: the two small boxes around "MYTH" and "FACT".
std::string BoxRow(char left, char fill, char right) {
  const std::string box = left + Rep(6, fill) + right;
  return kDVert + Rep(10, ' ') + box + Rep(40, ' ') + box + Rep(12, ' ') + kDVert;
}

}  // namespace

ScreenDesc UpdBibleScreen(std::span<uint8_t, kMemoLength> memo) {
  TextAreaOptions text_options;
  text_options.word_wrap = true;
  text_options.start = TextAreaOptions::Start::kOverwrite;
  text_options.find = true;

  ScreenDesc d;
  d.rows = 25;
  d.cols = 80;
  d.colour = Attr(kFormColour);
  // The screen as a table, one element a line.
  // clang-format off
  d.elements = {
      Text({.row = 1, .col = 1,
            .text = kDTopLeft + Rep(29, kDHoriz) + Rep(18, ' ') + Rep(31, kDHoriz) + kDTopRight,
            .colour = Attr(kFormColour)}),
      Text({.row = 2, .col = 1, .text = BoxRow(kSTopLeft, kSHoriz, kSTopRight),
            .colour = Attr(kFormColour)}),
      Text({.row = 3, .col = 1, .text = BoxRow(kSVert, ' ', kSVert), .colour = Attr(kFormColour)}),
      Text({.row = 4, .col = 1, .text = BoxRow(kSBottomLeft, kSHoriz, kSBottomRight),
            .colour = Attr(kFormColour)}),
      Repeat({.name = "sides", .row = 5, .col = 1, .rows_down = 20}),
      Text({.row = 5, .col = 1, .text = kDVert + Rep(78, ' ') + kDVert,
            .colour = Attr(kFormColour), .group = "sides"}),
      Text({.row = 25, .col = 1,
            .text = kDBottomLeft + Rep(1, kDHoriz) + Rep(11, ' ') + Rep(42, kDHoriz) +
                    Rep(22, ' ') + Rep(2, kDHoriz) + kDBottomRight,
            .colour = Attr(kFormColour)}),
      DisplaySlot({.number = kKeyChar, .row = 1, .col = 32, .width = 1,
                   .colour = Attr(kFormColour)}),
      Text({.row = 1, .col = 33, .text = "ible Talequarry", .colour = Beneath()}),
      Text({.row = 3, .col = 14, .text = "MYTH", .colour = Beneath()}),
      Text({.row = 3, .col = 28, .text = "(Page Up & Down to Read)", .colour = Attr(kHintColour)}),
      Text({.row = 3, .col = 62, .text = "FACT", .colour = Beneath()}),
      Area({.row = 25, .col = 61, .rows = 1, .cols = 6, .attr = kReturnColour}),
      Text({.row = 25, .col = 4, .text = "F1 - Help", .colour = Beneath()}),
      Text({.row = 25, .col = 56, .text = " Hit ", .colour = Attr(kReturnColour)}),
      Text({.row = 25, .col = 61, .text = "Escape", .colour = Beneath().Blink()}),
      Text({.row = 25, .col = 67, .text = " to Return ", .colour = Attr(kReturnColour)}),
      StopField({.number = kTitleStop, .row = 1, .col = 33}),
      TextAreaField({.number = kTextArea, .row = 5, .col = 3, .rows = 20, .cols = kMemoLineWidth,
                     .var = memo.data(), .len = memo.size(), .colour = Attr(kFormColour),
                     .edit_attr = kFormColour, .options = text_options}),
      StopField({.number = kOperation, .row = 5, .col = 79}),
      PauseField({.number = kDeletePause, .row = 5, .col = 79, .text = "",
                  .colour = Attr(kFormColour)}),
  };
  // clang-format on
  return d;
}

namespace {

// ERROR_TEXT for a failure the file layer reported back, cut to 32.
std::string ErrorText(const std::string& error, int16_t action) {
  std::string what;
  switch (action) {
    case kActionAdd: what = "Adding to BIBLE"; break;
    case kActionChange: what = "Changing BIBLE"; break;
    case kActionDelete: what = "Deleting from BIBLE"; break;
    default: break;
  }
  return Padded("Error: " + error + " " + what, kErrorTextLength);
}

}  // namespace

void UPD_BIBLE(Program& p) {
  Engine& e = p.engine;
  MythFile& bible = p.bible;

  const ScreenDesc screen = UpdBibleScreen(bible.memo());
  const Engine::Window window = e.Open(screen);
  e.HideCursor();
  // A record is added only to an empty file, and a delete is tried only
  // there.
  if (p.record_action == kActionDelete && bible.Records() >= 1) return;
  if (p.record_action == kActionAdd && bible.Records() >= 1) return;
  e.DisplayFields();

  for (;;) {
    e.TestBreak();
    // The title shows the buffer's key again after every key read. A pass
    // of complete mode (last key 0, going forwards from past the title)
    // reads none and only stores the text, which leaves the key as it was:
    // there is nothing new to show until the pass is over.
    const bool complete_pass =
        e.FieldCompleted() > 1 && e.LastKey() == 0 && e.NextField() > e.FieldCompleted();
    if (!complete_pass)
      e.AssignDisplay(kKeyChar, std::string(1, static_cast<char>(bible.initial())));
    AcceptWithAlerts(e, {key::kCtrlEnter, key::kCtrlEsc, key::kF1});

    const int key = e.LastKey();
    if (key == key::kF1) {
      ShowWhyOver(p);
      continue;
    }
    if (key == key::kCtrlEsc) return;
    if (key == key::kCtrlEnter) {
      CompleteAllFields(e);
      continue;
    }
    switch (e.FieldCompleted()) {
      case kTitleStop:
        if (key == key::kEsc) return;
        if (p.record_action == kActionDelete) e.Select(kDeletePause);
        break;
      case kOperation:
        switch (p.record_action) {
          case kActionAdd: bible.Add(); break;
          case kActionChange: bible.Put(); break;
          case kActionDelete: bible.Delete(); break;
          default: break;
        }
        if (bible.ErrorCode() == kCreatesDuplicateKey) {
          // Back into the text, waiting for a key: complete mode (on after
          // Ctrl-Enter) ends by selecting the field just completed first.
          e.SelectRelative(0);
          e.Select(kTextArea);
          break;
        }
        if (!bible.ErrorText().empty()) {
          const std::string error_text = ErrorText(bible.ErrorText(), p.record_action);
          e.Stop(Clip(error_text));
        }
        p.record_action = kActionDone;
        return;
      case kDeletePause:
        if (key == key::kEnter || key == key::kCtrlEnter) {
          e.Select(kOperation);
        } else {
          e.Beep();
        }
        break;
      default:  // the text area: the engine goes on to the operation
        break;
    }
  }
}

}  // namespace tq
