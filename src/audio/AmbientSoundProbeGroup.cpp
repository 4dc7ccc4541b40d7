/*
 * Measures how much of a set of probe points the listener can see and turns that into muffling of
 * the registered sources. Update may schedule one batch of rays, and LateUpdate collects it,
 * recomputes the levels and eases the values sent to the sources. The groups take turns through
 * one shared state: a group claims groupDoingRaycast, walks its probes over as many frames as it
 * needs and then gives the claim up. The same state names the most visible obstruction group,
 * which influences the levels of the others. A batch's arrays must outlive its job, so they are
 * freed only after Complete.
 */
#include "audio/AmbientSoundProbeGroup.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "audio/AudioManager.h"
#include "core/Exceptions.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Exceptions.h"
#include "engine/core/Time.h"
#include "engine/math/Mathf.h"
#include "ui/TweenFields.h"

namespace kx {

namespace {

struct SharedState {
  engine::Ref<AmbientSoundProbeGroup> highestVisibilityGroup;
  engine::Ref<AmbientSoundProbeGroup> groupDoingRaycast;
  int lastRaycastFrame = 0;
};

// The state is built on the first call, so it does not depend on the order in which static objects
// of different files are initialized.
SharedState& Shared() {
  static SharedState state;
  return state;
}

}  // namespace

// --- RaycastJobData ---

void AmbientSoundProbeGroup::RaycastJobData::Prepare(int offset, int count) {
  // The three arrays run in parallel with one slot per ray, and slot i stands for probe offset +
  // i. ScheduleRaycastJob calls Destroy first, so that arrays of an earlier batch are not
  // overwritten while still allocated.
  commands = engine::NativeArray<engine::RaycastCommand>(count);
  results = engine::NativeArray<engine::RaycastHit>(count);
  distances = engine::NativeArray<float>(count);
  m_SrcOffset = offset;
  m_Count = count;
}

void AmbientSoundProbeGroup::RaycastJobData::Commit() {
  // From here until Complete the job reads commands and writes results, so neither array may be
  // disposed or changed in between.
  m_JobHandle = engine::RaycastCommand::ScheduleBatch(commands, results, 1);
  m_HasScheduledJob = true;
}

void AmbientSoundProbeGroup::RaycastJobData::Complete() {
  m_JobHandle.Complete();
  m_HasScheduledJob = false;
}

void AmbientSoundProbeGroup::RaycastJobData::Destroy() {
  // A job still in flight is waited for before its arrays go away. The IsCreated checks let this
  // run on a batch that was never prepared or is already freed, which OnDisable and
  // ScheduleRaycastJob depend on.
  if (m_HasScheduledJob) Complete();
  if (commands.IsCreated()) commands.Dispose();
  if (results.IsCreated()) results.Dispose();
  if (distances.IsCreated()) distances.Dispose();
  m_SrcOffset = 0;
  m_Count = 0;
}

// --- AmbientSoundProbeGroup ---

// A clone takes the scene's settings, never another group's batch, sources or levels.
AmbientSoundProbeGroup::AmbientSoundProbeGroup(const AmbientSoundProbeGroup& other)
    : engine::Component(other),
      layerMask(other.layerMask),
      probeType(other.probeType),
      probePositions(other.probePositions),
      autoFullVisibleCountThreshold(other.autoFullVisibleCountThreshold),
      fullVisibleCountThreshold(other.fullVisibleCountThreshold) {}

void AmbientSoundProbeGroup::Register() {
  engine::ComponentRegistry::Register<AmbientSoundProbeGroup>()
      .Field("layerMask", &AmbientSoundProbeGroup::layerMask)
      .Field("probeType", &AmbientSoundProbeGroup::probeType)
      .Field("probePositions", engine::ComponentFieldKind::Custom,
             [](AmbientSoundProbeGroup& self, const engine::FieldValue& v) {
               std::vector<engine::Vector3> positions = fields::Vector3s(v);
               if (positions.size() > kMaxProbes) {
                 throw engine::ArgumentException(fmt::format("'probePositions' holds more than {0} probes", kMaxProbes));
               }
               self.probePositions = std::move(positions);
             })
      .Field("autoFullVisibleCountThreshold", &AmbientSoundProbeGroup::autoFullVisibleCountThreshold)
      .Field("fullVisibleCountThreshold", &AmbientSoundProbeGroup::fullVisibleCountThreshold);
}

AmbientSoundProbeGroup* AmbientSoundProbeGroup::HighestVisibilityGroup() { return Shared().highestVisibilityGroup.Get(); }
AmbientSoundProbeGroup* AmbientSoundProbeGroup::GroupDoingRaycast() { return Shared().groupDoingRaycast.Get(); }
int AmbientSoundProbeGroup::LastRaycastFrame() { return Shared().lastRaycastFrame; }

void AmbientSoundProbeGroup::ResetForTests() {
  // The numbers below repeat the initial values in the class definition; change both together.
  Shared() = SharedState{};
  globalObstructionThreshold = 0.8f;
  maxInterpolateSpeed = 1.0f;
  maxRaycastNumPerFrame = 6;
}

void AmbientSoundProbeGroup::AddAudioSources(const std::vector<AudioSourceRef>& audioSources) {
  for (const AudioSourceRef& source : audioSources) {
    if (source == nullptr) continue;  // an entry that got no source
    // A source is kept once however often it is added, so one removal is enough to take it out.
    if (std::find(m_AudioSources.begin(), m_AudioSources.end(), source) == m_AudioSources.end()) {
      m_AudioSources.push_back(source);
    }
  }
}

void AmbientSoundProbeGroup::RemoveAudioSources(const std::vector<AudioSourceRef>& audioSources) {
  for (const AudioSourceRef& source : audioSources) {
    // The levels go back to zero because a source that leaves gets no further updates from this
    // group and would otherwise keep its last muffling.
    if (source) source->SetObstructionAndOcclusion(0.0f, 0.0f);
    m_AudioSources.erase(std::remove(m_AudioSources.begin(), m_AudioSources.end(), source), m_AudioSources.end());
  }
}

void AmbientSoundProbeGroup::CheckAudioSources(const std::vector<AudioSourceRef>* audioSources) {
  if (audioSources == nullptr) throw ArgumentNullException("Value cannot be null.", "audioSources");
  for (std::size_t i = 0; i < audioSources->size(); ++i) {
    if ((*audioSources)[i] == nullptr) {
      throw ArgumentException(fmt::format("Audio Source Object [{0}] == NULL", i), std::to_string(i));
    }
  }
}

void AmbientSoundProbeGroup::OnEnable() {
  // The threshold is the divisor in CompleteRaycastJob, so it must not be zero: with 8 probes it
  // becomes 8, with none it becomes 1. The result is written to the field, so a later enable finds
  // a positive value and keeps it.
  if (fullVisibleCountThreshold <= 0) fullVisibleCountThreshold = std::max(1, ProbeCount());
  // New slots start as not visible. When the size still matches, the results from before the group
  // was disabled are kept.
  if (m_Visibilities.size() != probePositions.size()) m_Visibilities.assign(probePositions.size(), false);
  m_RaycastIndex = 0;
}

void AmbientSoundProbeGroup::OnDisable() {
  SharedState& s = Shared();
  // Refs of this group may already read null while it is torn down: compare by identity.
  if (s.highestVisibilityGroup.GetHandle() == GetHandle()) {
    s.highestVisibilityGroup.Reset();
  }
  if (s.groupDoingRaycast.GetHandle() == GetHandle()) {
    s.groupDoingRaycast.Reset();
  }
  m_RaycastIndex = 0;
  // Waits for a batch scheduled in this frame, whose LateUpdate may no longer come.
  m_RaycastJobData.Destroy();
}

void AmbientSoundProbeGroup::Update() { TryScheduleRaycastJob(); }

void AmbientSoundProbeGroup::TryScheduleRaycastJob() {
  SharedState& s = Shared();
  if (s.groupDoingRaycast.Get() == nullptr && ProbeCount() > 0) {
    s.groupDoingRaycast = this;
    m_RaycastIndex = 0;
  }
  if (s.groupDoingRaycast.Get() != this) return;
  const int frame = engine::Time::FrameCount();
  // One batch per frame for all groups together. If group A finishes its probes and gives up the
  // claim, group B, updating later in the same frame, can take the claim but stops here and casts
  // in the next frame.
  if (s.lastRaycastFrame == frame) return;
  s.lastRaycastFrame = frame;

  const int offset = m_RaycastIndex;
  // With 8 probes and a budget of 6 the first batch covers probes 0 to 5 and the second, from
  // offset 6, takes min(6, 2) = 2. The lower bound keeps the array size from going negative if the
  // probe list shrank below the offset.
  const int count = std::max(0, std::min(maxRaycastNumPerFrame, ProbeCount() - offset));
  ScheduleRaycastJob(offset, count);
  m_RaycastIndex += count;
  if (m_RaycastIndex >= ProbeCount()) {
    s.groupDoingRaycast.Reset();
    m_RaycastIndex = 0;
  }
}

void AmbientSoundProbeGroup::ScheduleRaycastJob(int offset, int count) {
  engine::Vector3 listener;
  // Without a listener there is no ray origin, so nothing is scheduled and the probes of this
  // batch keep their last visibility.
  if (!AudioManager::GetDefaultListenerPosition(listener)) return;
  // A batch left over (scheduled, never completed) is finished and freed before a new one.
  m_RaycastJobData.Destroy();
  m_RaycastJobData.Prepare(offset, count);
  for (int i = 0; i < count; ++i) {
    const engine::Vector3 vector = probePositions[static_cast<std::size_t>(offset + i)] - listener;
    const float distance = vector.Magnitude();
    m_RaycastJobData.distances[i] = distance;
    // A listener standing exactly on a probe gives distance 0; dividing by it would yield NaN, so
    // the direction is zero instead.
    const engine::Vector3 direction = distance > 0.0f ? vector / distance : engine::Vector3::Zero();
    m_RaycastJobData.commands[i] = engine::RaycastCommand(listener, direction, distance, layerMask, 1);
  }
  m_RaycastJobData.Commit();
}

void AmbientSoundProbeGroup::LateUpdate() {
  // Only a frame in which this group cast has a batch to collect. The two steps after it run
  // regardless, so the easing goes on while other groups hold the claim.
  if (m_RaycastJobData.hasScheduledJob()) CompleteRaycastJob();
  RecalculateObstructionAndOcclusion();
  RefreshAudioSourceSettings();
}

void AmbientSoundProbeGroup::CompleteRaycastJob() {
  m_RaycastJobData.Complete();
  const int offset = m_RaycastJobData.srcOffset();
  for (int i = 0; i < m_RaycastJobData.count(); ++i) {
    const engine::RaycastHit& hit = m_RaycastJobData.results[i];
    // The ray is as long as the distance to its probe, so a hit within that distance means
    // something stands in between.
    const bool visible = !hit.HasHit() || hit.distance > m_RaycastJobData.distances[i];
    const auto slot = static_cast<std::size_t>(offset + i);
    // m_Visibilities is sized in OnEnable, so a probe added later can have no slot yet.
    if (slot < m_Visibilities.size()) m_Visibilities[slot] = visible;
  }
  // Counts over all probes, not just this batch. With a threshold of 4, 3 visible probes give
  // 0.75, and 6 give 1.5, clamped to 1.
  const auto visibleCount = std::count(m_Visibilities.begin(), m_Visibilities.end(), true);
  m_VisibilePercent =
      engine::Mathf::Clamp01(static_cast<float>(visibleCount) / static_cast<float>(fullVisibleCountThreshold));
  m_RaycastJobData.Destroy();
}

void AmbientSoundProbeGroup::RecalculateObstructionAndOcclusion() {
  SharedState& s = Shared();
  if (probeType == AmbientSoundProbeType::Occlusion) {
    m_OcclusionLevel = 1.0f - m_VisibilePercent;
  } else {
    m_OcclusionLevel = 0.0f;
    AmbientSoundProbeGroup* highest = s.highestVisibilityGroup.Get();
    // A tie does not take the place over, so two equally visible groups do not swap it back and
    // forth each frame.
    if (highest == nullptr || highest->m_VisibilePercent < m_VisibilePercent) s.highestVisibilityGroup = this;
  }
  AmbientSoundProbeGroup* highest = s.highestVisibilityGroup.Get();
  if (highest == nullptr) {
    m_ObstructionLevel = 0.0f;
  } else if (highest != this && highest->m_VisibilePercent > globalObstructionThreshold) {
    m_ObstructionLevel = highest->m_VisibilePercent;
  } else {
    m_ObstructionLevel = 1.0f - m_VisibilePercent;
  }
}

void AmbientSoundProbeGroup::RefreshAudioSourceSettings() {
  // The step scales with frame time: at speed 1 and 60 frames a second it is about 0.017, so going
  // from 0 to 1 takes about a second.
  const float step = engine::Time::SmoothDeltaTime() * maxInterpolateSpeed;
  m_LerpedObstructionLevel = engine::Mathf::MoveTowards(m_LerpedObstructionLevel, m_ObstructionLevel, step);
  m_LerpedOcclusionLevel = engine::Mathf::MoveTowards(m_LerpedOcclusionLevel, m_OcclusionLevel, step);
  for (const AudioSourceRef& source : m_AudioSources) {
    source->SetObstructionAndOcclusion(m_LerpedObstructionLevel, m_LerpedOcclusionLevel);
  }
}

}  // namespace kx
