#pragma once
// Keeps its toggles mutually exclusive with one always on, reports the index of the toggle that
// came on to a script callback, and lets a script veto a click before it changes anything. The
// list holds the toggles that are enabled and active, in the order they were enabled; the index
// the callbacks see is the position in it.

#include <functional>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"

namespace kx {

class UIToggle;

class UIToggleGroup : public engine::ScriptComponent {
  KX_COMPONENT(UIToggleGroup)

  using Lua_ToggleGroupChangeValueCallback = std::function<void(int index, UIToggle* toggle)>;
  using Lua_ToggleOnClickCheck = std::function<bool(int index, UIToggle* toggle)>;

  UIToggleGroup() = default;
  // A copy starts empty: its toggles register as they are enabled, the callbacks belong to the script.
  UIToggleGroup(const UIToggleGroup& other) : engine::ScriptComponent(other) {}

  // Replace the stored callback; an empty one clears it.
  void RegisterToggleGroupCallBack(Lua_ToggleGroupChangeValueCallback callback);
  void RegisterToggleOnClickCheck(Lua_ToggleOnClickCheck check);

  UIToggle* GetUIToggle(int index) const;
  UIToggle* GetSelectedUIToggle() const;
  // Reports the toggle to the callback and switches every other one off, in list order.
  // ArgumentException for a toggle outside the list.
  void NotifyToggleOn(UIToggle* toggle);
  void UnregisterToggle(UIToggle* toggle);
  void RegisterToggle(UIToggle* toggle);
  // The script's verdict on a click; true without a check or for a toggle outside the list.
  bool OnToggleClickCheck(UIToggle* toggle);
  bool AnyTogglesOn() const;
  std::vector<UIToggle*> ActiveToggles() const;
  // The first toggle that is on; -1 when none.
  int ActiveTogglesIndex() const;
  void ValidateToggleIsInGroup(UIToggle* toggle) const;

  const std::vector<engine::Ref<UIToggle>>& Toggles() const { return m_Toggles; }
  int IndexOf(const UIToggle* toggle) const;

  void OnDestroy() override;

  static void Register();

 private:
  std::vector<engine::Ref<UIToggle>> m_Toggles;
  Lua_ToggleGroupChangeValueCallback toggleGroupChangeValueCallback;
  Lua_ToggleOnClickCheck toggleOnClickCheck;
};

}  // namespace kx
