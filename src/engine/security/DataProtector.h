#pragma once
// Protected storage for the secrets the application keeps on disk (a cached password, a token):
// Protect seals data so that only Unprotect on this installation opens it again. Bytes give bytes;
// text gives printable text (Base64 of the sealed bytes), fit for a JSON or preference value.
// Unprotect never hands back garbage: data that is damaged, tampered, foreign or sealed under
// another key raises CryptographicException.
//
// This keeps secrets from casual reading of the application's files (a copied cache, a support
// upload); it does not hold against the machine's own user, who can read the key as well.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class DataProtector {
 public:
  virtual ~DataProtector() = default;

  std::vector<std::uint8_t> Protect(std::span<const std::uint8_t> plain) { return ProtectBytes(plain); }
  std::vector<std::uint8_t> Unprotect(std::span<const std::uint8_t> sealed) { return UnprotectBytes(sealed); }
  std::string Protect(std::string_view text);
  std::string Unprotect(std::string_view sealedText);

 protected:
  virtual std::vector<std::uint8_t> ProtectBytes(std::span<const std::uint8_t> plain) = 0;
  virtual std::vector<std::uint8_t> UnprotectBytes(std::span<const std::uint8_t> sealed) = 0;
};

}  // namespace engine
