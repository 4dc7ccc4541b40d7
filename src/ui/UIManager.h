#pragma once
// The panel framework: scripts open and close the game's screens (panels) by id. A panel is a copy
// of a template from a bundle, placed by its type under one of the three canvases of "UIRoot":
//   1 battle panels   under BattleCanvas: sibling index order - 1 on show, then sorted by order one
//                     frame after the last show (the order task); never masked
//   3 top panels      under TopCanvas, with their own canvas sorting at `order`
//   any other         function panels under FunctionCanvas, like top panels
// One shared mask object ("img_mask", with its own canvas) sits directly beneath the frontmost
// shown panel that wants it. Records are kept per id for the life of the process; released
// registries (LuaUIBehaviour) are pooled.
//
// The scene must hold "UIRoot" with "BattleCanvas", "FunctionCanvas" (holding "img_mask" with a
// canvas) and "TopCanvas"; without them the manager's creation fails with an error and every
// CreateUI raises one. Main thread only; all state is the class's, the singleton runs the order task.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ManagerTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Task.h"
#include "engine/core/Transform.h"
#include "engine/ui/Canvas.h"
#include "ui/LuaUIBehaviour.h"
#include "ui/UIVo.h"

namespace kx {

class UIManager : public ManagerTemplate<UIManager> {
  KX_COMPONENT(UIManager)

  static constexpr std::int32_t BattlePanel = 1;
  static constexpr std::int32_t TopPanel = 3;
  // The engine log line of a battle panel whose order repeats the highest one placed.
  static constexpr const char* DuplicateOrderSuffix = "   设置的order有重复";

  // Loads, places and registers a panel (see the file comment); panel and uiBehaviour receive the
  // copy and its registry. ArgumentException for a missing template (the bundle stays preserved)
  // or a non-battle template without a canvas. An id that has a record keeps every field but the
  // object and registry; a live earlier copy is destroyed first, as DestroyUI would.
  static void CreateUI(std::int32_t uiID, const std::string& abname, const std::string& panelname,
                       std::int32_t panelType, std::int32_t openAnimation, std::int32_t closeAnimation,
                       std::int32_t order, bool mask, engine::GameObject*& panel,
                       std::shared_ptr<LuaUIBehaviour>& uiBehaviour);
  // No effect (and no message) for an id without record, a gone panel, or nothing to change.
  static void ShowUI(std::int32_t uiID);
  static void HideUI(std::int32_t uiID);
  // Destroys the copy and pools its registry; the record stays with its type, order and mask.
  static void DestroyUI(std::int32_t uiID);

  // Scale 0 to 1 in 0.5 s, out-back.
  static void Enlarge(engine::GameObject* object);
  // In from the right: local x starts at the parent rect's width and returns in 0.1 s.
  static void LeftToCenter(engine::GameObject* object);

  // BattleCanvas for 1, TopCanvas for 3, FunctionCanvas otherwise.
  static engine::Transform* GetParentCanvas(std::int32_t panelType);
  // With a screen cut-out: "__Cutout" and "__CutoutR" to anchored (0, 0), "__Frame" stretched
  // inside the cut-out.
  static void DoFrameSize(engine::GameObject* panel);
  // Moves the mask beneath the frontmost shown masked panel, or switches it off.
  static void UpdateMask();

  // What the manager holds, for tests and the debug view.
  static const UIVo* GetUIVo(std::int32_t uiID);
  static std::size_t PooledBehaviourCount() { return m_uiBehaviourQueue.size(); }
  static engine::Transform* GetMask() { return m_img_mask.Get(); }
  static engine::Canvas* GetMaskCanvas() { return m_imgMaskCanvas.Get(); }

 protected:
  void InitManager() override;

 private:
  static void ResetStatics();
  static engine::Task OrderTask();
  static UIVo* Find(std::int32_t uiID);
  // The manager's state, or InvalidOperationException when the interface root was never found.
  static void RequireRoot();

  static inline engine::Ref<engine::Transform> m_uiRoot;
  static inline engine::Ref<engine::Transform> m_battleCanvas;
  static inline engine::Ref<engine::Transform> m_functionCanvas;
  static inline engine::Ref<engine::Transform> m_topCanvas;
  static inline engine::Ref<engine::Transform> m_img_mask;
  static inline engine::Ref<engine::Canvas> m_imgMaskCanvas;
  static inline std::deque<std::shared_ptr<LuaUIBehaviour>> m_uiBehaviourQueue;
  // Records in the order their ids were first created (the mask rule's and the order task's walk).
  static inline std::vector<std::unique_ptr<UIVo>> m_uiRecords;
  static inline std::map<std::int32_t, UIVo*> m_uiDictionary;
  static inline std::vector<UIVo*> m_uiVos;
  static inline engine::Coroutine m_orderTask;
};

}  // namespace kx
