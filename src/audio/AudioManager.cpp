/*
 * Manages the game's audio sources and default listener on top of the sound engine. Awake makes
 * the first component the one instance and starts the engine through AudioController; Initialize
 * then loads the init bank, registers the listener and builds the global sources. Sources from the
 * Create methods come out of a pool, sit in the active list, are updated by Update and return to
 * the pool or are destroyed once expired. All of this lives in one ManagerState without a lock, so
 * callers must keep to one thread. The global state, RTPC and event calls go straight to the
 * engine and log failures.
 */
#include "audio/AudioManager.h"

#include <algorithm>

#include <fmt/format.h>

#include "audio/AudioBankLoader.h"
#include "audio/AudioController.h"
#include "audio/SoundKitAPIExport.h"
#include "core/Logger.h"
#include "engine/core/GameObject.h"
#include "native/sound/Result.h"
#include "native/sound/SoundEngineBinding.h"

namespace kx {

namespace {

using native::sound::Result;
using native::sound::ResultName;

// The class-wide state. The pool, the active list and the expired list exist from the start, so
// sources asked for before the manager runs find them (empty) rather than nothing.
struct ManagerState {
  // Set at the end of Initialize and cleared at the end of Deinitialize, which does nothing while
  // it is false.
  bool initialized = false;
  // Upper bound on idle sources kept for reuse, not on how many may be active at once.
  int audioPoolSize = 30;
  // Next number for AllocSoundObjectID. Deinitialize does not rewind it, so a restart does not
  // hand out earlier ids again.
  std::uint64_t topSoundObjectID = 1;
  AudioManager* instance = nullptr;
  // Tells that a transform was set, not that it still exists; UpdateDefaultListener checks the
  // reference as well.
  bool hasListenerTrans = false;
  engine::Ref<engine::Transform> listenerTrans;
  std::vector<AudioSourceRef> globalAudioSources;
  std::vector<AudioSourceRef> audioSourcePool;    // a stack: the back is the top
  std::vector<AudioSourceRef> activeAudioSources;  // in the order handed out
  // Filled and emptied within one UpdateAudioSources call; as a member it keeps its capacity
  // between frames.
  std::vector<AudioSourceRef> expiredList;
  std::uint64_t defaultListenerID = 0;
  // The listener's last known placement: zero until the first update with a listener, and left as
  // it was by Deinitialize.
  engine::Vector3 listenerPosition = engine::Vector3::Zero();
  engine::Vector3 listenerForward = engine::Vector3::Zero();
  engine::Vector3 listenerUp = engine::Vector3::Zero();
};

ManagerState& State() {
  static ManagerState state;
  return state;
}

bool Running() { return SoundKitAPIExport::IsEngineRunning(); }

// Failures are reported only while the engine runs, so calls made before the start or after
// shutdown do not fill the log. fmt::runtime is needed because the format arrives as a parameter
// and not as a compile-time constant.
void WarnOnFailure(Result r, std::string_view format) {
  if (r == Result::Success || !Running()) return;
  Logger::LogWarning(fmt::format(fmt::runtime(format), ResultName(r)));
}

void InfoOnFailure(Result r, std::string_view format) {
  if (r == Result::Success || !Running()) return;
  Logger::Log(fmt::format(fmt::runtime(format), ResultName(r)));
}

}  // namespace

AudioManager::AudioManager() : basePath(AudioController::s_DefaultBasePath) {}

// The two false flags ask for no decoding and no saved copy. Each load adds a reference, so each
// needs its own UnloadBank before the bank can go.
void AudioManager::LoadBank(const std::string& bankName) { AudioBankLoader::LoadBank(bankName, false, false); }
void AudioManager::UnloadBank(const std::string& bankName) { AudioBankLoader::UnloadBank(bankName); }

void AudioManager::LateUpdate() { AudioController::Instance()->LateUpdate(); }
void AudioManager::OnApplicationPause(bool pause) { AudioController::Instance()->OnApplicationPause(pause); }
void AudioManager::OnApplicationFocus(bool focus) { AudioController::Instance()->OnApplicationFocus(focus); }
void AudioManager::OnApplicationQuit() { AudioController::Instance()->Terminate(); }

AudioManager* AudioManager::Instance() { return State().instance; }
bool AudioManager::Initialized() { return State().initialized; }
int AudioManager::AudioPoolSize() { return State().audioPoolSize; }
// Negative sizes become 0, with which every expired source is destroyed. Lowering the size does
// not trim sources already pooled; it only keeps more from joining them.
void AudioManager::SetAudioPoolSize(int value) { State().audioPoolSize = std::max(0, value); }

// Answers with the controller's value, taken over when Init last found the engine stopped.
// Changing this component's own basePath field afterwards does not show here.
std::string AudioManager::GetBasePath() { return AudioController::Instance()->basePath; }

std::string AudioManager::GetCurrentLanguage() { return AudioController::Instance()->language; }

bool AudioManager::AddBasePath(const std::string& path, const std::string& basepath, bool append) {
  const Result r = native::sound::SoundEngineBinding::AddBasePath(path, basepath, append ? 0u : 1u);
  if (r == Result::Success) return true;
  Logger::LogError(fmt::format("AddBasePath({0}) error {1}", path, ResultName(r)));
  return false;
}

void AudioManager::LoadEventMedia(const std::vector<std::uint32_t>& eventIDs) {
  InfoOnFailure(SoundKitAPIExport::Engine().PrepareEvent(native::sound::PreparationType::Load, eventIDs),
                "PrepareEvent() error {0} called by LoadEventMedia()");
}

void AudioManager::UnloadEventMedia(const std::vector<std::uint32_t>& eventIDs) {
  InfoOnFailure(SoundKitAPIExport::Engine().PrepareEvent(native::sound::PreparationType::Unload, eventIDs),
                "PrepareEvent() error {0} called by UnloadEventMedia()");
}

void AudioManager::ClearEventMedia() { SoundKitAPIExport::Engine().ClearPreparedEvents(); }

void AudioManager::SetGlobalState(std::uint32_t stateGroup, std::uint32_t state) {
  WarnOnFailure(SoundKitAPIExport::Engine().SetState(stateGroup, state), "SetGlobalState failed.({0})");
}

void AudioManager::GetGlobalState(std::uint32_t stateGroup, std::uint32_t& state) {
  WarnOnFailure(SoundKitAPIExport::Engine().GetState(stateGroup, state), "GetGlobalState failed.({0})");
}

// INVALID_SOUNDOBJECT_ID in place of an object selects the global scope, here and in the read,
// reset and event calls below.
void AudioManager::SetGlobalRTPC(std::uint32_t rtpcID, float value) {
  WarnOnFailure(SoundKitAPIExport::SetRTPCValue(rtpcID, value, INVALID_SOUNDOBJECT_ID), "SetGlobalRTPC failed.({0})");
}

void AudioManager::GetGlobalRTPC(std::uint32_t rtpcID, float& value) {
  int type = 1;  // global
  WarnOnFailure(SoundKitAPIExport::GetRTPCValue(rtpcID, INVALID_SOUNDOBJECT_ID, 0, value, type),
                "GetGlobalRTPC failed.({0})");
}

void AudioManager::ResetGlobalRTPC(std::uint32_t rtpcID) {
  InfoOnFailure(SoundKitAPIExport::ResetRTPCValue(rtpcID, INVALID_SOUNDOBJECT_ID), "ResetParameter() error {0}");
}

void AudioManager::PostGlobalEvent(std::uint32_t eventID) {
  // A return of 0 counts as failure; any other value is dropped, so the caller gets no handle to
  // this one event.
  if (SoundKitAPIExport::PostEvent(eventID, INVALID_SOUNDOBJECT_ID) == 0 && Running()) {
    Logger::Log(std::string("PostEvent() failed"));
  }
}

// The lists stay as they are: an active source leaves only in a later Update, once it reports
// itself expired.
void AudioManager::StopAll() {
  ManagerState& s = State();
  for (const AudioSourceRef& source : s.globalAudioSources) source->StopAll();
  // A snapshot: nothing stops a source from being handed out meanwhile, but the walk must not care.
  const std::vector<AudioSourceRef> active = s.activeAudioSources;
  for (const AudioSourceRef& source : active) source->StopAll();
}

// An out-of-range type is logged as the caller's mistake. A valid type before Initialize or after
// Deinitialize finds the list empty and quietly gives null, so callers must check the result.
AudioSourceRef AudioManager::GetGlobalAudioSource(int type) {
  ManagerState& s = State();
  if (type < 0 || type >= kGlobalAudioSourceCount) {
    Logger::LogError(fmt::format("Value {0} is not a valid global audio source type.", type));
    return nullptr;
  }
  if (static_cast<std::size_t>(type) >= s.globalAudioSources.size()) return nullptr;
  return s.globalAudioSources[static_cast<std::size_t>(type)];
}

// Takes the most recently pooled source, or makes a new one when the pool is empty. Init runs in
// both cases, as the counterpart of the Reset done on the way into the pool. The caller must add
// the source to activeAudioSources, or UpdateAudioSources will neither update nor recycle it.
AudioSourceRef AudioManager::FetchAudioSource() {
  ManagerState& s = State();
  AudioSourceRef source;
  if (!s.audioSourcePool.empty()) {
    source = std::move(s.audioSourcePool.back());
    s.audioSourcePool.pop_back();
  } else {
    source = std::make_shared<AudioSourceObject>(false);
  }
  source->Init();
  return source;
}

// The returned reference is shared with the active list. After expiry the same object may be reset
// and handed to another caller, so holders should let go of it by then.
AudioSourceRef AudioManager::CreateAudioSourceFollow(engine::Transform* target) {
  AudioSourceRef source = FetchAudioSource();
  source->FollowTransform(target);
  State().activeAudioSources.push_back(source);
  return source;
}

AudioSourceRef AudioManager::CreateAudioSourceAt(const engine::Vector3& position, const engine::Quaternion& rotation) {
  AudioSourceRef source = FetchAudioSource();
  source->SetPosition(position, rotation);
  State().activeAudioSources.push_back(source);
  return source;
}

namespace {

// A source whose placement was refused goes back (unregistered) before the error travels on, so
// nothing holds a registered id that no one can release.
template <class Place>
AudioSourceRef CreatePlaced(AudioSourceRef source, Place&& place, void (*recycle)(const AudioSourceRef&)) {
  try {
    place(*source);
  } catch (...) {
    // The source is not in the active list yet, so UpdateAudioSources would not find it; it is
    // pooled here, or destroyed when the pool is full.
    recycle(source);
    throw;
  }
  return source;
}

}  // namespace

// The arrays reach the source unchanged, absent ones included. If it throws over them, the push
// below is not reached and the active list stays untouched.
AudioSourceRef AudioManager::CreateMultiPositionsAudioSourceAt(
    const std::optional<std::vector<engine::Vector3>>& positionArray,
    const std::optional<std::vector<engine::Quaternion>>& rotationArray) {
  AudioSourceRef source = CreatePlaced(
      FetchAudioSource(), [&](AudioSourceObject& s) { s.SetPositionsMultiSourcesLike(positionArray, rotationArray); },
      &ProcessExpiredAudioSource);
  State().activeAudioSources.push_back(source);
  return source;
}

AudioSourceRef AudioManager::CreateAreaAudioSourceAt(const std::optional<std::vector<engine::Vector3>>& positionArray,
                                                     const std::optional<std::vector<engine::Quaternion>>& rotationArray) {
  AudioSourceRef source = CreatePlaced(
      FetchAudioSource(), [&](AudioSourceObject& s) { s.SetPositionsAreaLike(positionArray, rotationArray); },
      &ProcessExpiredAudioSource);
  State().activeAudioSources.push_back(source);
  return source;
}

// Null detaches the listener: position updates stop and GetDefaultListenerID gives the invalid id,
// though the listener object stays registered with the engine until Deinitialize.
void AudioManager::SetListenerTransform(engine::Transform* listenerTrans) {
  ManagerState& s = State();
  s.listenerTrans = listenerTrans;
  s.hasListenerTrans = listenerTrans != nullptr;
}

// The id exists from Initialize on, yet it is given out only while a listener transform is set.
std::uint64_t AudioManager::GetDefaultListenerID() {
  const ManagerState& s = State();
  return s.hasListenerTrans ? s.defaultListenerID : INVALID_SOUNDOBJECT_ID;
}

// The outputs are written even when the answer is false; they then hold the last stored placement.
// GetDefaultListenerPosition does the same.
bool AudioManager::GetDefaultListenerTransformData(engine::Vector3& position, engine::Vector3& forward,
                                                   engine::Vector3& up) {
  const ManagerState& s = State();
  position = s.listenerPosition;
  forward = s.listenerForward;
  up = s.listenerUp;
  return s.hasListenerTrans;
}

bool AudioManager::GetDefaultListenerPosition(engine::Vector3& position) {
  const ManagerState& s = State();
  position = s.listenerPosition;
  return s.hasListenerTrans;
}

// The mask is ORed into the number and not into the counter: the first call gives 1 with the mask
// bits set and leaves the counter at 2.
std::uint64_t AudioManager::AllocSoundObjectID() {
  ManagerState& s = State();
  return (s.topSoundObjectID++) | VIRTUAL_SOUNDOBJECT_ID_MASK;
}

// The system's scene objects carry non-positive instance ids and its assets positive ones; this
// engine numbers every object upwards from 1, so a scene object's id in that sense is the negated
// engine id, and anything that is neither a game object nor a component counts as an asset.
std::uint64_t AudioManager::EngineObjectHash(const engine::Object* gameObject) {
  if (!engine::Object::IsAlive(gameObject)) return INVALID_SOUNDOBJECT_ID;
  const engine::GameObject* go = dynamic_cast<const engine::GameObject*>(gameObject);
  if (go == nullptr) {
    // A component stands for the game object it sits on, so both give the same id.
    if (const auto* component = dynamic_cast<const engine::Component*>(gameObject)) go = component->GetGameObject();
  }
  if (go == nullptr) {
    Logger::LogError(fmt::format("Can't register the asset object \"{0}\" with the sound engine.", gameObject->GetName()));
    return INVALID_SOUNDOBJECT_ID;
  }
  // The mask drops the sign bit, so the id fits in 31 bits. Engine id 5 becomes -5, which is
  // 0xFFFFFFFB as unsigned and 0x7FFFFFFB after the mask.
  const std::int32_t instanceID = -static_cast<std::int32_t>(go->GetInstanceID());
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(instanceID) & 0x7FFFFFFFu);
}

