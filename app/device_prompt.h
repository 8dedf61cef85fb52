// The device-error prompt on the screen: retry, ignore, fail or end.
#pragma once

#include "platform/device_error.h"

namespace tq {

class Engine;

// The prompt drawn by engine, for the file system and the printer.
DevicePrompt ScreenDevicePrompt(Engine& engine);

}  // namespace tq
