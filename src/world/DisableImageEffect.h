#pragma once
// Draws its object's renderer after the main camera's image effects: while enabled, a command
// buffer on the main camera (UtilManager's, at AfterImageEffects) draws the renderer with the
// shared material it had when the component woke, and the renderer itself is switched off;
// disabling takes the buffer away and switches it back on. Without a main camera the renderer
// stays as it is. The buffer is the component's own and goes with it.

#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/Renderer.h"

namespace kx {

class DisableImageEffect : public engine::ScriptComponent {
  KX_COMPONENT(DisableImageEffect)

 public:
  DisableImageEffect() = default;
  // A copy makes its own buffer when it wakes.
  DisableImageEffect(const DisableImageEffect& other) : engine::ScriptComponent(other) {}
  ~DisableImageEffect() override;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  engine::CommandBuffer* GetCommandBuffer() const { return commandBuffer.Get(); }

  static void Register();

 private:
  engine::Ref<engine::Renderer> render;
  engine::Ref<engine::CommandBuffer> commandBuffer;
};

}  // namespace kx
