// The device-error prompt on the screen: retry, ignore, fail or end.
#pragma once

namespace tq {

class Engine;

void InstallDevicePrompt(Engine& engine);

}  // namespace tq
