/*
 * Turns the audio controller's configured base path into the sound bank folder that the rest of
 * the audio layer uses. The getters build on one another and work on a copy, so the controller's
 * own setting is never changed.
 */
#include "audio/AudioPathGetter.h"

#include <filesystem>

#include "audio/AudioController.h"
#include "engine/core/Log.h"

namespace kx {

namespace {

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::string AudioPathGetter::GetPlatformName() { return "Android"; }

std::string AudioPathGetter::GetFullSoundBankPath() {
  std::string path = AudioController::Instance()->basePath;
  FixSlashes(path);
  return path;
}

std::string AudioPathGetter::GetFindPath() { return GetFullSoundBankPath(); }

std::string AudioPathGetter::GetPlatformBasePath() {
  std::string path = GetFullSoundBankPath();
  FixSlashes(path);
  return path;
}

std::string AudioPathGetter::GetSoundbankBasePath() {
  std::string path = GetPlatformBasePath();
  if (path.empty()) {
    // Reached only when the configured path is the empty string. A path of nothing but blanks has
    // already become a single separator and passes as found.
    engine::Log::Info("Looked for the sound banks in the base path \"" + AudioController::Instance()->basePath +
                      "\" for the platform " + GetPlatformName());
    engine::Log::Error("Sound banks not found: the sound bank base path is empty");
  }
  return path;
}

void AudioPathGetter::FixSlashes(std::string& path) {
  const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
  FixSlashes(path, separator, separator == '\\' ? '/' : '\\', true);
}

void AudioPathGetter::FixSlashes(std::string& path, char separatorChar, char badChar, bool addTrailingSlash) {
  if (path.empty()) return;
  std::size_t begin = 0, end = path.size();
  while (begin < end && IsWhiteSpace(path[begin])) ++begin;
  while (end > begin && IsWhiteSpace(path[end - 1])) --end;
  std::string fixed = path.substr(begin, end - begin);
  for (char& c : fixed) {
    if (c == badChar) c = separatorChar;
  }
  // This runs after the replacement, so with '/' as the separator no back slash is left to strip:
  // "\banks" becomes "/banks/". With '\' as the separator the same input becomes "banks\".
  std::size_t lead = 0;
  while (lead < fixed.size() && fixed[lead] == '\\') ++lead;
  fixed.erase(0, lead);
  if (addTrailingSlash && (fixed.empty() || fixed.back() != separatorChar)) fixed += separatorChar;
  path = std::move(fixed);
}

}  // namespace kx
