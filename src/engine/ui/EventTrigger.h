#pragma once
// The event trigger component: it receives every kind of interface event on its object and runs
// the callbacks of its entries for that kind (an entry: a kind and an event of callbacks taking
// the event data). Subclasses override the On* handlers they want to treat differently; an
// override that does not call this class's version runs none of the entries of that kind.

#include <vector>

#include "engine/core/ScriptComponent.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/UIEvent.h"

namespace engine {

// The values are the codes scripts see.
enum class EventTriggerType {
  PointerEnter = 0,
  PointerExit = 1,
  PointerDown = 2,
  PointerUp = 3,
  PointerClick = 4,
  Drag = 5,
  Drop = 6,
  Scroll = 7,
  UpdateSelected = 8,
  Select = 9,
  Deselect = 10,
  Move = 11,
  InitializePotentialDrag = 12,
  BeginDrag = 13,
  EndDrag = 14,
  Submit = 15,
  Cancel = 16,
};

class EventTrigger : public ScriptComponent,
                     public IPointerEnterHandler,
                     public IPointerExitHandler,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler,
                     public IInitializePotentialDragHandler,
                     public IBeginDragHandler,
                     public IDragHandler,
                     public IEndDragHandler,
                     public IDropHandler,
                     public IScrollHandler,
                     public IUpdateSelectedHandler,
                     public ISelectHandler,
                     public IDeselectHandler,
                     public IMoveHandler,
                     public ISubmitHandler,
                     public ICancelHandler {
  KX_COMPONENT(EventTrigger)

  using TriggerEvent = BasicUIEvent<BaseEventData&>;
  struct Entry {
    EventTriggerType eventID = EventTriggerType::PointerClick;
    TriggerEvent callback;
  };

  EventTrigger();
  // A copy starts with no entries: callbacks belong to whoever added them.
  EventTrigger(const EventTrigger& other);
  ~EventTrigger() override;

  std::vector<Entry>& GetTriggers() { return m_triggers; }
  const std::vector<Entry>& GetTriggers() const { return m_triggers; }
  // Adds a callback to the first entry of the kind, making the entry when there is none; the id
  // removes it from that entry's event.
  std::uint64_t AddListener(EventTriggerType id, TriggerEvent::Callback callback);

  void OnPointerEnter(PointerEventData& eventData) override;
  void OnPointerExit(PointerEventData& eventData) override;
  void OnDrag(PointerEventData& eventData) override;
  void OnDrop(PointerEventData& eventData) override;
  void OnPointerDown(PointerEventData& eventData) override;
  void OnPointerUp(PointerEventData& eventData) override;
  void OnPointerClick(PointerEventData& eventData) override;
  void OnSelect(BaseEventData& eventData) override;
  void OnDeselect(BaseEventData& eventData) override;
  void OnScroll(PointerEventData& eventData) override;
  void OnMove(AxisEventData& eventData) override;
  void OnUpdateSelected(BaseEventData& eventData) override;
  void OnInitializePotentialDrag(PointerEventData& eventData) override;
  void OnBeginDrag(PointerEventData& eventData) override;
  void OnEndDrag(PointerEventData& eventData) override;
  void OnSubmit(BaseEventData& eventData) override;
  void OnCancel(BaseEventData& eventData) override;

 protected:
  // Runs the callbacks of every entry of the kind, in entry order.
  void Execute(EventTriggerType id, BaseEventData& eventData);

 private:
  std::vector<Entry> m_triggers;
};

}  // namespace engine
