/*
 * Gives one engine sound object its identity, placement and controls. Init obtains and registers
 * an id, the placement methods fill the target and send it to the engine, and the event, parameter
 * and switch calls all address that id. Update, stepped from outside, resends a followed placement
 * and marks the source expired once its transform is gone. Release only marks as well; Reset is
 * what unregisters the id, so a source must go through Reset before Init is called on it again.
 */
#include "audio/AudioSourceObject.h"

#include <fmt/format.h>

#include "audio/AudioManager.h"
#include "audio/SoundKitAPIExport.h"
#include "core/Exceptions.h"
#include "core/Logger.h"
#include "native/sound/Result.h"

namespace kx {

namespace {

using native::sound::Result;
using native::sound::ResultName;

// Engine results are reported only while the engine runs.
void LogFailure(Result r, std::string_view format) {
  // The format is parsed at run time, so a malformed one throws here instead of failing to
  // compile. It receives one argument, the result's name, as {0}.
  if (r == Result::Success || !SoundKitAPIExport::IsEngineRunning()) return;
  Logger::Log(fmt::format(fmt::runtime(format), ResultName(r)));
}

}  // namespace

// --- AudioTarget ---

void AudioSourceObject::AudioTarget::Clear() {
  // A cleared target counts as a fixed placement at the origin, which IsValid accepts, so clearing
  // alone never makes a source expire.
  hasTransform = false;
  transform.Reset();
  position = engine::Vector3::Zero();
  forward = engine::Vector3::Forward();
  up = engine::Vector3::Up();
}

void AudioSourceObject::AudioTarget::SetTransform(engine::Transform* target) {
  // The flag is kept beside the reference because an empty reference alone could not tell a source
  // that never followed anything from one whose transform has been destroyed. The target is
  // dereferenced here, so the caller must have checked it.
  hasTransform = true;
  transform = target;
  position = target->GetPosition();
  forward = target->GetForward();
  up = target->GetUp();
}

void AudioSourceObject::AudioTarget::SetPosition(const engine::Vector3& p) {
  SetPosition(p, engine::Vector3::Forward(), engine::Vector3::Up());
}

void AudioSourceObject::AudioTarget::SetPosition(const engine::Vector3& p, const engine::Vector3& f,
                                                 const engine::Vector3& u) {
  hasTransform = false;
  transform.Reset();
  position = p;
  forward = f;
  up = u;
}

void AudioSourceObject::AudioTarget::GetPosition(engine::Vector3& p, engine::Vector3& f, engine::Vector3& u) const {
  if (hasTransform) {
    if (engine::Transform* t = transform.Get()) {
      p = t->GetPosition();
      f = t->GetForward();
      u = t->GetUp();
      return;
    }
  }
  // For a lost transform these are the vectors stored when following began, not the last ones
  // sent, because GetPosition does not write the live placement back.
  p = position;
  f = forward;
  u = up;
}

bool AudioSourceObject::AudioTarget::IsValid() const { return !hasTransform || transform.Get() != nullptr; }

// --- AudioSourceObject ---

void AudioSourceObject::Init() {
  // Clears what Reset leaves standing, so a recycled source can be moved again and is not taken
  // for expired. The old id is overwritten without being unregistered; that is the job of Reset
  // beforehand.
  m_Expired = false;
  m_IsMultiPositions = false;
  m_SoundObjectID = AudioManager::AllocSoundObjectID();
  SoundKitAPIExport::RegisterGameObj(m_SoundObjectID);
}

void AudioSourceObject::Release() {
  if (m_IsGlobal) {
    Logger::LogError(std::string("Release a global audio source is not allowed."));
    return;
  }
  // Nothing is stopped or unregistered here; the id stays known to the engine until Reset.
  m_Expired = true;
}

void AudioSourceObject::FollowTransform(engine::Transform* transformTarget) {
  if (m_IsGlobal) {
    Logger::LogError(std::string("FollowTransform() on a global audio source is not allowed."));
    return;
  }
  if (m_IsMultiPositions) {
    Logger::LogError(std::string("FollowTransform() on a multiple positions audio source is not allowed."));
    return;
  }
  // Covers a null pointer as well as a transform that has already been destroyed. Either way the
  // previous target stays in force.
  if (!engine::Object::IsAlive(transformTarget)) {
    Logger::LogWarning(std::string("AudioSourceObject::FollowTransform(null)"));
    return;
  }
  target.Clear();
  target.SetTransform(transformTarget);
  // Sent at once rather than at the next Update, so an event posted straight afterwards already
  // starts from the new place.
  UpdatePosition();
}

void AudioSourceObject::SetPosition(const engine::Vector3& position, const engine::Quaternion& rotation) {
  if (m_IsGlobal) {
    Logger::LogError(std::string("SetPosition() on a global audio source is not allowed."));
    return;
  }
  if (m_IsMultiPositions) {
    Logger::LogError(std::string("SetPosition() on a multiple positions audio source is not allowed."));
    return;
  }
  target.SetPosition(position, rotation * engine::Vector3::Forward(), rotation * engine::Vector3::Up());
  // A fixed placement has to be sent here, since Update resends only followed transforms.
  UpdatePosition();
}

void AudioSourceObject::UpdatePosition() {
  engine::Vector3 position, forward, up;
  target.GetPosition(position, forward, up);
  SoundKitAPIExport::SetObjectPosition(m_SoundObjectID, position, forward, up);
}

void AudioSourceObject::PostEvent(std::uint32_t eventID) {
  if (eventID == 0) return;
  // A playing id of 0 means that nothing was started. While the engine is down that is expected
  // and stays silent.
  if (SoundKitAPIExport::PostEvent(eventID, m_SoundObjectID) == 0 && SoundKitAPIExport::IsEngineRunning()) {
    Logger::LogError(fmt::format("PostEvent({0}) failed.", eventID));
  }
}

void AudioSourceObject::PlayExternal(std::uint32_t eventID, const std::string& externalFileName, std::uint32_t cookie,
                                     Codec codec) {
  std::vector<native::sound::ExternalSource> sources(1);
  sources[0].cookie = cookie;
  sources[0].fileName = externalFileName;
  sources[0].codecID = static_cast<std::uint32_t>(codec);
  if (SoundKitAPIExport::PostEvent(eventID, m_SoundObjectID, 0, nullptr, nullptr, std::move(sources)) == 0 &&
      SoundKitAPIExport::IsEngineRunning()) {
    Logger::Log(std::string("PostEvent() failed"));
  }
}

void AudioSourceObject::ActOnEvent(std::uint32_t eventID, int action, float transition, CurveInterpolation curve,
                                   std::string_view failure) {
  if (eventID == 0) return;
  // Whole milliseconds, truncated; a negative or huge fade from content stays within an int.
  const double ms = static_cast<double>(transition) * 1000.0;
  // The range is tested before the cast because converting an out-of-range double to int is
  // undefined. Writing the first test as a negation also sends NaN to 0. So 0.25 s gives 250, -1 s
  // gives 0, and 3000000 s, which would be 3000000000 ms, is held at 2147483647.
  const int transitionMs = !(ms > 0.0) ? 0 : ms >= 2147483647.0 ? 2147483647 : static_cast<int>(ms);
  LogFailure(SoundKitAPIExport::ExecuteActionOnEvent(eventID, action, m_SoundObjectID, transitionMs,
                                                     static_cast<int>(curve)),
             failure);
}

void AudioSourceObject::StopEvent(std::uint32_t eventID, float transition, CurveInterpolation curve) {
  // The action numbers 0, 1 and 2 in this and the next two methods are cast unchecked to the
  // engine's action enum, so they must stay in step with it.
  ActOnEvent(eventID, 0, transition, curve, "StopEvent() error {0}");
}

void AudioSourceObject::PauseEvent(std::uint32_t eventID, float transition, CurveInterpolation curve) {
  ActOnEvent(eventID, 1, transition, curve, "PauseEvent() error {0}");
}

void AudioSourceObject::ResumeEvent(std::uint32_t eventID, float transition, CurveInterpolation curve) {
  ActOnEvent(eventID, 2, transition, curve, "ResumeEvent() error {0}");
}

void AudioSourceObject::StopAll() { SoundKitAPIExport::StopAll(m_SoundObjectID); }

void AudioSourceObject::SetRTPC(std::uint32_t rtpcID, float value) {
  LogFailure(SoundKitAPIExport::SetRTPCValue(rtpcID, value, m_SoundObjectID), "SetParameter() error {0}");
}

void AudioSourceObject::GetRTPC(std::uint32_t rtpcID, float& value) {
  // A variable rather than a literal because the call also writes the kind of value back through
  // it; that answer is dropped here.
  int type = 2;  // per object
  LogFailure(SoundKitAPIExport::GetRTPCValue(rtpcID, m_SoundObjectID, 0, value, type), "GetParameter() error {0}");
}

void AudioSourceObject::ResetRTPC(std::uint32_t rtpcID) {
  LogFailure(SoundKitAPIExport::ResetRTPCValue(rtpcID, m_SoundObjectID), "ResetParameter() error {0}");
}

void AudioSourceObject::SetSwtich(std::uint32_t switchGroupID, std::uint32_t switchStateID) {
  LogFailure(SoundKitAPIExport::SetSwitch(switchGroupID, switchStateID, m_SoundObjectID), "SetSwtich() error {0}");
}

void AudioSourceObject::GetSwitch(std::uint32_t switchGroupID, std::uint32_t& switchStateID) {
  LogFailure(SoundKitAPIExport::GetSwitch(switchGroupID, m_SoundObjectID, switchStateID), "GetSwitch() error {0}");
}

void AudioSourceObject::SetObstructionAndOcclusion(float obstructionLevel, float occlusionLevel) {
  LogFailure(SoundKitAPIExport::SetObjectObstructionAndOcclusion(m_SoundObjectID, AudioManager::GetDefaultListenerID(),
                                                                 obstructionLevel, occlusionLevel),
             "SetObstructionAndOcclusion() error {0}");
}

void AudioSourceObject::SetPositionsMultiSourcesLike(const std::optional<std::vector<engine::Vector3>>& positions,
                                                     const std::optional<std::vector<engine::Quaternion>>& rotations) {
  SetMultiplePositions(positions, rotations, static_cast<int>(native::sound::MultiPositionType::MultiSources));
}

void AudioSourceObject::SetPositionsAreaLike(const std::optional<std::vector<engine::Vector3>>& positions,
                                             const std::optional<std::vector<engine::Quaternion>>& rotations) {
  SetMultiplePositions(positions, rotations, static_cast<int>(native::sound::MultiPositionType::MultiDirections));
}

void AudioSourceObject::SetMultiplePositions(const std::optional<std::vector<engine::Vector3>>& positionArray,
                                             const std::optional<std::vector<engine::Quaternion>>& rotationArray,
                                             int multiPositionType) {
  // Checked before the global and multi-position guards, so bad arrays throw even on a source that
  // would otherwise only log an error and return.
  if (!positionArray || !rotationArray || positionArray->empty() || positionArray->size() != rotationArray->size()) {
    throw ArgumentException("The position and rotation arrays must have the same, non-zero length.");
  }
  // The engine takes a 16-bit count.
  if (positionArray->size() > 0xFFFF) throw ArgumentException("Too many positions for one audio source.");
  if (m_IsGlobal) {
    Logger::LogError(std::string("SetPosition() on a global audio source is not allowed."));
    return;
  }
  if (m_IsMultiPositions) {
    Logger::LogError(std::string("Update positionis of a multiple positions audio source is not allowed."));
    return;
  }
  std::vector<native::sound::ObjectTransform> positions;
  positions.reserve(positionArray->size());
  for (std::size_t i = 0; i < positionArray->size(); ++i) {
    const engine::Quaternion& rotation = (*rotationArray)[i];
    // Entries are paired by index, and each rotation is turned into the forward and up axes that
    // the engine expects.
    positions.push_back({(*positionArray)[i], rotation * engine::Vector3::Forward(), rotation * engine::Vector3::Up()});
  }
  // The narrowing cast loses nothing, as more than 65535 positions were refused above.
  SoundKitAPIExport::SetMultiplePositions(m_SoundObjectID, positions, static_cast<std::uint16_t>(positions.size()),
                                          static_cast<native::sound::MultiPositionType>(multiPositionType));
  // Set whatever the engine answered. From here on FollowTransform, SetPosition and further calls
  // of this method are refused, until Init clears the flag.
  m_IsMultiPositions = true;
}

void AudioSourceObject::Update() {
  // Sending the single target would replace the several positions. Returning this early also means
  // that a transform followed earlier can no longer expire the source; only Release does.
  if (m_IsMultiPositions) return;
  if (!target.IsValid()) {
    m_Expired = true;
    return;
  }
  if (target.hasTransform) UpdatePosition();
}

void AudioSourceObject::Reset() {
  // Makes a second Reset harmless, because the id is invalidated once it has been unregistered.
  // The expired and multi-position flags keep their values until Init.
  if (m_SoundObjectID != AudioManager::INVALID_SOUNDOBJECT_ID) {
    SoundKitAPIExport::UnregisterGameObj(m_SoundObjectID);
    m_SoundObjectID = AudioManager::INVALID_SOUNDOBJECT_ID;
  }
  target.Clear();
}

}  // namespace kx
