// The fatal error report. The box is drawn straight into the cells (no
// window: nothing is to be restored, the run ends), the lines are appended
// to the log file, and the box waits for a key or a few seconds so that it
// can be read before the alternate screen goes away.
#include "app/fatal_report.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/texts.h"
#include "platform/break_flag.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/device_error.h"
#include "platform/file_io.h"
#include "screen/alert_box.h"
#include "screen/engine.h"
#include "store/myth_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tq {
namespace {

constexpr const char* kLogFile = "TALEQUARRY.LOG";
constexpr uint8_t kBoxAttr = 0x4F;
constexpr int kBoxTop = 8;
constexpr int kBoxLeft = 11;
constexpr int kBoxWidth = 60;
constexpr uint32_t kWaitTicks = 182;  // about ten seconds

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
  lines.push_back("ERROR CODE:" + std::to_string(f.code) + " " + std::string(FileErrorText(f.code)));
  // The system's own number is shown only when it tells more than the code.
  const int os = f.os_error == f.code ? 0 : f.os_error;
  lines.push_back("DOS ERROR :" + std::to_string(os) + " " + (os ? DeviceErrorText(os) : ""));
  return lines;
}

void DrawBox(Console& c, const std::vector<std::string>& lines) {
  const int height = static_cast<int>(lines.size()) + 4;
  DrawAlertBox(c, kBoxTop, kBoxLeft, kBoxWidth, height, kBoxAttr);
  PutText(c, kBoxTop + 1, kBoxLeft + 1, Centre("Program Halt", kBoxWidth - 2), kBoxAttr);
  for (size_t i = 0; i < lines.size(); ++i)
    PutText(c, kBoxTop + 3 + static_cast<int>(i), kBoxLeft + 2,
            Padded(lines[i], kBoxWidth - 4), kBoxAttr);
}

// Appends the lines to the log; "" when done, else why not. The log is
// opened so that it cannot block or lead elsewhere: a FIFO, device or
// directory under its name, or a link planted there, is refused at once.
std::string AppendToLog(const std::vector<std::string>& lines) {
  const int fd = OpenRegularFile(kLogFile, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0644);
  if (fd < 0) {
    const int error = errno;
    return std::string("talequarry: ") + kLogFile + " not written: " +
           (error == EINVAL ? "not a regular file" : DeviceErrorText(error)) + "\n";
  }
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  size_t done = 0;
  int error = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  if (error == 0) return "";
  return std::string("talequarry: ") + kLogFile + " not written: " + std::strerror(error) + "\n";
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
    // The break key is a key here too (it brings no key of its own).
    c.ReadAhead();
    if (TakeBreak()) return;
    usleep(50 * 1000);
  }
}

}  // namespace

std::string ShowFatalReport(Engine& engine, Clock& clock, const FatalFileError& failure) {
  const std::vector<std::string> lines = ReportLines(failure, clock.Now());
  const std::string log_note = AppendToLog(lines);
  Console& console = engine.console();
  console.SetDisplayOn(true);
  console.HideCursor();
  DrawBox(console, lines);
  WaitBriefly(console);
  std::string text = "Program Halt\n";
  for (const auto& line : lines) text += line + "\n";
  return text + log_note;
}

}  // namespace tq
