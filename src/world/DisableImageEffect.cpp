/*
 * Records a single draw of the renderer in Awake, which OnEnable and OnDisable then add to and
 * take from the main camera while flipping the renderer's own switch the other way.
 */
#include "world/DisableImageEffect.h"

#include "core/UtilManager.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"

namespace kx {

DisableImageEffect::~DisableImageEffect() = default;

void DisableImageEffect::Awake() {
  render = GetComponent<engine::Renderer>();
  auto* buffer = engine::Object::New<engine::CommandBuffer>();
  // A missing renderer leaves the buffer empty, and OnEnable still adds it.
  if (engine::Renderer* r = render.Get()) buffer->DrawRenderer(r, r->GetSharedMaterial().Get());
  commandBuffer = buffer;
}

void DisableImageEffect::OnEnable() {
  engine::Camera* camera = UtilManager::GetMainCamera();
  // Checked before the renderer is switched off: with no camera to carry the buffer the object
  // would otherwise vanish.
  if (camera == nullptr || !commandBuffer) return;
  camera->AddCommandBuffer(engine::CameraEvent::AfterImageEffects, commandBuffer.Get());
  if (engine::Renderer* r = render.Get()) r->SetEnabled(false);
}

void DisableImageEffect::OnDisable() {
  engine::Camera* camera = UtilManager::GetMainCamera();
  if (camera == nullptr) return;
  camera->RemoveCommandBuffer(engine::CameraEvent::AfterImageEffects, commandBuffer.Get());
  if (engine::Renderer* r = render.Get()) r->SetEnabled(true);
}

void DisableImageEffect::OnDestroy() {
  if (engine::CommandBuffer* buffer = commandBuffer.Get()) engine::Object::Destroy(buffer);
  commandBuffer = nullptr;
}

void DisableImageEffect::Register() { engine::ComponentRegistry::Register<DisableImageEffect>(); }

}  // namespace kx
