// The device-error prompt on the screen: retry, ignore, fail or end.
#pragma once

#include "files/device_error.h"
#include "store/myth_file.h"

namespace tq {

class Console;
class Engine;

// The prompt for the file system and the printer, drawn on console (the one
// engine draws on) over whatever it shows; the break key brings engine's
// program-stop box over it. Its end answer throws DeviceEnd.
DevicePrompt ScreenDevicePrompt(Engine& engine, Console& console);

// The fatal error the run ends with when the end answer was given (not
// the break key's box): the device as its heading and file, the critical
// error abort, the fault's errno.
FatalFileError EndedAtDevicePrompt(const DeviceEnd& end);

}  // namespace tq
