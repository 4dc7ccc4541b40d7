#pragma once
// Probe points that muffle ambient sounds the listener cannot see: the group casts rays from the
// listener to its probes in small batches (engine raycast jobs scheduled in the frame's step and
// completed in its late step), turns the share of visible probes into obstruction and occlusion
// levels, eases them and sends them to the audio sources registered with it. All groups share one
// budget of rays per frame, and one group casts at a time.

#include <cstdint>
#include <vector>

#include "audio/AudioSourceObject.h"
#include "engine/core/Component.h"
#include "engine/core/JobHandle.h"
#include "engine/core/NativeArray.h"
#include "engine/core/Ref.h"
#include "engine/math/Vector3.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RaycastCommand.h"
#include "engine/physics/RaycastHit.h"

namespace kx {

enum class AmbientSoundProbeType : std::uint8_t { Obstruction = 0, Occlusion = 1 };

class AmbientSoundProbeGroup : public engine::Component {
  KX_COMPONENT(AmbientSoundProbeGroup)
 public:
  // One batch of rays in flight between the frame's step and its late step.
  struct RaycastJobData {
    int srcOffset() const { return m_SrcOffset; }
    int count() const { return m_Count; }
    bool hasScheduledJob() const { return m_HasScheduledJob; }

    engine::NativeArray<engine::RaycastCommand> commands;
    engine::NativeArray<engine::RaycastHit> results;
    engine::NativeArray<float> distances;

    void Prepare(int offset, int count);
    void Commit();
    void Complete();
    void Destroy();

   private:
    int m_SrcOffset = 0;
    int m_Count = 0;
    engine::JobHandle m_JobHandle;
    bool m_HasScheduledJob = false;
  };

  // Shared by every group.
  static inline float globalObstructionThreshold = 0.8f;
  static inline float maxInterpolateSpeed = 1.0f;
  static inline int maxRaycastNumPerFrame = 6;

  std::int32_t layerMask = engine::Physics::kAllLayers;
  AmbientSoundProbeType probeType = AmbientSoundProbeType::Obstruction;
  std::vector<engine::Vector3> probePositions;
  bool autoFullVisibleCountThreshold = false;  // not used
  int fullVisibleCountThreshold = -1;          // 0 or less: every probe (fixed on enable)

  // Most probe points a scene may give one group; all groups share a few rays a frame.
  static constexpr std::size_t kMaxProbes = 4096;

  AmbientSoundProbeGroup() = default;
  AmbientSoundProbeGroup(const AmbientSoundProbeGroup& other);

  // Its fields, for the scenes; probePositions as [{"value": [x, y, z]}, ...].
  static void Register();

  void AddAudioSources(const std::vector<AudioSourceRef>& audioSources);
  void RemoveAudioSources(const std::vector<AudioSourceRef>& audioSources);
  // ArgumentNullException for a missing array; ArgumentException naming the first missing element.
  static void CheckAudioSources(const std::vector<AudioSourceRef>* audioSources);

  static AmbientSoundProbeGroup* HighestVisibilityGroup();
  static AmbientSoundProbeGroup* GroupDoingRaycast();
  static int LastRaycastFrame();
  static void ResetForTests();  // the shared fields back to their start values

  const std::vector<bool>& Visibilities() const { return m_Visibilities; }
  int RaycastIndex() const { return m_RaycastIndex; }
  float VisibilePercent() const { return m_VisibilePercent; }
  float ObstructionLevel() const { return m_ObstructionLevel; }
  float OcclusionLevel() const { return m_OcclusionLevel; }
  float LerpedObstructionLevel() const { return m_LerpedObstructionLevel; }
  float LerpedOcclusionLevel() const { return m_LerpedOcclusionLevel; }
  const RaycastJobData& JobData() const { return m_RaycastJobData; }
  const std::vector<AudioSourceRef>& AudioSources() const { return m_AudioSources; }

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void LateUpdate() override;

 private:
  void TryScheduleRaycastJob();
  void ScheduleRaycastJob(int offset, int count);
  void CompleteRaycastJob();
  void RecalculateObstructionAndOcclusion();
  void RefreshAudioSourceSettings();
  int ProbeCount() const { return static_cast<int>(probePositions.size()); }

  std::vector<bool> m_Visibilities;
  int m_RaycastIndex = 0;
  std::vector<AudioSourceRef> m_AudioSources;  // a set, kept in the order added
  float m_VisibilePercent = 0.0f;
  float m_ObstructionLevel = 0.0f;
  float m_OcclusionLevel = 0.0f;
  float m_LerpedObstructionLevel = 0.0f;
  float m_LerpedOcclusionLevel = 0.0f;
  RaycastJobData m_RaycastJobData;
};

}  // namespace kx
