/*
 * Keeps one record per panel id and takes it through create, show, hide and destroy, while the
 * mask and the battle order are worked out afresh from those records each time. CreateUI has to
 * come first, since the other three do nothing for an id without a live panel. ShowUI and HideUI
 * change isShow before UpdateMask reads it, and OrderTask reads the same flag a frame later.
 * Registries circulate: DestroyUI resets one and queues it, and CreateUI takes the oldest queued
 * one before it makes a new one.
 */
#include "ui/UIManager.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/Exceptions.h"
#include "core/SingletonRegistry.h"
#include "core/UtilManager.h"
#include "engine/assets/AssetType.h"
#include "engine/core/Log.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/RectTransform.h"
#include "native/tween/Easing.h"
#include "native/tween/TransformTweens.h"
#include "resources/ResourceManager.h"

namespace kx {

namespace tw = native::tween;

namespace {

// Turns a missing child into an exception that names both parent and child, so InitManager can use
// the result without a null test.
engine::Transform* RequireChild(engine::Transform* parent, const char* name) {
  engine::Transform* child = parent->Find(name);
  if (child == nullptr) {
    throw InvalidOperationException(fmt::format("UIManager: {0} has no {1}", parent->GetGameObject()->GetName(), name));
  }
  return child;
}

// Null both for a missing child and for one whose transform is not a RectTransform; DoFrameSize
// skips either case.
engine::RectTransform* RectChild(engine::GameObject* panel, const char* name) {
  return dynamic_cast<engine::RectTransform*>(panel->GetTransform()->Find(name));
}

}  // namespace

// Drops handles and records without destroying the panels in the scene. It touches only static
// state, so it needs no live manager.
void UIManager::ResetStatics() {
  m_uiRoot.Reset();
  m_battleCanvas.Reset();
  m_functionCanvas.Reset();
  m_topCanvas.Reset();
  m_img_mask.Reset();
  m_imgMaskCanvas.Reset();
  m_uiBehaviourQueue.clear();
  m_uiDictionary.clear();
  m_uiRecords.clear();
  m_uiVos.clear();
  m_orderTask = nullptr;
}

void UIManager::InitManager() {
  // Registered ahead of the lookups that can throw, so the reset is in place even when creation
  // fails.
  SingletonRegistry::Register(&UIManager::ResetStatics);
  // Everything is looked up before anything is stored, so a failed creation leaves no half state.
  engine::GameObject* rootObject = engine::GameObject::Find("UIRoot");
  if (rootObject == nullptr) throw InvalidOperationException("UIManager: the scene has no UIRoot");
  engine::Transform* root = rootObject->GetTransform();
  engine::Transform* battle = RequireChild(root, "BattleCanvas");
  engine::Transform* function = RequireChild(root, "FunctionCanvas");
  engine::Transform* top = RequireChild(root, "TopCanvas");
  engine::Transform* mask = RequireChild(function, "img_mask");
  auto* maskCanvas = mask->GetComponent<engine::Canvas>();
  if (maskCanvas == nullptr) throw InvalidOperationException("UIManager: img_mask has no Canvas");

  m_uiRoot = root;
  engine::Object::DontDestroyOnLoad(rootObject);
  m_battleCanvas = battle;
  m_functionCanvas = function;
  m_topCanvas = top;
  m_img_mask = mask;
  m_imgMaskCanvas = maskCanvas;
  // No panel is shown yet, so the mask starts switched off; UpdateMask enables its canvas when a
  // panel asks for it.
  maskCanvas->SetEnabled(false);
  m_uiBehaviourQueue.clear();
  m_uiDictionary.clear();
  m_uiRecords.clear();
  m_uiVos.clear();
}

void UIManager::RequireRoot() {
  // The returned pointer is not needed here: the test below goes by the canvas handles that
  // InitManager stores.
  Instance();
  if (!m_battleCanvas || !m_functionCanvas || !m_topCanvas) {
    throw InvalidOperationException("UIManager: the interface root and its canvases were not found");
  }
}

// The pointer is owned by m_uiRecords. A hit does not mean a live panel, because DestroyUI leaves
// the record in place, so callers also test vo->panel.
UIVo* UIManager::Find(std::int32_t uiID) {
  auto it = m_uiDictionary.find(uiID);
  return it != m_uiDictionary.end() ? it->second : nullptr;
}

const UIVo* UIManager::GetUIVo(std::int32_t uiID) { return Find(uiID); }

engine::Transform* UIManager::GetParentCanvas(std::int32_t panelType) {
  if (panelType == BattlePanel) return m_battleCanvas.Get();
  if (panelType == TopPanel) return m_topCanvas.Get();
  return m_functionCanvas.Get();
}

void UIManager::CreateUI(std::int32_t uiID, const std::string& abname, const std::string& panelname,
                         std::int32_t panelType, std::int32_t openAnimation, std::int32_t closeAnimation,
                         std::int32_t order, bool mask, engine::GameObject*& panel,
                         std::shared_ptr<LuaUIBehaviour>& uiBehaviour) {
  RequireRoot();
  auto* prefab = dynamic_cast<engine::GameObject*>(
      ResourceManager::LoadAsset(abname, panelname, engine::AssetType::Of<engine::GameObject>()));
  // Runs before the null test, so the bundle is preserved even when the panel turns out to be
  // missing from it.
  ResourceManager::Preserve(abname);
  if (prefab == nullptr) {
    throw ArgumentException(fmt::format("UIManager.CreateUI: no panel {0} in {1}", panelname, abname), "panelname");
  }
  // Battle panels get no canvas sorting of their own and are ordered as siblings, which is why
  // only the other types must bring a Canvas. Both refusals come before the old copy is destroyed,
  // so a failed call leaves an earlier panel of this id as it was.
  const bool battle = panelType == BattlePanel;
  // Checked on the template, so a refused panel leaves no copy in the scene.
  if (!battle && prefab->GetComponent<engine::Canvas>() == nullptr) {
    throw ArgumentException(fmt::format("UIManager.CreateUI: panel {0} has no Canvas", panelname), "panelname");
  }

  // A second copy under the same id would be orphaned: the record only knows the newest.
  if (UIVo* old = Find(uiID); old != nullptr && old->panel) DestroyUI(uiID);

  engine::GameObject* copy = engine::Object::Instantiate(prefab);
  copy->SetName(panelname);
  DoFrameSize(copy);
  copy->GetTransform()->SetParent(GetParentCanvas(panelType), false);
  if (!battle) {
    // A template that brings its own raycaster keeps it: a second would report every hit twice.
    if (copy->GetComponent<engine::GraphicRaycaster>() == nullptr) copy->AddComponent<engine::GraphicRaycaster>();
    auto* canvas = copy->GetComponent<engine::Canvas>();
    canvas->SetOverrideSorting(true);
    canvas->SetSortingOrder(order);
  }

  std::shared_ptr<LuaUIBehaviour> behaviour;
  // If an earlier copy was just destroyed above, its registry is already at the back of this
  // queue; with nothing else pooled, the new copy gets that same registry again.
  if (!m_uiBehaviourQueue.empty()) {
    behaviour = std::move(m_uiBehaviourQueue.front());
    m_uiBehaviourQueue.pop_front();
  } else {
    behaviour = std::make_shared<LuaUIBehaviour>();
  }

  // The arguments place and sort the new copy, but an existing record keeps its own type, order
  // and mask flag, and ShowUI and UpdateMask go by the record.
  if (UIVo* record = Find(uiID)) {
    record->panel = copy;
    record->uiBehaviour = behaviour;
  } else {
    m_uiRecords.push_back(std::make_unique<UIVo>(uiID, abname, panelname, panelType, openAnimation, closeAnimation,
                                                 order, mask, copy, behaviour));
    // The map holds a plain pointer to the record. It stays valid when the vector grows, because
    // growth moves the unique_ptrs and not the UIVo objects they own.
    m_uiDictionary.emplace(uiID, m_uiRecords.back().get());
  }
  panel = copy;
  uiBehaviour = std::move(behaviour);
}

void UIManager::ShowUI(std::int32_t uiID) {
  UIVo* vo = Find(uiID);
  if (vo == nullptr || !vo->panel || vo->isShow) return;
  vo->isShow = true;
  engine::GameObject* panel = vo->panel.Get();
  panel->SetActive(true);
  if (vo->panelType == BattlePanel || vo->panelType == TopPanel) {
    // A first placement for the frame until OrderTask runs: order 3 goes to sibling index 2.
    panel->GetTransform()->SetSiblingIndex(vo->order - 1);
    // Restarted on every show, so a burst of shows sorts once, a frame after the last.
    m_orderTask.Stop();
    // Stopping the earlier task loses no half-built list, since OrderTask fills and clears m_uiVos
    // after its single wait, without suspending in between.
    if (UIManager* self = Instance()) m_orderTask = self->StartCoroutine(OrderTask());
  }
  if (vo->panelType != BattlePanel) UpdateMask();
}

void UIManager::HideUI(std::int32_t uiID) {
  UIVo* vo = Find(uiID);
  if (vo == nullptr || !vo->panel || !vo->isShow) return;
  vo->isShow = false;
  vo->panel->SetActive(false);
  // Battle panels are skipped by the mask search, so hiding one cannot change its result.
  if (vo->panelType != BattlePanel) UpdateMask();
}

void UIManager::DestroyUI(std::int32_t uiID) {
  UIVo* vo = Find(uiID);
  if (vo == nullptr || !vo->panel) return;
  engine::Object::Destroy(vo->panel.Get());
  vo->isShow = false;
  // Moved out of the record before Clear, so the pool ends up holding the registry and the record
  // no longer shares it.
  std::shared_ptr<LuaUIBehaviour> behaviour = std::move(vo->uiBehaviour);
  vo->Clear();
  if (behaviour) {
    // Reset has to come before queueing, because CreateUI hands out a pooled registry without
    // resetting it.
    behaviour->Reset();
    m_uiBehaviourQueue.push_back(std::move(behaviour));
  }
  // isShow is already false here, so the destroyed panel is no longer a candidate and the mask
  // moves to the next one or goes off.
  UpdateMask();
}

void UIManager::UpdateMask() {
  if (!m_img_mask || !m_imgMaskCanvas) return;
  std::int32_t bestType = 0;
  std::int32_t bestOrder = 0;
  const UIVo* chosen = nullptr;
  // Strict comparisons: of equal candidates the first created keeps the mask.
  for (const auto& record : m_uiRecords) {
    if (record->panelType == BattlePanel || !record->isShow || !record->isMask) continue;
    // Type outranks order: a shown top panel (type 3) with order 10 beats a function panel of type
    // 2 with order 50, and the mask then sorts at 9 under TopCanvas.
    if (record->panelType > bestType || (record->panelType == bestType && record->order > bestOrder)) {
      chosen = record.get();
      bestType = record->panelType;
      bestOrder = record->order;
    }
  }
  engine::Canvas* canvas = m_imgMaskCanvas.Get();
  // bestOrder only leaves 0 together with chosen being set, so chosen is not null in this branch.
  if (bestOrder != 0) {
    if (!canvas->IsEnabled()) canvas->SetEnabled(true);
    engine::Transform* mask = m_img_mask.Get();
    // The mask takes over the panel's layer as well as its canvas. A record can outlive its
    // object, hence the null test.
    if (engine::GameObject* panel = chosen->panel.Get()) mask->GetGameObject()->SetLayer(panel->GetLayer());
    mask->SetParent(GetParentCanvas(bestType), false);
    canvas->SetSortingOrder(bestOrder - 1);
  } else if (canvas->IsEnabled()) {
    canvas->SetEnabled(false);
  }
}

// Builds m_uiVos as a list sorted by ascending order and then uses each position as the sibling
// index. Orders 3, 1, 2 in creation order give [3], [1, 3], [1, 2, 3], so the panels land at
// indices 2, 0 and 1.
engine::Task UIManager::OrderTask() {
  co_await engine::WaitForNextFrame();
  for (const auto& record : m_uiRecords) {
    if (record->panelType != BattlePanel || !record->isShow) continue;
    UIVo* vo = record.get();
    if (m_uiVos.empty() || vo->order > m_uiVos.back()->order) {
      m_uiVos.push_back(vo);
    } else if (vo->order == m_uiVos.back()->order) {
      // A panel that repeats the highest order is logged and left out of the list, so the loop
      // below assigns it no index.
      engine::Log::Info(vo->panelname + DuplicateOrderSuffix);
    } else {
      // The last entry has a higher order than vo in this branch, so the search finds a position.
      // Stopping at the first strictly greater order puts vo after entries equal to it.
      auto at = std::find_if(m_uiVos.begin(), m_uiVos.end(), [&](const UIVo* v) { return v->order > vo->order; });
      m_uiVos.insert(at, vo);
    }
  }
  for (std::size_t i = 0; i < m_uiVos.size(); ++i) {
    if (engine::GameObject* panel = m_uiVos[i]->panel.Get()) {
      panel->GetTransform()->SetSiblingIndex(static_cast<int>(i));
    }
  }
  m_uiVos.clear();
}

void UIManager::DoFrameSize(engine::GameObject* panel) {
  const int cutout = UtilManager::GetCutoutSize();
  // Without a cut-out the panel keeps the layout of its template.
  if (cutout <= 0 || !engine::Object::IsAlive(panel)) return;
  for (const char* name : {"__Cutout", "__CutoutR"}) {
    if (engine::RectTransform* rect = RectChild(panel, name)) rect->SetAnchoredPosition({0.0f, 0.0f});
  }
  if (engine::RectTransform* frame = RectChild(panel, "__Frame")) {
    const auto c = static_cast<float>(cutout);
    // With the anchors on the parent's corners the offsets act as margins: a cut-out of 80 leaves
    // 92 on the left and 80 on the right.
    frame->SetAnchorMin({0.0f, 0.0f});
    frame->SetAnchorMax({1.0f, 1.0f});
    frame->SetOffsetMin({c + 12.0f, 0.0f});
    frame->SetOffsetMax({-c, 0.0f});
  }
}

void UIManager::Enlarge(engine::GameObject* object) {
  if (!engine::Object::IsAlive(object)) throw ArgumentNullException("Enlarge needs an object", "object");
  engine::Transform* t = object->GetTransform();
  // The scale is set to zero before the tween starts and ends at 1, whatever scale the object had.
  // The out-back ease passes 1 briefly and then settles.
  t->SetLocalScale(engine::Vector3::Zero());
  tw::DOScale(t, 1.0f, 0.5f)->SetEase(tw::Ease::OutBack);
}

void UIManager::LeftToCenter(engine::GameObject* object) {
  if (!engine::Object::IsAlive(object)) throw ArgumentNullException("LeftToCenter needs an object", "object");
  engine::Transform* t = object->GetTransform();
  // The parent's width gives the starting distance, so a parent without a rect is refused before
  // the object is moved.
  auto* parent = dynamic_cast<engine::RectTransform*>(t->GetParent());
  if (parent == nullptr) {
    throw ArgumentException(fmt::format("LeftToCenter: the parent of {0} has no RectTransform", object->GetName()),
                            "object");
  }
  engine::Vector3 position = t->GetLocalPosition();
  // Kept before x is overwritten, since it is the tween's target.
  const float former = position.x;
  position.x = parent->GetRect().width;
  t->SetLocalPosition(position);
  tw::DOLocalMoveX(t, former, 0.1f);
}

}  // namespace kx
