#pragma once
// Per-renderer access to material properties for tweens and other components: through a property
// block when the material is drawn with instancing (writes then show at Flush), else through the
// material itself. Two classes of the same shape: MaterialObject always edits the renderer's own
// material instance; Kestrix.MaterialObject may edit the shared material instead.

#include <memory>
#include <optional>
#include <string_view>

#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/math/Color.h"
#include "engine/math/Vector4.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"

namespace kx {

class MaterialPropertyAccess : public engine::ScriptComponent {
 public:
  engine::Color GetColor(int propName) const;
  void SetColor(int propName, const engine::Color& color);
  engine::Vector4 GetVector(int propName) const;
  // The colour's four components are written as a vector.
  void SetVector(int propName, const engine::Color& color);
  float GetFloat(int propName) const;
  void SetFloat(int propName, float val);
  void Flush();

  bool IsInstancing() const { return m_instancing; }
  engine::Material* GetMaterial() const { return m_mat.Get(); }

  void Awake() override;

 protected:
  // Material mode: whether to edit the renderer's shared material rather than its own instance.
  virtual bool EditsSharedMaterial() const { return false; }

 private:
  bool m_instancing = false;
  engine::Ref<engine::Material> m_mat;
  std::optional<engine::MaterialPropertyBlock> m_matPropBlock;
  engine::Ref<engine::Renderer> m_renderer;
};

class MaterialObject : public MaterialPropertyAccess {
  KX_COMPONENT(MaterialObject)
 public:
  static void Register();
};

namespace Kestrix {

class MaterialObject : public MaterialPropertyAccess {
 public:
  static constexpr std::string_view StaticClassName = "Kestrix.MaterialObject";
  std::string_view GetClassName() const override { return StaticClassName; }
  std::unique_ptr<engine::Component> CloneComponent() const override { return CloneAs<MaterialObject>(*this); }
  static void Register();

  bool m_isSharedMaterial = false;

 protected:
  bool EditsSharedMaterial() const override { return m_isSharedMaterial; }
};

}  // namespace Kestrix

}  // namespace kx