// Settings come from the instance if there is one, which is why Awake stores itself before calling
// this; otherwise the controller's defaults serve. On failure it returns false with initialized
// still unset.
bool AudioManager::Initialize() {
  ManagerState& s = State();
  AudioControllerSettings settings = AudioControllerSettings::Defaults();
  if (const AudioManager* m = s.instance) {
    // Positional like Defaults(): the order must match the fields of AudioControllerSettings.
    settings = {m->basePath, m->language, m->defaultPoolSize, m->lowerPoolSize, m->streamingPoolSize,
                m->preparePoolSize, m->memoryCutoffThreshold, m->monitorPoolSize, m->monitorQueuePoolSize,
                m->callbackManagerBufferSize, m->spatialAudioPoolSize, m->maxSoundPropagationDepth,
                m->diffractionFlags, m->engineLogging};
  }
  AudioController::Instance()->Init(settings);
  if (!Running()) {
    Logger::LogError(std::string("Sound engine failed to start."));
    return false;
  }
  native::sound::BankID initBank = 0;
  const Result bank = SoundKitAPIExport::Engine().LoadBank("Init.bnk", native::sound::kDefaultPool, initBank);
  // Init returns early on an engine that already runs, so the init bank may be loaded from before;
  // that counts as success.
  if (bank != Result::Success && bank != Result::BankAlreadyLoaded) {
    Logger::LogError(fmt::format("Failed to load the init bank Init.bnk: {0}", ResultName(bank)));
    native::sound::SoundEngineBinding::Term();
    return false;
  }
  // Installed before the listener and the sources are registered below, and taken out again in
  // Deinitialize.
  native::sound::SoundEngineBinding::SetGameObjectHash(
      [](const engine::GameObject* gameObject) { return EngineObjectHash(gameObject); });
  s.defaultListenerID = AllocSoundObjectID();
  SoundKitAPIExport::RegisterGameObj(s.defaultListenerID, "Kestrix.AudioManager");
  SoundKitAPIExport::AddDefaultListener(s.defaultListenerID);
  s.globalAudioSources.clear();
  // The index in the vector is the type GetGlobalAudioSource takes, so creation order fixes the
  // numbering. These sources never enter the active list, so UpdateAudioSources neither updates
  // nor recycles them.
  for (int i = 0; i < kGlobalAudioSourceCount; ++i) {
    auto source = std::make_shared<AudioSourceObject>(true);
    source->Init();
    s.globalAudioSources.push_back(std::move(source));
  }
  // Sources handed out before the start are forgotten here; from now on the lists hold only those
  // created in this run.
  s.audioSourcePool.clear();
  s.activeAudioSources.clear();
  s.expiredList.clear();
  s.initialized = true;
  Logger::Log(std::string("Kestrix.AudioManager intialized"));
  return true;
}

