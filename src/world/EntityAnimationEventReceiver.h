#pragma once
// On an entity's model: receives the walk clip's "PlayMoveAudio" event and forwards it to the
// entity that owns the model, when there is one.

#include <memory>

#include "engine/core/MessageRouter.h"
#include "engine/core/ScriptComponent.h"

namespace kx {

class EntityObject;

class EntityAnimationEventReceiver : public engine::ScriptComponent, public engine::IMessageReceiver {
  KX_COMPONENT(EntityAnimationEventReceiver)
 public:
  EntityAnimationEventReceiver() = default;
  // A clone belongs to no entity.
  EntityAnimationEventReceiver(const EntityAnimationEventReceiver& other)
      : engine::ScriptComponent(other), engine::IMessageReceiver() {}
  static void Register();

  void SetEntityObject(const std::shared_ptr<EntityObject>& entity) { m_entityObject = entity; }
  std::shared_ptr<EntityObject> GetEntityObject() const { return m_entityObject.lock(); }
  void PlayMoveAudio();
  bool OnMessage(std::string_view method, const engine::MessageArgument& argument) override;

 private:
  // Weak: the entity owns the link, not the model.
  std::weak_ptr<EntityObject> m_entityObject;
};

}  // namespace kx
