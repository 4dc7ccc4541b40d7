/*
 * Records draw commands in call order without drawing; a camera reads them back later through
 * GetCommands.
 */
#include "engine/render/CommandBuffer.h"

#include "engine/core/Exceptions.h"

namespace engine {

void CommandBuffer::DrawRenderer(Renderer* renderer, Material* material, int submeshIndex, int shaderPass) {
  // Checked before the command is built, so a throw leaves the list unchanged.
  if (!Object::IsAlive(renderer)) throw ArgumentNullException("renderer");
  Command command;
  command.kind = CommandKind::DrawRenderer;
  command.renderer = renderer;
  command.material = material;
  command.submeshIndex = submeshIndex;
  command.shaderPass = shaderPass;
  m_commands.push_back(std::move(command));
}

}  // namespace engine
