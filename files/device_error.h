// Faults the system reports while the program waits on a device (disk full,
// I/O error, read-only file system, a printer that is off line) are offered
// to the user: retry, ignore, fail the operation, or end the program. The
// prompt itself needs the screen, so the application makes it and hands it
// to the file layer and the printer, which only call it.
#pragma once

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tq {

enum class DeviceAnswer { kRetry, kIgnore, kFail, kEnd };

// device: a short name such as "BIBLE.DAT" or "PRINTER"; error: errno;
// said: what the device itself reported about the fault (a printer
// command's first line of output), for the prompt to show, or empty.
using DevicePrompt =
    std::function<DeviceAnswer(std::string_view device, int error, std::string_view said)>;

// Thrown by a prompt when the user ends the program there: the one way out
// of a device call that is not its return value. It is defined here, below
// every room a device call passes through on its way up, so that each can
// name it (to give back what it holds) and the application ends the run
// the way the user chose.
struct DeviceEnd {
  std::string device;  // as offered: "BIBLE.DAT", "PRINTER"
  int error = 0;       // the fault offered (errno)
  // Set when the user ended from the break key's box over the prompt: the
  // run ends as that box ends it, with this exit status. Unset: the end
  // answer, which ends with the fatal error report for device and error.
  std::optional<int> status;
};

// Asks prompt; an empty prompt answers every fault kFail.
DeviceAnswer AskDevice(const DevicePrompt& prompt, std::string_view device, int error,
                       std::string_view said = {});

// A device that has taken nothing for a long time, or has stopped.
inline constexpr int kDeviceNotReady = ETIMEDOUT;
// The print spooler's job command (lp) ran and did not take the job: what
// it said tells why (spooler_refusal.h).
inline constexpr int kSpoolerRefused = ECANCELED;
// A file destination that is a file of a data set, which no listing is
// ever written into (an open for appending never fails with EEXIST).
inline constexpr int kDataSetFile = EEXIST;
// The fault as the prompt and the fatal report name it: "not ready" for
// kDeviceNotReady, "the spooler did not take the job" for kSpoolerRefused, "cannot load a needed
// library" for ELIBACC (a module that is missing), kLinkNotFollowed for ELOOP (the program opens
// its log and printer files without following a link), kDataSetFileText for kDataSetFile,
// else the system's message.
std::string DeviceErrorText(int error);
inline constexpr const char* kLinkNotFollowed = "a symbolic link, not followed";
inline constexpr const char* kDataSetFileText = "a file of a data set";

// Whether errno is a device fault worth offering (ENOSPC, EFBIG, EIO, EROFS, EDQUOT,
// EAGAIN on a device, EPIPE for a printer command...).
bool IsDeviceFault(int error);

}  // namespace tq
