#include "platform/device_error.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace tq {
namespace {
DevicePrompt& Prompt() {
  static DevicePrompt prompt;
  return prompt;
}

std::string_view& Said() {
  static std::string_view said;
  return said;
}
}  // namespace

void SetDevicePrompt(DevicePrompt prompt) { Prompt() = std::move(prompt); }

DeviceAnswer AskDevice(std::string_view device, int error, std::string_view said) {
  if (!Prompt()) return DeviceAnswer::kFail;
  const std::string_view before = Said();
  Said() = said;
  struct PutBack {
    std::string_view before;
    ~PutBack() { Said() = before; }
  } put_back{before};
  return Prompt()(device, error);
}

std::string_view DeviceSaid() { return Said(); }

std::string DeviceErrorText(int error) {
  if (error == kDeviceNotReady) return "not ready";
  // The system's words for it do not fit the prompt's line.
  if (error == ELIBACC) return "cannot load a needed library";
  // What a name opened without following links gives when it is one: not
  // "too many levels", there is only the one.
  if (error == ELOOP) return kLinkNotFollowed;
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
    case ENODEV:
      return true;
    default:
      return false;
  }
}

}  // namespace tq
