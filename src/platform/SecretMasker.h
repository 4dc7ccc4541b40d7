#pragma once
// The one masker for SDK and launcher message logs: the values of the secret keys ("token",
// "pword", "pwd", "password", "Password") are replaced by kMask wherever they appear as a JSON
// member ("token": "...", whatever the value's kind) or as a URL query parameter (?pwd=...&,
// &token=...#). Everything else is kept byte for byte, and text that is not well-formed JSON is
// scanned all the same, so a truncated message cannot slip a secret past the log.

#include <string>
#include <string_view>

namespace kx {

class SecretMasker {
 public:
  static constexpr std::string_view kMask = "******";

  static bool IsSecretKey(std::string_view key);
  static std::string Mask(std::string_view text);
};

}  // namespace kx
