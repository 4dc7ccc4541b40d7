#pragma once
// Draws the mesh of the MeshFilter on the same object with its materials.

#include "engine/render/Renderer.h"

namespace engine {

class MeshFilter;

class MeshRenderer : public Renderer {
  KX_COMPONENT(MeshRenderer)

  // The shared mesh's bounds (empty when there is no filter or mesh).
  Bounds GetLocalBounds() const override;
  MeshFilter* GetMeshFilter() const;
};

}  // namespace engine
