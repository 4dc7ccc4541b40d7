/*
 * Reads and writes material values through one of two back ends that Awake picks once: a property
 * block held here, or a material. Each getter and setter then branches on m_instancing. Block
 * writes stay local until Flush hands the block to the renderer, so a caller ends a batch of sets
 * with Flush; material writes need no such step. Before Awake, or on an object with no renderer,
 * setters do nothing and getters return fixed defaults.
 */
#include "world/MaterialObject.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/render/SystemInfo.h"

namespace kx {

void MaterialPropertyAccess::Awake() {
  m_renderer = GetComponent<engine::Renderer>();
  engine::Renderer* renderer = m_renderer.Get();
  if (renderer == nullptr) return;
  engine::Material* shared = renderer->GetSharedMaterial().Get();
  // Both the material and the device have to allow instancing; otherwise m_instancing stays false
  // and the material route below applies.
  if (shared != nullptr && shared->GetEnableInstancing() && engine::SystemInfo::SupportsInstancing()) {
    m_instancing = true;
    m_matPropBlock.emplace();
    // Loads the renderer's present overrides first, since Flush later sets the whole block and not
    // single properties.
    renderer->GetPropertyBlock(*m_matPropBlock);
    return;
  }
  m_mat = EditsSharedMaterial() ? renderer->GetSharedMaterial() : renderer->GetMaterial();
}

engine::Color MaterialPropertyAccess::GetColor(int propName) const {
  // SetColor stores a colour in the block as a vector, so it is read back as one.
  if (m_instancing) return engine::Color(m_matPropBlock->GetVector(propName));
  if (engine::Material* m = m_mat.Get()) return m->GetColor(propName);
  return engine::Color(0.0f, 0.0f, 0.0f, 1.0f);  // black
}

void MaterialPropertyAccess::SetColor(int propName, const engine::Color& color) {
  if (m_instancing) {
    m_matPropBlock->SetVector(propName, engine::Vector4(color.r, color.g, color.b, color.a));
  } else if (engine::Material* m = m_mat.Get()) {
    m->SetColor(propName, color);
  }
}

engine::Vector4 MaterialPropertyAccess::GetVector(int propName) const {
  if (m_instancing) return m_matPropBlock->GetVector(propName);
  if (engine::Material* m = m_mat.Get()) return m->GetVector(propName);
  return {};
}

void MaterialPropertyAccess::SetVector(int propName, const engine::Color& color) {
  const engine::Vector4 v(color.r, color.g, color.b, color.a);
  if (m_instancing) {
    m_matPropBlock->SetVector(propName, v);
  } else if (engine::Material* m = m_mat.Get()) {
    m->SetVector(propName, v);
  }
}

float MaterialPropertyAccess::GetFloat(int propName) const {
  if (m_instancing) return m_matPropBlock->GetFloat(propName);
  if (engine::Material* m = m_mat.Get()) return m->GetFloat(propName);
  return 0.0f;
}

void MaterialPropertyAccess::SetFloat(int propName, float val) {
  if (m_instancing) {
    m_matPropBlock->SetFloat(propName, val);
  } else if (engine::Material* m = m_mat.Get()) {
    m->SetFloat(propName, val);
  }
}

void MaterialPropertyAccess::Flush() {
  if (!m_instancing) return;
  if (engine::Renderer* r = m_renderer.Get()) r->SetPropertyBlock(*m_matPropBlock);
}

void MaterialObject::Register() { engine::ComponentRegistry::Register<MaterialObject>(); }

void Kestrix::MaterialObject::Register() {
  engine::ComponentRegistry::Register<Kestrix::MaterialObject>().Field("m_isSharedMaterial",
                                                                       &Kestrix::MaterialObject::m_isSharedMaterial);
}

}  // namespace kx
