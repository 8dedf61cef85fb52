#include "files/device_error.h"

#include <cerrno>
#include <cstring>

namespace tq {
DeviceAnswer AskDevice(const DevicePrompt& prompt, std::string_view device, int error,
                       std::string_view said) {
  return prompt ? prompt(device, error, said) : DeviceAnswer::kFail;
}

std::string DeviceErrorText(int error) {
  if (error == kDeviceNotReady) return "not ready";
  if (error == kSpoolerRefused) return "the spooler did not take the job";
  // The system's words for it do not fit the prompt's line.
  if (error == ELIBACC) return "cannot load a needed library";
  // What a name opened without following links gives when it is one: not
  // "too many levels", there is only the one.
  if (error == ELOOP) return kLinkNotFollowed;
  if (error == kDataSetFile) return kDataSetFileText;
  return std::strerror(error);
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
    case ENODEV: return true;
    default: return false;
  }
}

}  // namespace tq
