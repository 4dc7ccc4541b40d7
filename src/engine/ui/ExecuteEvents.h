#pragma once
// Dispatch of interface events to objects. A handler kind is a handler interface and the function
// that calls it with the event data (the static members below, e.g. ExecuteEvents::pointerDownHandler).
//
// Execute sends the event to every active and enabled component of the object that has the
// interface, in component order. The handling components are collected before the first call, and
// one destroyed by an earlier handler is skipped. A handler that throws is logged with the
// exception and the others still run: a fault in one widget never stops the frame.

#include <exception>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "engine/ui/EventInterfaces.h"

namespace engine {

class ExecuteEvents {
 public:
  ExecuteEvents() = delete;

  template <class T>
  using EventFunction = void (*)(T& handler, BaseEventData& eventData);

  // Whether any handling component took the event (false for a null or inactive object).
  template <class T>
  static bool Execute(GameObject* target, BaseEventData& eventData, EventFunction<T> functor) {
    std::vector<Ref<Component>> handlers;
    CollectHandlers<T>(target, handlers);
    for (const Ref<Component>& ref : handlers) {
      Component* component = ref.Get();
      if (component == nullptr) continue;
      try {
        functor(*dynamic_cast<T*>(component), eventData);
      } catch (const std::exception& e) {
        Log::Exception(e, component);
      } catch (...) {
        Log::Error("An event handler threw a value that is not an exception", component);
      }
    }
    return !handlers.empty();
  }

  // From the object up through its parents: the event goes to the first object that handles it,
  // which is returned (null when none does).
  template <class T>
  static GameObject* ExecuteHierarchy(GameObject* root, BaseEventData& eventData, EventFunction<T> functor) {
    for (GameObject* go = root; go != nullptr; go = ParentOf(go)) {
      if (Execute<T>(go, eventData, functor)) return go;
    }
    return nullptr;
  }

  // The object has an active and enabled component of the kind.
  template <class T>
  static bool CanHandleEvent(const GameObject* gameObject) {
    if (gameObject == nullptr || gameObject->IsDestroyed()) return false;
    for (Component* c : gameObject->GetAllComponents()) {
      if (ShouldSendTo(c) && dynamic_cast<T*>(c) != nullptr) return true;
    }
    return false;
  }

  // The object itself or its nearest ancestor that can handle the kind; null when none.
  template <class T>
  static GameObject* GetEventHandler(GameObject* root) {
    for (GameObject* go = root; go != nullptr; go = ParentOf(go)) {
      if (CanHandleEvent<T>(go)) return go;
    }
    return nullptr;
  }

  // The handler kinds.
  static void pointerEnterHandler(IPointerEnterHandler& h, BaseEventData& d) { h.OnPointerEnter(AsPointer(d)); }
  static void pointerExitHandler(IPointerExitHandler& h, BaseEventData& d) { h.OnPointerExit(AsPointer(d)); }
  static void pointerDownHandler(IPointerDownHandler& h, BaseEventData& d) { h.OnPointerDown(AsPointer(d)); }
  static void pointerUpHandler(IPointerUpHandler& h, BaseEventData& d) { h.OnPointerUp(AsPointer(d)); }
  static void pointerClickHandler(IPointerClickHandler& h, BaseEventData& d) { h.OnPointerClick(AsPointer(d)); }
  static void initializePotentialDrag(IInitializePotentialDragHandler& h, BaseEventData& d) {
    h.OnInitializePotentialDrag(AsPointer(d));
  }
  static void beginDragHandler(IBeginDragHandler& h, BaseEventData& d) { h.OnBeginDrag(AsPointer(d)); }
  static void dragHandler(IDragHandler& h, BaseEventData& d) { h.OnDrag(AsPointer(d)); }
  static void endDragHandler(IEndDragHandler& h, BaseEventData& d) { h.OnEndDrag(AsPointer(d)); }
  static void dropHandler(IDropHandler& h, BaseEventData& d) { h.OnDrop(AsPointer(d)); }
  static void scrollHandler(IScrollHandler& h, BaseEventData& d) { h.OnScroll(AsPointer(d)); }
  static void updateSelectedHandler(IUpdateSelectedHandler& h, BaseEventData& d) { h.OnUpdateSelected(d); }
  static void selectHandler(ISelectHandler& h, BaseEventData& d) { h.OnSelect(d); }
  static void deselectHandler(IDeselectHandler& h, BaseEventData& d) { h.OnDeselect(d); }
  static void moveHandler(IMoveHandler& h, BaseEventData& d) { h.OnMove(AsAxis(d)); }
  static void submitHandler(ISubmitHandler& h, BaseEventData& d) { h.OnSubmit(d); }
  static void cancelHandler(ICancelHandler& h, BaseEventData& d) { h.OnCancel(d); }

  // The event data as the kind needs it; InvalidOperationException when it is of another class
  // (a pointer handler kind executed with plain event data).
  static PointerEventData& AsPointer(BaseEventData& data);
  static AxisEventData& AsAxis(BaseEventData& data);

 private:
  static GameObject* ParentOf(const GameObject* gameObject);
  static bool ShouldSendTo(const Component* component);

  template <class T>
  static void CollectHandlers(const GameObject* target, std::vector<Ref<Component>>& out) {
    if (target == nullptr || target->IsDestroyed() || !target->IsActiveInHierarchy()) return;
    for (Component* c : target->GetAllComponents()) {
      if (ShouldSendTo(c) && dynamic_cast<T*>(c) != nullptr) out.emplace_back(c);
    }
  }
};

}  // namespace engine
