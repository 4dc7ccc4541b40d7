#pragma once
// Put on a scene object by the binding when it registers the object with the sound engine: sends
// the object's placement when it changes and unregisters the object when it is destroyed.

#include <optional>

#include "engine/core/Component.h"
#include "native/sound/SoundEngine.h"

namespace native::sound {

class SoundGameObject : public engine::Component {
  KX_COMPONENT(SoundGameObject)

  SoundGameObject() = default;
  // A clone is another object: it registers itself when first used.
  SoundGameObject(const SoundGameObject& other) : engine::Component(other) {}

  GameObjectID GetID() const { return m_id; }
  void SetID(GameObjectID id);
  // Sends the placement when it differs from the last one sent (or always with force).
  void UpdatePosition(bool force = false);

  void Update() override { UpdatePosition(); }
  void OnDestroy() override;

 private:
  GameObjectID m_id = kInvalidGameObject;
  std::optional<ObjectTransform> m_sent;
};

}  // namespace native::sound
