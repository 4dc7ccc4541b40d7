#pragma once
// One sprite drawn as a quad through the mesh renderer on its own object, 100 pixels per unit,
// hanging down and to the right of the object's origin; its width follows a percentage (the sprite
// is squeezed, not cropped). A new sprite keeps the material, so it must share the first's texture.

#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Sprite.h"

namespace kx {

class UISprite : public engine::Component {
  KX_COMPONENT(UISprite)

  void Start() override;

  engine::Sprite* GetSprite() const { return m_sprite.Get(); }
  void SetSprite(engine::Sprite* sprite);
  std::int32_t GetSortingOrder() const { return m_sortingOrder; }
  void SetSortingOrder(std::int32_t order);
  std::int32_t GetMaskValue() const { return m_maskValue; }
  void SetMaskValue(std::int32_t value);

  void AllocateBuffer(std::int32_t count);
  void UpdateSprite();
  void Submit();
  void Destory();

  const engine::Mesh* GetQuadMesh() const { return m_mesh.Get(); }

  static void Register();

  // The shader of the quad's material.
  static constexpr const char* kSpriteShader = "Sprites/Default";

 private:
  engine::Ref<engine::MeshFilter> m_meshFilter;
  engine::Ref<engine::Mesh> m_mesh;
  engine::Ref<engine::MeshRenderer> m_meshRenderer;
  engine::Ref<engine::Sprite> m_sprite;
  std::int32_t m_sortingOrder = 1;
  std::vector<engine::Vector3> m_vertices;
  std::vector<engine::Vector2> m_uv;
  std::vector<int> m_triangles;
  std::vector<engine::Vector3> m_pos;
  std::int32_t m_maskValue = 100;
};

}  // namespace kx
