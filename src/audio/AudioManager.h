#pragma once
// The component that owns the running sound engine for the rest of the system: when it wakes it
// starts the engine, registers the default listener and the four global audio sources, and from
// then on, first of all components in every frame, moves the listener (once a listener transform is
// set) and steps the audio sources, recycling expired ones into a pool. Its state is class-wide; the
// component is a singleton and a second one destroys itself at once. Main thread only.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "audio/AudioSourceObject.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace kx {

enum class GlobalAudioSourceType : int { UI_MUSIC = 0, UI_SFX = 1, UI_VOICE = 2, SCENE_MUSIC = 3 };

// Fade curves handed to the engine.
enum class CurveInterpolation : int {
  Log3 = 0,
  Sine = 1,
  Log1 = 2,
  InvSCurve = 3,
  Linear = 4,
  SCurve = 5,
  Exp1 = 6,
  SineRecip = 7,
  Exp3 = 8,
  LastFadeCurve = 8,
  Constant = 9,
};

class AudioManager : public engine::Component {
  KX_COMPONENT(AudioManager)
 public:
  static constexpr std::uint64_t INVALID_SOUNDOBJECT_ID = ~std::uint64_t{0};
  static constexpr std::uint64_t VIRTUAL_SOUNDOBJECT_ID_MASK = std::uint64_t{1} << 63;
  static constexpr int kGlobalAudioSourceCount = static_cast<int>(GlobalAudioSourceType::SCENE_MUSIC) + 1;

  // Settings read by the engine start; sizes in kibibytes.
  std::string basePath;
  std::string language = "English(US)";
  int defaultPoolSize = 2048;
  int lowerPoolSize = 2048;
  int streamingPoolSize = 100;
  int preparePoolSize = 5120;
  float memoryCutoffThreshold = 0.95f;
  int monitorPoolSize = 128;
  int monitorQueuePoolSize = 64;
  int callbackManagerBufferSize = 4;  // kept, not applied
  int spatialAudioPoolSize = 1024;
  std::uint32_t maxSoundPropagationDepth = 8;
  std::uint32_t diffractionFlags = 11;
  bool engineLogging = true;

  AudioManager();

  int GetExecutionOrder() const override { return -200; }

  static AudioManager* Instance();
  static bool Initialized();
  static int AudioPoolSize();
  static void SetAudioPoolSize(int value);  // stores max(0, value)
  // The controller's: the folder of the banks and the engine's language.
  static std::string GetBasePath();
  static std::string GetCurrentLanguage();

  // Registers a place where banks are found, with the folder of the banks in it; append false gives
  // the engine flag 1 (a place of the installation), true 0 (a downloaded package). A failure is
  // always logged.
  static bool AddBasePath(const std::string& path, const std::string& basepath, bool append);
  static void LoadEventMedia(const std::vector<std::uint32_t>& eventIDs);
  static void UnloadEventMedia(const std::vector<std::uint32_t>& eventIDs);
  static void ClearEventMedia();
  static void SetGlobalState(std::uint32_t stateGroup, std::uint32_t state);
  static void GetGlobalState(std::uint32_t stateGroup, std::uint32_t& state);
  static void SetGlobalRTPC(std::uint32_t rtpcID, float value);
  static void GetGlobalRTPC(std::uint32_t rtpcID, float& value);
  static void ResetGlobalRTPC(std::uint32_t rtpcID);
  static void PostGlobalEvent(std::uint32_t eventID);
  static void StopAll();

  // Null, with an error line, for a type outside 0..3.
  static AudioSourceRef GetGlobalAudioSource(int type);
  static AudioSourceRef CreateAudioSourceFollow(engine::Transform* target);
  static AudioSourceRef CreateAudioSourceAt(const engine::Vector3& position, const engine::Quaternion& rotation);
  // ArgumentException for missing or mismatched arrays; the source fetched for it is recycled first.
  static AudioSourceRef CreateMultiPositionsAudioSourceAt(const std::optional<std::vector<engine::Vector3>>& positionArray,
                                                          const std::optional<std::vector<engine::Quaternion>>& rotationArray);
  static AudioSourceRef CreateAreaAudioSourceAt(const std::optional<std::vector<engine::Vector3>>& positionArray,
                                                const std::optional<std::vector<engine::Quaternion>>& rotationArray);

  static void SetListenerTransform(engine::Transform* listenerTrans);
  static std::uint64_t GetDefaultListenerID();
  static bool GetDefaultListenerTransformData(engine::Vector3& position, engine::Vector3& forward,
                                              engine::Vector3& up);
  static bool GetDefaultListenerPosition(engine::Vector3& position);

  static std::uint64_t AllocSoundObjectID();
  // The id by which the engine knows a scene object (a game object or one of its components).
  static std::uint64_t EngineObjectHash(const engine::Object* gameObject);

  static bool Initialize();
  static void Deinitialize();

  // For tests and a debug view.
  static std::size_t PooledCount();
  static std::size_t ActiveCount();
  static bool IsActive(const AudioSourceRef& source);
  // Back to the state of a fresh process (the id counter too); no instance may be alive.
  static void ResetForTests();

  static void LoadBank(const std::string& bankName);    // counted, by the bank loader
  static void UnloadBank(const std::string& bankName);  // the unload itself comes late in the frame

  void Awake() override;
  void Update() override;
  void LateUpdate() override;
  void OnApplicationPause(bool pause) override;
  void OnApplicationFocus(bool focus) override;
  void OnApplicationQuit() override;
  void OnDestroy() override;

 private:
  static AudioSourceRef FetchAudioSource();
  static void UpdateDefaultListener();
  static void UpdateAudioSources();
  static void ProcessExpiredAudioSource(const AudioSourceRef& source);
};

}  // namespace kx
