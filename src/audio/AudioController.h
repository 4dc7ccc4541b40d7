#pragma once
// Starts, suspends and stops the sound engine, tells it where the banks lie (the installation, the
// expansion file, every downloaded package) and does the late-frame audio work. A plain lazily made
// singleton; the audio manager component drives it from its own handlers.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx {

// What the controller starts the engine with: the audio manager's settings fields (sizes in KiB).
struct AudioControllerSettings {
  std::string basePath;
  std::string language;
  int defaultPoolSize;
  int lowerPoolSize;
  int streamingPoolSize;
  int preparePoolSize;
  float memoryCutoffThreshold;
  int monitorPoolSize;
  int monitorQueuePoolSize;
  int callbackManagerBufferSize;  // not applied
  int spatialAudioPoolSize;
  std::uint32_t maxSoundPropagationDepth;
  std::uint32_t diffractionFlags;
  bool engineLogging;

  static AudioControllerSettings Defaults();  // from the controller's statics
};

class AudioController {
 public:
  static std::string s_DefaultBasePath;  // "Audio" + separator + "GeneratedSoundBanks"
  static std::string s_Language;
  static int s_DefaultPoolSize;
  static int s_LowerPoolSize;
  static int s_StreamingPoolSize;
  static int s_PreparePoolSize;
  static float s_MemoryCutoffThreshold;
  static int s_MonitorPoolSize;
  static int s_MonitorQueuePoolSize;
  static int s_CallbackManagerBufferSize;
  static bool s_EngineLogging;
  static int s_SpatialAudioPoolSize;

  AudioController();
  ~AudioController();

  static AudioController* Instance();  // made on first use

  // Starts the engine with the audio manager's settings; see the .cpp for the steps.
  void Init(const AudioControllerSettings& manager);
  // Deferred bank unloads, then the render step (which runs the binding's callback queue).
  void LateUpdate();
  // When running: stop all, clear the banks, render once, terminate, forget the bank table.
  void Terminate();
  // When running: wake or suspend, then render once.
  static void ActivateAudio(bool activate);
  void OnApplicationPause(bool pauseStatus) { ActivateAudio(!pauseStatus); }
  void OnApplicationFocus(bool focus) { ActivateAudio(focus); }
  void OnDisable() {}

  static std::string GetDecodedBankFolder();    // "DecodedBanks"
  static std::string GetDecodedBankFullPath();  // under the persistent data path

  // The audio manager's AddBasePath lands here: the engine gets the path, the find path and flag 1
  // when append is false, 0 when true; a failure is logged (always) and gives false.
  static bool AddBasePath(const std::string& path, const std::string& basepath, bool append);

  // The package files of the last successful update, main packages first, then the patches; until
  // the update road provides them, nothing.
  static void SetPackagePathsSource(std::function<std::vector<std::string>()> source);

  std::string basePath;
  std::string language;
  bool engineLogging;
  std::function<void()> onLoadFilePackage;  // not used

 private:
  void RegisterPackages();
  static AudioController* ms_Instance;
};

}  // namespace kx
