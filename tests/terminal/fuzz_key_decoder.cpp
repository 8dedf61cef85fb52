// Arbitrary bytes at arbitrary times into the key decoder. Checked: Next
// always returns, yields only codes of the key table, never more keys than
// the bytes can make, and leaves no decision pending past its deadline.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "terminal/break_flag.h"
#include "terminal/drivers/key_decoder.h"
#include "terminal/key_codes.h"

namespace {

// Every byte of input yields at most two keys (a pending Esc decided by its
// arrival, and the byte's own key).
int DrainKeys(tq::KeyDecoder& d, int64_t now, size_t fed) {
  int yielded = 0;
  for (int k; (k = d.Next(now)) != 0;) {
    if (!tq::IsKeyCode(k) && !tq::key::IsMouse(k)) abort();
    if (++yielded > static_cast<int>(2 * fed + 2)) abort();
  }
  const int64_t deadline = d.Deadline();
  if (deadline != -1 && deadline <= now) abort();
  return yielded;
}

}  // namespace

// Input: a first byte for the configuration, then records of one control
// byte and up to 15 data bytes. The control byte's low 4 bits are the
// record length; its high 4 bits the time step (0-105 ms) before the next
// record. A control byte of 0xFF sets the console modifiers from the next
// byte instead.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  tq::DecoderConfig config;
  config.linux_console = data[0] & 1;
  config.erase_is_ctrl_h = data[0] & 2;
  config.charset = static_cast<tq::Charset>((data[0] >> 2) % 4);
  config.mouse = data[0] & 16;
  tq::KeyDecoder d(config);
  int64_t now = 0;
  size_t i = 1;
  while (i < size) {
    const uint8_t control = data[i++];
    if (control == 0xFF) {
      if (i < size) d.SetConsoleModifiers(data[i++]);
      continue;
    }
    size_t len = control & 0x0F;
    if (len > size - i) len = size - i;
    d.Feed(std::string_view(reinterpret_cast<const char*>(data + i), len), now);
    i += len;
    now += (control >> 4) * 7;
    DrainKeys(d, now, len);
  }
  // Long after the last byte nothing may still be pending.
  now += 1000;
  DrainKeys(d, now, 0);
  if (d.Deadline() != -1) abort();
  tq::TakeBreak();
  return 0;
}
