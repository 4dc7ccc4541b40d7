#pragma once
// One virtual sound-engine object: a 64-bit id with the top bit set, registered with the engine and
// placed at a fixed position, at several positions, or on a followed transform. Sources are made,
// stepped and recycled by the audio manager; their owners hand them back with Release() and must
// not use them afterwards (a released source may be handed to someone else).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace kx {

enum class CurveInterpolation : int;

// Codecs of external sources.
enum class Codec : std::uint32_t { PCM = 1, ADPCM = 2, VORBIS = 4 };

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
  // Posts the event with one external source in place of the one its bank leaves open.
  void PlayExternal(std::uint32_t eventID, const std::string& externalFileName, std::uint32_t cookie, Codec codec);
  // Act on the event's instances on this source; the transition is in seconds (sent as whole
  // milliseconds). Event 0 sends nothing.
  void StopEvent(std::uint32_t eventID, float transition, CurveInterpolation curveInterpolation);
  void PauseEvent(std::uint32_t eventID, float transition, CurveInterpolation curveInterpolation);
  void ResumeEvent(std::uint32_t eventID, float transition, CurveInterpolation curveInterpolation);
  void StopAll();
  void SetRTPC(std::uint32_t rtpcID, float value);
  void GetRTPC(std::uint32_t rtpcID, float& value);
  void ResetRTPC(std::uint32_t rtpcID);
  void SetSwtich(std::uint32_t switchGroupID, std::uint32_t switchStateID);
  void GetSwitch(std::uint32_t switchGroupID, std::uint32_t& switchStateID);
  // Toward the default listener (INVALID_SOUNDOBJECT_ID while no listener transform is set).
  void SetObstructionAndOcclusion(float obstructionLevel, float occlusionLevel);

  // Several positions, each facing its rotation: heard as several sources, or as one source from
  // several directions. ArgumentException unless both arrays exist with the same, non-zero length.
  // Once a source has several positions it keeps them until it is recycled.
  void SetPositionsMultiSourcesLike(const std::optional<std::vector<engine::Vector3>>& positions,
                                    const std::optional<std::vector<engine::Quaternion>>& rotations);
  void SetPositionsAreaLike(const std::optional<std::vector<engine::Vector3>>& positions,
                            const std::optional<std::vector<engine::Quaternion>>& rotations);
  void SetMultiplePositions(const std::optional<std::vector<engine::Vector3>>& positionArray,
                            const std::optional<std::vector<engine::Quaternion>>& rotationArray,
                            int multiPositionType);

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

  void ActOnEvent(std::uint32_t eventID, int action, float transition, CurveInterpolation curve,
                  std::string_view failure);
};

using AudioSourceRef = std::shared_ptr<AudioSourceObject>;

}  // namespace kx