// Undoes Initialize while the engine still runs: the global sources stop and are destroyed, the
// default listener is removed before every object is unregistered, and only then does the
// controller terminate the engine. The pool size and the id counter are kept for the next start.
void AudioManager::Deinitialize() {
  ManagerState& s = State();
  if (!s.initialized) return;
  for (const AudioSourceRef& source : s.globalAudioSources) {
    source->StopAll();
    source->Destroy();
  }
  s.globalAudioSources.clear();
  SoundKitAPIExport::RemoveDefaultListener(s.defaultListenerID);
  s.defaultListenerID = INVALID_SOUNDOBJECT_ID;
  s.listenerTrans.Reset();
  s.hasListenerTrans = false;
  SoundKitAPIExport::UnregisterAllGameObj();
  native::sound::SoundEngineBinding::ClearGameObjectHash();
  s.audioSourcePool.clear();
  s.activeAudioSources.clear();
  s.expiredList.clear();
  AudioController::Instance()->Terminate();
  s.initialized = false;
  Logger::Log(std::string("Kestrix.AudioManager deinitialized"));
}

std::size_t AudioManager::PooledCount() { return State().audioSourcePool.size(); }
std::size_t AudioManager::ActiveCount() { return State().activeAudioSources.size(); }
bool AudioManager::IsActive(const AudioSourceRef& source) {
  const auto& active = State().activeAudioSources;
  return std::find(active.begin(), active.end(), source) != active.end();
}

