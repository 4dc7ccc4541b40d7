/*
 * Holds a clip's curves and events, loads them from JSON and turns a moment in time into values on
 * an object. Sampling takes two stages: AnimationClip::Sample adds each curve's value to an
 * AnimationPose with a weight, and AnimationPose::Apply averages the values per target and writes
 * them. Several clips can thus share a pose before anything on the object changes. Events take a
 * separate path, in which CollectEvents reports those that a time step has passed. The event list
 * is kept sorted by time for this.
 */
#include "engine/animation/AnimationClip.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "engine/core/Component.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Exceptions.h"
#include "engine/core/GameObject.h"
#include "engine/math/Mathf.h"
#include "engine/core/Transform.h"

namespace engine {
namespace {

// Beyond this many passes in one step, the earlier passes are skipped: a huge step over a tiny
// looping clip must not stall the frame.
constexpr double kMaxPassesPerStep = 1000.0;

// Position and colour letters share the indices, so "y" and "g" both give 1. Callers must check
// for -1 before indexing.
int ChannelIndex(std::string_view channel) {
  if (channel == "x" || channel == "r") return 0;
  if (channel == "y" || channel == "g") return 1;
  if (channel == "z" || channel == "b") return 2;
  if (channel == "w" || channel == "a") return 3;
  return -1;
}

// Compares the target and not the curve data; it decides which values are blended and which curve
// SetCurve replaces.
bool SameTarget(const AnimationCurveBinding& a, const AnimationCurveBinding& b) {
  return a.path == b.path && a.type == b.type && a.propertyName == b.propertyName;
}

// An empty path means the root itself. Null is a normal result, and Apply then skips that curve.
Transform* FindTarget(GameObject* root, const std::string& path) {
  Transform* t = root->GetTransform();
  if (path.empty() || t == nullptr) return t;
  return t->Find(path);
}

// Transform channels gathered first and written once per vector, so an Euler triple is not split
// into three rotations that each renormalise the others.
struct TransformWrite {
  Vector3 position;
  Vector3 scale;
  Vector3 euler;
  // The flags mark vectors that some curve touched, so that the rest are not written back.
  bool setPosition = false;
  bool setScale = false;
  bool setEuler = false;
};

void ApplyComponentProperty(Component& component, const std::string& property, float value) {
  if (property == "m_Enabled" || property == "enabled") {
    component.SetEnabled(value > 0.5f);
    return;
  }
  // The last dot splits the name: "startColor.g" is channel 1 of the field startColor. The field
  // is read, one float is replaced and the whole vector is set again, so the other channels keep
  // their values.
  const std::size_t dot = property.rfind('.');
  if (dot != std::string::npos) {
    const std::string field = property.substr(0, dot);
    const int channel = ChannelIndex(std::string_view(property).substr(dot + 1));
    if (channel < 0) return;
    FieldValue current = ComponentRegistry::GetField(component, field);
    auto* vec = std::get_if<std::vector<float>>(&current);
    // Fields that are not float vectors, and channels past their end, such as "w" on three floats,
    // are left alone.
    if (vec == nullptr || static_cast<std::size_t>(channel) >= vec->size()) return;
    (*vec)[static_cast<std::size_t>(channel)] = value;
    ComponentRegistry::SetField(component, field, current);
    return;
  }
  ComponentRegistry::SetField(component, property, FieldValue(static_cast<double>(value)));
}

// --- the JSON form ---

float Number(const rapidjson::Value& v, const char* what) {
  if (!v.IsNumber()) throw ArgumentException(std::string("Animation clip: ") + what + " must be a number");
  return static_cast<float>(v.GetDouble());
}

// The fallback covers a missing key, not a wrong type: a key that holds null or text still throws.
float NumberOr(const rapidjson::Value& obj, const char* key, float fallback) {
  auto it = obj.FindMember(key);
  return it == obj.MemberEnd() ? fallback : Number(it->value, key);
}

std::string StringOr(const rapidjson::Value& obj, const char* key, std::string fallback = {}) {
  auto it = obj.FindMember(key);
  if (it == obj.MemberEnd()) return fallback;
  if (!it->value.IsString()) throw ArgumentException(std::string("Animation clip: ") + key + " must be a string");
  // The explicit length keeps text after an embedded zero character.
  return std::string(it->value.GetString(), it->value.GetStringLength());
}

WrapMode WrapModeOf(const rapidjson::Value& v) {
  if (v.IsString()) return ParseWrapMode(std::string_view(v.GetString(), v.GetStringLength()));
  // Sent through the text parser so that numbers are checked against the known modes in one place.
  // A number written as 2.0 is not an integer to RapidJSON and is refused.
  if (v.IsInt()) return ParseWrapMode(std::to_string(v.GetInt()));
  throw ArgumentException("Animation clip: a wrap mode must be a name or a number");
}

Keyframe ReadKey(const rapidjson::Value& v) {
  if (v.IsArray()) {
    if (v.Size() != 2 && v.Size() != 4) throw ArgumentException("Animation clip: a key is [time, value] or [time, value, in, out]");
    Keyframe k(Number(v[0], "a key's time"), Number(v[1], "a key's value"));
    // A key of two numbers keeps the tangents that the Keyframe constructor gives it, while the
    // object form sets missing tangents to 0.
    if (v.Size() == 4) {
      k.inTangent = Number(v[2], "a key's in tangent");
      k.outTangent = Number(v[3], "a key's out tangent");
    }
    return k;
  }
  if (!v.IsObject()) throw ArgumentException("Animation clip: a key is an array or an object");
  return Keyframe(NumberOr(v, "time", 0.0f), NumberOr(v, "value", 0.0f), NumberOr(v, "inTangent", 0.0f),
                  NumberOr(v, "outTangent", 0.0f));
}

}  // namespace

WrapMode ParseWrapMode(std::string_view text) {
  static const std::pair<std::string_view, WrapMode> kNames[] = {
      {"Default", WrapMode::Default}, {"Once", WrapMode::Once},         {"Clamp", WrapMode::Clamp},
      {"Loop", WrapMode::Loop},       {"PingPong", WrapMode::PingPong}, {"ClampForever", WrapMode::ClampForever}};
  for (const auto& [name, mode] : kNames) {
    if (text == name) return mode;
  }
  int number = -1;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must be a number, so "2x" fails, and so does empty text.
  if (result.ec == std::errc() && result.ptr == text.data() + text.size()) {
    for (const auto& [name, mode] : kNames) {
      if (static_cast<int>(mode) == number) return mode;
    }
  }
  throw ArgumentException("Unknown wrap mode '" + std::string(text) + "'", "wrapMode");
}

// --- AnimationPose ---

void AnimationPose::Add(const AnimationCurveBinding& binding, float value, float weight) {
  // Also turns away NaN. Stored entries therefore have a weight above 0, which the division in
  // Apply relies on.
  if (!(weight > 0.0f)) return;
  for (Entry& e : m_entries) {
    if (SameTarget(*e.binding, binding)) {
      e.sum += value * weight;
      e.weight += weight;
      return;
    }
  }
  // Keeps the binding's address, not a copy, so the clip's curves must stay unchanged until the
  // pose has been applied.
  m_entries.push_back({&binding, value * weight, weight});
}

void AnimationPose::Apply(GameObject* root) const {
  if (!Object::IsAlive(root)) return;
  std::map<Transform*, TransformWrite> writes;
  for (const Entry& e : m_entries) {
    const AnimationCurveBinding& b = *e.binding;
    // A weighted mean: 2 at weight 0.25 and 4 at weight 0.75 give 0.5 + 3 = 3.5, divided by 1. A
    // lone value at weight 0.5 comes out at full size, not halved.
    const float value = e.sum / e.weight;
    Transform* target = FindTarget(root, b.path);
    if (target == nullptr) continue;
    if (b.type == "GameObject") {
      if (b.propertyName == "m_IsActive") {
        const bool active = value > 0.5f;
        // SetActive is called on a real change, not on each frame that samples the curve.
        if (target->GetGameObject()->IsActiveSelf() != active) target->GetGameObject()->SetActive(active);
      }
      continue;
    }
    if (b.type == "Transform" || b.type.empty()) {
      const std::size_t dot = b.propertyName.rfind('.');
      if (dot == std::string::npos) continue;
      const std::string_view name = std::string_view(b.propertyName).substr(0, dot);
      const int channel = ChannelIndex(std::string_view(b.propertyName).substr(dot + 1));
      // The vectors here have three components, so a "w" channel would index past their end.
      if (channel < 0 || channel > 2) continue;
      auto [it, fresh] = writes.try_emplace(target);
      TransformWrite& w = it->second;
      // The first curve on a target loads its current vectors, so channels without a curve
      // survive: a y curve at 2 on position (1, 0, 3) gives (1, 2, 3).
      if (fresh) {
        w.position = target->GetLocalPosition();
        w.scale = target->GetLocalScale();
        w.euler = target->GetLocalEulerAngles();
      }
      if (name == "localPosition" || name == "m_LocalPosition") {
        w.position[channel] = value;
        w.setPosition = true;
      } else if (name == "localScale" || name == "m_LocalScale") {
        w.scale[channel] = value;
        w.setScale = true;
      } else if (name == "localEulerAngles" || name == "localEulerAnglesRaw") {
        w.euler[channel] = value;
        w.setEuler = true;
      }
      continue;
    }
    if (Component* component = target->GetGameObject()->GetComponent(b.type)) {
      ApplyComponentProperty(*component, b.propertyName, value);
    }
  }
  // The map is ordered by pointer, so nothing may depend on which transform is written first.
  for (auto& [transform, w] : writes) {
    if (w.setPosition) transform->SetLocalPosition(w.position);
    if (w.setScale) transform->SetLocalScale(w.scale);
    if (w.setEuler) transform->SetLocalEulerAngles(w.euler);
  }
}

// --- AnimationClip ---

float AnimationClip::GetLength() const {
  // A negative stored length means that none was given. The latest curve end then counts, so
  // curves ending at 1.5 and 2 give 2, worked out anew on each call.
  if (m_length >= 0.0f) return m_length;
  float length = 0.0f;
  for (const AnimationCurveBinding& b : m_curves) length = std::max(length, b.curve.GetEndTime());
  return length;
}

void AnimationClip::SetEvents(std::vector<AnimationEvent> events) {
  // The stable sort keeps events with equal times in the order given.
  std::stable_sort(events.begin(), events.end(),
                   [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
  m_events = std::move(events);
}

void AnimationClip::AddEvent(AnimationEvent event) {
  // Inserts after events with the same time, which matches the order that SetEvents gives.
  auto at = std::upper_bound(m_events.begin(), m_events.end(), event.time,
                             [](float t, const AnimationEvent& e) { return t < e.time; });
  m_events.insert(at, std::move(event));
}

// One curve per target: a second curve for the same path, type and property replaces the first in
// its place, and an empty curve removes it. An empty type is stored as "Transform", so both
// spellings name the same target.
void AnimationClip::SetCurve(std::string relativePath, std::string type, std::string propertyName,
                             AnimationCurve curve) {
  AnimationCurveBinding binding{std::move(relativePath), type.empty() ? "Transform" : std::move(type),
                                std::move(propertyName), std::move(curve)};
  auto it = std::find_if(m_curves.begin(), m_curves.end(),
                         [&](const AnimationCurveBinding& b) { return SameTarget(b, binding); });
  if (binding.curve.GetLength() == 0) {
    if (it != m_curves.end()) m_curves.erase(it);
    return;
  }
  if (it != m_curves.end()) {
    *it = std::move(binding);
  } else {
    m_curves.push_back(std::move(binding));
  }
}

void AnimationClip::Sample(float time, float weight, AnimationPose& pose) const {
  for (const AnimationCurveBinding& b : m_curves) pose.Add(b, b.curve.Evaluate(time), weight);
}

// Poses the object at once with full weight. The time goes to the curves as given, without the
// folding that Animation does for wrap modes.
void AnimationClip::SampleAnimation(GameObject* root, float time) const {
  AnimationPose pose;
  Sample(time, 1.0f, pose);
  pose.Apply(root);
}

// Appends to out, in the order of travel, the events met between two unfolded times. The pointers
// lead into m_events and last until that list changes.
void AnimationClip::CollectEvents(double from, double to, bool includeStart, bool loop,
                                  std::vector<const AnimationEvent*>& out) const {
  if (m_events.empty() || std::isnan(from) || std::isnan(to)) return;
  if (from == to) return;  // time that does not move meets nothing, not even its start
  const bool forward = to > from;
  const double length = GetLength();
  // Inside the step: (from, to], or [from, to] with the start; mirrored when going backwards.
  auto inside = [&](double t) {
    // Leaving out the start keeps an event on the border between two steps from being sent twice:
    // the first step includes it as its end.
    if (forward) return (includeStart ? t >= from : t > from) && t <= to;
    return (includeStart ? t <= from : t < from) && t >= to;
  };
  if (!loop || length <= 0.0) {
    auto pick = [&](const AnimationEvent& e) {
      if (e.time >= 0.0f && e.time <= length && inside(e.time)) out.push_back(&e);
    };
    if (forward) {
      for (const AnimationEvent& e : m_events) pick(e);
    } else {
      for (auto it = m_events.rbegin(); it != m_events.rend(); ++it) pick(*it);
    }
    return;
  }
  double lo = std::min(from, to);
  const double hi = std::max(from, to);
  // With length 0.01, a step of 20 seconds spans 2000 passes, so the start moves to 10 seconds
  // before the end.
  if ((hi - lo) / length > kMaxPassesPerStep) lo = hi - kMaxPassesPerStep * length;
  // Passes are numbered by rounding down, which also works below zero: with length 2, time -0.5
  // lies in pass -1, where an event at 1.75 falls at -0.25.
  const double firstPass = std::floor(lo / length);
  const double lastPass = std::floor(hi / length);
  auto visitPass = [&](double pass, bool ascending) {
    auto pick = [&](const AnimationEvent& e) {
      if (e.time < 0.0f || e.time > length) return;
      const double at = pass * length + e.time;
      // The test against lo enforces the pass limit, because inside still compares with the
      // original start.
      if (at >= lo && inside(at)) out.push_back(&e);
    };
    if (ascending) {
      for (const AnimationEvent& e : m_events) pick(e);
    } else {
      for (auto it = m_events.rbegin(); it != m_events.rend(); ++it) pick(*it);
    }
  };
  if (forward) {
    // For length 2 and a step from 3.5 to 4.5, passes 1 and 2 are visited. An event at 0.25 falls
    // at 2.25 and 4.25, and the second is reported.
    for (double pass = firstPass; pass <= lastPass; pass += 1.0) visitPass(pass, true);
  } else {
    for (double pass = lastPass; pass >= firstPass; pass -= 1.0) visitPass(pass, false);
  }
}

void AnimationClip::Awake() {
  const std::string& json = GetJson();
  rapidjson::Document doc;
  doc.Parse(json.data(), json.size());
  if (doc.HasParseError() || !doc.IsObject()) throw ArgumentException("Animation clip '" + GetName() + "': not a JSON object");
  // An empty object leaves the clip as it is, with no curves or events read.
  if (doc.MemberCount() == 0) return;
  // The name in the JSON is a fallback and does not override one the clip already has.
  if (auto it = doc.FindMember("name"); it != doc.MemberEnd() && it->value.IsString() && GetName().empty()) {
    SetName(it->value.GetString());
  }
  // The fallback of -1 makes GetLength work the length out from the curves.
  m_length = NumberOr(doc, "length", -1.0f);
  m_frameRate = NumberOr(doc, "frameRate", 60.0f);
  if (auto it = doc.FindMember("wrapMode"); it != doc.MemberEnd()) m_wrapMode = WrapModeOf(it->value);
  if (auto it = doc.FindMember("legacy"); it != doc.MemberEnd()) {
    if (!it->value.IsBool()) throw ArgumentException("Animation clip: legacy must be true or false");
    m_legacy = it->value.GetBool();
  }
  // Cleared first because SetCurve merges into the existing list.
  m_curves.clear();
  if (auto it = doc.FindMember("curves"); it != doc.MemberEnd()) {
    if (!it->value.IsArray()) throw ArgumentException("Animation clip: curves must be an array");
    for (const rapidjson::Value& c : it->value.GetArray()) {
      if (!c.IsObject()) throw ArgumentException("Animation clip: a curve must be an object");
      std::vector<Keyframe> keys;
      if (auto k = c.FindMember("keys"); k != c.MemberEnd()) {
        if (!k->value.IsArray()) throw ArgumentException("Animation clip: keys must be an array");
        for (const rapidjson::Value& key : k->value.GetArray()) keys.push_back(ReadKey(key));
      }
      AnimationCurve curve(std::move(keys));
      if (auto w = c.FindMember("preWrapMode"); w != c.MemberEnd()) curve.SetPreWrapMode(WrapModeOf(w->value));
      if (auto w = c.FindMember("postWrapMode"); w != c.MemberEnd()) curve.SetPostWrapMode(WrapModeOf(w->value));
      const std::string property = StringOr(c, "property");
      if (property.empty()) throw ArgumentException("Animation clip: a curve needs a property");
      // When two entries share a target, the later one wins. An entry without keys makes an empty
      // curve, which removes an earlier one for that target.
      SetCurve(StringOr(c, "path"), StringOr(c, "type", "Transform"), property, std::move(curve));
    }
  }
  std::vector<AnimationEvent> events;
  if (auto it = doc.FindMember("events"); it != doc.MemberEnd()) {
    if (!it->value.IsArray()) throw ArgumentException("Animation clip: events must be an array");
    for (const rapidjson::Value& e : it->value.GetArray()) {
      if (!e.IsObject()) throw ArgumentException("Animation clip: an event must be an object");
      AnimationEvent event;
      event.time = NumberOr(e, "time", 0.0f);
      event.functionName = StringOr(e, "functionName");
      event.stringParameter = StringOr(e, "stringParameter");
      event.floatParameter = NumberOr(e, "floatParameter", 0.0f);
      event.intParameter = static_cast<int>(NumberOr(e, "intParameter", 0.0f));
      // Names a top-level asset reference of the record ({"$asset": ...}).
      const std::string objectKey = StringOr(e, "objectReferenceParameter");
      if (!objectKey.empty()) event.objectReferenceParameter = GetReference(objectKey);
      events.push_back(std::move(event));
    }
  }
  // Called even when the JSON has no events, so earlier ones are dropped, and the file may list
  // its events in any order.
  SetEvents(std::move(events));
}

}  // namespace engine
