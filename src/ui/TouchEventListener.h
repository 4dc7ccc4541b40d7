#pragma once
// Raw touch input on one object for the scripts: pointer down, up, click, drag and cancel with the
// pointer's screen position, a long press after a configurable hold, a cancel when a touch is cut
// short (the component switched off, the application losing focus), and an optional pass-through
// of every event to the object underneath. The event trigger's own entries for these kinds do not
// run.
//
// A long press is armed at the pointer down (when accepted), disarmed by a begin-drag and reported
// once; a reported long press swallows the click of that touch. Every pointer down clears the
// reported flag, so a listener that does not take long presses never swallows a later click.

#include <functional>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/ExecuteEvents.h"
#include "ui/MulticastDelegate.h"
#include "ui/TouchEventTypes.h"

namespace kx {

class TouchEventListener : public engine::EventTrigger {
  KX_COMPONENT(TouchEventListener)

  using OnTouchEvent = std::function<void(engine::GameObject* sender, EventTriggerTypeExt type, float x, float y)>;
  using TouchEvent = MulticastDelegate<engine::GameObject*, EventTriggerTypeExt, float, float>;

  TouchEventListener() = default;
  // A copy has no subscribers and reports for no object: they belong to whoever registered.
  TouchEventListener(const TouchEventListener& other);

  // The object's listener (added, reporting for the object, when there is none) gains the action
  // under `identity`; the long-press and pass-through settings are the last registration's.
  // Returns the listener; nothing for a null object.
  static TouchEventListener* RegisterTouchEvent(engine::GameObject* sender, OnTouchEvent action, bool isAcceptLongPress,
                                                float longPressDelay, bool isPassEvent,
                                                const void* identity = nullptr);
  // The most recent subscription of that identity; nothing without a listener.
  static void UnregisterTouchEvent(engine::GameObject* sender, const void* identity);
  static void UnregisterAllTouchEvent(engine::GameObject* sender);

  void OnPointerDown(engine::PointerEventData& eventData) override;
  void OnPointerUp(engine::PointerEventData& eventData) override;
  void OnPointerClick(engine::PointerEventData& eventData) override;
  void OnBeginDrag(engine::PointerEventData& eventData) override;
  void OnDrag(engine::PointerEventData& eventData) override;
  void OnEndDrag(engine::PointerEventData& eventData) override;
  void OnCancel(engine::BaseEventData& eventData) override;
  // Reports a long press now, and swallows this touch's click.
  void OnLongPress();

  void Update() override;
  void OnDisable() override;
  void OnApplicationFocus(bool focused) override;

  static void Register();

  const TouchEvent& GetAction() const { return _action; }
  bool IsHandling() const { return _isHandling; }
  float GetLongPressDelay() const { return _longPressDelay; }
  bool IsAcceptLongPress() const { return _isAcceptLongPress; }
  bool IsPassEvent() const { return _isPassEvent; }
  engine::GameObject* GetSender() const { return _sender.Get(); }

 private:
  void Report(EventTriggerTypeExt type, float x, float y);
  void Report(EventTriggerTypeExt type, const engine::PointerEventData& eventData);
  // Ends a touch in progress with a cancel at (0, 0).
  void Interrupt();
  template <class T>
  void Pass(engine::PointerEventData& eventData, engine::ExecuteEvents::EventFunction<T> functor,
            bool beginsDrag = false);

  engine::Ref<engine::GameObject> _sender;
  TouchEvent _action;
  bool _isAcceptLongPress = false;
  bool _isHandling = false;
  double _lastDownTime = 0.0;
  bool _isMeetLongPress = false;
  bool _isRespondedLongPress = false;
  float _longPressDelay = 0.5f;
  bool _isPassEvent = false;
  engine::Ref<engine::GameObject> _dragPassReceiver;
};

}  // namespace kx
