// Faults the system reports while the program waits on a device (disk full,
// I/O error, read-only file system, a printer that is off line) are offered
// to the user: retry, ignore, fail the operation, or end the program. The
// prompt itself needs the screen, so the application installs it here; the
// file layer and the printer only call it.
#pragma once

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>

namespace tq {

enum class DeviceAnswer { kRetry, kIgnore, kFail, kEnd };

// device: a short name such as "BIBLE.DAT" or "PRINTER"; error: errno.
using DevicePrompt = std::function<DeviceAnswer(std::string_view device, int error)>;

// Without an installed prompt every fault is answered kFail. `said` is
// what the device itself reported about the fault (a printer command's
// first line of output), for the prompt to show; DeviceSaid() gives it to
// the prompt while it is asked.
void SetDevicePrompt(DevicePrompt prompt);
DeviceAnswer AskDevice(std::string_view device, int error, std::string_view said = {});
std::string_view DeviceSaid();

// A device that has taken nothing for a long time, or has stopped.
inline constexpr int kDeviceNotReady = ETIMEDOUT;
// The fault as the prompt and the fatal report name it: "not ready" for
// kDeviceNotReady, "cannot load a needed library" for ELIBACC (a module
// that is missing), kLinkNotFollowed for ELOOP (the program opens its log
// and printer files without following a link), else the system's message.
std::string DeviceErrorText(int error);
inline constexpr const char* kLinkNotFollowed = "a symbolic link, not followed";

// Whether errno is a device fault worth offering (ENOSPC, EFBIG, EIO, EROFS, EDQUOT,
// EAGAIN on a device, EPIPE for a printer command...).
bool IsDeviceFault(int error);

}  // namespace tq
