/*
 * Advances a delayed, pausable clock and turns it into a raw progress, which subclasses read
 * through CalcProcess() after calling TweenBase::Update(). The play type decides how time past one
 * duration is folded back, and a one-shot run ends in Finish(), which pauses the tween and runs
 * the finish list. That list is built from template records by DelegateOf.
 */
#include "ui/TweenBase.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Time.h"
#include "ui/TweenFields.h"

namespace kx {

TweenBase::TweenBase()
    : _aniCurve(std::vector<engine::Keyframe>{engine::Keyframe(0, 0, 0, 1), engine::Keyframe(1, 1, 1, 0)}) {}

// Written out by hand because the finish list needs cloning; a field added to the class must be
// added here too, or copies get its default.
TweenBase::TweenBase(const TweenBase& other)
    : engine::Component(other),
      _style(other._style),
      _aniCurve(other._aniCurve),
      _duration(other._duration),
      _delay(other._delay),
      _ignoreTimeScale(other._ignoreTimeScale),
      _StartedTime(other._StartedTime),
      _pause(other._pause),
      _percent(other._percent),
      __OT(other.__OT) {
  // Entries shared with the source would be redirected for both tweens when RemapReferences runs
  // on the copy. Empty entries stay empty and keep their place.
  for (const auto& entry : other.onFinished) onFinished.push_back(entry ? entry->Clone() : nullptr);
}

void TweenBase::RemapReferences(const engine::ObjectRemap& remap) {
  engine::Component::RemapReferences(remap);
  remap.Apply(__OT);
  for (const auto& entry : onFinished)
    if (entry) entry->RemapReferences(remap);
}

namespace {

// One finish-list record of a template (see Register).
std::shared_ptr<EventDelegate> DelegateOf(const engine::FieldRecordItem& record) {
  auto object = [&record](const std::string& key) -> engine::Object* {
    const engine::FieldItem* item = record.Find(key);
    if (item == nullptr) return nullptr;
    const engine::FieldValue value = engine::detail::FieldItemValue(*item);
    const auto* ref = std::get_if<engine::Object*>(&value);
    return ref != nullptr ? *ref : nullptr;
  };
  auto text = [&record](const std::string& key) -> std::string {
    const engine::FieldItem* item = record.Find(key);
    const auto* value = item != nullptr ? std::get_if<std::string>(item) : nullptr;
    return value != nullptr ? *value : std::string();
  };
  auto entry = std::make_shared<EventDelegate>(dynamic_cast<engine::Component*>(object("target")), text("methodName"));
  if (const engine::FieldItem* oneShot = record.Find("oneShot"))
    entry->oneShot = engine::detail::FieldBool(engine::detail::FieldItemValue(*oneShot));
  std::vector<std::shared_ptr<EventDelegate::Parameter>> parameters;
  // Bounded by the record itself: each parameter needs a member of its own.
  for (std::size_t i = 0; i < record.members.size(); ++i) {
    const std::string obj = "obj" + std::to_string(i);
    const std::string field = "field" + std::to_string(i);
    // Numbering must run from 0 without a gap: obj0 and field1 give two parameters, while obj0 and
    // obj2 give only the first.
    if (record.Find(obj) == nullptr && record.Find(field) == nullptr) break;
    parameters.push_back(std::make_shared<EventDelegate::Parameter>(object(obj), text(field)));
  }
  if (!parameters.empty()) entry->SetParameters(std::move(parameters));
  return entry;
}

}  // namespace

// Leaves the progress as it was, so CalcProcess() keeps giving the last value; Reset() clears the
// progress as well, and also lets the clock run.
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
  // Taking off 100 durations removes 50 whole there-and-back runs, so neither a loop nor a
  // ping-pong jumps.
  if (_StartedTime - _delay > wrap) _StartedTime -= wrap;
  if (_StartedTime < _delay) return;

  const float elapsed = _StartedTime - _delay;
  if (_duration <= 0.0f) {
    // No duration: a loop or ping-pong has no progress to reduce; it sits at its end.
    _percent = 1.0f;
    if (_style == PlayTypes::Once) Finish();
    return;
  }
  // Reduces the time to one there-and-back run of two durations. With a duration of 2, an elapsed
  // time of 2.5 gives 1.25, which a ping-pong turns into 0.75 and a loop into 0.25.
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
  // Paused before the callbacks run, so that one calling Play() or Reset() can start the tween
  // again without being overruled.
  _pause = true;
  if (onFinished.empty()) return;
  // The finished list is run on its own; its callbacks may add to the fresh list.
  EventDelegateList temp;
  temp.swap(onFinished);
  EventDelegate::Execute(&temp);
  // The swap emptied the member list, so without this step the next end would miss the entries
  // that were just run.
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
             [](TweenBase& self, const engine::FieldValue& v) { self._aniCurve = fields::Curve(v); })
      .Field("onFinished", engine::ComponentFieldKind::Custom, [](TweenBase& self, const engine::FieldValue& v) {
        // The new list replaces the old one whole, so setting the field twice does not double the
        // entries.
        EventDelegateList list;
        for (const engine::FieldRecordItem& record : engine::detail::FieldRecordList(v)) list.push_back(DelegateOf(record));
        self.onFinished = std::move(list);
      });
  EventDelegateRegistry::Type<TweenBase>("")
      .Method("Play", &TweenBase::Play)
      .Method("Pause", &TweenBase::Pause)
      .Method("Stop", &TweenBase::Stop)
      .Method("Reset", &TweenBase::Reset)
      .Method("CalcProcess", &TweenBase::CalcProcess)
      .Method("CalcRealProcess", &TweenBase::CalcRealProcess);
}

}  // namespace kx
