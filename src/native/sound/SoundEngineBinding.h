#pragma once
// The sound engine's engine binding: the one engine of the process and what ties it to scene
// objects. It turns scene objects into engine object ids (through a hook the audio layer may
// install), registers them on first use (a SoundGameObject component on the object then follows
// its placement and unregisters it when the object goes), registers base paths, keeps the
// reference-counted bank table and the callback queue that hands the engine's callbacks to the
// main thread, and writes the engine's own notices to the engine log when its logging is on.
//
// Main thread, but for the queue and the bank table, which any thread may use.

#include <cstdint>
#include <functional>
#include <string_view>

#include "native/sound/SoundBankTable.h"
#include "native/sound/SoundCallbackQueue.h"
#include "native/sound/SoundEngine.h"

namespace engine {
class GameObject;
}

namespace native::sound {

using GameObjectHash = std::function<GameObjectID(const engine::GameObject*)>;

class SoundEngineBinding {
 public:
  static SoundEngine& Engine();
  static SoundBankTable& Banks();
  static SoundCallbackQueue& Callbacks();

  // The engine's notices go to the engine log as warnings while on; off by default.
  static void SetupLogger(bool engineLogging);
  static bool IsLogging();

  // The id of a scene object: the installed hook's answer, or without one the object's instance
  // id read as an unsigned 32-bit number; kInvalidGameObject for none.
  static void SetGameObjectHash(GameObjectHash hash);
  static void ClearGameObjectHash();
  static bool HasGameObjectHash();
  static GameObjectID GetGameObjectID(const engine::GameObject* gameObject);

  // The object's id, registered with its name and current placement when the engine does not know
  // it yet; kInvalidGameObject when it has no valid id or the engine refuses it.
  static GameObjectID RegisterGameObject(engine::GameObject* gameObject);

  // On a scene object, registered first; none (null) means no object: global for the game
  // parameter, posted with no object for the event. An object without a valid id gives
  // kInvalidPlayingID / UnknownObject.
  static PlayingID PostEvent(std::string_view eventName, engine::GameObject* gameObject,
                             std::uint32_t flags = 0, EventCallback callback = nullptr,
                             void* cookie = nullptr);
  static Result SetSwitch(std::string_view group, std::string_view state, engine::GameObject* gameObject);
  static Result SetSwitch(UniqueID group, UniqueID state, engine::GameObject* gameObject);
  static Result SetRTPCValue(std::string_view rtpcName, float value, engine::GameObject* gameObject);
  static Result StopAll(engine::GameObject* gameObject);

  // The base-path registration: a location, the folder of the banks in it, and its flag (1 for the
  // installation's places, 0 for downloaded ones).
  static Result AddBasePath(std::string_view path, std::string_view findPath, std::uint32_t flag);

  // The engine's render step, then the callback queue.
  static Result RenderAudio();
  // Terminates the engine (its last callbacks run), runs the queue, forgets the bank table.
  static Result Term();
  // Term when running, then forgets the hook, the logger, what waits in the queue, the engine's
  // call log and injected results: the state of a fresh process.
  static void Shutdown();
};

}  // namespace native::sound
