/*
 * Builds a four-vertex quad in local lists and copies it into the mesh of the object's mesh
 * filter. Start fetches or creates the mesh, sizes the lists, sends the triangles and sets up the
 * renderer. A later change of sprite or mask value goes through UpdateSprite, which recomputes
 * corners and texture coordinates, and on to Submit. Values set before Start are stored, and Start
 * applies them.
 */
#include "ui/UISprite.h"

#include <algorithm>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/render/Material.h"

namespace kx {

namespace {

// A quad sprite's texture coordinates in the order a sprite lists them: bottom-left, bottom-right,
// top-left, top-right of its outer rectangle.
std::vector<engine::Vector2> SpriteUV(const engine::Sprite* sprite) {
  if (sprite == nullptr) return std::vector<engine::Vector2>(4);
  const engine::Vector4 o = sprite->GetOuterUV();
  return {{o.x, o.y}, {o.z, o.y}, {o.x, o.w}, {o.z, o.w}};
}

// Quads per buffer are bounded: the count comes from the caller.
constexpr std::int32_t kMaxQuads = 16384;

}  // namespace

void UISprite::AllocateBuffer(std::int32_t count) {
  // Each quad gets four zeroed vertices and two triangles, 0-1-2 and 2-3-0, shifted by 4 per quad,
  // so quad 1 uses 4-5-6 and 6-7-4. A negative count gives empty lists.
  count = std::clamp(count, 0, kMaxQuads);
  m_uv.assign(static_cast<std::size_t>(count) * 4, engine::Vector2());
  m_vertices.assign(static_cast<std::size_t>(count) * 4, engine::Vector3());
  m_pos.assign(static_cast<std::size_t>(count) * 4, engine::Vector3());
  m_triangles.clear();
  for (int k = 0; k < count; ++k) {
    for (int i : {4 * k, 4 * k + 1, 4 * k + 2, 4 * k + 2, 4 * k + 3, 4 * k}) m_triangles.push_back(i);
  }
}

void UISprite::Start() {
  m_meshFilter = GetComponent<engine::MeshFilter>();
  if (m_meshFilter) {
    m_mesh = m_meshFilter->GetMesh();
    if (!m_mesh) {
      m_mesh = engine::Object::New<engine::Mesh>();
      m_meshFilter->SetSharedMesh(m_mesh.Get());
    }
  }
  AllocateBuffer(1);
  if (engine::Mesh* mesh = m_mesh.Get()) {
    mesh->SetVertices(m_vertices);
    mesh->SetUV(m_uv);
    mesh->SetTriangles(m_triangles);
  }
  m_meshRenderer = GetComponent<engine::MeshRenderer>();
  if (engine::MeshRenderer* renderer = m_meshRenderer.Get()) {
    auto* material = engine::Object::New<engine::Material>(kSpriteShader);
    if (engine::Sprite* sprite = m_sprite.Get()) material->SetMainTexture(sprite->GetTexture());
    renderer->SetSharedMaterial(material);
    renderer->SetShadowCastingMode(engine::ShadowCastingMode::Off);
    renderer->SetLightProbeUsage(engine::LightProbeUsage::Off);
    renderer->SetReflectionProbeUsage(engine::ReflectionProbeUsage::Off);
    renderer->SetReceiveShadows(false);
    renderer->SetSortingOrder(m_sortingOrder);
  }
  UpdateSprite();
  Submit();
}

void UISprite::UpdateSprite() {
  // Until AllocateBuffer has run, and again after Destory, the lists are empty and the setters
  // only store their value.
  if (m_vertices.size() < 4 || m_uv.size() < 4) return;
  const std::vector<engine::Vector2> t = SpriteUV(m_sprite.Get());
  // The vertices run from top-left down, right and up again, while SpriteUV lists the bottom row
  // first; hence the order 2, 0, 1, 3.
  m_uv[0] = t[2];
  m_uv[1] = t[0];
  m_uv[2] = t[1];
  m_uv[3] = t[3];
  const engine::Sprite* sprite = m_sprite.Get();
  const float w = sprite != nullptr ? sprite->GetRect().width : 0.0f;
  const float h = sprite != nullptr ? sprite->GetRect().height : 0.0f;
  const float m = static_cast<float>(m_maskValue);
  // One factor of 0.01 turns pixels into units, a second turns the percentage into a fraction:
  // width 200 at mask 50 gives 0.0001 * 200 * 50 = 1 unit, at 100 it gives 2. The mask value is
  // not clamped, so above 100 the quad is stretched.
  m_vertices[0] = engine::Vector3(0, 0, 0);
  m_vertices[1] = engine::Vector3(0, -0.01f * h, 0);
  m_vertices[2] = engine::Vector3(0.0001f * w * m, -0.01f * h, 0);
  m_vertices[3] = engine::Vector3(0.0001f * w * m, 0, 0);
  Submit();
}

// The triangles are not sent here; they reach the mesh in Start.
void UISprite::Submit() {
  if (engine::Mesh* mesh = m_mesh.Get()) {
    mesh->SetVertices(m_vertices);
    mesh->SetUV(m_uv);
  }
}

void UISprite::Destory() {
  m_vertices.clear();
  m_uv.clear();
  m_triangles.clear();
  m_pos.clear();
}

void UISprite::SetSprite(engine::Sprite* sprite) {
  m_sprite = sprite;
  UpdateSprite();
}

void UISprite::SetMaskValue(std::int32_t value) {
  m_maskValue = value;
  UpdateSprite();
}

void UISprite::SetSortingOrder(std::int32_t order) {
  m_sortingOrder = order;
  if (engine::MeshRenderer* renderer = m_meshRenderer.Get()) renderer->SetSortingOrder(order);
}

void UISprite::Register() {
  engine::ComponentRegistry::Register<UISprite>()
      .Field("m_sprite", &UISprite::m_sprite)
      .Field("m_sortingOrder", &UISprite::m_sortingOrder)
      .Field("m_maskValue", &UISprite::m_maskValue);
}

}  // namespace kx
