#pragma once
// The base of everything that draws: enabled flag, sorting, the materials it draws with and its
// world-space bounds.
//
// Materials: the shared materials are what the renderer was given (assets, shared between
// renderers). Reading GetMaterial()/GetMaterials() gives this renderer its own copies first
// (once; later reads return the same copies), so edits through them touch no other renderer. The
// copies belong to the renderer and die with it.

#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Bounds.h"
#include "engine/core/Component.h"
#include "engine/render/Material.h"
#include "engine/core/Ref.h"

namespace engine {

// Sorting layers by name and id. "Default" (id 0) always exists; others are added by the project.
class SortingLayer {
 public:
  // Adds a layer above the existing ones and returns its id (the existing id when already known).
  static int Add(std::string_view name);
  static int NameToID(std::string_view name);   // 0 ("Default") when unknown
  static std::string IDToName(int id);          // "" when unknown
  static int GetLayerValueFromID(int id);       // draw order of the layer; 0 when unknown
  static bool IsValid(int id);
  static void Reset();                          // only "Default" again
};

enum class ShadowCastingMode { Off, On, TwoSided, ShadowsOnly };
// How a renderer would take light and reflections from the scene's probes (headless, kept only).
enum class LightProbeUsage { Off, BlendProbes, UseProxyVolume, CustomProvided };
enum class ReflectionProbeUsage { Off, BlendProbes, BlendProbesAndSkybox, Simple };

class Renderer : public Component {
 public:
  Renderer();
  Renderer(const Renderer& other);
  ~Renderer() override;

  int GetSortingOrder() const { return m_sortingOrder; }
  void SetSortingOrder(int order) { m_sortingOrder = order; }
  // Setting the name of an unknown layer selects "Default".
  std::string GetSortingLayerName() const { return SortingLayer::IDToName(m_sortingLayerID); }
  void SetSortingLayerName(std::string_view name) { m_sortingLayerID = SortingLayer::NameToID(name); }
  int GetSortingLayerID() const { return m_sortingLayerID; }
  void SetSortingLayerID(int id) { m_sortingLayerID = id; }

  // The first material (null when there is none).
  Ref<Material> GetSharedMaterial() const;
  void SetSharedMaterial(Material* material);  // replaces the first slot (adds one when empty)
  std::vector<Ref<Material>> GetSharedMaterials() const { return m_sharedMaterials; }
  void SetSharedMaterials(std::vector<Ref<Material>> materials);
  // This renderer's own copy of the first material, made on first read.
  Ref<Material> GetMaterial();
  // Sets the first slot; the renderer does not copy it, and no earlier copy of it stays in use.
  void SetMaterial(Material* material) { SetSharedMaterial(material); }
  std::vector<Ref<Material>> GetMaterials();
  void SetMaterials(std::vector<Ref<Material>> materials) { SetSharedMaterials(std::move(materials)); }
  // Whether the material in slot index is this renderer's own copy.
  bool IsInstancedMaterial(std::size_t index) const;

  void SetPropertyBlock(const MaterialPropertyBlock& block) { m_propertyBlock = block; }
  void GetPropertyBlock(MaterialPropertyBlock& block) const { block = m_propertyBlock; }
  bool HasPropertyBlock() const { return !m_propertyBlock.IsEmpty(); }

  // World-space axis-aligned bounds: the local bounds through the transform.
  virtual Bounds GetBounds() const;
  // Bounds in the object's own space; empty at the origin unless a subclass knows better.
  virtual Bounds GetLocalBounds() const { return {}; }

  bool GetReceiveShadows() const { return m_receiveShadows; }
  void SetReceiveShadows(bool value) { m_receiveShadows = value; }
  ShadowCastingMode GetShadowCastingMode() const { return m_shadowCasting; }
  void SetShadowCastingMode(ShadowCastingMode mode) { m_shadowCasting = mode; }
  LightProbeUsage GetLightProbeUsage() const { return m_lightProbeUsage; }
  void SetLightProbeUsage(LightProbeUsage usage) { m_lightProbeUsage = usage; }
  ReflectionProbeUsage GetReflectionProbeUsage() const { return m_reflectionProbeUsage; }
  void SetReflectionProbeUsage(ReflectionProbeUsage usage) { m_reflectionProbeUsage = usage; }
  // The light map this renderer samples (an index into LightmapSettings' entries; -1 none) and
  // where in it (scale x, scale y, offset x, offset y).
  int GetLightmapIndex() const { return m_lightmapIndex; }
  void SetLightmapIndex(int index) { m_lightmapIndex = index; }
  const Vector4& GetLightmapScaleOffset() const { return m_lightmapScaleOffset; }
  void SetLightmapScaleOffset(const Vector4& scaleOffset) { m_lightmapScaleOffset = scaleOffset; }

  // Enabled on an active object (a culling camera would also ask the frustum; headless, we do not).
  bool IsVisible() const { return IsActiveAndEnabled(); }

  void OnDestroy() override;
  void RemapReferences(const ObjectRemap& remap) override;

 private:
  void DestroyInstance(std::size_t index);

  int m_sortingOrder = 0;
  int m_sortingLayerID = 0;
  std::vector<Ref<Material>> m_sharedMaterials;
  std::vector<bool> m_instanced;  // parallel to m_sharedMaterials: the slot holds our own copy
  MaterialPropertyBlock m_propertyBlock;
  bool m_receiveShadows = true;
  ShadowCastingMode m_shadowCasting = ShadowCastingMode::On;
  LightProbeUsage m_lightProbeUsage = LightProbeUsage::BlendProbes;
  ReflectionProbeUsage m_reflectionProbeUsage = ReflectionProbeUsage::BlendProbes;
  int m_lightmapIndex = -1;
  Vector4 m_lightmapScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
};

}  // namespace engine
