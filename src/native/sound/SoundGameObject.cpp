/*
 * Keeps one engine object in step with its scene object, remembering the last placement the engine
 * accepted so that unchanged frames send nothing.
 */
#include "native/sound/SoundGameObject.h"

#include "engine/core/Transform.h"
#include "native/sound/SoundEngineBinding.h"

namespace native::sound {

void SoundGameObject::SetID(GameObjectID id) {
  // A new id has received no placement yet, so the old one must not suppress the first send.
  if (id != m_id) m_sent.reset();
  m_id = id;
}

void SoundGameObject::UpdatePosition(bool force) {
  if (m_id == kInvalidGameObject) return;
  engine::Transform* t = GetTransform();
  if (t == nullptr) return;
  const ObjectTransform placement{t->GetPosition(), t->GetForward(), t->GetUp()};
  if (!force && m_sent && m_sent->position.Equals(placement.position) &&
      m_sent->forward.Equals(placement.forward) && m_sent->up.Equals(placement.up))
    return;
  SoundEngine& e = SoundEngineBinding::Engine();
  if (!e.IsRegistered(m_id)) return;
  // Remembered on success alone, so a failed send is tried again at the next update.
  if (e.SetPosition(m_id, placement) == Result::Success) m_sent = placement;
}

void SoundGameObject::OnDestroy() {
  SoundEngine& e = SoundEngineBinding::Engine();
  if (m_id != kInvalidGameObject && e.IsRegistered(m_id)) e.UnregisterGameObj(m_id);
  m_id = kInvalidGameObject;
}

}  // namespace native::sound
