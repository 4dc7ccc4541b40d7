#pragma once
// The binding's listener component: while enabled, its object is registered with the sound engine
// and, when isDefaultListener, is one of the engine's default listeners (its placement is followed
// by the object's SoundGameObject).

#include "engine/core/Component.h"
#include "native/sound/SoundEngine.h"

namespace native::sound {

class SoundListener : public engine::Component {
  KX_COMPONENT(SoundListener)

  SoundListener() = default;
  SoundListener(const SoundListener& other)
      : engine::Component(other), isDefaultListener(other.isDefaultListener) {}

  bool isDefaultListener = true;

  GameObjectID GetID() const { return m_id; }
  bool IsListening() const { return m_listening; }

  void OnEnable() override;
  void Update() override;  // joins once the engine runs (again), if it is not listening
  void OnDisable() override;

 private:
  void Join();
  GameObjectID m_id = kInvalidGameObject;
  bool m_listening = false;
};

}  // namespace native::sound
