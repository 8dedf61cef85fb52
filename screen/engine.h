// The screen engine: draws described windows with the placement rule,
// saves and restores what lies beneath them, keeps the stack of open
// screens, runs their fields with the keyboard (accept), and shows the
// program-stop box. Every screen procedure talks to the console through it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "screen/mouse_keys.h"
#include "screen/screen_desc.h"
#include "terminal/console.h"

namespace tq {

struct FieldState;
enum class FieldEnd;

// Thrown to end the run with an exit status (the stop box's Esc, a second
// break); main catches it after every window has been closed.
struct ProgramEnd {
  int status = 0;
};

// Reverse of an attribute: background and foreground exchanged, intensity
// and blink kept where they are.
constexpr uint8_t ReverseAttr(uint8_t a) {
  return static_cast<uint8_t>(((a >> 4) & 7) | (a & 0x88) | ((a & 7) << 4));
}
// Highlight reverse: as above but the intensity bit is dropped.
constexpr uint8_t HighlightReverse(uint8_t a) {
  return static_cast<uint8_t>(((a << 4) & 0x70) | ((a >> 4) & 7) | (a & 0x80));
}

// The last output position, from which a new window is placed.
struct OutputPos {
  int row = 1;
  int col = 1;
  int width = 80;
  int height = 1;
};

struct Placement {
  int top = 1;
  int left = 1;
};
// Where a window of rows by cols opens after output at `last`.
Placement PlaceWindow(int rows, int cols, const OutputPos& last);

class ScreenLevel;  // one open screen, kept by the engine

// Ctrl-F (find) and F3 (find the same words again).
bool IsFindKey(int key);

class Engine {
 public:
  // version: the text shown in the heading of the program-stop box.
  Engine(Console& console, std::string version);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // --- Colour override and whole-screen operations ---------------------
  // Foreground 0-31 (16-31: with blink), background 0-7; switches it on.
  void SetColourOverride(int fg = 7, int bg = 0);
  void ClearColourOverride();
  // The attribute the engine writes for `attr` (the override's, when on).
  uint8_t Painted(uint8_t attr) const { return override_on_ ? override_attr_ : attr; }
  // Clears a rectangle to blanks; rows or cols of 0 mean as many as fit.
  // With the override on the cells take its attribute, else keep theirs.
  // The rectangle becomes the last output; the terminal is updated at once.
  void ClearRect(int row = 1, int col = 1, int rows = 0, int cols = 0);
  // Writes text from row, col on in the override's attribute (with the
  // override off the cells keep theirs), sets the last output to its row,
  // column and length and updates the terminal at once (file opening).
  void ShowText(int row, int col, std::string_view text);
  // Moves a rectangle's characters up by n rows (n < 0: down), blanking the
  // rows left free; attributes stay. n of 0 or outside -25..25 counts as 1.
  // The rectangle becomes the last output.
  void ScrollRect(int top, int left, int rows, int cols, int n);
  const OutputPos& last_output() const { return last_output_; }
  void SetLastOutput(const OutputPos& pos) { last_output_ = pos; }

  // --- Windows ----------------------------------------------------------
  // An open window; closing it (destruction) restores the cells beneath and
  // makes the screen below active again, exactly as it was. Closing a
  // window also closes any still open above it; a moved-from one closes
  // nothing.
  class Window {
   public:
    Window(Window&& other) noexcept;
    Window& operator=(Window&&) = delete;
    Window(const Window&) = delete;
    ~Window();

   private:
    friend class Engine;
    Window(Engine* engine, size_t depth) : engine_(engine), depth_(depth) {}
    Engine* engine_;
    size_t depth_;  // the number of open screens with this one on top
  };
  // The description must outlive the window.
  [[nodiscard]] Window Open(const ScreenDesc& desc);
  bool has_screen() const { return !levels_.empty(); }
  // Top left of the active window on the screen.
  Placement WindowPosition() const;

  void HideCursor();
  // Fields first..last (0 = from the first / to the last) that have a
  // variable, other than pause and point fields, show or store it.
  void DisplayFields(int first = 0, int last = 0);
  void StoreFields(int first = 0, int last = 0);
  // Stores only the field just completed.
  void StoreCompletedField();
  // Assigns a value to the active screen's display element `number` (1 =
  // the first display element of the description); a display element in a
  // repeat group is shown at the position of the group's index variable.
  void AssignDisplay(int number, std::string_view value);
  // The point field's bar on the active screen at its index variable's
  // current value: screen row, column, height, width.
  OutputPos BarPosition() const;

