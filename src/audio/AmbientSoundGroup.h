#pragma once
// A level's ambient sounds: while enabled, one audio source per entry (at one position, at several
// positions, or over an area) plays that entry's looping event; a probe group, when set, muffles
// them. The field values come from the scene.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/AmbientSoundProbeGroup.h"
#include "audio/AudioSourceObject.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace kx {

enum class AmbientSoundPositionMode : std::uint8_t { Single = 0, Multiple = 1, Area = 2 };

struct AmbientSoundTransform {
  AmbientSoundPositionMode positionMode = AmbientSoundPositionMode::Single;
  engine::Vector3 position = engine::Vector3::Zero();
  engine::Quaternion rotation = engine::Quaternion::Identity();
  std::optional<std::vector<engine::Vector3>> positionArray;
  std::optional<std::vector<engine::Quaternion>> rotationArray;
};

// Data only: nothing reads it.
class AmbientSound : public engine::Component {
  KX_COMPONENT(AmbientSound)
 public:
  AmbientSoundPositionMode positionMode = AmbientSoundPositionMode::Single;
  bool applyOffset = false;
  engine::Vector3 positionOffset = engine::Vector3::Zero();
  int eventID = 0;
  std::array<std::uint8_t, 16> valueGuid{};

  static void Register();  // its fields, for the scenes
};

class AmbientSoundGroup : public engine::Component {
  KX_COMPONENT(AmbientSoundGroup)
 public:
  float transitionDuration = 1.0f;  // fade-out seconds when the group stops
  bool needPrepareEvent = true;
  std::string soundBankName;
  std::optional<std::vector<AmbientSoundTransform>> soundTransforms;
  std::optional<std::vector<std::uint32_t>> eventIDs;
  engine::Ref<AmbientSoundProbeGroup> probeGroup;

  // Most entries a scene may give one group: each is an engine object with its own event.
  static constexpr std::size_t kMaxEntries = 1024;
  // Most positions one entry may spread its source over (the engine's position count is 16 bits).
  static constexpr std::size_t kMaxPositions = 65535;

  AmbientSoundGroup() = default;
  AmbientSoundGroup(const AmbientSoundGroup& other);  // the settings only, never the live sources

  // Its fields, for the scenes: see the .cpp for how a scene writes the entries and event ids.
  static void Register();

  // The sources while enabled; a slot stays empty for an entry of an unknown position mode.
  const std::optional<std::vector<AudioSourceRef>>& AudioSrcInstances() const { return m_AudioSrcInstances; }
  AmbientSoundProbeGroup* RegisteredProbeGroup() const { return m_RegisteredProbeGroup.Get(); }

  void OnEnable() override;
  void OnDisable() override;

 private:
  std::optional<std::vector<AudioSourceRef>> m_AudioSrcInstances;
  engine::Ref<AmbientSoundProbeGroup> m_RegisteredProbeGroup;
};

}  // namespace kx
