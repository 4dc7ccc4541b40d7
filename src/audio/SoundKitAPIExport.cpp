/*
 * Forwards the audio layer's calls to the sound engine supplied by the native binding, adapting
 * argument types on the way: plain ints become engine enums and separate vectors become one
 * transform. It keeps no state of its own and does not examine results, so checking and logging
 * failures is left to the callers.
 */
#include "audio/SoundKitAPIExport.h"

#include <utility>

#include "native/sound/SoundEngineBinding.h"

namespace kx {

namespace ns = native::sound;

// Asked of the binding on every call; no reference is stored on this side that could go stale.
ns::SoundEngine& SoundKitAPIExport::Engine() { return ns::SoundEngineBinding::Engine(); }

bool SoundKitAPIExport::IsEngineRunning() { return Engine().IsInitialized(); }

std::uint32_t SoundKitAPIExport::PostEvent(std::uint32_t eventID, ObjectID objectID) {
  return Engine().PostEvent(eventID, objectID);
}

std::uint32_t SoundKitAPIExport::PostEvent(std::uint32_t eventID, ObjectID objectID, std::uint32_t flags,
                                           ns::EventCallback callback, void* cookie,
                                           std::vector<ns::ExternalSource> externalSources) {
  // The callback and the source list arrive by value and are moved on, which spares a second copy.
  // The cookie is passed as a bare pointer, and no ownership is taken of it here.
  return Engine().PostEvent(eventID, objectID, flags, std::move(callback), cookie, std::move(externalSources));
}

SoundKitAPIExport::Result SoundKitAPIExport::GetRTPCValue(std::uint32_t rtpcID, ObjectID objectID,
                                                          std::uint32_t /*playID*/, float& value,
                                                          int& valueType) {
  // The engine takes the kind of value by reference as an enum, while callers hold an int, so a
  // local carries it in and back out. The copy back happens on failure too, so callers should look
  // at the result first. The play id is accepted but has no effect.
  auto type = static_cast<ns::RtpcValueType>(valueType);
  const Result r = Engine().GetRTPCValue(rtpcID, objectID, value, type);
  valueType = static_cast<int>(type);
  return r;
}

SoundKitAPIExport::Result SoundKitAPIExport::SetObjectPosition(ObjectID objectID, const engine::Vector3& position,
                                                               const engine::Vector3& forward,
                                                               const engine::Vector3& up) {
  return Engine().SetPosition(objectID, ns::ObjectTransform{position, forward, up});
}

// Only the first `count` positions are sent, as the native entry point reads no further.
SoundKitAPIExport::Result SoundKitAPIExport::SetMultiplePositions(ObjectID objectID,
                                                                  const std::vector<ns::ObjectTransform>& positions,
                                                                  std::uint16_t count,
                                                                  ns::MultiPositionType multiPositionType) {
  // A count beyond the list sends the whole list: 3 positions with a count of 5 send 3. The copy
  // below is made only for a smaller count, which also keeps its end iterator inside the list.
  // AudioSourceObject passes the exact size and so avoids the copy.
  if (count >= positions.size()) return Engine().SetMultiplePositions(objectID, positions, multiPositionType);
  const std::vector<ns::ObjectTransform> first(positions.begin(), positions.begin() + count);
  return Engine().SetMultiplePositions(objectID, first, multiPositionType);
}

SoundKitAPIExport::Result SoundKitAPIExport::RegisterGameObj(ObjectID objectID) {
  return Engine().RegisterGameObj(objectID);
}

SoundKitAPIExport::Result SoundKitAPIExport::RegisterGameObj(ObjectID objectID, const std::string& name) {
  return Engine().RegisterGameObj(objectID, name);
}

SoundKitAPIExport::Result SoundKitAPIExport::UnregisterGameObj(ObjectID objectID) {
  return Engine().UnregisterGameObj(objectID);
}

SoundKitAPIExport::Result SoundKitAPIExport::ExecuteActionOnEvent(std::uint32_t eventID, int action, ObjectID objectID,
                                                                  int transition, int curveInterpolation) {
  // The action is not range-checked before the cast. The transition is in milliseconds, already
  // converted from seconds by AudioSourceObject.
  return Engine().ExecuteActionOnEvent(eventID, static_cast<ns::ActionOnEventType>(action), objectID, transition,
                                       curveInterpolation);
}

void SoundKitAPIExport::StopAll(ObjectID objectID) { Engine().StopAll(objectID); }

SoundKitAPIExport::Result SoundKitAPIExport::SetRTPCValue(std::uint32_t rtpcID, float value, ObjectID objectID) {
  // The value comes before the object here, whereas GetRTPCValue takes the object second. Both are
  // numbers that convert implicitly, so a swapped pair would still compile.
  return Engine().SetRTPCValue(rtpcID, value, objectID);
}

SoundKitAPIExport::Result SoundKitAPIExport::ResetRTPCValue(std::uint32_t rtpcID, ObjectID objectID) {
  return Engine().ResetRTPCValue(rtpcID, objectID);
}

SoundKitAPIExport::Result SoundKitAPIExport::SetSwitch(std::uint32_t switchGroupID, std::uint32_t switchStateID,
                                                       ObjectID objectID) {
  return Engine().SetSwitch(switchGroupID, switchStateID, objectID);
}

SoundKitAPIExport::Result SoundKitAPIExport::GetSwitch(std::uint32_t switchGroupID, ObjectID objectID,
                                                       std::uint32_t& switchStateID) {
  // The group and the object select what is read; the state comes back through the last argument,
  // and the return value tells only whether the call succeeded.
  return Engine().GetSwitch(switchGroupID, objectID, switchStateID);
}

SoundKitAPIExport::Result SoundKitAPIExport::AddDefaultListener(ObjectID listenerID) {
  return Engine().AddDefaultListener(listenerID);
}

SoundKitAPIExport::Result SoundKitAPIExport::RemoveDefaultListener(ObjectID listenerID) {
  return Engine().RemoveDefaultListener(listenerID);
}

// Sources are not told about this: each AudioSourceObject keeps its id and will still try to
// unregister it in its own Reset.
SoundKitAPIExport::Result SoundKitAPIExport::UnregisterAllGameObj() { return Engine().UnregisterAllGameObj(); }

SoundKitAPIExport::Result SoundKitAPIExport::SetObjectObstructionAndOcclusion(ObjectID objectID, ObjectID listenerID,
                                                                              float obstructionLevel,
                                                                              float occlusionLevel) {
  // The emitter comes first and the listener second. Both have the same type, so the compiler
  // would not notice an exchange.
  return Engine().SetObjectObstructionAndOcclusion(objectID, listenerID, obstructionLevel, occlusionLevel);
}

}  // namespace kx
