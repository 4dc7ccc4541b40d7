/*
 * Manages the sorting layers and the material slots of a renderer. Each slot pairs a material with
 * a flag saying whether this renderer made, and must destroy, that material; the two vectors have
 * to stay the same length. Reading through GetMaterial or GetMaterials swaps shared materials for
 * own copies, the setters release copies that are no longer listed, and OnDestroy releases the
 * rest. Layers live in one static list, where the position gives the draw order.
 */
#include "engine/render/Renderer.h"

#include <algorithm>
#include <map>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace engine {

namespace {

struct SortingLayers {
  std::vector<std::pair<int, std::string>> layers{{0, "Default"}};  // in draw order
  int nextId = 1;
};

SortingLayers& Layers() {
  static SortingLayers layers;
  return layers;
}

Bounds TransformBounds(const Bounds& local, const Matrix4x4& m) {
  // The world box of the eight corners of the local box.
  const Vector3 lo = local.Min(), hi = local.Max();
  // Starting from corner 0 with no size keeps the origin out of the box unless the corners span
  // it.
  Bounds result(m.MultiplyPoint3x4(lo), Vector3::Zero());
  for (int i = 1; i < 8; ++i) {
    // Each bit of i picks one axis: i = 5 (binary 101) gives hi.x, lo.y, hi.z.
    const Vector3 corner((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
    result.Encapsulate(m.MultiplyPoint3x4(corner));
  }
  return result;
}

}  // namespace

int SortingLayer::Add(std::string_view name) {
  SortingLayers& s = Layers();
  for (const auto& [id, n] : s.layers) {
    if (n == name) return id;
  }
  const int id = s.nextId++;
  s.layers.emplace_back(id, std::string(name));
  return id;
}

// The result cannot tell an unknown name from "Default" itself, since both give 0.
int SortingLayer::NameToID(std::string_view name) {
  for (const auto& [id, n] : Layers().layers) {
    if (n == name) return id;
  }
  return 0;
}

std::string SortingLayer::IDToName(int id) {
  for (const auto& [i, n] : Layers().layers) {
    if (i == id) return n;
  }
  return {};
}

int SortingLayer::GetLayerValueFromID(int id) {
  const auto& layers = Layers().layers;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (layers[i].first == id) return static_cast<int>(i);
  }
  return 0;
}

bool SortingLayer::IsValid(int id) {
  const auto& layers = Layers().layers;
  return std::any_of(layers.begin(), layers.end(), [id](const auto& l) { return l.first == id; });
}

// Ids start from 1 again afterwards, so an id kept from before may name a different layer or none.
void SortingLayer::Reset() { Layers() = SortingLayers{}; }

Renderer::Renderer() = default;

// A copy shares the originals' shared materials; own copies are made again on first read.
Renderer::Renderer(const Renderer& other)
    : Component(other),
      m_sortingOrder(other.m_sortingOrder),
      m_sortingLayerID(other.m_sortingLayerID),
      m_sharedMaterials(other.m_sharedMaterials),
      m_instanced(other.m_sharedMaterials.size(), false),
      m_propertyBlock(other.m_propertyBlock),
      m_receiveShadows(other.m_receiveShadows),
      m_shadowCasting(other.m_shadowCasting),
      m_lightProbeUsage(other.m_lightProbeUsage),
      m_reflectionProbeUsage(other.m_reflectionProbeUsage),
      m_lightmapIndex(other.m_lightmapIndex),
      m_lightmapScaleOffset(other.m_lightmapScaleOffset) {}

Renderer::~Renderer() = default;

Ref<Material> Renderer::GetSharedMaterial() const {
  return m_sharedMaterials.empty() ? Ref<Material>() : m_sharedMaterials.front();
}

void Renderer::SetSharedMaterial(Material* material) {
  if (m_sharedMaterials.empty()) {
    m_sharedMaterials.emplace_back(material);
    m_instanced.push_back(false);
    return;
  }
  // Handing back the material already in the slot must stop here: if it is this renderer's own
  // copy, DestroyInstance would destroy the very material being set.
  if (m_sharedMaterials.front().Get() == material) return;
  DestroyInstance(0);
  m_sharedMaterials.front() = material;
  m_instanced.front() = false;
}

void Renderer::SetSharedMaterials(std::vector<Ref<Material>> materials) {
  std::vector<bool> instanced(materials.size(), false);
  // Own copies that stay in the new list stay ours; the others are dropped.
  for (std::size_t i = 0; i < m_sharedMaterials.size(); ++i) {
    if (!m_instanced[i]) continue;
    // With own copies A and B, a new list {X, A} moves A's flag to index 1 and destroys B.
    auto it = std::find(materials.begin(), materials.end(), m_sharedMaterials[i]);
    if (it != materials.end() && m_sharedMaterials[i]) {
      instanced[static_cast<std::size_t>(it - materials.begin())] = true;
    } else {
      DestroyInstance(i);
    }
  }
  m_sharedMaterials = std::move(materials);
  m_instanced = std::move(instanced);
}

// Goes through GetMaterials, so one read gives every filled slot its own copy, not just the first.
Ref<Material> Renderer::GetMaterial() {
  if (m_sharedMaterials.empty()) return {};
  return GetMaterials().front();
}

std::vector<Ref<Material>> Renderer::GetMaterials() {
  for (std::size_t i = 0; i < m_sharedMaterials.size(); ++i) {
    Material* shared = m_sharedMaterials[i].Get();
    if (shared == nullptr || m_instanced[i]) continue;
    Material* copy = Object::New<Material>(*shared);
    copy->SetName(shared->GetName() + " (Instance)");
    m_sharedMaterials[i] = copy;
    m_instanced[i] = true;
  }
  return m_sharedMaterials;
}

bool Renderer::IsInstancedMaterial(std::size_t index) const {
  return index < m_instanced.size() && m_instanced[index] && m_sharedMaterials[index];
}

Bounds Renderer::GetBounds() const {
  const Bounds local = GetLocalBounds();
  const Transform* t = GetTransform();
  return t != nullptr ? TransformBounds(local, t->GetLocalToWorldMatrix()) : local;
}

// Takes the material from the slot, so it has to run before the slot is overwritten. Clearing the
// flag makes a repeat call do nothing.
void Renderer::DestroyInstance(std::size_t index) {
  if (index < m_instanced.size() && m_instanced[index]) {
    Object::Destroy(m_sharedMaterials[index].Get());
    m_instanced[index] = false;
  }
}

void Renderer::OnDestroy() {
  for (std::size_t i = 0; i < m_sharedMaterials.size(); ++i) DestroyInstance(i);
}

void Renderer::RemapReferences(const ObjectRemap& remap) {
  for (Ref<Material>& m : m_sharedMaterials) remap.Apply(m);
}

}  // namespace engine