// Puts back the starting values, ids from 1 included, without going through Deinitialize, so no
// shutdown of the engine is done here.
void AudioManager::ResetForTests() { State() = ManagerState{}; }

// A second manager finds the instance taken and destroys itself, and so does the first one if the
// engine cannot be started.
void AudioManager::Awake() {
  ManagerState& s = State();
  if (s.instance == nullptr) {
    s.instance = this;
    if (Initialize()) return;
  }
  engine::Object::DestroyImmediate(this);
}

// Only the registered instance shuts audio down, so a surplus manager that is destroyed leaves the
// running one alone. After a failed start Deinitialize returns at once, and clearing the pointer
// lets another manager try.
void AudioManager::OnDestroy() {
  ManagerState& s = State();
  if (s.instance != this) return;
  Deinitialize();
  s.instance = nullptr;
}

// The listener goes first, so whatever reads its stored placement while the sources update sees
// this frame's values.
void AudioManager::Update() {
  UpdateDefaultListener();
  UpdateAudioSources();
}

void AudioManager::UpdateDefaultListener() {
  ManagerState& s = State();
  engine::Transform* listener = s.listenerTrans.Get();
  // When the reference gives null, nothing is sent and the listener stays where it last was.
  if (!s.hasListenerTrans || listener == nullptr) return;
  s.listenerPosition = listener->GetPosition();
  s.listenerForward = listener->GetForward();
  s.listenerUp = listener->GetUp();
  SoundKitAPIExport::SetObjectPosition(s.defaultListenerID, s.listenerPosition, s.listenerForward, s.listenerUp);
}

