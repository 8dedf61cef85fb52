// Faults the system reports while the program waits on a device (disk full,
// I/O error, read-only file system, a printer that is off line) are offered
// to the user: retry, ignore, fail the operation, or end the program. The
// prompt itself needs the screen, so the application installs it here; the
// file layer and the printer only call it.
#pragma once

#include <functional>
#include <string_view>

namespace tq {

enum class DeviceAnswer { kRetry, kIgnore, kFail, kEnd };

// device: a short name such as "BIBLE.DAT" or "PRINTER"; error: errno.
using DevicePrompt = std::function<DeviceAnswer(std::string_view device, int error)>;

// Without an installed prompt every fault is answered kFail.
void SetDevicePrompt(DevicePrompt prompt);
DeviceAnswer AskDevice(std::string_view device, int error);

// Whether errno is a device fault worth offering (ENOSPC, EFBIG, EIO, EROFS, EDQUOT,
// EAGAIN on a device, EPIPE for a printer command...).
bool IsDeviceFault(int error);

}  // namespace tq
