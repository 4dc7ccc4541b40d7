/*
 * Turns script audio ids into engine events and relays the other sound requests. InitConfig fills
 * the id table, and PlayAudio and PlayBGM both go through Play, which checks a switch, looks up
 * the event name and posts it. Calls that take a game object go through SoundEngineBinding, while
 * banks, packages, states and stops by playing id go to the engine itself. The table, the switches
 * and the manager's object sit in one process-wide KitState, so the ids and switches must be set
 * before a play request can succeed.
 */
#include "audio/SoundKitManager.h"

#include <fmt/format.h>

#include "audio/AudioManager.h"
#include "audio/SoundKitAPIExport.h"
#include "core/GameObjectUtil.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Log.h"
#include "native/sound/Result.h"
#include "native/sound/SoundEngineBinding.h"
#include "native/sound/SoundListener.h"

namespace kx {

namespace {

namespace ns = native::sound;

struct KitState {
  std::map<int, std::string> events;
  bool isAudio = false;
  bool isBGM = false;
  bool isload = false;
  engine::Ref<engine::GameObject> object;
};

// Built on first use, so the static methods work even before InitManager has run.
KitState& State() {
  static KitState state;
  return state;
}

ns::SoundEngine& Engine() { return SoundKitAPIExport::Engine(); }

// Success is true; a failure is false with an error line while the engine runs, and true (silent)
// while it does not.
bool PackageAnswer(ns::Result r, std::string_view format) {
  // The format string is only checked when a failure is logged, so it must be valid for a single
  // argument, the result's name.
  if (r == ns::Result::Success) return true;
  if (!Engine().IsInitialized()) return true;
  engine::Log::Error(fmt::format(fmt::runtime(format), ns::ResultName(r)));
  return false;
}

}  // namespace

void SoundKitManager::InitManager() { State().object = GetGameObject(); }

// Prefers the object kept by InitManager and falls back to the current instance when that
// reference is empty. The answer can still be null, so callers must allow for it.
engine::GameObject* SoundKitManager::ManagerObject() {
  if (engine::GameObject* go = State().object.Get()) return go;
  SoundKitManager* manager = Instance();
  return manager != nullptr ? manager->GetGameObject() : nullptr;
}

bool SoundKitManager::IsInitialized() { return AudioManager::Initialized(); }

void SoundKitManager::Initialized() {
  engine::GameObject* go = ManagerObject();
  if (go == nullptr) return;  // quitting
  GameObjectUtil::SafeAddComponent<AudioManager>(go);
  GameObjectUtil::SafeAddComponent<ns::SoundListener>(go);
}

bool SoundKitManager::GetAudioIsLoad(bool /*value*/) { return State().isload; }

bool SoundKitManager::LoadFilePackage(const std::string& path, std::uint32_t& packageID) {
  return PackageAnswer(Engine().LoadFilePackage(path, ns::kDefaultPool, packageID), "LoadFilePackage() error {0}");
}

bool SoundKitManager::UnloadFilePackage(std::uint32_t packageID) {
  return PackageAnswer(Engine().UnloadFilePackage(packageID), "UnloadFilePackage() error {0}");
}

bool SoundKitManager::UnloadAllFilePackages() {
  return PackageAnswer(Engine().UnloadAllFilePackages(), "UnloadAllFilePackages() error {0}");
}

void SoundKitManager::LoadBank(const std::string& bankName) { LoadBank(bankName, false, false); }

void SoundKitManager::LoadBank(const std::string& bnk_name, bool /*decodeBank*/, bool /*saveDecodedBank*/) {
  ns::BankID id = 0;
  const ns::Result r = Engine().LoadBank(bnk_name, ns::kDefaultPool, id);
  // A bank that is already in the engine counts as loaded, so repeated calls stay quiet. Other
  // failures are only logged, and the caller gets no result.
  if (r == ns::Result::Success || r == ns::Result::BankAlreadyLoaded) return;
  engine::Log::Info(fmt::format("LoadBank({0}) {1}", bnk_name, ns::ResultName(r)));
}

void SoundKitManager::UnloadBank(const std::string& bankName) { ns::SoundEngineBinding::Banks().UnloadBank(bankName); }

void SoundKitManager::InitConfig(int audioID, const std::string& eventName) {
  KitState& s = State();
  // The limit is inclusive: 1024 bytes pass, 1025 are refused. A refused name leaves an earlier
  // entry for the same id as it was.
  if (eventName.size() > kMaxEventNameLength) {
    engine::Log::Warning(fmt::format("InitConfig({0}): event name longer than {1} bytes ignored", audioID,
                                     kMaxEventNameLength));
    return;
  }
  auto it = s.events.find(audioID);
  if (it != s.events.end()) {
    it->second = eventName;
    return;
  }
  // Only new ids get this far. With 65536 ids stored, renaming a known one still works, while one
  // more id is refused.
  if (s.events.size() >= kMaxEvents) {
    engine::Log::Warning(fmt::format("InitConfig({0}): the audio table is full ({1} ids)", audioID, kMaxEvents));
    return;
  }
  s.events.emplace(audioID, eventName);
}

// The switches are read when a play request arrives, so turning one off blocks later plays but
// does not stop sounds already started.
void SoundKitManager::AudioEnable(bool value) { State().isAudio = value; }
void SoundKitManager::BGMEnable(bool value) { State().isBGM = value; }

std::uint32_t SoundKitManager::Play(bool enabled, int audioID, engine::GameObject* obj) {
  if (!enabled) return 0;
  const KitState& s = State();
  auto it = s.events.find(audioID);
  if (it == s.events.end()) return 0;
  // A copy: posting may run script callbacks that change the table.
  const std::string eventName = it->second;
  // Only plays by audio id get this fallback; PostEvent with an explicit object passes a null on
  // unchanged.
  if (obj == nullptr) obj = ManagerObject();
  return ns::SoundEngineBinding::PostEvent(eventName, obj);
}

std::uint32_t SoundKitManager::PlayAudio(int audioID, engine::GameObject* obj) {
  return Play(State().isAudio, audioID, obj);
}

std::uint32_t SoundKitManager::PlayBGM(int audioID, engine::GameObject* obj) { return Play(State().isBGM, audioID, obj); }

std::uint32_t SoundKitManager::PostEvent(const std::string& eventID) { return PostEvent(eventID, ManagerObject()); }

std::uint32_t SoundKitManager::PostEvent(const std::string& eventID, engine::GameObject* gameObject) {
  return ns::SoundEngineBinding::PostEvent(eventID, gameObject);
}

void SoundKitManager::SetState(std::uint32_t in_pszStateGroup, std::uint32_t in_pszState) {
  Engine().SetState(in_pszStateGroup, in_pszState);
}

void SoundKitManager::SetState(const std::string& in_pszStateGroup, const std::string& in_pszState) {
  Engine().SetState(in_pszStateGroup, in_pszState);
}

void SoundKitManager::SetSwitch(std::uint32_t in_pszStateGroup, std::uint32_t in_pszState,
                                engine::GameObject* gameObject) {
  ns::SoundEngineBinding::SetSwitch(in_pszStateGroup, in_pszState, gameObject);
}

void SoundKitManager::SetSwitch(const std::string& in_pszStateGroup, const std::string& in_pszState,
                                engine::GameObject* gameObject) {
  ns::SoundEngineBinding::SetSwitch(in_pszStateGroup, in_pszState, gameObject);
}

void SoundKitManager::SetRTPCValue(const std::string& in_pszRtpcName, float in_value, engine::GameObject* gameObject) {
  ns::SoundEngineBinding::SetRTPCValue(in_pszRtpcName, in_value, gameObject);
}

// The value is passed on unchanged and is independent of the BGMEnable switch.
void SoundKitManager::SetBGMVolume(float volume) { Engine().SetVolumeThreshold(volume); }

void SoundKitManager::BreakEvent(std::uint32_t /*playingID*/) {}

void SoundKitManager::StopEvent(std::uint32_t playingID) { Engine().StopPlayingID(playingID); }

void SoundKitManager::Deinitialize() {}

void SoundKitInitializerFix::Register() { engine::ComponentRegistry::Register<SoundKitInitializerFix>(); }

// A live view of the table, not a snapshot: later InitConfig calls and ResetForTests show through
// it.
const std::map<int, std::string>& SoundKitManager::Events() { return State().events; }
bool SoundKitManager::IsAudio() { return State().isAudio; }
bool SoundKitManager::IsBGM() { return State().isBGM; }
// Also drops the kept object, so ManagerObject relies on the instance until InitManager runs
// again.
void SoundKitManager::ResetForTests() { State() = KitState{}; }

}  // namespace kx
