/*
 * Builds tagged message arguments and delivers a named message to the components of one object.
 * SendMessage asks each receiver in turn through OnMessage and counts the answers; that count
 * decides whether a missing receiver is reported.
 */
#include "engine/core/MessageRouter.h"

#include <exception>
#include <vector>

#include "engine/animation/AnimationClip.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Ref.h"

namespace engine {

MessageArgument MessageArgument::String(std::string value) {
  MessageArgument a;
  a.kind = Kind::String;
  a.stringValue = std::move(value);
  return a;
}

MessageArgument MessageArgument::Float(float value) {
  MessageArgument a;
  a.kind = Kind::Float;
  a.floatValue = value;
  return a;
}

MessageArgument MessageArgument::Int(int value) {
  MessageArgument a;
  a.kind = Kind::Int;
  a.intValue = value;
  return a;
}

MessageArgument MessageArgument::ObjectRef(Object* value) {
  MessageArgument a;
  a.kind = Kind::Object;
  a.objectValue = value;
  return a;
}

// Fills every value field, whatever the event uses. The event itself is only pointed to, so it
// must outlive the argument.
MessageArgument MessageArgument::FromEvent(const AnimationEvent& event) {
  MessageArgument a;
  a.kind = Kind::AnimationEvent;
  a.stringValue = event.stringParameter;
  a.floatValue = event.floatParameter;
  a.intValue = event.intParameter;
  a.objectValue = event.objectReferenceParameter.Get();
  a.animationEvent = &event;
  return a;
}

int MessageRouter::SendMessage(GameObject* target, std::string_view method, const MessageArgument& argument,
                               SendMessageOptions options) {
  if (!Object::IsAlive(target)) return 0;
  // A receiver may add or destroy components: walk a snapshot and skip what died meanwhile.
  std::vector<Ref<Component>> components(target->GetAllComponents().begin(), target->GetAllComponents().end());
  int answered = 0;
  for (const Ref<Component>& ref : components) {
    Component* c = ref.Get();
    // A cast from null gives null, so components that died and those that are no receivers are
    // skipped by the same test.
    auto* receiver = dynamic_cast<IMessageReceiver*>(c);
    if (receiver == nullptr) continue;
    try {
      if (receiver->OnMessage(method, argument)) ++answered;
    } catch (const std::exception& e) {
      // A throwing receiver did have the method, so it counts as an answer. Receivers that return
      // true, return false and throw give 2, and no missing-receiver error follows.
      ++answered;
      Log::Exception(e, c);
    }
  }
  if (answered == 0 && options == SendMessageOptions::RequireReceiver) {
    Log::Error("SendMessage " + std::string(method) + " has no receiver on '" + target->GetName() + "'", target);
  }
  return answered;
}

}  // namespace engine
