// The engine's services to a running text-area field.
#pragma once

#include "screen/engine.h"
#include "screen/screen_level.h"
#include "screen/text_area.h"

namespace tq {

// Passes the field's requests on to the engine, except for complete mode, which it reads from the
// level. It holds only references and copies nothing, so the engine and the level must outlive it.
class EngineFieldHost : public FieldHost {
 public:
  EngineFieldHost(Engine& engine, ScreenLevel& level) : engine_(engine), level_(level) {}

  int ReadFieldKey() override { return engine_.ReadKey(); }
  int ReadFieldKeyOrMouse(const MouseKeys& mouse) override { return engine_.ReadKey(mouse); }
  bool IsAlerted(int key) const override { return engine_.IsAlerted(key); }
  // Read from the level on each call, so a change made while the field runs shows at the next
  // question.
  bool InCompleteMode() const override { return level_.complete_; }
  void FieldBeep() override { engine_.Beep(); }
  bool PasteGoesOn() override { return engine_.PasteGoesOn(); }
  Console& FieldConsole() override { return engine_.console_; }
  uint8_t PaintedAttr(uint8_t attr) const override { return engine_.Painted(attr); }
  // A reference, so what the field writes here changes the mode the engine's accessor refers to.
  bool& InsertMode() override { return engine_.insert_mode(); }
  void SetFieldOutput(int row, int col, int width, int height) override {
    engine_.SetLastOutput(OutputPos{row, col, width, height});
  }
  std::optional<std::string> FieldFindWords(int key) override { return engine_.FindWordsFor(key); }
  void FieldNotFound(std::string_view words) override { engine_.ShowNotFound(words); }
  std::optional<std::pair<long, long>> FieldStart() override { return engine_.TakeTextAreaStart(); }

 private:
  Engine& engine_;
  ScreenLevel& level_;
};

}  // namespace tq