// Expired sources are gathered during the walk and recycled after it, so the active list does not
// change under the loop.
void AudioManager::UpdateAudioSources() {
  ManagerState& s = State();
  for (const AudioSourceRef& source : s.activeAudioSources) {
    source->Update();
    if (source->Expired()) s.expiredList.push_back(source);
  }
  if (s.expiredList.empty()) return;
  for (const AudioSourceRef& source : s.expiredList) ProcessExpiredAudioSource(source);
  auto& active = s.activeAudioSources;
  // Expired() is asked again after Reset or Destroy has run, so both must leave it true until the
  // next Init. Otherwise a pooled source would stay in the active list and be pooled again later,
  // and two callers could receive the same object. remove_if keeps the remaining sources in the
  // order they were handed out.
  active.erase(std::remove_if(active.begin(), active.end(), [](const AudioSourceRef& a) { return a->Expired(); }),
               active.end());
  s.expiredList.clear();
}

// With the default size of 30, a source expiring while 29 are pooled becomes the thirtieth, and
// the next one is destroyed instead.
void AudioManager::ProcessExpiredAudioSource(const AudioSourceRef& source) {
  ManagerState& s = State();
  if (static_cast<int>(s.audioSourcePool.size()) >= s.audioPoolSize) {
    source->Destroy();
  } else {
    source->Reset();
    s.audioSourcePool.push_back(source);
  }
}

}  // namespace kx
