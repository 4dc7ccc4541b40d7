#include "ui/TweenBase.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Time.h"
#include "ui/TweenFields.h"

namespace kx {

TweenBase::TweenBase()
    : _aniCurve(std::vector<engine::Keyframe>{engine::Keyframe(0, 0, 0, 1), engine::Keyframe(1, 1, 1, 0)}) {}

void TweenBase::Stop() {
  _StartedTime = 0.0f;
  _pause = true;
}

void TweenBase::Reset() {
  _StartedTime = 0.0f;
  _percent = 0.0f;
  _pause = false;
}

void TweenBase::Start() { __OT = GetTransform(); }

void TweenBase::Update() {
  if (_pause) return;
  _StartedTime += _ignoreTimeScale ? engine::Time::UnscaledDeltaTime() : engine::Time::DeltaTime();
  // The wrap keeps the clock small; it counts from the end of the delay, so a delay longer than the
  // wrap still ends.
  const float wrap = 100.0f * _duration;
  if (_StartedTime - _delay > wrap) _StartedTime -= wrap;
  if (_StartedTime < _delay) return;

  const float elapsed = _StartedTime - _delay;
  if (_duration <= 0.0f) {
    // No duration: a loop or ping-pong has no progress to reduce; it sits at its end.
    _percent = 1.0f;
    if (_style == PlayTypes::Once) Finish();
    return;
  }
  float t = elapsed;
  while (t > 2.0f * _duration) t -= 2.0f * _duration;
  _percent = t / _duration;
  if (_style == PlayTypes::PingPong) {
    if (t > _duration) _percent = 2.0f - t / _duration;
  } else if (_style == PlayTypes::Loop) {
    if (_percent > 1.0f) _percent -= 1.0f;
  } else if (_percent > 1.0f) {
    Finish();
  }
}

void TweenBase::Finish() {
  _pause = true;
  if (onFinished.empty()) return;
  // The finished list is run on its own; its callbacks may add to the fresh list.
  EventDelegateList temp;
  temp.swap(onFinished);
  EventDelegate::Execute(&temp);
  for (const auto& entry : temp)
    if (entry) EventDelegate::Add(&onFinished, *entry, entry->oneShot);
}

void TweenBase::Register() {
  engine::ComponentRegistry::Register<TweenBase>()
      .Field("_style", &TweenBase::_style)
      .Field("_duration", &TweenBase::_duration)
      .Field("_delay", &TweenBase::_delay)
      .Field("_ignoreTimeScale", &TweenBase::_ignoreTimeScale)
      .Field("_aniCurve", engine::ComponentFieldKind::Custom,
             [](TweenBase& self, const engine::FieldValue& v) { self._aniCurve = fields::Curve(v); });
  EventDelegateRegistry::Type<TweenBase>("")
      .Method("Play", &TweenBase::Play)
      .Method("Pause", &TweenBase::Pause)
      .Method("Stop", &TweenBase::Stop)
      .Method("Reset", &TweenBase::Reset)
      .Method("CalcProcess", &TweenBase::CalcProcess)
      .Method("CalcRealProcess", &TweenBase::CalcRealProcess);
}

}  // namespace kx
