// The eight procedures of the program and the state they share: the screen
// engine, the myth file BIBLE with its record buffer, the printer and the
// watch over its waits, the clock that dates the screens, and the globals
// RECORD_ACTION, LINE_NUMBER and PAGE_NUMBER.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace tq {

class Clock;
class Engine;
class MythFile;
class Printer;
class PrinterWatch;

struct Program {
  Engine& engine;
  MythFile& bible;
  Printer& printer;
  Clock& clock;
  // Ctrl-Esc typed while the printer kept the program waiting.
  PrinterWatch& printer_watch;
  // RECORD_ACTION: 1 add, 2 change, 3 delete; 0 when the update form
  // carried the operation out.
  int16_t record_action = 0;
  // LINE_NUMBER and PAGE_NUMBER of the listing (3-digit counters).
  int line_number = 0;
  int page_number = 0;
  // The error code the start stopped on, when the data file could not be
  // opened (0 otherwise): what to do about it is said after the program.
  int stopped_at_open = 0;
  // And the file of the set it stopped at with the cause, as the store
  // said it ("" when it said none).
  std::string stopped_because{};
};

// RECORD_ACTION values.
inline constexpr int16_t kActionDone = 0;
inline constexpr int16_t kActionAdd = 1;
inline constexpr int16_t kActionChange = 2;
inline constexpr int16_t kActionDelete = 3;

void TALEQURY(Program& p);
void G_OPENFILES(Program& p);
void G_OPENFILES2(Program& p, MythFile& file);
void MAIN_MENU(Program& p);
void SHO_E(Program& p);
void UPD_BIBLE(Program& p);
void RPT_E(Program& p);
void WHY(Program& p);

// The opening of each procedure's accept loop: the alerted keys are the
// whole program's, and a procedure called from the loop leaves its own
// there, so every accept first alerts this procedure's keys afresh.
void AcceptWithAlerts(Engine& e, std::initializer_list<int> alerted);

// Keys that the accept loops of several procedures answer alike.
// F1: the about screen over this one. The field just completed is stored
// and selected again, and RECORD_ACTION comes back as it was.
void ShowWhyOver(Program& p);
// Ctrl-Enter: every field is stored, then the fields are completed in turn
// from the one just completed on.
void CompleteAllFields(Engine& e);

}  // namespace tq
