#pragma once
// The engine's on/off selectable. A click or a submit flips it; in a group, turning one on turns
// the others off, and (unless the group allows it) the last one on cannot be turned off. The check
// mark graphic is shown while on. Its change event reports the new state.

#include "engine/core/Ref.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler, public ISubmitHandler {
  KX_COMPONENT(Toggle)

  Toggle();
  // A copy starts with no listeners (callbacks belong to whoever added them) and joins the same group.
  Toggle(const Toggle& other);
  ~Toggle() override;

  bool IsOn() const { return m_isOn; }
  // With the change event; nothing when the state is already that.
  void SetIsOn(bool on) { Set(on, true); }
  void SetIsOnWithoutNotify(bool on) { Set(on, false); }
  ToggleGroup* GetGroup() const { return m_group.Get(); }
  void SetGroup(ToggleGroup* group);
  Graphic* GetGraphic() const { return m_graphic.Get(); }
  void SetGraphic(Graphic* graphic);
  BasicUIEvent<bool>& GetOnValueChanged() { return m_onValueChanged; }

  // A primary click of a usable toggle flips it.
  void OnPointerClick(PointerEventData& eventData) override;
  void OnSubmit(BaseEventData& eventData) override;

  void OnEnable() override;
  void OnDisable() override;
  void RemapReferences(const ObjectRemap& remap) override;

 private:
  void Set(bool on, bool sendCallback);
  void ShowCheckMark();

  bool m_isOn = false;
  Ref<ToggleGroup> m_group;
  Ref<Graphic> m_graphic;
  BasicUIEvent<bool> m_onValueChanged;
};

}  // namespace engine