  // --- Input ------------------------------------------------------------
  void ClearAlerts();
  void Alert(int key);
  void AlertRange(int lowest, int highest);
  bool IsAlerted(int key) const;
  // Runs the fields from the current one until one completes forwards.
  void Accept();
  int LastKey() const { return last_key_; }
  int FieldCompleted() const;
  int NextField() const;
  int ChosenItem() const;
  void Select(int field);      // by number; 0 counts as 1
  void SelectRelative(int k);  // the field just completed plus k
  void CompleteMode();
  bool complete_mode() const;
  // Program-wide insert/overwrite state of text editing.
  bool& insert_mode() { return insert_mode_; }

  void Beep(int hz = 150, int hundredths = 16);
  // A key or a mouse report is waiting.
  bool KeyWaiting();
  // The last key read came in a paste whose next key is waiting.
  bool PasteGoesOn();
  // Waits for one key (the break key handled as at every wait) and removes
  // it; LastKey() then reports it. Mouse reports become the keys `mouse`
  // gives for them (read next, before anything typed after the report;
  // those not yet read when a window opens or closes are dropped); without
  // it they are dropped.
  int ReadKey(const MouseKeys& mouse = {});
  // Where the keys typed are read and lost (a listing's keyboard check):
  // removes what KeyWaiting() found and returns its code, a mouse report's
  // too (it is not acted on), without waiting for a key behind it; 0 for
  // the break key, which is handled as at every wait.
  int ReadWaiting();

  // --- Find (find_box.cpp) ---------------------------------------------
  // The words to find for a find key: F3 takes the words last found when
  // there are any; otherwise the find box asks, prefilled with them. None
  // when the box was closed with Esc or left empty.
  std::optional<std::string> FindWordsFor(int key);
  std::optional<std::string> AskFindWords();
  // Beeps and shows that the words were not found until the next key.
  void ShowNotFound(std::string_view words);
  // The next text-area field entered starts with the cursor on `first` and
  // the place first..last shown highlighted (once).
  void StartNextTextAreaAt(long first, long last);
  std::optional<std::pair<long, long>> TakeTextAreaStart();

  // --- Program stop -----------------------------------------------------
  // Shows the program-stop box with the message in single quotes. Returns
  // when the user continues (Enter, Ctrl-Enter); throws ProgramEnd{0} when
  // the user quits (Esc, Ctrl-Esc, Ctrl-Q) or presses break again.
  void Stop(std::string_view message);
  void StopNoReason();
  // A decision point: when the break key was pressed, the display is
  // switched on and the box shows "Ctrl-Break".
  void TestBreak();

 private:
  friend class ScreenLevel;
  friend class EngineFieldHost;
  void CloseTop();
  void StopBox(std::string_view shown);
  // The next key a mouse report stood for, else the console's next key.
  int NextKey();
  ScreenLevel* top() const { return levels_.empty() ? nullptr : levels_.back().get(); }
  // Writes a cell inside the active window (or anywhere with no window
  // given), clipped to the screen.
  void Put(int row, int col, uint8_t ch, uint8_t attr);
  // The attribute the engine writes for a highlight.
  uint8_t PaintedHighlight(uint8_t attr) const {
    return override_on_ ? ReverseAttr(override_attr_) : attr;
  }
  bool CellsBlank(int row, int col, int height, int width) const;
  void ForFields(int first, int last, bool store);
  FieldEnd RunField(ScreenLevel& level, FieldState& field);
  FieldEnd RunPause(ScreenLevel& level, FieldState& field);
  FieldEnd RunMenu(ScreenLevel& level, FieldState& field);
  FieldEnd RunPoint(ScreenLevel& level, FieldState& field);
  FieldEnd RunTextAreaField(ScreenLevel& level, FieldState& field);

  Console& console_;
  std::string version_;
  bool override_on_ = false;
  uint8_t override_attr_ = 0x07;
  OutputPos last_output_{};
  std::vector<std::unique_ptr<ScreenLevel>> levels_;
  struct AlertEntry {
    int lowest;
    int highest;
  };
  std::vector<AlertEntry> alerts_;
  int last_key_ = 0;
  bool insert_mode_ = false;
  std::deque<int> mouse_keys_;  // keys a mouse report stood for, not yet read
  std::string find_words_;      // the words last found, program-wide
  std::optional<std::pair<long, long>> text_area_start_;
};

}  // namespace tq
