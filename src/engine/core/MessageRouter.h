#pragma once
// Messages by method name to the components of one object: animation events call a named method on
// the animated object, and platform callbacks answer named objects the same way. A component
// answers by implementing IMessageReceiver next to its Component base:
//
//   class Footsteps : public engine::ScriptComponent, public engine::IMessageReceiver {
//     bool OnMessage(std::string_view method, const engine::MessageArgument& arg) override {
//       if (method != "PlayStep") return false;
//       ...; return true;
//     }
//   };

#include <string>
#include <string_view>

namespace engine {

class Object;
class GameObject;
struct AnimationEvent;

// The one argument of a message. An animation event carries all of its parameters at once (the
// receiver takes the one its method expects) and the event itself.
struct MessageArgument {
  enum class Kind { None, String, Float, Int, Object, AnimationEvent };
  Kind kind = Kind::None;
  std::string stringValue;
  float floatValue = 0.0f;
  int intValue = 0;
  Object* objectValue = nullptr;
  const AnimationEvent* animationEvent = nullptr;

  static MessageArgument None() { return {}; }
  static MessageArgument String(std::string value);
  static MessageArgument Float(float value);
  static MessageArgument Int(int value);
  static MessageArgument ObjectRef(Object* value);
  static MessageArgument FromEvent(const AnimationEvent& event);
};

class IMessageReceiver {
 public:
  virtual ~IMessageReceiver() = default;
  // True when this component has the method (and ran it).
  virtual bool OnMessage(std::string_view method, const MessageArgument& argument) = 0;
};

enum class SendMessageOptions { RequireReceiver, DontRequireReceiver };

class MessageRouter {
 public:
  // Every live component of `target` that answers `method`, in component order (disabled ones too:
  // a message is a call, not a frame step); the count of those that answered. An exception from a
  // receiver is logged and the others still run. With RequireReceiver, a message nobody answers is
  // logged as an error. A null or destroyed target answers 0.
  static int SendMessage(GameObject* target, std::string_view method, const MessageArgument& argument = {},
                         SendMessageOptions options = SendMessageOptions::RequireReceiver);
  static int SendMessage(GameObject* target, std::string_view method, std::string_view argument,
                         SendMessageOptions options = SendMessageOptions::RequireReceiver) {
    return SendMessage(target, method, MessageArgument::String(std::string(argument)), options);
  }
};

}  // namespace engine
