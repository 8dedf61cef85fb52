#include "platform/device_error.h"

#include <cerrno>
#include <utility>

namespace tq {
namespace {
DevicePrompt& Prompt() {
  static DevicePrompt prompt;
  return prompt;
}
}  // namespace

void SetDevicePrompt(DevicePrompt prompt) { Prompt() = std::move(prompt); }

DeviceAnswer AskDevice(std::string_view device, int error) {
  if (!Prompt()) return DeviceAnswer::kFail;
  return Prompt()(device, error);
}

bool IsDeviceFault(int error) {
  switch (error) {
    case ENOSPC:
    case EFBIG:  // the file size limit: as good as a full disk
    case EIO:
    case EROFS:
    case EDQUOT:
    case EPIPE:
    case ENXIO:
    case ENODEV:
      return true;
    default:
      return false;
  }
}

}  // namespace tq
