/*
 * Calls about a scene object first resolve it to an id, through RegisterGameObject or, for
 * StopAll, GetGameObjectID, and then go to the one engine that Engine() creates on first use. The
 * hook and the logging flag live in one shared BindingState. RenderAudio and Term run the engine's
 * step first and the callback queue after it, so callbacks queued during the step are handed out
 * in the same call.
 */
#include "native/sound/SoundEngineBinding.h"

#include <string>
#include <utility>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "native/sound/ShortIDGenerator.h"
#include "native/sound/SoundGameObject.h"

namespace native::sound {

namespace {

// An empty hash means that no hook is installed and instance ids are used.
struct BindingState {
  GameObjectHash hash;
  bool logging = false;
};

BindingState& State() {
  static BindingState state;
  return state;
}

}  // namespace

SoundEngine& SoundEngineBinding::Engine() {
  // Never destroyed: its loader thread must not be joined by a static destructor at exit.
  static SoundEngine* const engine = new SoundEngine;
  return *engine;
}

// The table is built around the engine, so the engine is created first; neither is deleted, which
// keeps that link valid until the process ends.
SoundBankTable& SoundEngineBinding::Banks() {
  static SoundBankTable* const table = new SoundBankTable(Engine());
  return *table;
}

SoundCallbackQueue& SoundEngineBinding::Callbacks() {
  static SoundCallbackQueue* const queue = new SoundCallbackQueue;
  return *queue;
}

void SoundEngineBinding::SetupLogger(bool engineLogging) {
  State().logging = engineLogging;
  if (engineLogging) {
    Engine().SetMessageHandler([](std::string_view message) { engine::Log::Warning("Sound engine: " + std::string(message)); });
  } else {
    Engine().SetMessageHandler(nullptr);
  }
}

bool SoundEngineBinding::IsLogging() { return State().logging; }

void SoundEngineBinding::SetGameObjectHash(GameObjectHash hash) { State().hash = std::move(hash); }

void SoundEngineBinding::ClearGameObjectHash() { State().hash = nullptr; }

bool SoundEngineBinding::HasGameObjectHash() { return static_cast<bool>(State().hash); }

// A destroyed object is turned away before the hook can see it. Without a hook a negative instance
// id wraps: -2 becomes 4294967294.
GameObjectID SoundEngineBinding::GetGameObjectID(const engine::GameObject* gameObject) {
  if (!engine::Object::IsAlive(gameObject)) return kInvalidGameObject;
  if (State().hash) return State().hash(gameObject);
  return static_cast<std::uint32_t>(gameObject->GetInstanceID());
}

GameObjectID SoundEngineBinding::RegisterGameObject(engine::GameObject* gameObject) {
  const GameObjectID id = GetGameObjectID(gameObject);
  if (id == kInvalidGameObject) return kInvalidGameObject;
  SoundEngine& e = Engine();
  auto* tracker = gameObject->GetComponent<SoundGameObject>();
  // All three checks matter: the id may have changed with the hook, and a restarted engine no
  // longer knows an id that the tracker still holds.
  if (tracker != nullptr && tracker->GetID() == id && e.IsRegistered(id)) return id;
  // Registration comes before the component is added, so a refusal leaves the object without a new
  // tracker.
  if (e.RegisterGameObj(id, gameObject->GetName()) != Result::Success) return kInvalidGameObject;
  if (tracker == nullptr) tracker = gameObject->AddComponent<SoundGameObject>();
  if (tracker == nullptr) return id;
  tracker->SetID(id);
  // After an engine restart the id can be the same and the tracker still remembers its last
  // placement; without force an unmoved object would be skipped.
  tracker->UpdatePosition(true);
  return id;
}

PlayingID SoundEngineBinding::PostEvent(std::string_view eventName, engine::GameObject* gameObject,
                                        std::uint32_t flags, EventCallback callback, void* cookie) {
  GameObjectID id = kInvalidGameObject;
  if (gameObject != nullptr) {
    id = RegisterGameObject(gameObject);
    if (id == kInvalidGameObject) return kInvalidPlayingID;
  }
  // A name that is empty or too long is not hashed; it goes to the overload that takes the text,
  // without flags, callback or cookie.
  if (eventName.empty() || eventName.size() > SoundEngine::kMaxNameLength) return Engine().PostEvent(eventName, id);
  return Engine().PostEvent(ShortIDGenerator::Hash32(eventName), id, flags, std::move(callback), cookie);
}

Result SoundEngineBinding::SetSwitch(std::string_view group, std::string_view state, engine::GameObject* gameObject) {
  return SetSwitch(ShortIDGenerator::Hash32(group), ShortIDGenerator::Hash32(state), gameObject);
}

Result SoundEngineBinding::SetSwitch(UniqueID group, UniqueID state, engine::GameObject* gameObject) {
  const GameObjectID id = RegisterGameObject(gameObject);
  // Registration reports just an invalid id, so the engine's state decides whether the object or
  // the missing initialization is named as the cause.
  if (id == kInvalidGameObject) return Engine().IsInitialized() ? Result::UnknownObject : Result::NotInitialized;
  return Engine().SetSwitch(group, state, id);
}

Result SoundEngineBinding::SetRTPCValue(std::string_view rtpcName, float value, engine::GameObject* gameObject) {
  if (gameObject == nullptr) return Engine().SetRTPCValue(rtpcName, value, kInvalidGameObject);
  const GameObjectID id = RegisterGameObject(gameObject);
  if (id == kInvalidGameObject) return Engine().IsInitialized() ? Result::UnknownObject : Result::NotInitialized;
  return Engine().SetRTPCValue(rtpcName, value, id);
}

Result SoundEngineBinding::StopAll(engine::GameObject* gameObject) {
  if (gameObject == nullptr) return Engine().StopAll(kInvalidGameObject);
  // Looks the id up without registering, since stopping sounds is no reason to make an object
  // known to the engine.
  const GameObjectID id = GetGameObjectID(gameObject);
  if (id == kInvalidGameObject) return Engine().IsInitialized() ? Result::UnknownObject : Result::NotInitialized;
  return Engine().StopAll(id);
}

Result SoundEngineBinding::AddBasePath(std::string_view path, std::string_view findPath, std::uint32_t flag) {
  return Engine().AddBasePath(path, findPath, flag);
}

Result SoundEngineBinding::RenderAudio() {
  const Result r = Engine().RenderAudio();
  Callbacks().Execute();
  return r;
}

Result SoundEngineBinding::Term() {
  const Result r = Engine().Term();
  Callbacks().Execute();
  // Cleared after the queue has run, so the last callbacks still find the bank table filled.
  Banks().Clear();
  return r;
}

void SoundEngineBinding::Shutdown() {
  SoundEngine& e = Engine();
  e.ClearInjectedResults();
  // This is the binding's own Term, which also runs the queue; what is still waiting afterwards is
  // dropped unrun.
  if (e.IsInitialized()) Term();
  Callbacks().Clear();
  // Needed again here because Term is skipped when the engine is not running.
  Banks().Clear();
  ClearGameObjectHash();
  SetupLogger(false);
  e.ClearCallLog();
}

}  // namespace native::sound
