#pragma once
// The tutorial overlay: an image whose material draws up to two holes that the tutorial script
// places (SetHold), and an event trigger that offers every pointer event on it to that script
// first. The script answers with an order: -1 blocks the event, anything else lets the object
// under the overlay receive it too. Buttons report named events to the script through the shared
// _btnEvent handler.

#include <functional>
#include <string>

#include "engine/core/Ref.h"
#include "engine/render/Material.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/ExecuteEvents.h"
#include "ui/TouchEventTypes.h"

namespace kx {

class Guide : public engine::EventTrigger {
  KX_COMPONENT(Guide)

  enum class ShapeType { rectangle = 1, circle = 2 };

  // (event data, type, order): the order starts at -1; the handler changes it to let the event through.
  using ActionDelegate = std::function<void(engine::BaseEventData&, EventTriggerTypeExt, int& order)>;
  using ActionUpdate = std::function<void()>;
  using ActionBtnEvent = std::function<void(const std::string&)>;

  Guide() = default;
  // A copy calls no script: the handlers belong to whoever set them.
  Guide(const Guide& other) : engine::EventTrigger(other) {}

  // order 1 places the first hole, order 2 the second; others do nothing. Type 1 (rectangle) takes
  // the smaller extent for both.
  void SetHold(int type, float pos_x, float pos_y, float off_x, float off_y, int order);
  // Both holes to type -1 at the origin with no extent.
  void Reset();

  void OnPointerDown(engine::PointerEventData& eventData) override;
  void OnPointerUp(engine::PointerEventData& eventData) override;
  void OnPointerClick(engine::PointerEventData& eventData) override;
  void OnBeginDrag(engine::PointerEventData& eventData) override;
  void OnDrag(engine::PointerEventData& eventData) override;
  void OnEndDrag(engine::PointerEventData& eventData) override;
  void OnCancel(engine::BaseEventData& eventData) override;

  void Awake() override;
  void Update() override;

  static void Register();

  engine::Ref<engine::Material> material;
  ActionDelegate _action;
  ActionUpdate _update;
  // Shared by every guide and button.
  static ActionBtnEvent _btnEvent;

  static constexpr const char* _Silder_1_X = "_Silder1X";
  static constexpr const char* _Silder_1_Y = "_Silder1Y";
  static constexpr const char* _Silder_2_X = "_Silder2X";
  static constexpr const char* _Silder_2_Y = "_Silder2Y";
  static constexpr const char* _Center1 = "_Center1";
  static constexpr const char* _Center2 = "_Center2";
  static constexpr const char* _Type1 = "_Type1";
  static constexpr const char* _Type2 = "_Type2";

 private:
  // The script's order for the event; -1 without a handler.
  int Offer(engine::BaseEventData& eventData, EventTriggerTypeExt type);
  template <class T>
  void OfferAndPass(engine::PointerEventData& eventData, EventTriggerTypeExt type,
                    engine::ExecuteEvents::EventFunction<T> functor);
  void SetHole(int order, float type, float x, float y, float offX, float offY);
};

}  // namespace kx
