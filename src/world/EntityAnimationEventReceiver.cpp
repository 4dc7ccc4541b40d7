/*
 * Passes the model's "PlayMoveAudio" message on to the linked entity, locking the weak link for
 * the length of the call.
 */
#include "world/EntityAnimationEventReceiver.h"

#include "engine/core/ComponentRegistry.h"
#include "world/EntityObject.h"

namespace kx {

void EntityAnimationEventReceiver::Register() {
  engine::ComponentRegistry::Register<EntityAnimationEventReceiver>();
}

bool EntityAnimationEventReceiver::OnMessage(std::string_view method, const engine::MessageArgument&) {
  if (method != "PlayMoveAudio") return false;
  PlayMoveAudio();
  // Reported as handled even when no entity is linked any more.
  return true;
}

void EntityAnimationEventReceiver::PlayMoveAudio() {
  if (std::shared_ptr<EntityObject> entity = m_entityObject.lock()) entity->PlayMoveAudio();
}

}  // namespace kx
