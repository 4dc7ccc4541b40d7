#pragma once
// One warning marker: an instance of the template of its shape type under the warning manager's
// object, placed and stretched to a range, with a pop-in of its "animation" child (twice its size
// easing to once over 0.2 s, then hidden), kept for a lifetime in seconds or until completed.
//
// The templates are class-wide: one loaded template per shape type, shared by every marker, which
// scripts may read and replace (WarningObject_Sources).

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"

namespace kx {

// The loaded template of each shape type, as scripts see it: an int-keyed table.
class WarningSourceMap {
 public:
  engine::GameObject* get_Item(int shapeType) const;  // none when missing
  void set_Item(int shapeType, engine::GameObject* source);
  bool ContainsKey(int shapeType) const { return m_sources.count(shapeType) != 0; }
  bool Remove(int shapeType) { return m_sources.erase(shapeType) != 0; }
  void Clear() { m_sources.clear(); }
  int GetCount() const { return static_cast<int>(m_sources.size()); }

 private:
  std::map<int, engine::Ref<engine::GameObject>> m_sources;
};

class EffectWarningObject {
 public:
  // Loads a template by name ("700113"): the scene-object asset of that name from the bundle
  // "effects/<name>.bundle" through the resource manager, unless a test puts its own loader in.
  using TemplateLoader = std::function<engine::GameObject*(const std::string& name)>;
  static void SetTemplateLoader(TemplateLoader loader) { s_loader = std::move(loader); }
  static std::string TemplateName(int shapeType) { return shapeType == 1 ? "700113" : "700121"; }

  static const std::shared_ptr<WarningSourceMap>& GetWarningObject_Sources() { return WarningObject_Sources; }
  static void SetWarningObject_Sources(std::shared_ptr<WarningSourceMap> sources);

  explicit EffectWarningObject(engine::Transform* root) : m_root(root) {}

  // Shows the marker unless it is shown already. A template that cannot be loaded throws
  // (InvalidOperationException), and nothing is shown.
  void ShowWarning(int shapeType, float x, float y, float z, float rangeX, float rangeZ, float lifetime);
  void Update();
  void Complete() { m_runing = false; }
  bool IsComplete() const { return !m_runing; }
  void Reset();
  void Destory();

  int GetShapeType() const { return m_shapeType; }
  void SetShapeType(int shapeType) { m_shapeType = shapeType; }

  // State for tests and tools.
  engine::GameObject* GetInstance() const { return m_warningObject.Get(); }
  engine::Transform* GetAnimation() const { return m_animation.Get(); }
  bool IsTweening() const { return m_tween; }
  float ElapsedTime() const { return elapsedTime; }

  static constexpr float kWarningTime = 0.2f;
  static constexpr float kWarningScale = 2.0f;

 private:
  static engine::GameObject* LoadTemplate(int shapeType);

  static inline std::shared_ptr<WarningSourceMap> WarningObject_Sources = std::make_shared<WarningSourceMap>();
  static inline TemplateLoader s_loader;

  engine::Ref<engine::Transform> m_root;
  engine::Ref<engine::GameObject> m_warningObject;
  engine::Ref<engine::Transform> m_animation;
  float m_lifetime = -1.0f;
  bool m_runing = false;
  bool m_tween = false;
  float elapsedTime = 0.0f;
  float m_warningTime = kWarningTime;
  float m_warningScale = kWarningScale;
  int m_shapeType = 0;
};

}  // namespace kx
