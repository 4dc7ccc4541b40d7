#pragma once

#include <string>
#include <vector>

namespace engine {

enum class RuntimePlatform { Android, LinuxPlayer, WindowsPlayer };

// The device's system language, as the engine names it. A setting of the engine (the app or a test
// sets it), never read from the process environment.
enum class SystemLanguage {
  Afrikaans = 0, Arabic = 1, Basque = 2, Belarusian = 3, Bulgarian = 4, Catalan = 5, Chinese = 6, Czech = 7,
  Danish = 8, Dutch = 9, English = 10, Estonian = 11, Faroese = 12, Finnish = 13, French = 14, German = 15,
  Greek = 16, Hebrew = 17, Hungarian = 18, Icelandic = 19, Indonesian = 20, Italian = 21, Japanese = 22,
  Korean = 23, Latvian = 24, Lithuanian = 25, Norwegian = 26, Polish = 27, Portuguese = 28, Romanian = 29,
  Russian = 30, SerboCroatian = 31, Slovak = 32, Slovenian = 33, Spanish = 34, Swedish = 35, Thai = 36,
  Turkish = 37, Ukrainian = 38, Vietnamese = 39, ChineseSimplified = 40, ChineseTraditional = 41, Unknown = 42,
};

// How the device reaches the internet, as the platform reports it.
enum class InternetReachability { NotReachable = 0, CarrierDataNetwork = 1, LocalAreaNetwork = 2 };

// The language's name ("English", "ChineseSimplified"); "Unknown" for a value outside the list.
const char* SystemLanguageName(SystemLanguage language);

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
  // Where protected storage keeps its key: apart from the data folders, so copying or sending
  // the cache never carries the key with it. root/keys unless set (empty restores that); not
  // created here, since protected storage makes it readable by the owner only.
  static std::string KeyStorePath();
  static void SetKeyStorePath(const std::string& folder);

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
  static const std::string& ProductName();     // "kxrt" unless set
  static void SetProductName(std::string name);
  static bool IsPlaying();
  static void SetPlaying(bool playing);

  // English unless set.
  static SystemLanguage GetSystemLanguage();
  static void SetSystemLanguage(SystemLanguage language);

  // A setting of the engine (the platform layer or a test sets it); a local area network unless set.
  static InternetReachability GetInternetReachability();
  static void SetInternetReachability(InternetReachability reachability);

  // Opens the address in the system browser. Headless there is none: the address is logged and
  // kept (the last 32, in order), so tools and tests can see what would have opened.
  static void OpenURL(const std::string& url);
  static const std::vector<std::string>& OpenedURLs();

  // Tests: every setting and flag back to its default, the root included.
  static void Reset();
};

}  // namespace engine
