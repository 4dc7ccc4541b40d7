/*
 * Routes the pointer events of the overlay through the script and writes the holes into the
 * image's material. Each pointer override calls OfferAndPass, which asks _action through Offer
 * and, unless the order is -1, hands the event to PassEvent with the functor of the same kind.
 * These overrides do not call the base class, so trigger entries configured for those events do
 * not run. SetHold and Reset both write through SetHole, which does nothing until Awake has found
 * a material.
 */
#include "ui/Guide.h"

#include <algorithm>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"
#include "ui/PassEvent.h"

namespace kx {

using engine::ExecuteEvents;
using engine::PointerEventData;

Guide::ActionBtnEvent Guide::_btnEvent;

void Guide::Awake() {
  engine::EventTrigger::Awake();
  if (auto* image = GetGameObject()->GetComponent<engine::Image>()) {
    // An image drawn with the canvas's shared material gets one of its own: the holes would
    // otherwise be cut into every image of the screen.
    if (image->GetMaterial() == nullptr) image->SetMaterial(engine::Object::New<engine::Material>("UI/Default"));
    // An image that already had a material keeps it, and the holes are written into that one.
    material = image->GetMaterial();
  }
  // Has to follow the material lookup, since SetHole returns early without one.
  Reset();
}

void Guide::Update() {
  const ActionUpdate update = _update;  // the script may replace it
  if (update) update();
}

void Guide::SetHole(int order, float type, float x, float y, float offX, float offY) {
  engine::Material* m = material.Get();
  if (m == nullptr) return;
  // Any order but 1 would land in the second hole, so SetHold rejects other values before calling.
  const bool first = order == 1;
  m->SetFloat(first ? _Silder_1_X : _Silder_2_X, offX);
  m->SetFloat(first ? _Silder_1_Y : _Silder_2_Y, offY);
  m->SetVector(first ? _Center1 : _Center2, engine::Vector4(x, y, 0.0f, 0.0f));
  m->SetFloat(first ? _Type1 : _Type2, type);
}

void Guide::SetHold(int type, float pos_x, float pos_y, float off_x, float off_y, int order) {
  if (order != 1 && order != 2) return;
  // Extents of 120 and 80 become 80 and 80 for a rectangle; a circle passes both through
  // unchanged.
  if (type == static_cast<int>(ShapeType::rectangle)) off_x = off_y = std::min(off_x, off_y);
  SetHole(order, static_cast<float>(type), pos_x, pos_y, off_x, off_y);
}

void Guide::Reset() {
  // Type -1 matches neither ShapeType value.
  SetHole(1, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  SetHole(2, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
}

int Guide::Offer(engine::BaseEventData& eventData, EventTriggerTypeExt type) {
  // Passed to the script by reference, so a handler that leaves it alone blocks the event.
  int order = -1;
  const ActionDelegate action = _action;  // the script may replace it
  if (action) action(eventData, type, order);
  return order;
}

template <class T>
void Guide::OfferAndPass(PointerEventData& eventData, EventTriggerTypeExt type,
                         ExecuteEvents::EventFunction<T> functor) {
  // The script runs even for events it ends up blocking. Which order it answers makes no
  // difference here: 1 and 2 both pass the event on.
  if (!_action || Offer(eventData, type) == -1) return;
  // Below the object under the pointer, which is normally the overlay itself.
  PassEvent<T>(eventData, eventData.pointerCurrentRaycast.gameObject.Get(), GetGameObject(), functor);
}

void Guide::OnPointerDown(PointerEventData& eventData) {
  OfferAndPass<engine::IPointerDownHandler>(eventData, EventTriggerTypeExt::PointerDown,
                                            &ExecuteEvents::pointerDownHandler);
}

void Guide::OnPointerUp(PointerEventData& eventData) {
  OfferAndPass<engine::IPointerUpHandler>(eventData, EventTriggerTypeExt::PointerUp, &ExecuteEvents::pointerUpHandler);
}

void Guide::OnPointerClick(PointerEventData& eventData) {
  OfferAndPass<engine::IPointerClickHandler>(eventData, EventTriggerTypeExt::PointerClick,
                                             &ExecuteEvents::pointerClickHandler);
}

void Guide::OnBeginDrag(PointerEventData& eventData) {
  OfferAndPass<engine::IBeginDragHandler>(eventData, EventTriggerTypeExt::BeginDrag, &ExecuteEvents::beginDragHandler);
}

void Guide::OnDrag(PointerEventData& eventData) {
  OfferAndPass<engine::IDragHandler>(eventData, EventTriggerTypeExt::Drag, &ExecuteEvents::dragHandler);
}

void Guide::OnEndDrag(PointerEventData& eventData) {
  OfferAndPass<engine::IEndDragHandler>(eventData, EventTriggerTypeExt::EndDrag, &ExecuteEvents::endDragHandler);
}

// The script is told, but its order is ignored and the event goes no further: PassEvent is only
// used with pointer events, which carry the object under the pointer.
void Guide::OnCancel(engine::BaseEventData& eventData) { Offer(eventData, EventTriggerTypeExt::Cancel); }

// No fields are registered; the handlers and holes are set by code at run time.
void Guide::Register() { engine::ComponentRegistry::Register<Guide>(); }

}  // namespace kx
