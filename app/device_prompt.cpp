// The device-error prompt: a box over whatever is on the screen, asking
// whether to retry the operation, ignore the fault, fail the operation or
// end the program. Ending goes through the fatal error report (DeviceEnd,
// turned into it where the run ends). A job the
// print spooler did not take is named by its cause, with what to do: the
// user can mend it (choose a printer, start the service) and retry.
#include "app/device_prompt.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "app/texts.h"
#include "files/device_error.h"
#include "printer/spooler_refusal.h"
#include "screen/alert_box.h"
#include "screen/engine.h"
#include "store/myth_file.h"
#include "terminal/console.h"

namespace tq {
namespace {

constexpr uint8_t kAttr = 0x4F;
constexpr int kTop = 10;
constexpr int kLeft = 11;
constexpr int kWidth = 60;
constexpr size_t kTextWidth = kWidth - 4;  // a blank margin each side
constexpr size_t kSaidLines = 2;
constexpr const char* kAnswers = "R Retry   I Ignore   F Fail   E End program";

// The text over at most `lines` lines of kTextWidth, broken at blanks (a
// word longer than a line is broken where the line ends); what does not fit
// ends the last line with "...".
std::vector<std::string> Wrapped(std::string_view text, size_t lines) {
  std::vector<std::string> out;
  size_t at = 0;
  while (out.size() < lines) {
    while (at < text.size() && text[at] == ' ') ++at;
    if (at >= text.size()) break;
    std::string_view rest = text.substr(at);
    if (rest.size() <= kTextWidth) {
      out.emplace_back(rest);
      break;
    }
    if (out.size() + 1 == lines) {
      size_t cut = rest.substr(0, kTextWidth - 2).rfind(' ');
      if (cut == std::string_view::npos || cut == 0) cut = kTextWidth - 3;
      out.push_back(std::string(rest.substr(0, cut)) + "...");
      break;
    }
    size_t cut = rest.substr(0, kTextWidth + 1).rfind(' ');
    if (cut == std::string_view::npos || cut == 0) cut = kTextWidth;
    out.emplace_back(rest.substr(0, cut));
    at += cut;
  }
  return out;
}

// The box's lines: what went wrong, what the device said, and for a job
// the spooler did not take, what to do about it; then the answers.
std::vector<std::string> PromptLines(std::string_view device, int error, std::string_view said) {
  std::vector<std::string> lines;
  const bool refused = error == kSpoolerRefused;
  const SpoolerRefusal refusal = refused ? ExplainSpoolerRefusal(said) : SpoolerRefusal{};
  lines.push_back(refused
                      ? refusal.cause
                      : "Device error on " + std::string(device) + ": " + DeviceErrorText(error));
  for (std::string& line : Wrapped(said, kSaidLines)) lines.push_back(std::move(line));
  if (refused) {
    lines.emplace_back();
    std::string_view remedy = refusal.remedy;
    while (!remedy.empty()) {
      const size_t end = std::min(remedy.find('\n'), remedy.size());
      lines.emplace_back(remedy.substr(0, std::min(end, kTextWidth)));
      remedy.remove_prefix(std::min(end + 1, remedy.size()));
    }
  }
  lines.emplace_back();
  lines.emplace_back(kAnswers);
  return lines;
}

DeviceAnswer Ask(Engine& engine, Console& c, std::string_view device, int error,
                 std::string_view said) {
  // Save what lies beneath so that the screen comes back unchanged.
  CellGrid saved = c.cells();
  const int saved_row = c.cursor_row(), saved_col = c.cursor_col();
  const CursorShape saved_shape = c.cursor_shape();
  const bool was_on = c.display_on();
  c.SetDisplayOn(true);
  const std::vector<std::string> lines = PromptLines(device, error, said);
  // A blank line under the answers, and the frame.
  const int height = static_cast<int>(lines.size()) + 3;
  DrawAlertBox(c, {.top = kTop, .left = kLeft, .width = kWidth, .height = height}, kAttr);
  for (size_t i = 0; i < lines.size(); ++i)
    PutText(c, kTop + 1 + static_cast<int>(i), kLeft + 1, Centre(lines[i], kWidth - 2), kAttr);
  // The hidden cursor rests on the first answer letter, where a screen
  // reader looks.
  const int answers_row = kTop + static_cast<int>(lines.size());
  const std::string answers = Centre(lines.back(), kWidth - 2);
  c.SetCursor(answers_row, kLeft + 1 + static_cast<int>(answers.find_first_not_of(' ')),
              CursorShape::kHidden);

  DeviceAnswer answer = DeviceAnswer::kFail;
  for (bool asked = false; !asked;) {
    const int key = c.ReadKey();
    if (key == kKeyBreak) {
      // The "Ctrl-Break" box over the prompt, as at every wait; an end
      // chosen there leaves through the device call as the prompt's own.
      try {
        engine.TestBreak();
      } catch (const ProgramEnd& end) {
        throw DeviceEnd{std::string(device), error, end.status};
      }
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
  if (answer == DeviceAnswer::kEnd) throw DeviceEnd{std::string(device), error, std::nullopt};
  return answer;
}

}  // namespace

FatalFileError EndedAtDevicePrompt(const DeviceEnd& end) {
  return FatalFileError(end.device, kCriticalErrorAbort, end.error, end.device);
}

DevicePrompt ScreenDevicePrompt(Engine& engine, Console& console) {
  return [&engine, &console](std::string_view device, int error, std::string_view said) {
    return Ask(engine, console, device, error, said);
  };
}

}  // namespace tq
