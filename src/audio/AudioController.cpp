/*
 * Brings the sound engine up and down for the audio manager. Init turns the KiB settings into
 * bytes, starts the engine, registers the bank paths in order (expansion file, installation,
 * downloaded packages) and terminates it again if a required step fails; it returns nothing, so
 * callers learn the outcome by asking whether the engine runs. While it runs, LateUpdate unloads
 * waiting banks and then renders. The bank table in AudioBankLoader is reset at both start and
 * end, so no reference count carries over from one run to the next.
 */
#include "audio/AudioController.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "core/StringFormat.h"

#include "audio/AudioBankLoader.h"
#include "audio/AudioPathGetter.h"
#include "core/Logger.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "launch/AppConfig.h"
#include "native/sound/SoundEngineBinding.h"
#include "platform/SDKProxyManager.h"

namespace kx {

namespace {

using native::sound::Result;
using native::sound::SoundEngineBinding;

std::string DefaultBasePath() {
  return (std::filesystem::path("Audio") / "GeneratedSoundBanks").string();
}

// A function-local static is built on first use, so a source can be set from another file's static
// initialisation whatever the order. It is empty until SetPackagePathsSource fills it.
std::function<std::vector<std::string>()>& PackagePathsSource() {
  static std::function<std::vector<std::string>()> source;
  return source;
}

// Zero and negative sizes become 0. The cast comes before the multiplication so that the
// arithmetic is unsigned: 2048 gives 2097152. The result has 32 bits, so a size must stay below
// 4194304 KiB or it wraps.
std::uint32_t KiB(int size) { return size <= 0 ? 0u : static_cast<std::uint32_t>(size) * 1024u; }

}  // namespace

std::string AudioController::s_DefaultBasePath = DefaultBasePath();
std::string AudioController::s_Language = "English(US)";
int AudioController::s_DefaultPoolSize = 2048;
int AudioController::s_LowerPoolSize = 2048;
int AudioController::s_StreamingPoolSize = 100;
int AudioController::s_PreparePoolSize = 5120;
float AudioController::s_MemoryCutoffThreshold = 0.95f;
int AudioController::s_MonitorPoolSize = 128;
int AudioController::s_MonitorQueuePoolSize = 64;
int AudioController::s_CallbackManagerBufferSize = 4;
bool AudioController::s_EngineLogging = true;
int AudioController::s_SpatialAudioPoolSize = 1024;
AudioController* AudioController::ms_Instance = nullptr;

// The initialiser is positional and must follow the field order of AudioControllerSettings, as two
// swapped ints would still compile. The propagation depth 8 and the diffraction flags 11 have no
// static and are fixed here.
AudioControllerSettings AudioControllerSettings::Defaults() {
  return {AudioController::s_DefaultBasePath,
          AudioController::s_Language,
          AudioController::s_DefaultPoolSize,
          AudioController::s_LowerPoolSize,
          AudioController::s_StreamingPoolSize,
          AudioController::s_PreparePoolSize,
          AudioController::s_MemoryCutoffThreshold,
          AudioController::s_MonitorPoolSize,
          AudioController::s_MonitorQueuePoolSize,
          AudioController::s_CallbackManagerBufferSize,
          AudioController::s_SpatialAudioPoolSize,
          8u,
          11u,
          AudioController::s_EngineLogging};
}

AudioController::AudioController() : basePath(s_DefaultBasePath), language(s_Language), engineLogging(s_EngineLogging) {}

// Only the shared instance clears the pointer; destroying another controller leaves it in place.
AudioController::~AudioController() {
  if (ms_Instance == this) ms_Instance = nullptr;
}

AudioController* AudioController::Instance() {
  // Lives to the end of the process, as the engine it drives does.
  if (ms_Instance == nullptr) ms_Instance = new AudioController();
  return ms_Instance;
}

// On a running engine this applies the logging switch and nothing else; the other settings wait
// until the engine has been terminated and Init is called again.
void AudioController::Init(const AudioControllerSettings& manager) {
  native::sound::SoundEngine& e = SoundEngineBinding::Engine();
  const bool running = e.IsInitialized();
  engineLogging = manager.engineLogging;
  SoundEngineBinding::SetupLogger(engineLogging);
  if (running) return;

  engine::Log::Info("Starting the sound engine");
  basePath = manager.basePath;
  language = manager.language;

  native::sound::EngineSettings settings;
  settings.memory.maxNumPools = 20;
  settings.device = {};
  settings.stream.memorySize = KiB(manager.streamingPoolSize);
  engine::Log::Info(StringFormat("streamingPoolSize {0}", manager.streamingPoolSize));

  settings.init = {};
  settings.init.defaultPoolSize = KiB(manager.defaultPoolSize);
  settings.init.monitorPoolSize = KiB(manager.monitorPoolSize);
  settings.init.monitorQueuePoolSize = KiB(manager.monitorQueuePoolSize);
  engine::Log::Info(StringFormat("defaultPoolSize {0}, monitorPoolSize {1}, monitorQueuePoolSize {2}",
                                manager.defaultPoolSize, manager.monitorPoolSize, manager.monitorQueuePoolSize));

  settings.platform = {};
  settings.platform.lowerEngineDefaultPoolSize = KiB(manager.lowerPoolSize);
  settings.platform.lowerEngineDefaultPoolRatioThreshold = manager.memoryCutoffThreshold;
  engine::Log::Info(StringFormat("lowerPoolSize {0}, memoryCutoffThreshold {1}", manager.lowerPoolSize,
                                manager.memoryCutoffThreshold));

  settings.music = {};
  settings.spatial.poolSize = KiB(manager.spatialAudioPoolSize);
  settings.spatial.maxSoundPropagationDepth = manager.maxSoundPropagationDepth;
  settings.spatial.diffractionFlags = manager.diffractionFlags;
  engine::Log::Info(StringFormat("spatialAudioPoolSize {0}, maxSoundPropagationDepth {1}, diffractionFlags {2}",
                                manager.spatialAudioPoolSize, manager.maxSoundPropagationDepth,
                                manager.diffractionFlags));

  settings.gameName = engine::Application::ProductName();
  engine::Log::Info(StringFormat("preparePoolSize {0}", manager.preparePoolSize));
  settings.preparePoolSize = KiB(manager.preparePoolSize);

  // From here until the language is set, each failure logs, calls Term and returns, so a later
  // Init does not take the early return above for a half-configured engine.
  const Result started = e.Init(settings);
  if (started != Result::Success) {
    engine::Log::Error(StringFormat("The sound engine failed to start: {0}", native::sound::ResultName(started)));
    SoundEngineBinding::Term();
    return;
  }

  const std::string soundBankBasePath = AudioPathGetter::GetSoundbankBasePath();
  if (soundBankBasePath.empty()) {
    engine::Log::Error("The sound engine's base path was not found");
    SoundEngineBinding::Term();
    return;
  }
  const AppConfig* config = AppConfig::Instance();  // none yet: no expansion file
  // The && chain adds the expansion file only when the config asks for it, and ahead of the
  // installation path.
  if (config != nullptr && config->UseOBB &&
      !AddBasePath(SDKProxyManager::Get("ObbPath"), soundBankBasePath, false)) {
    SoundEngineBinding::Term();
    return;
  }
  if (!AddBasePath(engine::Application::DataPath(), soundBankBasePath, false)) {
    SoundEngineBinding::Term();
    return;
  }

  e.SetCurrentLanguage(language);
  // Handles from an earlier run would name banks this engine has not loaded, so the table starts
  // empty.
  AudioBankLoader::Reset();
  engine::Log::Info("The sound engine is started");
  // Packages come last and are optional: a failure among them does not stop the engine.
  RegisterPackages();
}

void AudioController::RegisterPackages() {
  const auto& source = PackagePathsSource();
  if (!source) return;
  const std::vector<std::string> packages = source();
  const std::string findPath = AudioPathGetter::GetFindPath();
  for (std::size_t i = 0; i < packages.size(); ++i) {
    // The error_code overload answers false instead of throwing when the lookup itself fails, so
    // such a package is skipped like a missing one.
    std::error_code ec;
    if (!std::filesystem::exists(packages[i], ec)) continue;
    AddBasePath(packages[i], findPath, true);  // a failure is logged there; the walk goes on
  }
}

bool AudioController::AddBasePath(const std::string& path, const std::string& basepath, bool append) {
  const Result r = SoundEngineBinding::AddBasePath(path, basepath, append ? 0u : 1u);
  if (r == Result::Success) return true;
  Logger::LogErrorFormat("AddBasePath failed: {0}, {1}", path, std::string(native::sound::ResultName(r)));
  return false;
}

// The source is read only while Init starts the engine, so one set later takes effect at the next
// start. An empty function means no packages.
void AudioController::SetPackagePathsSource(std::function<std::vector<std::string>()> source) {
  PackagePathsSource() = std::move(source);
}

// Unloads go first, so a bank reloaded by name earlier in the frame has already left the list, and
// load callbacks queued for the render step run after them.
void AudioController::LateUpdate() {
  AudioBankLoader::DoUnloadBanks();
  SoundEngineBinding::RenderAudio();
}

// The order matters: sounds stop before their banks are cleared, the render step runs callbacks
// already queued while the engine is still up, and the bank table is forgotten last. On a stopped
// engine nothing happens.
void AudioController::Terminate() {
  native::sound::SoundEngine& e = SoundEngineBinding::Engine();
  if (!e.IsInitialized()) return;
  e.StopAll();
  e.ClearBanks();
  SoundEngineBinding::RenderAudio();
  SoundEngineBinding::Term();
  AudioBankLoader::Reset();
}

// Pause and focus events both end here and no count is kept, so the last call decides: gaining
// focus wakes the engine even after a pause.
void AudioController::ActivateAudio(bool activate) {
  native::sound::SoundEngine& e = SoundEngineBinding::Engine();
  if (!e.IsInitialized()) return;
  if (activate) e.WakeupFromSuspend();
  else e.Suspend();
  SoundEngineBinding::RenderAudio();
}

std::string AudioController::GetDecodedBankFolder() { return "DecodedBanks"; }

std::string AudioController::GetDecodedBankFullPath() {
  return (std::filesystem::path(engine::Application::PersistentDataPath()) / GetDecodedBankFolder()).string();
}

}  // namespace kx
