// The fatal error report: the "Program Halt" box, the same lines appended
// to the log file TALEQUARRY.LOG in the working directory. Returns the lines
// so that main can print them again once the terminal is restored (the box
// vanishes with the alternate screen), followed by a line saying why the
// log was not written, if it was not.
#pragma once

#include <string>

namespace tq {

class Clock;
class Console;
class FileSystem;
struct FatalFileError;

// The box is drawn on console (over whatever the screen shows), the log
// appended through files, the report dated by clock.
std::string ShowFatalReport(Console& console, FileSystem& files, Clock& clock,
                            const FatalFileError& failure);

}  // namespace tq
