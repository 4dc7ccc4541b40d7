/*
 * Feeds scene data into ambient sound components and runs their sources while a group is enabled.
 * Register ties field names to members, and the custom setters turn records into transforms and
 * event ids, throwing before the member is touched when something does not fit. OnEnable pairs
 * soundTransforms and eventIDs by index, makes a source per entry, posts its event and hands the
 * sources to the probe group. OnDisable undoes this from m_AudioSrcInstances, whose presence marks
 * that OnEnable got as far as making sources.
 */
#include "audio/AmbientSoundGroup.h"

#include <cmath>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "audio/AudioManager.h"
#include "core/Logger.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Exceptions.h"

namespace kx {

namespace {

using engine::FieldItem;
using engine::FieldRecordItem;
using engine::FieldValue;

// The numbers of a record member, or none when it is left out.
const std::vector<float>* Numbers(const FieldRecordItem& record, const char* key) {
  const FieldItem* item = record.Find(key);
  // A member that is absent and one written as an empty value both count as left out; a value of
  // another type is refused instead of being ignored.
  if (item == nullptr || std::holds_alternative<std::monostate>(*item)) return nullptr;
  const auto* numbers = std::get_if<std::vector<float>>(item);
  if (numbers == nullptr) throw engine::ArgumentException(fmt::format("'{0}' is not a list of numbers", key));
  return numbers;
}

// A flat list of groups of `width` numbers: [x, y, z, x, y, z, ...] or [x, y, z, w, ...].
const std::vector<float>* Groups(const FieldRecordItem& record, const char* key, std::size_t width) {
  const std::vector<float>* numbers = Numbers(record, key);
  if (numbers == nullptr) return nullptr;
  // With width 3, seven numbers leave a remainder of 1 and are refused, since the loops in
  // ReadTransform step by whole groups and would read past the end. An empty list passes and is
  // returned as a non-null pointer, so the caller then holds an empty array, not a missing one.
  if (numbers->size() % width != 0) {
    throw engine::ArgumentException(fmt::format("'{0}' does not hold groups of {1} numbers", key, width));
  }
  if (numbers->size() / width > AmbientSoundGroup::kMaxPositions) {
    throw engine::ArgumentException(
        fmt::format("'{0}' holds more than {1} entries", key, AmbientSoundGroup::kMaxPositions));
  }
  return numbers;
}

// {"positionMode": 0 single, 1 multiple, 2 area, "position": [x, y, z], "rotation": [x, y, z, w] or
//  Euler [x, y, z], "positionArray": [x, y, z, ...], "rotationArray": [x, y, z, w, ...]}; members
// left out keep their defaults (no arrays).
AmbientSoundTransform ReadTransform(const FieldRecordItem& record) {
  AmbientSoundTransform t;
  if (const FieldItem* mode = record.Find("positionMode")) {
    const double value = engine::detail::FieldNumber(engine::detail::FieldItemValue(*mode));
    // The range test is written in the negative so that NaN, which fails both comparisons, is
    // refused too. It has to come before the cast, because converting a float outside the target's
    // range is undefined. Whole numbers from 3 to 255 pass and become a mode that OnEnable has no
    // case for.
    if (!(value >= 0.0 && value <= 255.0) || value != std::floor(value)) {
      throw engine::ArgumentException("'positionMode' is not a mode number");
    }
    t.positionMode = static_cast<AmbientSoundPositionMode>(static_cast<std::uint8_t>(value));
  }
  if (const FieldItem* position = record.Find("position")) {
    engine::FieldConverter<engine::Vector3>::Set(t.position, engine::detail::FieldItemValue(*position));
  }
  if (const FieldItem* rotation = record.Find("rotation")) {
    engine::FieldConverter<engine::Quaternion>::Set(t.rotation, engine::detail::FieldItemValue(*rotation));
  }
  if (const std::vector<float>* p = Groups(record, "positionArray", 3)) {
    // The optional is filled as soon as the member is present, so a source call can tell an empty
    // array from one left out.
    auto& out = t.positionArray.emplace();
    for (std::size_t i = 0; i < p->size(); i += 3) out.emplace_back((*p)[i], (*p)[i + 1], (*p)[i + 2]);
  }
  if (const std::vector<float>* r = Groups(record, "rotationArray", 4)) {
    auto& out = t.rotationArray.emplace();
    for (std::size_t i = 0; i < r->size(); i += 4) out.emplace_back((*r)[i], (*r)[i + 1], (*r)[i + 2], (*r)[i + 3]);
  }
  return t;
}

const engine::FieldRecords& BoundedRecords(const FieldValue& v, const char* field) {
  const engine::FieldRecords& records = engine::detail::FieldRecordList(v);
  if (records.size() > AmbientSoundGroup::kMaxEntries) {
    throw engine::ArgumentException(fmt::format("'{0}' holds more than {1} entries", field, AmbientSoundGroup::kMaxEntries));
  }
  return records;
}

}  // namespace

void AmbientSound::Register() {
  engine::ComponentRegistry::Register<AmbientSound>()
      .Field("positionMode", &AmbientSound::positionMode)
      .Field("applyOffset", &AmbientSound::applyOffset)
      .Field("positionOffset", &AmbientSound::positionOffset)
      .Field("eventID", &AmbientSound::eventID)
      // Sixteen numbers of 0 to 255.
      .Field("valueGuid", engine::ComponentFieldKind::Custom, [](AmbientSound& self, const FieldValue& v) {
        const std::vector<float>& bytes = engine::detail::FieldVector(v, self.valueGuid.size());
        // The bytes are gathered in a local array and assigned after the loop, so a bad number at,
        // say, index 9 leaves valueGuid as it was.
        std::array<std::uint8_t, 16> guid{};
        for (std::size_t i = 0; i < guid.size(); ++i) {
          if (!(bytes[i] >= 0.0f && bytes[i] <= 255.0f) || bytes[i] != std::floor(bytes[i])) {
            throw engine::ArgumentException("'valueGuid' holds a number that is not a byte");
          }
          guid[i] = static_cast<std::uint8_t>(bytes[i]);
        }
        self.valueGuid = guid;
      });
}

// A scene writes the entries as a list of records (see ReadTransform) and the event ids as
// [{"id": n}, ...]: records, because a plain list of numbers is read as floats and an event id is
// a full 32-bit hash. A list that does not fit is refused whole and the field stays as it was.
void AmbientSoundGroup::Register() {
  engine::ComponentRegistry::Register<AmbientSoundGroup>()
      .Field("transitionDuration", &AmbientSoundGroup::transitionDuration)
      .Field("needPrepareEvent", &AmbientSoundGroup::needPrepareEvent)
      .Field("soundBankName", &AmbientSoundGroup::soundBankName)
      .Field("soundTransforms", engine::ComponentFieldKind::Custom,
             [](AmbientSoundGroup& self, const FieldValue& v) {
               std::vector<AmbientSoundTransform> transforms;
               for (const FieldRecordItem& record : BoundedRecords(v, "soundTransforms")) {
                 transforms.push_back(ReadTransform(record));
               }
               self.soundTransforms = std::move(transforms);
             })
      .Field("eventIDs", engine::ComponentFieldKind::Custom,
             [](AmbientSoundGroup& self, const FieldValue& v) {
               std::vector<std::uint32_t> ids;
               for (const FieldRecordItem& record : BoundedRecords(v, "eventIDs")) {
                 const FieldItem* item = record.Find("id");
                 // A record without "id" is given -1, which fails the range test below and so
                 // shares its exception. The number is kept as a double because a float is exact
                 // for whole numbers only up to 16777216: 16777217 would already turn into a
                 // different id.
                 const double id = item != nullptr ? engine::detail::FieldNumber(engine::detail::FieldItemValue(*item)) : -1.0;
                 if (!(id >= 0.0 && id <= 4294967295.0) || id != std::floor(id)) {
                   throw engine::ArgumentException("'eventIDs' holds a record without an event id");
                 }
                 ids.push_back(static_cast<std::uint32_t>(id));
               }
               self.eventIDs = std::move(ids);
             })
      .Field("probeGroup", &AmbientSoundGroup::probeGroup);
}

// The live sources and the registered probe group are left out, so they start empty in the copy,
// and its own OnEnable makes its own sources. If they were copied, both components would stop and
// release the same sources in OnDisable.
AmbientSoundGroup::AmbientSoundGroup(const AmbientSoundGroup& other)
    : engine::Component(other),
      transitionDuration(other.transitionDuration),
      needPrepareEvent(other.needPrepareEvent),
      soundBankName(other.soundBankName),
      soundTransforms(other.soundTransforms),
      eventIDs(other.eventIDs),
      probeGroup(other.probeGroup) {}

void AmbientSoundGroup::OnEnable() {
  // The two lists are parallel: entry i plays event i, so differing lengths, a missing list or
  // empty lists end here. Nothing has been loaded yet and m_AudioSrcInstances stays unset, which
  // makes the matching OnDisable return at once.
  if (!soundTransforms || !eventIDs || soundTransforms->size() != eventIDs->size() || eventIDs->empty()) return;
  // Before the audio manager runs there is no engine to play on: the group stays silent.
  if (!AudioManager::Initialized()) {
    Logger::LogWarning(std::string("AmbientSoundGroup enabled before the audio manager is initialized: no sound"),
                       this);
    return;
  }
  // The bank and the event media are requested before the loop posts the first event. Both
  // requests are paired with an unload in OnDisable under the same conditions, so a change to one
  // side needs the same change on the other.
  if (!soundBankName.empty()) AudioManager::LoadBank(soundBankName);
  if (needPrepareEvent) AudioManager::LoadEventMedia(*eventIDs);

  // The vector gets its full size up front so that slot i keeps belonging to entry i even when an
  // earlier entry ends up without a source; OnDisable relies on this to find the event id to stop.
  m_AudioSrcInstances.emplace(eventIDs->size());
  std::vector<AudioSourceRef>& sources = *m_AudioSrcInstances;
  for (std::size_t i = 0; i < soundTransforms->size(); ++i) {
    const AmbientSoundTransform& t = (*soundTransforms)[i];
    AudioSourceRef source;
    // There is no default case: a mode number outside the three leaves source null, and the check
    // after the switch skips the entry while the others still play.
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
    // The group is remembered apart from probeGroup, so that OnDisable takes the sources out of
    // the group that received them even if the field has been pointed elsewhere meanwhile.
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
    // eventIDs is a public field and may have been cleared or shortened since OnEnable; the bounds
    // check keeps the index valid and falls back to 0.
    const std::uint32_t eventID = eventIDs && i < eventIDs->size() ? (*eventIDs)[i] : 0;
    // The stop goes out before the release, while the source is still held, and carries the fade
    // time.
    sources[i]->StopEvent(eventID, transitionDuration, CurveInterpolation::Linear);
    sources[i]->Release();
  }
  if (needPrepareEvent && eventIDs) AudioManager::UnloadEventMedia(*eventIDs);
  if (AmbientSoundProbeGroup* group = m_RegisteredProbeGroup.Get()) group->RemoveAudioSources(sources);
  m_RegisteredProbeGroup.Reset();
  // This has to come last: sources is a reference into this vector, and the probe group still
  // needs it just above to match its own entries.
  m_AudioSrcInstances.reset();
}

}  // namespace kx
