/*
 * Shows a long vertical list or grid with a fixed pool of items that are moved and refilled as the
 * content scrolls. Init and SetItemPrefab measure the view and one cell and set the pool size;
 * UpdateDataCount applies the number of entries a frame later; LateUpdate builds the pool, then
 * recycles rows in MoveUp and MoveDown. m_itemList stays in display order, and m_index is the data
 * row of its first row. Scripts called inside the loops may rebuild the pool, so SortOn, Build,
 * MoveUp and MoveDown compare m_poolVersion.
 */
#include "ui/UIVerticalList.h"

#include <algorithm>
#include <cmath>

#include "engine/core/ComponentRegistry.h"
#include "engine/math/Mathf.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"

namespace kx {
namespace {

// Held as a plain object and checked on use: a handle outlives the engine it came from.
engine::Ref<engine::Object>& UICamera() {
  static engine::Ref<engine::Object> camera;
  return camera;
}

std::int32_t Trunc(float value) { return static_cast<std::int32_t>(value); }

void MoveToY(engine::Transform* effect, float y) {
  if (effect == nullptr) return;
  engine::Vector3 p = effect->GetLocalPosition();
  p.y = y;
  effect->SetLocalPosition(p);
}

}  // namespace

// Only the template settings are copied; pool, callbacks and scroll state take their defaults, so
// a copy needs its own Init.
UIVerticalList::UIVerticalList(const UIVerticalList& other)
    : engine::ScrollRect(other),
      m_itemPrefab(other.m_itemPrefab),
      m_selectedEffect(other.m_selectedEffect),
      m_selectedEffect2(other.m_selectedEffect2),
      m_rowSpacing(other.m_rowSpacing),
      m_colSpacing(other.m_colSpacing),
      m_itemCol(other.m_itemCol),
      m_initCount(other.m_initCount) {}

UIVerticalList::~UIVerticalList() = default;

void UIVerticalList::RemapReferences(const engine::ObjectRemap& remap) {
  engine::ScrollRect::RemapReferences(remap);
  remap.Apply(m_itemPrefab);
  remap.Apply(m_selectedEffect);
  remap.Apply(m_selectedEffect2);
}

float UIVerticalList::ContentY() const {
  const engine::RectTransform* content = GetContent();
  return content != nullptr ? content->GetLocalPosition().y : 0.0f;
}

void UIVerticalList::UpdateBound() {
  const engine::RectTransform* view = GetViewRect();
  if (view == nullptr) return;
  const engine::Rect r = view->GetRect();
  m_viewBounds = engine::Bounds({r.x + r.width * 0.5f, r.y + r.height * 0.5f, 0.0f}, {r.width, r.height, 0.0f});
}

// UpdateBound must run before SetItemPrefab, which derives the pool size from the view height.
// initCount is the number of rows Build makes per frame and must be above 0, or the pool is never
// finished. Each effect is a template and is replaced by an instance of itself.
void UIVerticalList::Init(std::int32_t initCount) {
  SetVertical(true);
  SetHorizontal(false);
  m_initCount = initCount;
  if (m_itemCol <= 0) m_itemCol = 1;
  UpdateBound();
  if (m_itemPrefab.Get() != nullptr) SetItemPrefab(m_itemPrefab.Get());
  if (engine::Transform* effect = m_selectedEffect.Get()) {
    SetSelectedEffect(engine::Object::Instantiate(effect->GetGameObject())->GetTransform());
  }
  if (engine::Transform* effect = m_selectedEffect2.Get()) {
    SetSelectedEffect2(engine::Object::Instantiate(effect->GetGameObject())->GetTransform());
  }
}

void UIVerticalList::SetItemPrefab(engine::GameObject* prefab) {
  m_itemPrefab = prefab;
  if (prefab == nullptr) return;
  float width = 0.0f;
  float height = 0.0f;
  if (const auto* rt = dynamic_cast<const engine::RectTransform*>(prefab->GetTransform())) {
    const engine::Rect r = rt->GetRect();
    width = r.width;
    height = r.height;
  }
  m_itemHeight = height;
  m_itemWidth = width;
  m_height = m_itemHeight + static_cast<float>(m_rowSpacing);
  m_width = m_itemWidth + static_cast<float>(m_colSpacing);
  const float view = m_viewBounds.extents.y * 2.0f;
  // Enough rows to cover the view, plus two spare ones for recycling. View 500, row 100, 2
  // columns: 5 + 2 = 7 rows, so m_showRow is 14; it counts items, not rows.
  const std::int32_t rows = m_height > 0.0f ? static_cast<std::int32_t>(std::ceil(view / m_height)) : 0;
  m_showRow = m_itemCol * (rows + 2);
  // Copies of an earlier template would stay orphaned under the content and the pool would never
  // be built again: start over.
  DestroyPool();
  m_itemList.reserve(static_cast<std::size_t>(m_showRow));
}

void UIVerticalList::DestroyPool() {
  for (const Item& item : m_itemList) item->Destory();
  m_itemList.clear();
  m_prefabCount = 0;
  m_isInitComplete = false;
  // Tells a loop that called a script that its items are gone.
  ++m_poolVersion;
}

void UIVerticalList::SetSelectedEffect(engine::Transform* effect) {
  m_selectedEffect = effect;
  if (effect != nullptr && GetContent() != nullptr) effect->SetParent(GetContent(), false);
}

void UIVerticalList::SetSelectedEffect2(engine::Transform* effect) {
  m_selectedEffect2 = effect;
  if (effect != nullptr && GetContent() != nullptr) effect->SetParent(GetContent(), false);
}

void UIVerticalList::OpenClick(ClickFunc_List func) {
  if (m_click_func || !func) return;
  m_click_func = std::move(func);
  m_tapListener = EventTriggerListener_Components::Get(GetGameObject());
  m_tapListener->onClick = [this](const std::string& type, engine::PointerEventData& data) { OnClick(type, data); };
}

void UIVerticalList::OpenEmptyClick(ClickFunc_EmptyList func) {
  if (!m_clickEmpty_func) m_clickEmpty_func = std::move(func);
}

void UIVerticalList::StopPendingUpdate() {
  if (!m_updateTask.IsNull()) StopCoroutine(m_updateTask);
  m_updateTask = nullptr;
}

// Takes effect on the next frame, and a newer call replaces one still waiting, so of several in
// one frame the last counts. While the list is disabled the call is dropped, not kept.
void UIVerticalList::UpdateDataCount(std::int32_t count, std::int32_t selectedIndex, std::int32_t yContentPos) {
  StopPendingUpdate();
  if (!m_isEnable) return;
  m_updateTask = StartCoroutine(ApplyDataCount(count, selectedIndex, yContentPos));
}

engine::Task UIVerticalList::ApplyDataCount(std::int32_t count, std::int32_t selectedIndex, std::int32_t yContentPos) {
  co_await engine::WaitForNextFrame();
  // Cleared before scripts run: otherwise an UpdateDataCount from a callback would stop the very
  // coroutine it is called from.
  m_updateTask = nullptr;
  m_isBottom = false;
  StopMovement();
  m_isRun = count > 0;
  if (engine::RectTransform* content = GetContent()) {
    // Rounded up: 7 entries in 2 columns take 4 rows. The last row has no spacing after it, hence
    // the subtraction below.
    const std::int32_t rows = (std::max(count, 0) + m_itemCol - 1) / std::max(m_itemCol, 1);
    const engine::Vector2 size = content->GetSizeDelta();
    content->SetSizeDelta({size.x, static_cast<float>(rows) * m_height - static_cast<float>(m_rowSpacing)});
  }
  for (std::int32_t k = std::max(count, 0); k < m_prefabCount && k < static_cast<std::int32_t>(m_itemList.size()); ++k) {
    m_itemList[static_cast<std::size_t>(k)]->SetActive(false);
  }
  m_count = count;
  if (yContentPos == -1) {
    SetSelectedIndex(selectedIndex);
  } else {
    SetConetntPosY(yContentPos);
  }
}

void UIVerticalList::SetConetntPosY(std::int32_t value) {
  m_conetntY = std::max(0, value);
  if (m_conetntY != 0) {
    // Whole rows, not items, so that a grid's content stays inside its height; never above the top.
    const std::int32_t rows = (m_count + m_itemCol - 1) / std::max(m_itemCol, 1);
    // The furthest the content may scroll. 10 entries in 2 columns, row 100, spacing 10, view 300:
    // 5 * 100 - 10 - 300 = 190. When all rows fit, this is negative and the position becomes 0.
    const std::int32_t limit = rows * Trunc(m_height) - m_rowSpacing - Trunc(m_viewBounds.extents.y * 2.0f);
    m_conetntY = std::max(0, std::min(limit, m_conetntY));
  }
  if (engine::RectTransform* content = GetContent()) {
    const engine::Vector3 p = content->GetLocalPosition();
    content->SetLocalPosition({p.x, static_cast<float>(m_conetntY), 0.0f});
  }
  // The data row for the pool's first row. With row 100, offset 250 gives 2, but offset 200 gives
  // 1: at an exact row boundary the row above stays in the pool.
  m_index = m_height > 0.0f
                ? std::max(0, static_cast<std::int32_t>(std::ceil(static_cast<float>(m_conetntY) / m_height)) - 1)
                : 0;
  SortOn();
}

void UIVerticalList::SetSelectedIndex(std::int32_t selectedIndex) {
  if (!m_isInitComplete) return;
  if (m_count < m_showRow) {
    for (std::int32_t i = 0; i < m_count && i < static_cast<std::int32_t>(m_itemList.size()); ++i) {
      CallLua(static_cast<std::size_t>(i), i);
    }
    m_index = 0;
  }
  if (selectedIndex == -1) {
    SortOn();
    return;
  }
  // Kept as the scripts know it: the clamp admits the count itself, and the selected row ends up
  // one view height above its place (so the top for the first rows).
  m_selectedIndex = std::max(0, std::min(selectedIndex - 1, m_count));
  SetConetntPosY(Trunc(m_height * static_cast<float>(m_selectedIndex / m_itemCol) - m_viewBounds.extents.y * 2.0f));
}

UIVerticalList::Item UIVerticalList::GetSelectedItem() const {
  for (const Item& item : m_itemList) {
    if (item->GetDataIndex() == m_selectedIndex) return item;
  }
  return nullptr;
}

void UIVerticalList::SetSelectPos() {
  if (const Item item = GetSelectedItem()) MoveToY(m_selectedEffect.Get(), item->GetYPos());
}

void UIVerticalList::SetSelectPos(float y) { MoveToY(m_selectedEffect.Get(), y); }

std::int32_t UIVerticalList::GetContentTopItemIndex() const {
  if (m_height <= 0.0f) return 0;
  // The spacing counts towards the next row. One column, item 90, spacing 10: at offset 190 row 1
  // has just left the view, and (190 + 10) / 100 gives 2.
  return static_cast<std::int32_t>(
      std::floor((ContentY() + static_cast<float>(m_rowSpacing)) / m_height * static_cast<float>(m_itemCol)));
}

void UIVerticalList::OnBeginDrag(engine::PointerEventData& eventData) {
  for (engine::Transform* effect : {m_selectedEffect.Get(), m_selectedEffect2.Get()}) {
    if (effect != nullptr) effect->GetGameObject()->SetActive(false);
  }
  engine::ScrollRect::OnBeginDrag(eventData);
}

engine::Camera* UIVerticalList::GetUICamera(const engine::Transform* from) {
  engine::Ref<engine::Object>& cache = UICamera();
  // The lists share one camera, searched for again when it is missing. The nearest canvas ends the
  // search even if it has no camera.
  if (dynamic_cast<engine::Camera*>(cache.Get()) == nullptr) {
    for (const engine::Transform* t = from; t != nullptr; t = t->GetParent()) {
      if (const auto* canvas = t->GetGameObject()->GetComponent<engine::Canvas>()) {
        cache = canvas->GetWorldCamera();
        break;
      }
    }
  }
  return dynamic_cast<engine::Camera*>(cache.Get());
}

void UIVerticalList::OnClick(const std::string& type, engine::PointerEventData& eventData) {
  if (type == EventTriggerListener_Components::COMPONENT_DOWN) {
    m_downPos = eventData.position;
    return;
  }
  // A click is a press and a release at exactly the same height; sideways movement does not
  // matter.
  if (type != EventTriggerListener_Components::COMPONENT_UP || eventData.position.y != m_downPos.y) return;
  engine::RectTransform* content = GetContent();
  if (content == nullptr || m_width <= 0.0f || m_height <= 0.0f) return;
  engine::Vector2 local;
  engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(content, eventData.position, GetUICamera(content),
                                                                   local);
  const std::int32_t column = Trunc(local.x / m_width);
  if (column >= m_itemCol) return;
  // Local y falls downwards, hence the minus. Cell 100 x 50, 3 columns, point (250, -120): column
  // 2, row 2, entry 2 + 3 * 2 = 8. The index is stored even if the spot turns out to be empty.
  m_selectedIndex = column + m_itemCol * Trunc(-local.y / m_height);
  Item hit;
  for (const Item& item : m_itemList) {
    if (item->GetDataIndex() == m_selectedIndex) {
      hit = item;
      break;
    }
  }
  // A pool item may still carry an index past the end of a shortened list, so the count is checked
  // too.
  if (hit != nullptr && m_selectedIndex < m_count) {
    MoveToY(m_selectedEffect.Get(), hit->GetYPos());
    MoveToY(m_selectedEffect2.Get(), hit->GetYPos());
    if (m_click_func) {
      const ClickFunc_List func = m_click_func;  // the script may reset it
      func(hit, local);
    }
  } else if (m_clickEmpty_func) {
    const ClickFunc_EmptyList func = m_clickEmpty_func;
    func();
  }
}

void UIVerticalList::OnEnable() {
  engine::ScrollRect::OnEnable();
  m_isEnable = true;
}

void UIVerticalList::OnDisable() {
  StopPendingUpdate();
  m_isEnable = false;
  engine::ScrollRect::OnDisable();
}

void UIVerticalList::OnDestroy() {
  m_itemPrefab = nullptr;
  // The listener's function captures this list, so it must not stay behind when the list goes.
  if (EventTriggerListener_Components* listener = m_tapListener.Get()) listener->onClick = nullptr;
  m_tapListener = nullptr;
  m_click_func = nullptr;
  m_clickEmpty_func = nullptr;
  m_bottomFunc = nullptr;
  m_updateFunc = nullptr;
  m_pageFunc = nullptr;
  DestroyPool();
  engine::ScrollRect::OnDestroy();
}

void UIVerticalList::CallLua(std::size_t position, std::int32_t dataIndex) {
  if (position >= m_itemList.size()) return;
  const Item item = m_itemList[position];  // held: the script may change the pool
  item->SetValues(dataIndex, m_count);
  if (m_updateFunc) {
    const UpdateFunc_List func = m_updateFunc;
    func(item);
  }
}

void UIVerticalList::CallLuaPageFunc() {
  if (!m_pageFunc) return;
  const std::int32_t top = GetContentTopItemIndex();
  if (top == lastTopIndex) return;
  // Stored before the call, so that a nested call does not report the same index twice.
  lastTopIndex = top;
  const PageFunc_List func = m_pageFunc;
  func(top);
}

std::int32_t UIVerticalList::GetIndexByPos(float x, float y) const {
  // Rounding the row absorbs float error: y -299.99 with row 100 is row 3, where truncation would
  // give 2. In 2 columns, with x at one cell width, the entry is 1 + 3 * 2 = 7. Both cell sizes
  // must be above 0.
  return Trunc(x / m_width) + static_cast<std::int32_t>(std::nearbyint(-y / m_height)) * m_itemCol;
}

void UIVerticalList::SortOn() {
  const std::uint64_t version = m_poolVersion;
  const std::size_t built = std::min(static_cast<std::size_t>(std::max(m_prefabCount, 0)), m_itemList.size());
  for (std::size_t k = 0; k < built && version == m_poolVersion && k < m_itemList.size(); ++k) {
    // With m_index 3, 2 columns and k 5, the item goes to row 2 + 3 = 5 and shows entry 3 * 2 + 5
    // = 11. Its x was set in Build and stays right because rows are rotated whole.
    const auto row = static_cast<std::int32_t>(k) / m_itemCol;
    m_itemList[k]->SetY(-(m_height * static_cast<float>(row + m_index)));
    CallLua(k, m_index * m_itemCol + static_cast<std::int32_t>(k));
  }
}

// Makes up to m_initCount rows per call and goes on in the next frame: a pool of 14 in 2 columns
// at 3 rows takes calls of 6, 6 and 2 items. An item joins the list before CallLua, which finds it
// by position. m_prefabCount is raised after the version check, because DestroyPool has reset it
// to 0.
void UIVerticalList::Build() {
  engine::RectTransform* content = GetContent();
  engine::GameObject* prefab = m_itemPrefab.Get();
  const std::uint64_t version = m_poolVersion;
  for (std::int32_t row = 0; row < m_initCount; ++row) {
    for (std::int32_t c = 0; c < m_itemCol; ++c) {
      engine::GameObject* copy = engine::Object::Instantiate(prefab, content);
      copy->SetName(std::to_string(m_prefabCount + m_index));
      auto item = std::make_shared<UIListItem>(copy);
      item->SetXY(m_width * static_cast<float>(c),
                  -(m_height * static_cast<float>(m_prefabCount / m_itemCol + m_index)));
      m_itemList.push_back(item);
      if (m_prefabCount < m_count) {
        CallLua(m_itemList.size() - 1, m_prefabCount + m_index * m_itemCol);
      } else {
        item->SetActive(false);
      }
      if (version != m_poolVersion) return;  // the script started the pool over
      ++m_prefabCount;
      if (m_prefabCount >= m_showRow) {
        m_isInitComplete = true;
        for (engine::Transform* effect : {m_selectedEffect.Get(), m_selectedEffect2.Get()}) {
          if (effect != nullptr) effect->SetAsLastSibling();
        }
        return;
      }
    }
  }
}

void UIVerticalList::MoveUp() {
  const std::uint64_t version = m_poolVersion;
  const auto pool = static_cast<std::size_t>(m_showRow);
  while (m_index * m_itemCol + m_showRow < m_count) {
    CallLuaPageFunc();
    if (version != m_poolVersion || m_itemList.size() != pool) return;
    const float first = m_itemList.front()->GetYPos();
    // The first row moves only when its bottom edge is more than one item height above the view.
    // Item 90, first row at 0: 90 < offset - 90, so at offsets above 180.
    if (!(m_itemHeight - first < ContentY() - m_itemHeight)) return;
    const float y = m_itemList.back()->GetYPos() - m_height;
    for (std::int32_t c = 0; c < m_itemCol; ++c) {
      const Item item = m_itemList.front();
      item->SetY(y);
      // The item is filled while still at the front, position 0, and rotated to the back
      // afterwards; doing this for a full row keeps the columns in order.
      CallLua(0, GetIndexByPos(item->GetXPos(), y));
      if (version != m_poolVersion || m_itemList.size() != pool) return;
      std::rotate(m_itemList.begin(), m_itemList.begin() + 1, m_itemList.end());
    }
    ++m_index;
  }
  // Reached when no entries are left below the pool; the returns inside the loop skip it.
  // m_isBottom limits it to one call per arrival, until MoveDown or a new count clears it.
  if (!m_isBottom && m_bottomFunc) {
    m_isBottom = true;
    const Action func = m_bottomFunc;
    func();
  }
  m_isBottom = true;
}

void UIVerticalList::MoveDown() {
  const std::uint64_t version = m_poolVersion;
  const auto pool = static_cast<std::size_t>(m_showRow);
  const float view = m_viewBounds.extents.y * 2.0f;
  while (m_index >= 1) {
    m_isBottom = false;
    CallLuaPageFunc();
    if (version != m_poolVersion || m_itemList.size() != pool) return;
    const float last = m_itemList.back()->GetYPos();
    // The last row moves only when its top edge is more than one item height below the view. Last
    // row at -600, item 90, view 300: 510 > 300 + offset, so at offsets below 210.
    if (!(-last - m_itemHeight > view + ContentY())) return;
    const float y = m_itemList.front()->GetYPos() + m_height;
    for (std::int32_t c = 0; c < m_itemCol; ++c) {
      // Taken from the back, last column first, so that the row stands in column order at the
      // front.
      const Item item = m_itemList.back();
      item->SetY(y);
      CallLua(pool - 1, GetIndexByPos(item->GetXPos(), y));
      if (version != m_poolVersion || m_itemList.size() != pool) return;
      std::rotate(m_itemList.begin(), m_itemList.end() - 1, m_itemList.end());
    }
    --m_index;
  }
}

void UIVerticalList::LateUpdate() {
  if (!m_isRun) return;
  engine::ScrollRect::LateUpdate();
  if (!m_isInitComplete && m_itemPrefab.Get() != nullptr) {
    Build();
    return;
  }
  // With fewer entries than pool items nothing needs recycling.
  if (!m_isInitComplete || m_count < m_showRow) return;
  // Compared in whole units; SetConetntPosY stores the same integer, so a jump made there does not
  // count as scrolling.
  const std::int32_t a = Trunc(ContentY());
  if (a == m_conetntY) return;
  if (m_conetntY < a) {
    MoveUp();
  } else {
    MoveDown();
  }
  m_conetntY = a;
}

void UIVerticalList::Register() {
  engine::ComponentRegistry::Register<UIVerticalList>()
      .Inherit("ScrollRect")
      .Field("m_itemPrefab", &UIVerticalList::m_itemPrefab)
      .Field("m_selectedEffect", &UIVerticalList::m_selectedEffect)
      .Field("m_selectedEffect2", &UIVerticalList::m_selectedEffect2)
      .Field("m_rowSpacing", &UIVerticalList::m_rowSpacing)
      .Field("m_colSpacing", &UIVerticalList::m_colSpacing)
      .Field("m_itemCol", &UIVerticalList::m_itemCol)
      .Field("m_initCount", &UIVerticalList::m_initCount);
}

}  // namespace kx
