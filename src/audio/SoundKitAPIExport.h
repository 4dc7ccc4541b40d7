#pragma once
// Static pass-throughs to the sound engine keyed by 64-bit engine object ids rather than scene
// objects: the audio manager and its audio sources use them for their virtual objects. Each answers
// the engine's result code unless stated.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Vector3.h"
#include "native/sound/Result.h"
#include "native/sound/SoundEngine.h"

namespace kx {

class SoundKitAPIExport {
 public:
  using Result = native::sound::Result;
  using ObjectID = std::uint64_t;

  // The process's one sound engine (the engine binding's); running from the audio manager's start
  // to its stop.
  static native::sound::SoundEngine& Engine();
  static bool IsEngineRunning();

  // The playing id, 0 when the post failed.
  static std::uint32_t PostEvent(std::uint32_t eventID, ObjectID objectID);
  static std::uint32_t PostEvent(std::uint32_t eventID, ObjectID objectID, std::uint32_t flags,
                                 native::sound::EventCallback callback, void* cookie,
                                 std::vector<native::sound::ExternalSource> externalSources);
  // valueType in: 1 global, 2 per object; out: where the value came from.
  static Result GetRTPCValue(std::uint32_t rtpcID, ObjectID objectID, std::uint32_t playID, float& value,
                             int& valueType);
  static Result SetObjectPosition(ObjectID objectID, const engine::Vector3& position,
                                  const engine::Vector3& forward, const engine::Vector3& up);
  static Result SetMultiplePositions(ObjectID objectID, const std::vector<native::sound::ObjectTransform>& positions,
                                     std::uint16_t count, native::sound::MultiPositionType multiPositionType);
  static Result RegisterGameObj(ObjectID objectID);
  static Result RegisterGameObj(ObjectID objectID, const std::string& name);
  static Result UnregisterGameObj(ObjectID objectID);
  // action: 0 stop, 1 pause, 2 resume; transition in milliseconds.
  static Result ExecuteActionOnEvent(std::uint32_t eventID, int action, ObjectID objectID, int transition,
                                     int curveInterpolation);
  static void StopAll(ObjectID objectID);
  static Result SetRTPCValue(std::uint32_t rtpcID, float value, ObjectID objectID);
  static Result ResetRTPCValue(std::uint32_t rtpcID, ObjectID objectID);
  static Result SetSwitch(std::uint32_t switchGroupID, std::uint32_t switchStateID, ObjectID objectID);
  static Result GetSwitch(std::uint32_t switchGroupID, ObjectID objectID, std::uint32_t& switchStateID);
  static Result AddDefaultListener(ObjectID listenerID);
  static Result RemoveDefaultListener(ObjectID listenerID);
  static Result UnregisterAllGameObj();
  static Result SetObjectObstructionAndOcclusion(ObjectID objectID, ObjectID listenerID, float obstructionLevel,
                                                 float occlusionLevel);
};

}  // namespace kx
