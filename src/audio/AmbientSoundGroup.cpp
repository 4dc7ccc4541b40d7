#include "audio/AmbientSoundGroup.h"

#include "audio/AudioManager.h"
#include "core/Logger.h"

namespace kx {

AmbientSoundGroup::AmbientSoundGroup(const AmbientSoundGroup& other)
    : engine::Component(other),
      transitionDuration(other.transitionDuration),
      needPrepareEvent(other.needPrepareEvent),
      soundBankName(other.soundBankName),
      soundTransforms(other.soundTransforms),
      eventIDs(other.eventIDs),
      probeGroup(other.probeGroup) {}

void AmbientSoundGroup::OnEnable() {
  if (!soundTransforms || !eventIDs || soundTransforms->size() != eventIDs->size() || eventIDs->empty()) return;
  // Before the audio manager runs there is no engine to play on: the group stays silent.
  if (!AudioManager::Initialized()) {
    Logger::LogWarning(std::string("AmbientSoundGroup enabled before the audio manager is initialized: no sound"),
                       this);
    return;
  }
  if (!soundBankName.empty()) AudioManager::LoadBank(soundBankName);
  if (needPrepareEvent) AudioManager::LoadEventMedia(*eventIDs);

  m_AudioSrcInstances.emplace(eventIDs->size());
  std::vector<AudioSourceRef>& sources = *m_AudioSrcInstances;
  for (std::size_t i = 0; i < soundTransforms->size(); ++i) {
    const AmbientSoundTransform& t = (*soundTransforms)[i];
    AudioSourceRef source;
    switch (t.positionMode) {
      case AmbientSoundPositionMode::Area:
        source = AudioManager::CreateAreaAudioSourceAt(t.positionArray, t.rotationArray);
        break;
      case AmbientSoundPositionMode::Multiple:
        source = AudioManager::CreateMultiPositionsAudioSourceAt(t.positionArray, t.rotationArray);
        break;
      case AmbientSoundPositionMode::Single:
        source = AudioManager::CreateAudioSourceAt(t.position, t.rotation);
        break;
    }
    if (!source) continue;
    source->PostEvent((*eventIDs)[i]);
    sources[i] = std::move(source);
  }

  if (AmbientSoundProbeGroup* group = probeGroup.Get()) {
    m_RegisteredProbeGroup = group;
    group->AddAudioSources(sources);
  }
}

void AmbientSoundGroup::OnDisable() {
  if (!m_AudioSrcInstances) return;
  if (!soundBankName.empty()) AudioManager::UnloadBank(soundBankName);
  std::vector<AudioSourceRef>& sources = *m_AudioSrcInstances;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (!sources[i]) continue;  // an entry of an unknown position mode has no source
    const std::uint32_t eventID = eventIDs && i < eventIDs->size() ? (*eventIDs)[i] : 0;
    sources[i]->StopEvent(eventID, transitionDuration, CurveInterpolation::Linear);
    sources[i]->Release();
  }
  if (needPrepareEvent && eventIDs) AudioManager::UnloadEventMedia(*eventIDs);
  if (AmbientSoundProbeGroup* group = m_RegisteredProbeGroup.Get()) group->RemoveAudioSources(sources);
  m_RegisteredProbeGroup.Reset();
  m_AudioSrcInstances.reset();
}

}  // namespace kx
