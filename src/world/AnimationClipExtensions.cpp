/*
 * Keeps two records in step: the events stored in a clip and the callbacks stored in an object's
 * AnimationEventReceiver. A bind checks its arguments, registers in the receiver first and only
 * then touches the clip, so a refused registration leaves the clip's events as they were. An
 * unbind runs the same checks and takes the event out only when the receiver reports that the
 * position has emptied.
 */
#include "world/AnimationClipExtensions.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/StringFormat.h"
#include "engine/core/Log.h"

namespace kx {
namespace {

// Floats are compared without tolerance, so an unbind has to pass the very value that was bound.
bool Matches(const engine::AnimationEvent& e, std::string_view methodName, float floatParameter, float time) {
  return e.functionName == methodName && e.floatParameter == floatParameter && e.time == time;
}

}  // namespace

void AnimationClipExtensions::BindOrUnbindCallback(engine::AnimationClip& clip, engine::GameObject* animEvtReceiverObject,
                                                   float atPosition, const AnimationTimelineCallback& callback,
                                                   bool bind) {
  const char* verb = bind ? "register" : "unregister";
  if (!engine::Object::IsAlive(animEvtReceiverObject)) {
    engine::Log::Warning(StringFormat("Trying to {0} callback for null animation event receiver game object", verb));
    return;
  }
  if (!callback) {
    engine::Log::Warning(StringFormat("Trying to {0} null callback for animation clip", verb));
    return;
  }
  // Written as "not inside" so that NaN is outside too.
  if (!(atPosition >= 0.0f && atPosition <= clip.GetLength())) {
    engine::Log::Warning(StringFormat("Trying to {0} callback for position outside of clip timeline", verb));
    return;
  }
  if (bind) {
    auto* receiver = animEvtReceiverObject->GetComponent<AnimationEventReceiver>();
    if (receiver == nullptr) receiver = animEvtReceiverObject->AddComponent<AnimationEventReceiver>();
    if (!receiver->RegisterTimelineCallback(atPosition, callback)) return;
    // The position goes in twice: as the float argument, by which the receiver finds its list, and
    // as the time of the event. For 1.5 both are 1.5.
    AddEventIfNotExists(clip, OnTimelineEventRaisedMethodName, atPosition, atPosition);
    return;
  }
  auto* receiver = animEvtReceiverObject->GetComponent<AnimationEventReceiver>();
  if (receiver == nullptr) {
    engine::Log::Warning("Trying to unregister callback for game object without AnimationEventReceiver component");
    return;
  }
  // With two callbacks at the position the first unbind returns false and the event stays for the
  // other one; the second returns true.
  if (receiver->UnregisterTimelineCallback(atPosition, callback)) {
    RemoveEvent(clip, OnTimelineEventRaisedMethodName, atPosition, atPosition);
  }
}

void AnimationClipExtensions::AddEventIfNotExists(engine::AnimationClip& clip, std::string_view methodName,
                                                  float floatParameter, float time) {
  const std::vector<engine::AnimationEvent>& events = clip.GetEvents();
  if (std::any_of(events.begin(), events.end(),
                  [&](const engine::AnimationEvent& e) { return Matches(e, methodName, floatParameter, time); })) {
    return;
  }
  engine::AnimationEvent event;
  event.functionName = std::string(methodName);
  event.floatParameter = floatParameter;
  event.time = time;
  clip.AddEvent(std::move(event));
}

void AnimationClipExtensions::RemoveEvent(engine::AnimationClip& clip, std::string_view methodName, float floatParameter,
                                          float time) {
  // A copy, because the list is edited here and handed back whole through SetEvents.
  std::vector<engine::AnimationEvent> events = clip.GetEvents();
  const auto it = std::find_if(events.begin(), events.end(), [&](const engine::AnimationEvent& e) {
    return Matches(e, methodName, floatParameter, time);
  });
  if (it == events.end()) {
    engine::Log::Warning(StringFormat("Failed to remove animation event for clip {0}", clip.GetName()));
    return;
  }
  events.erase(it);
  clip.SetEvents(std::move(events));
}

}  // namespace kx
