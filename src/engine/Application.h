#pragma once

#include <string>

namespace engine {

enum class RuntimePlatform { Android, LinuxPlayer, WindowsPlayer };

// Application-wide settings and paths. All application folders live under one root that the app
// (or a test) chooses, so nothing is ever written outside it. Main thread only.
class Application {
 public:
  // Sleep timeout values besides a number of seconds.
  static constexpr int NeverSleep = -1;
  static constexpr int SystemSetting = -2;

  // Root of every application folder; empty restores the default, "kxrt-data" under the current
  // directory. A relative root is made absolute at once, so a later change of directory moves nothing.
  static void SetRootPath(const std::string& root);
  static std::string RootPath();

  // Each folder is created when its path is asked for.
  static std::string DataPath();              // root/data
  static std::string PersistentDataPath();    // root/persistent
  static std::string TemporaryCachePath();    // root/cache
  static std::string StreamingAssetsPath();   // root/data/streaming

  static RuntimePlatform Platform();
  static void SetPlatform(RuntimePlatform platform);
  static bool IsMobilePlatform();

  // Quit only records the request; the app's loop sees it and shuts the engine down.
  static void Quit();
  static bool IsQuitRequested();
  static void ClearQuitRequest();
  // Set while the engine shuts down (by Engine::Quit).
  static bool IsQuitting();
  static void SetQuitting(bool quitting);

  static int TargetFrameRate();                // frames per second; <= 0 means unlimited
  static void SetTargetFrameRate(int framesPerSecond);
  static int SleepTimeout();                   // seconds, or NeverSleep / SystemSetting
  static void SetSleepTimeout(int timeout);

  static const std::string& Version();
  static void SetVersion(std::string version);
  static const std::string& Identifier();
  static void SetIdentifier(std::string identifier);
  static bool IsPlaying();
  static void SetPlaying(bool playing);

  // Tests: every setting and flag back to its default, the root included.
  static void Reset();
};

}  // namespace engine
