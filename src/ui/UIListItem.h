#pragma once
// One pooled copy of a list's item template: its object, its transform, the data index it shows
// and its local position in the list's content. The list moves and refills these while the script
// fills each one's object for its data index.

#include <cstdint>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/math/Vector2.h"

namespace kx {

class UIListItem {
 public:
  explicit UIListItem(engine::GameObject* go);

  engine::Transform* GetTransform() const { return m_tf.Get(); }
  engine::GameObject* GetGameObject() const { return m_go.Get(); }
  std::int32_t GetDataIndex() const { return m_dataIndex; }
  // A point relative to this item's position.
  engine::Vector2 GetClickPos(const engine::Vector2& p) const { return p - m_pos; }
  // Shown exactly when the data index is below the count.
  void SetValues(std::int32_t dataIndex, std::int32_t maxCount);
  void SetXY(float x, float y);
  void SetX(float x) { SetXY(x, m_pos.y); }
  void SetY(float y) { SetXY(m_pos.x, y); }
  const engine::Vector2& GetPos() const { return m_pos; }
  float GetXPos() const { return m_pos.x; }
  float GetYPos() const { return m_pos.y; }
  // Changes the object's active state only when it differs.
  void SetActive(bool active);
  // Destroys the object; the item then refers to nothing.
  void Destory();

 private:
  engine::Ref<engine::GameObject> m_go;
  engine::Ref<engine::Transform> m_tf;
  std::int32_t m_dataIndex = 0;
  engine::Vector2 m_pos;
};

}  // namespace kx
