// The fatal error report. The box is drawn straight into the cells (no
// window: nothing is to be restored, the run ends), the lines are appended
// to the log file, and the box waits for a key or a few seconds so that it
// can be read before the alternate screen goes away.
#include "app/fatal_report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/texts.h"
#include "build_info.h"
#include "files/clock.h"
#include "files/device_error.h"
#include "files/file_io.h"
#include "screen/alert_box.h"
#include "store/myth_file.h"
#include "terminal/break_flag.h"
#include "terminal/console.h"

namespace tq {
namespace {

constexpr const char* kLogFile = "TALEQUARRY.LOG";
constexpr uint8_t kBoxAttr = 0x4F;
constexpr int kBoxTop = 8;
constexpr int kBoxLeft = 11;
constexpr int kBoxWidth = 60;
constexpr uint32_t kWaitTicks = 182;  // about ten seconds
constexpr int kPollMs = 50;

// "03/05/94 14:07:09": month, day, year in two digits, then the time.
std::string Stamp(const LocalTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d %02d:%02d:%02d", t.date.month, t.date.day,
                t.date.year % 100, t.hour, t.minute, t.second);
  return buf;
}

std::vector<std::string> ReportLines(const FatalFileError& f, const LocalTime& now) {
  std::vector<std::string> lines;
  lines.push_back("Bible TaleQuarry " TQ_VERSION "  " + Stamp(now));
  lines.push_back(f.heading);
  lines.push_back("ERROR CODE:" + std::to_string(f.code) + " " +
                  std::string(FileErrorText(f.code)));
  // The system's own number is shown only when it tells more than the code.
  const int os = f.os_error == f.code ? 0 : f.os_error;
  lines.push_back("DOS ERROR :" + std::to_string(os) + " " + (os ? DeviceErrorText(os) : ""));
  return lines;
}

void DrawBox(Console& c, const std::vector<std::string>& lines) {
  const int height = static_cast<int>(lines.size()) + 4;
  DrawAlertBox(c, {.top = kBoxTop, .left = kBoxLeft, .width = kBoxWidth, .height = height},
               kBoxAttr);
  PutText(c, kBoxTop + 1, kBoxLeft + 1, Centre("Program Halt", kBoxWidth - 2), kBoxAttr);
  for (size_t i = 0; i < lines.size(); ++i)
    PutText(c, kBoxTop + 3 + static_cast<int>(i), kBoxLeft + 2, Padded(lines[i], kBoxWidth - 4),
            kBoxAttr);
}

// Appends the lines to the log. A failure's text is the line that says
// why on standard error.
Outcome AppendToLog(FileSystem& files, const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  bool opened = false;
  const Outcome appended = files.AppendToFile(kLogFile, text, opened);
  if (appended.ok()) return appended;
  const int error = appended.error();
  const std::string why = opened            ? std::strerror(error)
                          : error == EINVAL ? "not a regular file"
                                            : DeviceErrorText(error);
  return Outcome::Errno(error,
                        std::string("talequarry: ") + kLogFile + " not written: " + why + "\n");
}

// Waits for a key, or about ten seconds when none comes.
void WaitBriefly(Console& c) {
  c.Flush();
  const uint32_t start = c.Ticks();
  while (c.Ticks() - start < kWaitTicks) {
    if (c.KeyWaiting()) {
      c.ReadKey();
      return;
    }
    // The terminal is read meanwhile; the break key is a key here too (it
    // brings no key of its own).
    c.WaitWith({}, kPollMs);
    if (TakeBreak()) return;
  }
}

}  // namespace

std::string ShowFatalReport(Console& console, FileSystem& files, Clock& clock,
                            const FatalFileError& failure) {
  const std::vector<std::string> lines = ReportLines(failure, clock.Now());
  const Outcome logged = AppendToLog(files, lines);
  console.SetDisplayOn(true);
  DrawBox(console, lines);
  // No answer is asked: the hidden cursor rests on the box's heading,
  // where a screen reader looks.
  const std::string heading = Centre("Program Halt", kBoxWidth - 2);
  console.SetCursor(kBoxTop + 1, kBoxLeft + 1 + static_cast<int>(heading.find_first_not_of(' ')),
                    CursorShape::kHidden);
  WaitBriefly(console);
  std::string text = "Program Halt\n";
  for (const auto& line : lines) text += line + "\n";
  return logged.ok() ? text : text + logged.text();
}

}  // namespace tq
