#pragma once
// Static helpers the scripts call for device, screen and interface chores: script log lines, the
// design resolution and the scaled render size, switching the resolution, the cut-out size in
// design units, folding full-width characters, a screenshot, a one-string JSON list, UTF-8 bytes
// and a cached device score. The six size fields are read and written by scripts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Value.h"

namespace kx {

class Util {
 public:
  static inline int m_calcScore = -1;
  static inline int GameWidth = 1136;
  static inline int GameHeight = 640;
  static inline int scaleWidth = 0;
  static inline int scaleHeight = 0;
  static inline int DeviceWidth = 1136;
  static inline int DeviceHeight = 640;
  static inline int Game_Current_Width = -1;
  static inline int Game_Current_Height = -1;

  // "LUA: " + the value's text, at information, warning and error level.
  static void Print(const Value& obj);
  static void Warn(const Value& obj);
  static void Error(const Value& obj);
  static bool IsEditor() { return false; }
  static void Quit();

  // Computed once per process: 101 on an emulator, else the device score (FQPerf), logged.
  static int GetCalcScore();
  // The scaled render size from the display's resolution and the design size; see Util.cpp.
  static void UpdateDesignContentScale();
  static void SetResolutionLow();
  static void SetResolutionHigh();
  // The surface's extra size in design units: the extra height (isWidth false) when the screen is
  // relatively taller than the design, else half the extra width.
  static float GetCutoutSize(bool& isWidth);
  // U+3000 becomes a space and U+FF01..U+FF5E their ASCII forms; none is an error.
  static std::string ExchangeFullChars(const std::optional<std::string>& input);
  // Through UtilManager's main camera; an error before UtilManager exists.
  static void ScreenShot(const std::string& path);
  static std::string SerializeStringList(const std::string& s);
  // The first element's text of a JSON array; "" for none, invalid JSON (or JSON nested deeper than
  // kMaxJsonDepth), a non-array or [].
  static std::string DeserializeStringList(const std::optional<std::string>& s);
  static std::vector<std::uint8_t> GetBytes(const std::string& s);

  // Tests: every field back to its start value.
  static void ResetForTests();
};

}  // namespace kx
