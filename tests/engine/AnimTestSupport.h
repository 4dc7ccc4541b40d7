#pragma once
// Helpers of the animation tests: a component that records the messages it receives, and clips
// built in code.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/animation/AnimationClip.h"
#include "engine/core/Component.h"
#include "engine/core/MessageRouter.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"

namespace kxtest {

// Answers the methods it was told to answer and records each call with the frame it came in.
class MessageProbe : public engine::Component, public engine::IMessageReceiver {
  KX_COMPONENT(MessageProbe)

 public:
  struct Call {
    std::string method;
    float floatValue;
    int intValue;
    std::string stringValue;
    int frame;
    float eventTime;
  };

  bool OnMessage(std::string_view method, const engine::MessageArgument& argument) override {
    bool known = false;
    for (const std::string& m : m_methods) known = known || m == method;
    if (!known) return false;
    m_calls.push_back({std::string(method), argument.floatValue, argument.intValue, argument.stringValue,
                       engine::Time::FrameCount(),
                       argument.animationEvent != nullptr ? argument.animationEvent->time : -1.0f});
    return true;
  }

  // Frames at which `method` came, in order.
  std::vector<int> FramesOf(std::string_view method) const {
    std::vector<int> frames;
    for (const Call& c : m_calls) {
      if (c.method == method) frames.push_back(c.frame);
    }
    return frames;
  }

  std::vector<std::string> m_methods;
  std::vector<Call> m_calls;
};

// A clip owned by the object table, with linear curves given as (path, type, property, t0, v0, t1, v1).
struct LinearCurve {
  std::string path;
  std::string type;
  std::string property;
  float t0, v0, t1, v1;
};

inline engine::AnimationClip* MakeClip(std::string name, std::vector<LinearCurve> curves,
                                       engine::WrapMode wrap = engine::WrapMode::Default) {
  auto* clip = engine::Object::New<engine::AnimationClip>(std::move(name));
  for (const LinearCurve& c : curves) {
    clip->SetCurve(c.path, c.type, c.property, engine::AnimationCurve::Linear(c.t0, c.v0, c.t1, c.v1));
  }
  clip->SetWrapMode(wrap);
  return clip;
}

inline engine::AnimationEvent Event(float time, std::string function, float floatParameter = 0.0f) {
  engine::AnimationEvent e;
  e.time = time;
  e.functionName = std::move(function);
  e.floatParameter = floatParameter;
  return e;
}

}  // namespace kxtest
