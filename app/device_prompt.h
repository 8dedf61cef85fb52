// The device-error prompt on the screen: retry, ignore, fail or end.
#pragma once

#include "files/device_error.h"
#include "store/myth_file.h"

namespace tq {

class Engine;

// The prompt drawn by engine, for the file system and the printer. Its end
// answer throws DeviceEnd.
DevicePrompt ScreenDevicePrompt(Engine& engine);

// The fatal error the run ends with when the end answer was given (not
// the break key's box): the device as its heading and file, the critical
// error abort, the fault's errno.
FatalFileError EndedAtDevicePrompt(const DeviceEnd& end);

}  // namespace tq
