// The text-area field: shows and edits a long text as lines of a fixed
// width on a fixed grid (no line breaks), with insert and overwrite, an
// optional word wrap, paging, and undo on Esc. The engine runs it like any
// other field kind through the host services below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "screen/mouse_keys.h"
#include "screen/screen_desc.h"
#include "terminal/console.h"

namespace tq {

// What the engine gives a running field.
class FieldHost {
 public:
  virtual ~FieldHost() = default;
  // Waits for a key (break and idle blanking handled); sets the last key.
  virtual int ReadFieldKey() = 0;
  // The same, with mouse reports turned into keys by `mouse`.
  virtual int ReadFieldKeyOrMouse(const MouseKeys& /*mouse*/) { return ReadFieldKey(); }
  virtual bool IsAlerted(int key) const = 0;
  virtual bool InCompleteMode() const = 0;
  virtual void FieldBeep() = 0;  // the default beep
  // The last key read came in a paste whose next key is waiting.
  virtual bool PasteGoesOn() { return false; }
  virtual Console& FieldConsole() = 0;
  // The attribute written for attr (the colour override's, when on).
  virtual uint8_t PaintedAttr(uint8_t attr) const = 0;
  virtual bool& InsertMode() = 0;  // program-wide
  virtual void SetFieldOutput(int row, int col, int width, int height) = 0;
  // Find (a field with the find option): the words for Ctrl-F or F3, none
  // when the user closed the find box; and the notice for words not found.
  virtual std::optional<std::string> FieldFindWords(int /*key*/) { return std::nullopt; }
  virtual void FieldNotFound(std::string_view /*words*/) {}
  // Where the cursor starts on entry, with the place there shown
  // highlighted: the first and last positions in the text; none = line 1,
  // column 1 as always.
  virtual std::optional<std::pair<long, long>> FieldStart() { return std::nullopt; }
};

enum class FieldEnd { kForwards, kBackwards, kAlerted };

// A text-area field resolved to screen coordinates.
struct TextAreaGeometry {
  int row = 1;  // screen row and column of the field's first cell
  int col = 1;
  int rows = 1;  // R as described (cut to the number of lines when fewer)
  int cols = 1;  // w
  uint8_t attr = 0x07;
  uint8_t edit_attr = 0x07;
  TextAreaOptions options{};
  uint8_t* var = nullptr;  // the variable, L characters
  size_t len = 0;
};

// Edits the field until it is left. `shown` is what the field shows: on
// entry it becomes a fresh editing copy of the variable; when the field is
// left forwards the text is stored into the variable; when left by an
// alerted key the edited text stays in `shown` only.
FieldEnd RunTextArea(FieldHost& host, const TextAreaGeometry& area, std::vector<uint8_t>& shown);
// Display fields: `shown` := the variable; its first R lines are drawn.
void DisplayTextArea(FieldHost& host, const TextAreaGeometry& area, std::vector<uint8_t>& shown);
// Store fields: the variable := the first L characters of `shown` (when the
// field has shown anything yet).
void StoreTextArea(const TextAreaGeometry& area, const std::vector<uint8_t>& shown);

}  // namespace tq
