/*
 * Hashes a text through OpenSSL's EVP digest interface and spells the digest out in hexadecimal.
 */
#include "core/MD5.h"

#include <openssl/evp.h>

#include <memory>

#include "core/Exceptions.h"

namespace kx {

std::string MD5::MD5UTF8String(std::optional<std::string_view> strContent) {
  // Only a missing text is refused; an empty one is hashed like any other.
  if (!strContent) throw ArgumentNullException("Value cannot be null.", "strContent");
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // The order matters: the null test guards the calls after it, and each step needs the previous
  // one to have returned 1.
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), strContent->data(), strContent->size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
    throw InvalidOperationException("MD5 is not available.");
  }
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High half first, so byte 0x0A gives "0a" and keeps its leading zero.
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0x0F];
  }
  return text;
}

}  // namespace kx
