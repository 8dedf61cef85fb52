#include "store/set_keys.h"

#include <sodium.h>

#include <string>

namespace tq {
namespace {

constexpr char kDomain[] = "TaleQuarry store master key 1";
constexpr char kContext[crypto_kdf_CONTEXTBYTES + 1] = "TQSTORE1";

// sodium_init only fails when the system offers no random source; the
// store cannot seal anything without one. Every function here calls it,
// so the library is set up whichever of them runs first; whether it could
// be is for CipherReady to say.
bool InitSodium() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

struct CachedKeys {
  bool valid = false;
  std::array<uint8_t, crypto_generichash_BYTES> owner_hash{};
  SetId set_id{};
  SetKeys keys;
};

}  // namespace

FileStatus CipherReady() {
  return InitSodium() ? FileStatus() : FileStatus::Fatal(kCriticalErrorAbort);
}

const SetKeys& KeysFor(std::string_view owner, const SetId& set_id) {
  InitSodium();
  static CachedKeys cache;
  // The cache is matched on a hash of the owner, so the identifier itself
  // is not kept in memory beyond the caller's copy.
  std::array<uint8_t, crypto_generichash_BYTES> owner_hash{};
  crypto_generichash(owner_hash.data(), owner_hash.size(),
                     reinterpret_cast<const unsigned char*>(owner.data()), owner.size(), nullptr,
                     0);
  if (cache.valid && cache.set_id == set_id &&
      sodium_memcmp(cache.owner_hash.data(), owner_hash.data(), owner_hash.size()) == 0) {
    return cache.keys;
  }
  // A fast hash: the identifier ships inside the program beside the files,
  // so a slow password hash would cost every start without protecting more.
  std::array<uint8_t, crypto_kdf_KEYBYTES> master{};
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, master.size());
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(kDomain),
                            sizeof kDomain - 1);
  crypto_generichash_update(&state, set_id.data(), set_id.size());
  const unsigned char owner_length = static_cast<unsigned char>(owner.size());
  crypto_generichash_update(&state, &owner_length, 1);
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(owner.data()),
                            owner.size());
  crypto_generichash_final(&state, master.data(), master.size());

  crypto_kdf_derive_from_key(cache.keys.check.data(), cache.keys.check.size(), 0, kContext,
                             master.data());
  crypto_kdf_derive_from_key(cache.keys.dat.data(), 32, 1, kContext, master.data());
  crypto_kdf_derive_from_key(cache.keys.mem.data(), 32, 2, kContext, master.data());
  crypto_kdf_derive_from_key(cache.keys.k01.data(), 32, 3, kContext, master.data());
  sodium_memzero(master.data(), master.size());
  sodium_memzero(&state, sizeof state);
  cache.owner_hash = owner_hash;
  cache.set_id = set_id;
  cache.valid = true;
  return cache.keys;
}

SetId NewSetId() {
  InitSodium();
  SetId id;
  randombytes_buf(id.data(), id.size());
  return id;
}

void Seal(std::span<const uint8_t, 32> key, std::span<const uint8_t> ad,
          std::span<const uint8_t> plain, std::span<uint8_t, kNonceBytes> nonce,
          std::span<uint8_t> out) {
  InitSodium();
  // Random 192-bit nonces need no counter that a crash could roll back.
  randombytes_buf(nonce.data(), nonce.size());
  unsigned long long out_length = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(out.data(), &out_length, plain.data(), plain.size(),
                                             ad.data(), ad.size(), nullptr, nonce.data(),
                                             key.data());
}

bool Unseal(std::span<const uint8_t, 32> key, std::span<const uint8_t> ad,
            std::span<const uint8_t, kNonceBytes> nonce, std::span<const uint8_t> sealed,
            std::span<uint8_t> plain) {
  InitSodium();
  if (sealed.size() != plain.size() + kTagBytes) return false;
  unsigned long long plain_length = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &plain_length, nullptr,
                                                 sealed.data(), sealed.size(), ad.data(), ad.size(),
                                                 nonce.data(), key.data()) != 0) {
    sodium_memzero(plain.data(), plain.size());
    return false;
  }
  return true;
}

bool SameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace tq
