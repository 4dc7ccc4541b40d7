/*
 * Shows one marker by instantiating its shape's cached template, animates its pop-in and ends it
 * when its lifetime passes. ShowWarning fills the shared template map on first use, Update drives
 * both the lifetime and the pop-in from `elapsedTime`, and Reset hides the instance but keeps it,
 * so the next ShowWarning can switch it back on. After Destory the next show builds a new
 * instance.
 */
#include "world/EffectWarningObject.h"

#include "engine/core/Exceptions.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "engine/math/Mathf.h"
#include "resources/ResourceManager.h"

namespace kx {

using engine::Vector3;

engine::GameObject* WarningSourceMap::get_Item(int shapeType) const {
  auto it = m_sources.find(shapeType);
  return it != m_sources.end() ? it->second.Get() : nullptr;
}

void WarningSourceMap::set_Item(int shapeType, engine::GameObject* source) { m_sources[shapeType] = source; }

void EffectWarningObject::SetWarningObject_Sources(std::shared_ptr<WarningSourceMap> sources) {
  // Null becomes an empty map, so the code that dereferences WarningObject_Sources needs no check.
  WarningObject_Sources = sources ? std::move(sources) : std::make_shared<WarningSourceMap>();
}

engine::GameObject* EffectWarningObject::LoadTemplate(int shapeType) {
  const std::string name = TemplateName(shapeType);
  if (s_loader) return s_loader(name);
  return ResourceManager::LoadAsset<engine::GameObject>("effects/" + name + ".bundle", name);
}

void EffectWarningObject::ShowWarning(int shapeType, float x, float y, float z, float rangeX, float rangeZ,
                                      float lifetime) {
  if (m_runing) return;
  // The map may be replaced by a template load that calls back into scripts: keep this one.
  const std::shared_ptr<WarningSourceMap> sources = WarningObject_Sources;
  engine::GameObject* source = sources->get_Item(shapeType);
  // Covers a shape never loaded as well as a template destroyed since. Loading comes before any
  // member changes, so a throw leaves the marker reusable.
  if (source == nullptr) {
    source = LoadTemplate(shapeType);
    if (source == nullptr) {
      throw engine::InvalidOperationException("warning template " + TemplateName(shapeType) + " cannot be loaded");
    }
    sources->set_Item(shapeType, source);
  }
  m_shapeType = shapeType;
  m_lifetime = lifetime;
  m_runing = true;
  engine::GameObject* instance = m_warningObject.Get();
  if (instance == nullptr) {
    instance = engine::Object::Instantiate(source);
    instance->GetTransform()->SetParent(m_root.Get(), false);
    m_warningObject = instance;
    m_animation = instance->GetTransform()->Find("animation");
  } else {
    // The kept instance is not compared with `source`; it fits because the manager pools markers
    // by shape type.
    instance->SetActive(true);
  }
  engine::Transform* t = instance->GetTransform();
  t->SetLocalPosition({x, y, z});
  t->SetLocalScale({rangeX, 1.0f, rangeZ});
  elapsedTime = 0.0f;
  if (engine::Transform* animation = m_animation.Get()) {
    animation->SetLocalScale({m_warningScale, 1.0f, m_warningScale});
    m_tween = true;
  }
}

void EffectWarningObject::Update() {
  elapsedTime += engine::Time::DeltaTime();
  // -1 means no time limit; a lifetime of 0 ends at the first Update.
  if (m_runing && m_lifetime != -1.0f && elapsedTime >= m_lifetime) {
    m_runing = false;
    return;
  }
  if (!m_tween) return;
  engine::Transform* animation = m_animation.Get();
  if (elapsedTime >= m_warningTime) {
    if (animation != nullptr) animation->SetLocalScale(Vector3::Zero());
    m_tween = false;
    return;
  }
  const float r = elapsedTime / m_warningTime;
  // Squaring r makes the shrink start slowly: at 0.1 s of 0.2 s, r is 0.5, r * r is 0.25 and the
  // scale is 1.75.
  const float s = engine::Mathf::Lerp(m_warningScale, 1.0f, r * r);
  if (animation != nullptr) animation->SetLocalScale({s, 1.0f, s});
}

// Leaves `m_shapeType` alone, since the manager reads it afterwards to choose the free list.
void EffectWarningObject::Reset() {
  if (engine::GameObject* instance = m_warningObject.Get()) instance->SetActive(false);
  m_runing = false;
  m_tween = false;
}

void EffectWarningObject::Destory() {
  if (engine::GameObject* instance = m_warningObject.Get()) engine::Object::Destroy(instance);
  m_warningObject.Reset();
  m_animation.Reset();
}

}  // namespace kx
