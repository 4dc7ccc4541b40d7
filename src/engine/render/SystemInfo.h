#pragma once
// What the graphics device can do, as far as the system asks. Headless, the answers are settings
// that the app (or a test) may change; they default to a device of the common kind.

namespace engine {

class SystemInfo {
 public:
  static bool SupportsInstancing() { return s_supportsInstancing; }
  static void SetSupportsInstancing(bool value) { s_supportsInstancing = value; }

 private:
  static inline bool s_supportsInstancing = true;
};

}  // namespace engine
