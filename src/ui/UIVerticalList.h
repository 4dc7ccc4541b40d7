#pragma once
// A long vertical list or grid of data rows shown with a small pool of copies of one item
// template: just enough rows to cover the view plus two. While the content scrolls, whole rows of
// copies move from one end to the other and the script fills each moved copy for its new data
// index. The script owns the data; the list knows only the count and reports which data index each
// copy shows, which data index is at the top (page report), when the end of the data is reached
// (bottom action) and which cell was tapped.
//
// Items sit under the content at (W x column, -(P x row)), P = item height + row spacing and
// W = item width + column spacing; the content's local y is the scroll offset (0 at the top).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Task.h"
#include "engine/math/Bounds.h"
#include "engine/render/Camera.h"
#include "engine/ui/ScrollRect.h"
#include "ui/EventTriggerListener_Components.h"
#include "ui/UIListItem.h"

namespace kx {

class UIVerticalList : public engine::ScrollRect {
  KX_COMPONENT(UIVerticalList)

  using Item = std::shared_ptr<UIListItem>;
  using UpdateFunc_List = std::function<void(Item)>;
  using PageFunc_List = std::function<void(std::int32_t)>;
  using Action = std::function<void()>;
  using ClickFunc_List = std::function<void(Item, engine::Vector2)>;
  using ClickFunc_EmptyList = std::function<void()>;

  UIVerticalList() = default;
  // A copy keeps the template-set values; the pool, the callbacks and the data stay behind.
  UIVerticalList(const UIVerticalList& other);
  ~UIVerticalList() override;

  void Init(std::int32_t initCount);
  // Sizes the pool from the template's rect; a pool already built from another template is
  // destroyed and built again.
  void SetItemPrefab(engine::GameObject* prefab);
  void SetItemPrefab(engine::Transform* prefab) { SetItemPrefab(prefab != nullptr ? prefab->GetGameObject() : nullptr); }
  void SetUpdateFunc(UpdateFunc_List func) { m_updateFunc = std::move(func); }
  void SetPageFunc(PageFunc_List func) { m_pageFunc = std::move(func); }
  void SetBottomFunc(Action func) { m_bottomFunc = std::move(func); }
  void SetSelectedEffect(engine::Transform* effect);
  void SetSelectedEffect(engine::GameObject* effect) { SetSelectedEffect(effect != nullptr ? effect->GetTransform() : nullptr); }
  void SetSelectedEffect2(engine::Transform* effect);
  engine::Transform* GetSelectedEffect() const { return m_selectedEffect.Get(); }
  engine::Transform* GetSelectedEffect2() const { return m_selectedEffect2.Get(); }
  // Only the first call counts: it stores the function and attaches the tap test.
  void OpenClick(ClickFunc_List func);
  void OpenEmptyClick(ClickFunc_EmptyList func);

  // Applied one frame later (a newer call replaces a pending one); ignored while disabled.
  // selectedIndex counts from 1; yContentPos -1 means "scroll to selectedIndex".
  void UpdateDataCount(std::int32_t count, std::int32_t selectedIndex, std::int32_t yContentPos);
  void SetSelectedIndex(std::int32_t selectedIndex);
  void SetConetntPosY(std::int32_t value);
  std::int32_t GetConetntPosY() const { return m_conetntY; }
  std::int32_t GetSelectedIndex() const { return m_selectedIndex; }
  Item GetSelectedItem() const;
  std::int32_t GetRow() const { return m_index; }
  void SetSelectPos();
  void SetSelectPos(float y);
  std::int32_t GetContentTopItemIndex() const;

  void OnBeginDrag(engine::PointerEventData& eventData) override;
  // The tap test's handler (see OpenClick).
  void OnClick(const std::string& type, engine::PointerEventData& eventData);

  // For tools and tests.
  const std::vector<Item>& GetItems() const { return m_itemList; }
  std::int32_t GetPoolSize() const { return m_showRow; }
  bool IsInitComplete() const { return m_isInitComplete; }
  std::int32_t GetDataCount() const { return m_count; }
  float GetRowPitch() const { return m_height; }

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void LateUpdate() override;
  void RemapReferences(const engine::ObjectRemap& remap) override;

  // The canvas camera of the first list that asked, for every list (a destroyed one is looked up again).
  static engine::Camera* GetUICamera(const engine::Transform* from);

  static void Register();

  // Template-set values.
  engine::Ref<engine::GameObject> m_itemPrefab;
  engine::Ref<engine::Transform> m_selectedEffect;
  engine::Ref<engine::Transform> m_selectedEffect2;
  std::int32_t m_rowSpacing = 2;
  std::int32_t m_colSpacing = 2;
  std::int32_t m_itemCol = 1;
  std::int32_t m_initCount = 1;

 private:
  void UpdateBound();
  void Build();
  void MoveUp();
  void MoveDown();
  std::int32_t GetIndexByPos(float x, float y) const;
  void CallLua(std::size_t position, std::int32_t dataIndex);
  void CallLuaPageFunc();
  void SortOn();
  void DestroyPool();
  void StopPendingUpdate();
  engine::Task ApplyDataCount(std::int32_t count, std::int32_t selectedIndex, std::int32_t yContentPos);
  float ContentY() const;

  bool m_isRun = false;
  engine::Bounds m_viewBounds;
  float m_itemHeight = 0.0f;
  float m_itemWidth = 0.0f;
  float m_height = 0.0f;
  float m_width = 0.0f;
  std::int32_t m_showRow = 0;
  std::int32_t m_conetntY = 0;
  std::vector<Item> m_itemList;
  std::int32_t m_count = 0;
  std::int32_t m_index = 0;
  std::int32_t m_selectedIndex = 0;
  std::int32_t m_prefabCount = 0;
  bool m_isInitComplete = false;
  UpdateFunc_List m_updateFunc;
  PageFunc_List m_pageFunc;
  bool m_isBottom = false;
  Action m_bottomFunc;
  bool m_isEnable = false;
  ClickFunc_List m_click_func;
  ClickFunc_EmptyList m_clickEmpty_func;
  engine::Coroutine m_updateTask;
  engine::Vector2 m_downPos;
  std::int32_t lastTopIndex = -1;
  engine::Ref<EventTriggerListener_Components> m_tapListener;
  // Changes whenever the pool is rebuilt or torn down, so a walk that called a script can tell
  // that its pool is gone.
  std::uint64_t m_poolVersion = 0;
};

}  // namespace kx
