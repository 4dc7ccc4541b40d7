#pragma once
// An animation clip: curves that drive properties of an object hierarchy over time, plus events that
// call a method by name at a point of the timeline. It is an asset (a data asset, so a bundle loads
// it from its JSON form, docs/bundle-format.md) shared by every animator and animation that plays it.
//
// A curve binds a path relative to the animated object ("" is the object itself, "arm/hand" a
// descendant), a target type and a property:
//   type "Transform" (the default): localPosition.x|y|z, localScale.x|y|z, localEulerAngles.x|y|z
//   type "GameObject": m_IsActive (active while the value is above 0.5)
//   a component class name: m_Enabled, a number field ("alpha"), or one channel of a vector or
//   colour field ("color.r", "color.a", "offset.y") set through the component registry.

#include <string>
#include <string_view>
#include <vector>

#include "engine/math/AnimationCurve.h"
#include "engine/assets/DataAsset.h"
#include "engine/core/Ref.h"

namespace engine {

class GameObject;

struct AnimationEvent {
  float time = 0.0f;
  std::string functionName;
  std::string stringParameter;
  float floatParameter = 0.0f;
  int intParameter = 0;
  Ref<Object> objectReferenceParameter;
};

struct AnimationCurveBinding {
  std::string path;
  std::string type = "Transform";
  std::string propertyName;
  AnimationCurve curve;
};

// Property values gathered from one or more clips with weights, then written to a hierarchy. A
// property that only some clips drive takes the weighted mean of those that do.
class AnimationPose {
 public:
  void Add(const AnimationCurveBinding& binding, float value, float weight);
  void Clear() { m_entries.clear(); }
  bool IsEmpty() const { return m_entries.empty(); }
  // Targets that cannot be found are skipped; a property the target lacks is skipped too.
  void Apply(GameObject* root) const;

 private:
  struct Entry {
    const AnimationCurveBinding* binding;
    float sum;
    float weight;
  };
  std::vector<Entry> m_entries;
};

class AnimationClip : public DataAsset {
  KX_DATA_ASSET(AnimationClip, DataAsset)

  AnimationClip() = default;
  explicit AnimationClip(std::string name) { SetName(std::move(name)); }

  // The set length, or else the time of the last key of any curve.
  float GetLength() const;
  void SetLength(float seconds) { m_length = seconds; }  // a negative length: from the curves again
  float GetFrameRate() const { return m_frameRate; }
  void SetFrameRate(float fps) { m_frameRate = fps; }
  WrapMode GetWrapMode() const { return m_wrapMode; }
  void SetWrapMode(WrapMode mode) { m_wrapMode = mode; }
  bool IsLooping() const { return m_wrapMode == WrapMode::Loop || m_wrapMode == WrapMode::PingPong; }
  // Legacy clips are for the Animation component; the animator plays either kind.
  bool IsLegacy() const { return m_legacy; }
  void SetLegacy(bool legacy) { m_legacy = legacy; }
  bool IsEmpty() const { return m_curves.empty(); }

  // Events in time order (events of equal time keep the order they were added in).
  const std::vector<AnimationEvent>& GetEvents() const { return m_events; }
  void SetEvents(std::vector<AnimationEvent> events);
  void AddEvent(AnimationEvent event);

  // Adds or replaces the curve of (path, type, property); an empty curve removes it.
  void SetCurve(std::string relativePath, std::string type, std::string propertyName, AnimationCurve curve);
  void ClearCurves() { m_curves.clear(); }
  const std::vector<AnimationCurveBinding>& GetCurveBindings() const { return m_curves; }

  // Every curve evaluated at `time` (seconds along the clip, not wrapped) into the pose.
  void Sample(float time, float weight, AnimationPose& pose) const;
  // Samples at `time` and writes the result to `root` and its descendants.
  void SampleAnimation(GameObject* root, float time) const;

  // The events met when play moves from `from` to `to` (seconds along the clip, unwrapped; `to` may
  // lie before `from` when playing backwards), in the order met. The start point itself counts only
  // with includeStart, so consecutive steps report each event once; a step that does not move
  // meets nothing. A looping clip meets its events
  // once per pass; a clip that does not loop meets those within its length only.
  void CollectEvents(double from, double to, bool includeStart, bool loop,
                     std::vector<const AnimationEvent*>& out) const;

 protected:
  // Reads the JSON form when there is one.
  void Awake() override;

 private:
  std::vector<AnimationCurveBinding> m_curves;
  std::vector<AnimationEvent> m_events;
  float m_length = -1.0f;
  float m_frameRate = 60.0f;
  WrapMode m_wrapMode = WrapMode::Default;
  bool m_legacy = false;
};

// Parses a wrap mode written as its name ("Loop", "PingPong", "Once", "Clamp", "ClampForever",
// "Default") or its number; ArgumentException otherwise.
WrapMode ParseWrapMode(std::string_view text);

}  // namespace engine
