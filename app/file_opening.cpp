// G_OPENFILES and G_OPENFILES2: open the program's one data file at start,
// rebuild a missing key file while the status line says so, and stop the
// run in the program-stop box for every other failure.
#include <string>

#include "app/program.h"
#include "app/texts.h"
#include "screen/engine.h"
#include "store/myth_file.h"

namespace tq {
namespace {

constexpr size_t kFileNameLength = 64;  // the file name in the messages, padded or cut
constexpr int kStatusRow = 25;
constexpr int kScreenWidth = 80;

// Shows the message in the stop box for as long as the user goes on; only
// ending the program from the box (ProgramEnd) leaves this loop. The file's
// error code and cause are kept for the hint after the program.
[[noreturn]] void StopForever(Program& p, const MythFile& file, const std::string& message) {
  p.stopped_at_open = file.ErrorCode();
  p.stopped_because = file.FailedBecause();
  for (;;) p.engine.Stop(message);
}

}  // namespace

void G_OPENFILES(Program& p) {
  G_OPENFILES2(p, p.bible);
  p.engine.ClearRect();  // the override is still on: blank light grey on black
}

void G_OPENFILES2(Program& p, MythFile& file) {
  Engine& e = p.engine;
  const std::string FILE_NAME = Padded(file.FileName(), kFileNameLength);

  // ShowText shows the status line at once: it stays while the open (or
  // the rebuild below) takes.
  e.ShowText(kStatusRow, 1, Centre("OPENING FILE: " + Clip(FILE_NAME), kScreenWidth));
  file.Open();
  e.TestBreak();
  if (file.ErrorText().empty()) return;

  switch (file.ErrorCode()) {
    case kKeyFileMustBeRebuilt:
      e.SetColourOverride(0, 7);
      e.ShowText(kStatusRow, 1,
                 Centre("REBUILDING KEY FILES FOR " + Clip(FILE_NAME), kScreenWidth));
      file.RebuildKey();
      e.TestBreak();
      if (file.ErrorText().empty()) {
        e.SetColourOverride(7, 0);
        e.ClearRect(kStatusRow, 1, 1, kScreenWidth);
        return;
      }
      StopForever(p, file, Built("Cannot Build " + FILE_NAME + " - Error: " + file.ErrorText()));
    case kFileNotFound:
      file.Create();
      if (file.ErrorText().empty()) return;
      StopForever(p, file, Built("Cannot Create " + FILE_NAME + " - Error: " + file.ErrorText()));
    case kMemoFileNotFound:
      StopForever(p, file, Built("Cannot Open Memo File for " + FILE_NAME + file.ErrorText()));
    default:  // every other failure, kFileOpenedReadOnly included
      StopForever(p, file, Built("Cannot Open " + FILE_NAME + " - Error: " + file.ErrorText()));
  }
}

}  // namespace tq
