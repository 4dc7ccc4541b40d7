/*
 * Each handler passes its event data to Execute with the matching kind, and Execute runs the
 * callbacks of the entries holding that kind. AddListener fills the same entry list, which callers
 * can also edit directly through GetTriggers.
 */
#include "engine/ui/EventTrigger.h"

namespace engine {

EventTrigger::EventTrigger() = default;
EventTrigger::EventTrigger(const EventTrigger& other) : ScriptComponent(other) {}
EventTrigger::~EventTrigger() = default;

std::uint64_t EventTrigger::AddListener(EventTriggerType id, TriggerEvent::Callback callback) {
  for (Entry& entry : m_triggers) {
    // Joins the first matching entry, so AddListener alone never makes two entries of one kind;
    // GetTriggers can, and Execute then runs both.
    if (entry.eventID == id) return entry.callback.AddListener(std::move(callback));
  }
  Entry& entry = m_triggers.emplace_back();
  entry.eventID = id;
  return entry.callback.AddListener(std::move(callback));
}

void EventTrigger::Execute(EventTriggerType id, BaseEventData& eventData) {
  // Callbacks may add entries: index, and only the entries present at the start.
  const std::size_t count = m_triggers.size();
  // The second bound covers entries removed by a callback. With 3 entries at the start, one added
  // during the run waits for the next event, and if the list shrinks to 1 the loop stops early.
  for (std::size_t i = 0; i < count && i < m_triggers.size(); ++i) {
    if (m_triggers[i].eventID != id) continue;
    // Invokes a copy: a callback that adds an entry can make the vector reallocate, which would
    // destroy the event while it is running.
    const TriggerEvent callback = m_triggers[i].callback;
    callback.Invoke(eventData);
  }
}

// Here and below the data is passed as its base type, so a callback that needs pointer or axis
// fields has to cast it back to the type its kind uses.
void EventTrigger::OnPointerEnter(PointerEventData& d) { Execute(EventTriggerType::PointerEnter, d); }
void EventTrigger::OnPointerExit(PointerEventData& d) { Execute(EventTriggerType::PointerExit, d); }
void EventTrigger::OnDrag(PointerEventData& d) { Execute(EventTriggerType::Drag, d); }
void EventTrigger::OnDrop(PointerEventData& d) { Execute(EventTriggerType::Drop, d); }
void EventTrigger::OnPointerDown(PointerEventData& d) { Execute(EventTriggerType::PointerDown, d); }
void EventTrigger::OnPointerUp(PointerEventData& d) { Execute(EventTriggerType::PointerUp, d); }
void EventTrigger::OnPointerClick(PointerEventData& d) { Execute(EventTriggerType::PointerClick, d); }
void EventTrigger::OnSelect(BaseEventData& d) { Execute(EventTriggerType::Select, d); }
void EventTrigger::OnDeselect(BaseEventData& d) { Execute(EventTriggerType::Deselect, d); }
void EventTrigger::OnScroll(PointerEventData& d) { Execute(EventTriggerType::Scroll, d); }
void EventTrigger::OnMove(AxisEventData& d) { Execute(EventTriggerType::Move, d); }
void EventTrigger::OnUpdateSelected(BaseEventData& d) { Execute(EventTriggerType::UpdateSelected, d); }
void EventTrigger::OnInitializePotentialDrag(PointerEventData& d) { Execute(EventTriggerType::InitializePotentialDrag, d); }
void EventTrigger::OnBeginDrag(PointerEventData& d) { Execute(EventTriggerType::BeginDrag, d); }
void EventTrigger::OnEndDrag(PointerEventData& d) { Execute(EventTriggerType::EndDrag, d); }
void EventTrigger::OnSubmit(BaseEventData& d) { Execute(EventTriggerType::Submit, d); }
void EventTrigger::OnCancel(BaseEventData& d) { Execute(EventTriggerType::Cancel, d); }

}  // namespace engine
