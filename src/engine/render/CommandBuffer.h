#pragma once
// A list of rendering commands that a camera runs at a point of its frame (a CameraEvent). Nothing
// is drawn headless: the commands are kept in order, and a camera that draws puts each one it runs
// into RenderRecord, so tests and a debug view can read what it would draw at each point.

#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"

namespace engine {

// The points of a camera's frame where command buffers run, in frame order.
enum class CameraEvent {
  BeforeDepthTexture,
  AfterDepthTexture,
  BeforeForwardOpaque,
  AfterForwardOpaque,
  BeforeImageEffectsOpaque,
  AfterImageEffectsOpaque,
  BeforeSkybox,
  AfterSkybox,
  BeforeForwardAlpha,
  AfterForwardAlpha,
  BeforeImageEffects,
  AfterImageEffects,
  AfterEverything,
};

class CommandBuffer : public Object {
 public:
  static constexpr std::string_view StaticClassName = "CommandBuffer";

  enum class CommandKind { DrawRenderer };
  struct Command {
    CommandKind kind = CommandKind::DrawRenderer;
    Ref<Renderer> renderer;
    Ref<Material> material;
    int submeshIndex = 0;
    int shaderPass = -1;  // -1: every pass
  };

  CommandBuffer() = default;

  // Draws the renderer with the material; a null material draws with the renderer's shared material
  // at the time the buffer runs. ArgumentNullException for no renderer.
  void DrawRenderer(Renderer* renderer, Material* material, int submeshIndex = 0, int shaderPass = -1);
  // Removes every command.
  void Clear() { m_commands.clear(); }
  const std::vector<Command>& GetCommands() const { return m_commands; }

 private:
  std::vector<Command> m_commands;
};

}  // namespace engine
