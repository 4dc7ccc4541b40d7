/*
 * Keeps the application's settings, flags and folder locations in one process-wide State that the
 * static methods read and write. Folder getters join a fixed name to the root, create the folder
 * and return its path; the key store getter only computes a path. The root is settled on first use
 * or by SetRootPath, and later calls build on it. Quitting is split into a request flag and a
 * separate shutting-down flag, and neither setter touches the other. There is no locking, so
 * callers must stay on one thread.
 */
#include "engine/core/Application.h"

#include <filesystem>
#include <iterator>
#include <system_error>
#include <utility>

#include "engine/core/Log.h"

namespace engine {

namespace {

constexpr int kDefaultFrameRate = 30;
constexpr const char* kDefaultVersion = "1.0.0";
constexpr const char* kDefaultIdentifier = "com.kestrix.kxrt";
constexpr const char* kDefaultProductName = "kxrt";

// The initializers here are the defaults that Reset restores, so a new setting needs its default
// in this struct to be reset with the others.
struct State {
  std::filesystem::path root;  // empty until first use or SetRootPath
  std::filesystem::path keyStore;  // empty: under the root
  RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
  bool quitRequested = false;
  bool quitting = false;
  bool playing = true;
  int targetFrameRate = kDefaultFrameRate;
  int sleepTimeout = Application::SystemSetting;
  std::string version = kDefaultVersion;
  std::string identifier = kDefaultIdentifier;
  std::string productName = kDefaultProductName;
  SystemLanguage systemLanguage = SystemLanguage::English;
  InternetReachability internetReachability = InternetReachability::LocalAreaNetwork;
  std::vector<std::string> openedUrls;
};

State& GetState() {
  // Built on the first call, so code that runs during static initialization elsewhere can already
  // use the settings.
  static State state;
  return state;
}

const std::filesystem::path& Root() {
  auto& root = GetState().root;
  // The default is resolved once and stored. With the current directory /srv/app it becomes
  // /srv/app/kxrt-data and stays there even if the process changes directory later.
  if (root.empty()) {
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    // If the current directory cannot be read, the root falls back to the relative ./kxrt-data
    // instead of throwing.
    root = (ec ? std::filesystem::path(".") : cwd) / "kxrt-data";
  }
  return root;
}

// Creating on every request (not once) keeps the folder there even when a test or a repair step
// removed it in between; the cost is one stat.
std::string EnsureFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // A failure is only logged and the path is still returned, so callers learn of a missing folder
  // when they open a file in it.
  if (ec) Log::Warning("Application: cannot create folder " + folder.string() + ": " + ec.message());
  return folder.string();
}

}  // namespace

void Application::SetRootPath(const std::string& root) {
  if (root.empty()) {
    // An empty root makes the next Root() call work out the default again, from the current
    // directory at that time.
    GetState().root.clear();
    return;
  }
  std::error_code ec;
  auto absolute = std::filesystem::absolute(root, ec);
  // When no absolute path can be made, the given one is kept as it is. Normalizing is purely
  // textual: /srv/app/../data becomes /srv/data without looking at the disk.
  GetState().root = (ec ? std::filesystem::path(root) : absolute).lexically_normal();
}

std::string Application::RootPath() { return Root().string(); }

std::string Application::DataPath() { return EnsureFolder(Root() / "data"); }

std::string Application::PersistentDataPath() { return EnsureFolder(Root() / "persistent"); }

std::string Application::TemporaryCachePath() { return EnsureFolder(Root() / "cache"); }

std::string Application::StreamingAssetsPath() { return EnsureFolder(Root() / "data" / "streaming"); }

std::string Application::KeyStorePath() {
  const auto& keyStore = GetState().keyStore;
  // The default is derived on each call, so it follows a later SetRootPath, while a folder set
  // explicitly stays where it is.
  return (keyStore.empty() ? Root() / "keys" : keyStore).string();
}

void Application::SetKeyStorePath(const std::string& folder) {
  if (folder.empty()) {
    GetState().keyStore.clear();
    return;
  }
  std::error_code ec;
  auto absolute = std::filesystem::absolute(folder, ec);
  GetState().keyStore = (ec ? std::filesystem::path(folder) : absolute).lexically_normal();
}

