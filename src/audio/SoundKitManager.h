#pragma once
// The scripts' door to sound: a manager whose state is class-wide. It keeps the table that turns a
// script's audio id into an event name, the sound-effect and music switches (both off at start),
// and forwards bank, file-package, event, state, switch, game-parameter and volume-threshold
// requests to the sound engine. Initialized() puts the audio manager and the engine's listener on
// the manager's own object, which starts the engine. Its messages go straight to the engine log.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "core/ManagerTemplate.h"
#include "engine/core/GameObject.h"

namespace kx {

class SoundKitManager : public ManagerTemplate<SoundKitManager> {
  KX_COMPONENT(SoundKitManager)

 public:
  // Scripts fill the table; these bound what they can make it hold.
  static constexpr std::size_t kMaxEvents = 65536;
  static constexpr std::size_t kMaxEventNameLength = 1024;

  static bool IsInitialized();
  static void Initialized();
  static bool GetAudioIsLoad(bool value);  // the load flag, which nothing sets: false

  // A failure while the engine runs is logged and answers false; without a running engine every
  // answer is true.
  static bool LoadFilePackage(const std::string& path, std::uint32_t& packageID);
  static bool UnloadFilePackage(std::uint32_t packageID);
  static bool UnloadAllFilePackages();

  // Straight into the engine, synchronously, counted by nobody; the flags are ignored.
  static void LoadBank(const std::string& bankName);
  static void LoadBank(const std::string& bnk_name, bool decodeBank, bool saveDecodedBank);
  // One reference less in the engine binding's bank table; banks loaded by LoadBank are not in it.
  static void UnloadBank(const std::string& bankName);

  static void InitConfig(int audioID, const std::string& eventName);
  static void AudioEnable(bool value);
  static void BGMEnable(bool value);
  // The playing id, 0 when the switch is off or the id unknown; obj none plays on the manager's own
  // object.
  static std::uint32_t PlayAudio(int audioID, engine::GameObject* obj);
  static std::uint32_t PlayBGM(int audioID, engine::GameObject* obj);
  static std::uint32_t PostEvent(const std::string& eventID);
  static std::uint32_t PostEvent(const std::string& eventID, engine::GameObject* gameObject);

  static void SetState(std::uint32_t in_pszStateGroup, std::uint32_t in_pszState);
  static void SetState(const std::string& in_pszStateGroup, const std::string& in_pszState);
  static void SetSwitch(std::uint32_t in_pszStateGroup, std::uint32_t in_pszState, engine::GameObject* gameObject);
  static void SetSwitch(const std::string& in_pszStateGroup, const std::string& in_pszState,
                        engine::GameObject* gameObject);
  // Global when gameObject is none.
  static void SetRTPCValue(const std::string& in_pszRtpcName, float in_value, engine::GameObject* gameObject);
  static void SetBGMVolume(float volume);  // the engine's volume threshold, in decibels
  static void BreakEvent(std::uint32_t playingID);  // does nothing
  static void StopEvent(std::uint32_t playingID);   // at once, no fade
  static void Deinitialize();                       // does nothing: the engine keeps running

  // For tests and a debug view.
  static const std::map<int, std::string>& Events();
  static bool IsAudio();
  static bool IsBGM();
  static void ResetForTests();  // the class-wide state of a fresh process

 protected:
  void InitManager() override;

 private:
  static std::uint32_t Play(bool enabled, int audioID, engine::GameObject* obj);
  static engine::GameObject* ManagerObject();
};

// Scenes may carry it; it has no effect.
class SoundKitInitializerFix : public engine::Component {
  KX_COMPONENT(SoundKitInitializerFix)
 public:
  void OnDestroy() override {}

  static void Register();
};

}  // namespace kx
