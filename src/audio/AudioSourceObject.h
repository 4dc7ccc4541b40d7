#pragma once
// One virtual sound-engine object: a 64-bit id with the top bit set, registered with the engine and
// placed at a fixed position, at several positions, or on a followed transform. Sources are made,
// stepped and recycled by the audio manager; their owners hand them back with Release() and must
// not use them afterwards (a released source may be handed to someone else).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace kx {

class AudioSourceObject {
 public:
  struct AudioTarget {
    bool hasTransform = false;
    engine::Ref<engine::Transform> transform;
    engine::Vector3 position = engine::Vector3::Zero();
    engine::Vector3 forward = engine::Vector3::Forward();
    engine::Vector3 up = engine::Vector3::Up();

    void Clear();
    void SetTransform(engine::Transform* target);
    void SetPosition(const engine::Vector3& position);
    void SetPosition(const engine::Vector3& position, const engine::Vector3& forward, const engine::Vector3& up);
    // The followed transform's current placement while it lives, else the stored vectors.
    void GetPosition(engine::Vector3& position, engine::Vector3& forward, engine::Vector3& up) const;
    bool IsValid() const;
  };

  explicit AudioSourceObject(bool isGlobal = false) : m_IsGlobal(isGlobal) {}

  std::uint64_t ID() const { return m_SoundObjectID; }
  bool Expired() const { return m_Expired; }
  bool IsGlobal() const { return m_IsGlobal; }
  bool IsMultiPositions() const { return m_IsMultiPositions; }
  const AudioTarget& Target() const { return target; }

  // A fresh id from the manager, registered with the engine.
  void Init();
  void Release();
  void FollowTransform(engine::Transform* transformTarget);
  void SetPosition(const engine::Vector3& position, const engine::Quaternion& rotation);
  void UpdatePosition();

  void PostEvent(std::uint32_t eventID);
  void StopAll();
  void SetRTPC(std::uint32_t rtpcID, float value);
  void GetRTPC(std::uint32_t rtpcID, float& value);
  void ResetRTPC(std::uint32_t rtpcID);
  void SetSwtich(std::uint32_t switchGroupID, std::uint32_t switchStateID);
  void GetSwitch(std::uint32_t switchGroupID, std::uint32_t& switchStateID);

  // The manager's per-frame step: a source following a transform that is gone expires; one
  // following a live transform sends its placement.
  void Update();
  // Unregisters the id (when valid) and clears the target; Destroy is the same.
  void Reset();
  void Destroy() { Reset(); }

 private:
  std::uint64_t m_SoundObjectID = ~std::uint64_t{0};
  bool m_IsGlobal = false;
  bool m_Expired = false;
  bool m_IsMultiPositions = false;
  AudioTarget target;
};

using AudioSourceRef = std::shared_ptr<AudioSourceObject>;

}  // namespace kx
