#pragma once
// What the graphics device can do, as far as the system asks. Headless, the answers are settings
// that the app (or a test) may change; they default to a device of the common kind.

namespace engine {

class SystemInfo {
 public:
  static bool SupportsInstancing() { return s_supportsInstancing; }
  static void SetSupportsInstancing(bool value) { s_supportsInstancing = value; }
  // Full-screen post-processing (cameras' image effects).
  static bool SupportsImageEffects() { return s_supportsImageEffects; }
  static void SetSupportsImageEffects(bool value) { s_supportsImageEffects = value; }

  // Back to the common device (Engine::Reset).
  static void Reset() {
    s_supportsInstancing = true;
    s_supportsImageEffects = true;
  }

 private:
  static inline bool s_supportsInstancing = true;
  static inline bool s_supportsImageEffects = true;
};

}  // namespace engine
