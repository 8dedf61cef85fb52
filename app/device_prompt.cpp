// The device-error prompt: a box over whatever is on the screen, asking
// whether to retry the operation, ignore the fault, fail the operation or
// end the program. Ending goes through the fatal error report.
#include "app/device_prompt.h"

#include <cctype>
#include <cstring>
#include <string>

#include "app/texts.h"
#include "platform/console.h"
#include "platform/device_error.h"
#include "screen/alert_box.h"
#include "screen/engine.h"
#include "store/myth_file.h"

namespace tq {
namespace {

constexpr uint8_t kAttr = 0x4F;
constexpr int kTop = 10;
constexpr int kLeft = 11;
constexpr int kWidth = 60;
constexpr int kHeight = 6;

DeviceAnswer Ask(Engine& engine, std::string_view device, int error, std::string_view said) {
  Console& c = engine.console();
  // Save what lies beneath so that the screen comes back unchanged.
  CellGrid saved = c.cells();
  const int saved_row = c.cursor_row(), saved_col = c.cursor_col();
  const CursorShape saved_shape = c.cursor_shape();
  const bool was_on = c.display_on();
  c.SetDisplayOn(true);
  // What the device said about the fault, when it said anything, goes on a
  // line of its own under the error, cut to fit.
  const int extra = said.empty() ? 0 : 1;
  DrawAlertBox(c, kTop, kLeft, kWidth, kHeight + extra, kAttr);
  const std::string what = "Device error on " + std::string(device) + ": " + DeviceErrorText(error);
  PutText(c, kTop + 1, kLeft + 1, Centre(what, kWidth - 2), kAttr);
  if (!said.empty())
    PutText(c, kTop + 2, kLeft + 1, Centre(std::string(said.substr(0, kWidth - 4)), kWidth - 2),
            kAttr);
  const std::string answers = Centre("R Retry   I Ignore   F Fail   E End program", kWidth - 2);
  PutText(c, kTop + 3 + extra, kLeft + 1, answers, kAttr);
  // The hidden cursor rests on the first answer letter, where a screen
  // reader looks.
  c.SetCursor(kTop + 3 + extra, kLeft + 1 + static_cast<int>(answers.find_first_not_of(' ')),
              CursorShape::kHidden);

  DeviceAnswer answer = DeviceAnswer::kFail;
  for (bool asked = false; !asked;) {
    const int key = c.ReadKey();
    if (key == kKeyBreak) {
      engine.TestBreak();  // the "Ctrl-Break" box over the prompt, as at every wait
      continue;
    }
    asked = true;
    switch (key < 0x100 ? std::toupper(key) : 0) {
      case 'R': answer = DeviceAnswer::kRetry; break;
      case 'I': answer = DeviceAnswer::kIgnore; break;
      case 'F': answer = DeviceAnswer::kFail; break;
      case 'E': answer = DeviceAnswer::kEnd; break;
      default: c.Beep(150, 16); asked = false;
    }
  }
  c.cells() = saved;
  c.SetCursor(saved_row, saved_col, saved_shape);
  c.SetDisplayOn(was_on);
  c.Flush();
  if (answer == DeviceAnswer::kEnd)
    throw FatalFileError(std::string(device), kCriticalErrorAbort, error, std::string(device));
  return answer;
}

}  // namespace

DevicePrompt ScreenDevicePrompt(Engine& engine) {
  return [&engine](std::string_view device, int error, std::string_view said) {
    return Ask(engine, device, error, said);
  };
}

}  // namespace tq
