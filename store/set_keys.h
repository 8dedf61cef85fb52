// The cipher of the store: XChaCha20-Poly1305 with associated data, under
// keys derived from the owner identifier and the file set's random id.
// The owner identifier is never logged or shown; the derived keys stay in
// this process only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "store/file_status.h"

namespace tq {

inline constexpr size_t kSetIdBytes = 16;
inline constexpr size_t kKeyCheckBytes = 16;
inline constexpr size_t kNonceBytes = 24;
inline constexpr size_t kTagBytes = 16;

using SetId = std::array<uint8_t, kSetIdBytes>;

struct SetKeys {
  std::array<uint8_t, 32> dat{};
  std::array<uint8_t, 32> mem{};
  std::array<uint8_t, 32> k01{};
  std::array<uint8_t, kKeyCheckBytes> check{};  // stored in the clear in BIBLE.DAT
};

// Whether the cipher can work (a fatal kCriticalErrorAbort when the system
// offers no random source). Every way into the store that derives keys,
// seals or opens asks first: the functions below assume it did.
FileStatus CipherReady();

// Keys for one file set. The last derivation is kept, so that reopening
// the same set costs nothing.
const SetKeys& KeysFor(std::string_view owner, const SetId& set_id);

SetId NewSetId();

// Seals plain into out (plain.size() + kTagBytes bytes) with a fresh random
// nonce written to nonce.
void Seal(std::span<const uint8_t, 32> key, std::span<const uint8_t> ad,
          std::span<const uint8_t> plain, std::span<uint8_t, kNonceBytes> nonce,
          std::span<uint8_t> out);

// Opens sealed (plain.size() + kTagBytes bytes) into plain. False when the
// tag does not authenticate; plain is then zeroed.
bool Unseal(std::span<const uint8_t, 32> key, std::span<const uint8_t> ad,
            std::span<const uint8_t, kNonceBytes> nonce, std::span<const uint8_t> sealed,
            std::span<uint8_t> plain);

bool SameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b);

}  // namespace tq