RuntimePlatform Application::Platform() { return GetState().platform; }

void Application::SetPlatform(RuntimePlatform platform) { GetState().platform = platform; }

bool Application::IsMobilePlatform() { return GetState().platform == RuntimePlatform::Android; }

// Nothing stops here: the flag stays up until ClearQuitRequest or Reset, so asking twice has the
// same effect as asking once.
void Application::Quit() { GetState().quitRequested = true; }

bool Application::IsQuitRequested() { return GetState().quitRequested; }

void Application::ClearQuitRequest() { GetState().quitRequested = false; }

bool Application::IsQuitting() { return GetState().quitting; }

void Application::SetQuitting(bool quitting) { GetState().quitting = quitting; }

int Application::TargetFrameRate() { return GetState().targetFrameRate; }

void Application::SetTargetFrameRate(int framesPerSecond) { GetState().targetFrameRate = framesPerSecond; }

int Application::SleepTimeout() { return GetState().sleepTimeout; }

void Application::SetSleepTimeout(int timeout) { GetState().sleepTimeout = timeout; }

// The reference points into the shared state, so a later SetVersion or Reset changes what its
// holder sees; copy the string to keep a value.
const std::string& Application::Version() { return GetState().version; }

void Application::SetVersion(std::string version) { GetState().version = std::move(version); }

const std::string& Application::Identifier() { return GetState().identifier; }

void Application::SetIdentifier(std::string identifier) { GetState().identifier = std::move(identifier); }

const std::string& Application::ProductName() { return GetState().productName; }

void Application::SetProductName(std::string name) { GetState().productName = std::move(name); }

bool Application::IsPlaying() { return GetState().playing; }

void Application::SetPlaying(bool playing) { GetState().playing = playing; }

SystemLanguage Application::GetSystemLanguage() { return GetState().systemLanguage; }

void Application::SetSystemLanguage(SystemLanguage language) { GetState().systemLanguage = language; }

InternetReachability Application::GetInternetReachability() { return GetState().internetReachability; }

void Application::SetInternetReachability(InternetReachability reachability) {
  GetState().internetReachability = reachability;
}

const char* SystemLanguageName(SystemLanguage language) {
  // Indexed by the enum's number, so the order must match the declaration: English is 10 and is
  // the eleventh name. A language added to the enum needs its name at the same position.
  static constexpr const char* kNames[] = {
      "Afrikaans", "Arabic", "Basque", "Belarusian", "Bulgarian", "Catalan", "Chinese", "Czech", "Danish",
      "Dutch", "English", "Estonian", "Faroese", "Finnish", "French", "German", "Greek", "Hebrew", "Hungarian",
      "Icelandic", "Indonesian", "Italian", "Japanese", "Korean", "Latvian", "Lithuanian", "Norwegian", "Polish",
      "Portuguese", "Romanian", "Russian", "SerboCroatian", "Slovak", "Slovenian", "Spanish", "Swedish", "Thai",
      "Turkish", "Ukrainian", "Vietnamese", "ChineseSimplified", "ChineseTraditional", "Unknown"};
  // The conversion to an unsigned type turns a negative value into a huge index, so the single
  // upper bound check below covers both ends.
  const auto index = static_cast<std::size_t>(language);
  return index < std::size(kNames) ? kNames[index] : "Unknown";
}

void Application::OpenURL(const std::string& url) {
  Log::Info("OpenURL " + url);
  std::vector<std::string>& urls = GetState().openedUrls;
  // Dropping the oldest entry before adding keeps the list at 32: the 33rd address pushes out the
  // first.
  if (urls.size() >= 32) urls.erase(urls.begin());
  urls.push_back(url);
}

const std::vector<std::string>& Application::OpenedURLs() { return GetState().openedUrls; }

// Assigns over the existing object instead of replacing it, so references handed out earlier stay
// valid but show the defaults.
void Application::Reset() { GetState() = State{}; }

}  // namespace engine
