#pragma once
// Protected storage with AES-256-GCM (OpenSSL EVP). Each Protect draws a fresh random nonce, so the
// same secret never seals to the same bytes twice. The sealed form describes itself:
//
//   offset  size  content
//   0       4     "KXPD"
//   4       1     format version, 1
//   5       1     algorithm, 1 = AES-256-GCM
//   6       8     key id: the first 8 bytes of SHA-256("kxrt protected data key" || key)
//   14      12    nonce
//   26      n     ciphertext (as long as the data)
//   26+n    16    authentication tag
//
// The first 26 bytes are authenticated with the data, so no header byte can be changed unnoticed.
// The key id only lets a foreign blob be told apart from a damaged one; it reveals nothing useful
// about the key.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/security/DataProtector.h"

namespace engine {

class AesGcmProtector : public DataProtector {
 public:
  static constexpr std::size_t kKeySize = 32;
  using Key = std::array<std::uint8_t, kKeySize>;

  explicit AesGcmProtector(const Key& key);
  ~AesGcmProtector() override;  // wipes the key
  AesGcmProtector(const AesGcmProtector&) = delete;
  AesGcmProtector& operator=(const AesGcmProtector&) = delete;

  // The in-memory form: a random key that lives as long as the object (tests).
  static std::unique_ptr<AesGcmProtector> WithRandomKey();
  // The key in `folder`/"protect.key", made on first use: the folder with mode 0700 when it is not
  // there, the file (32 random bytes) with mode 0600, so two instances started at once end up
  // with the same key. A key file of another size is refused, never replaced: that would lose
  // every secret sealed under it.
  static std::unique_ptr<AesGcmProtector> FromKeyFolder(const std::string& folder);
  static constexpr const char* kKeyFileName = "protect.key";

 protected:
  std::vector<std::uint8_t> ProtectBytes(std::span<const std::uint8_t> plain) override;
  std::vector<std::uint8_t> UnprotectBytes(std::span<const std::uint8_t> sealed) override;

 private:
  Key m_key{};
  std::array<std::uint8_t, 8> m_keyId{};
};

}  // namespace engine
