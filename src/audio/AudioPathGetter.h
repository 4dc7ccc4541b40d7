#pragma once
// Where the sound banks lie inside each registered location: the controller's base path with the
// platform's separators and one trailing separator.

#include <string>

namespace kx {

class AudioPathGetter {
 public:
  static std::string GetPlatformName();  // "Android": the banks are built for it
  static std::string GetFullSoundBankPath();
  static std::string GetFindPath();
  static std::string GetPlatformBasePath();
  // The empty string, with the place it looked in and an error logged, when there is none.
  static std::string GetSoundbankBasePath();

  // With the platform's separator; the other slash is the bad one.
  static void FixSlashes(std::string& path);
  // An empty path stays as it is. Else: trimmed of white space at both ends, every bad character
  // turned into the separator, leading back slashes removed, and with addTrailingSlash the
  // separator appended unless the path ends with it.
  static void FixSlashes(std::string& path, char separatorChar, char badChar, bool addTrailingSlash);
};

}  // namespace kx
