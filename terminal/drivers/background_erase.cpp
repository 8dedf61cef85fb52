#include "terminal/drivers/background_erase.h"

#include <string_view>

namespace tq {

bool ErasesWithBackground(const char* term, const char* tmux, const char* sty) {
  auto set = [](const char* v) { return v != nullptr && *v != '\0'; };
  // Inside a screen window: a tmux further out does not help, since screen
  // itself draws what its window's erases leave.
  if (set(sty)) return false;
  const std::string_view t = term != nullptr ? term : "";
  if (t == "linux" || t.starts_with("linux-") || t.starts_with("linux+")) return true;
  if (t.starts_with("xterm") || t.starts_with("tmux")) return true;
  return t.starts_with("screen") && set(tmux);
}

}  // namespace tq
