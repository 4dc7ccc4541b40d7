#pragma once
// The record of one panel, kept by UIManager under the panel's id for the life of the process.
// DestroyUI empties the object fields (Clear); the next CreateUI of the id fills them again.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"

namespace kx {

class LuaUIBehaviour;

class UIVo {
 public:
  UIVo(std::int32_t uiID, std::string abname, std::string panelname, std::int32_t panelType,
       std::int32_t openAnimation, std::int32_t closeAnimation, std::int32_t order, bool mask,
       engine::GameObject* panel, std::shared_ptr<LuaUIBehaviour> uiBehaviour)
      : uiID(uiID),
        abname(std::move(abname)),
        panelname(std::move(panelname)),
        panelType(panelType),
        openAnimation(openAnimation),
        closeAnimation(closeAnimation),
        order(order),
        uiBehaviour(std::move(uiBehaviour)),
        panel(panel),
        isMask(mask) {}

  void Clear() {
    uiBehaviour.reset();
    panel.Reset();
  }

  std::int32_t uiID;
  std::string abname;
  std::string panelname;
  std::int32_t panelType;
  // Kept for the scripts; the framework never reads them.
  std::int32_t openAnimation;
  std::int32_t closeAnimation;
  std::int32_t order;
  std::shared_ptr<LuaUIBehaviour> uiBehaviour;
  engine::Ref<engine::GameObject> panel;
  bool isShow = false;
  bool isMask;
};

}  // namespace kx
