/*
 * Holds one object and its transform through handles that are tested on each use, so after Destory
 * the setters only update the stored index and position.
 */
#include "ui/UIListItem.h"

namespace kx {

UIListItem::UIListItem(engine::GameObject* go)
    : m_go(go), m_tf(go != nullptr ? go->GetTransform() : nullptr) {}

void UIListItem::SetValues(std::int32_t dataIndex, std::int32_t maxCount) {
  // With maxCount 5, index 4 shows and index 5 hides.
  SetActive(dataIndex < maxCount);
  m_dataIndex = dataIndex;
}

void UIListItem::SetXY(float x, float y) {
  m_pos = {x, y};
  if (engine::Transform* tf = m_tf.Get()) tf->SetLocalPosition({x, y, 0.0f});
}

void UIListItem::SetActive(bool active) {
  engine::GameObject* go = m_go.Get();
  if (go != nullptr && go->IsActiveSelf() != active) go->SetActive(active);
}

void UIListItem::Destory() {
  if (engine::GameObject* go = m_go.Get()) engine::Object::Destroy(go);
  m_go = nullptr;
  m_tf = nullptr;
}

}  // namespace kx
