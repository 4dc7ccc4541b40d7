#pragma once
// The clock of a tween set up on an effect or interface object: delay, duration, play type and
// pause, turned into a progress through a curve. Subclasses apply the progress. A one-shot tween
// pauses itself at its end and runs its finish list; loops and ping-pongs never end.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/math/AnimationCurve.h"
#include "ui/EventDelegate.h"

namespace kx {

class TweenBase : public engine::Component {
  KX_COMPONENT(TweenBase)

  enum class PlayTypes { Once = 0, Loop = 1, PingPong = 2 };

  TweenBase();
  // A copy's finish list holds entries of its own, pointed at the copy's objects.
  TweenBase(const TweenBase& other);

  void Play() { _pause = false; }
  void Pause() { _pause = true; }
  virtual void Stop();
  void Reset();
  // The curve's value at the raw progress, and the raw progress itself (0 to 2 while running; a
  // one-shot tween ends just above 1).
  float CalcProcess() const { return _aniCurve.Evaluate(_percent); }
  float CalcRealProcess() const { return _percent; }
  bool IsPaused() const { return _pause; }

  void Start() override;
  void Update() override;
  void RemapReferences(const engine::ObjectRemap& remap) override;

  // Registers the class by name with its editor fields, and its callable methods for event delegates.
  // A template's finish list "onFinished" is a list of records {"target": a component reference,
  // "methodName", "oneShot", and per parameter i from 0 "obj<i>" (an object reference) and
  // "field<i>" (its member to read; none for the object itself)}.
  static void Register();

  PlayTypes _style = PlayTypes::Once;
  engine::AnimationCurve _aniCurve;
  float _duration = 1.0f;
  float _delay = 0.0f;
  bool _ignoreTimeScale = true;
  EventDelegateList onFinished;
  float _StartedTime = 0.0f;

 protected:
  bool _pause = false;
  float _percent = 0.0f;
  engine::Ref<engine::Transform> __OT;

 private:
  void Finish();
};

}  // namespace kx
