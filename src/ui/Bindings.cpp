// The interface widgets that scripts reach: the grey and draw-nothing states of images, grey texts,
// the texts' time-format switch, number images, image masks, sheet animations, atlases and sprite
// quads, the panel framework (UIManager and the panels' LuaUIBehaviour), the component curve tweens,
// the model preview, buttons, toggles, the touch listener, the tutorial guide, paged scrolling and
// the virtualised list.

#include <optional>

#include "script/binding/Bind.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/PointerEventData.h"
#include "core/Exceptions.h"
#include "engine/assets/DataAsset.h"
#include "engine/core/ComponentRegistry.h"
#include "ui/Atlas.h"
#include "ui/ComponentAlphaTween.h"
#include "ui/ComponentCurveAsset.h"
#include "ui/ComponentPositionTween.h"
#include "ui/ComponentRotationTween.h"
#include "ui/ComponentScaleTween.h"
#include "ui/ComponentTween.h"
#include "ui/CustomInputModule.h"
#include "ui/Delay.h"
#include "ui/Empty4Raycast.h"
#include "ui/FlowLightUtil.h"
#include "ui/ImageAnimation.h"
#include "ui/ImageSprite.h"
#include "ui/ParticleMask.h"
#include "ui/EventTriggerListener.h"
#include "ui/EventTriggerListener_Components.h"
#include "ui/ImageEntity.h"
#include "ui/ImageEntityEventTriggerListener.h"
#include "ui/LuaUIBehaviour.h"
#include "ui/RichCDControl.h"
#include "ui/ScrollPage.h"
#include "ui/SimpleTween.h"
#include "ui/TweenFields.h"
#include "ui/TweenBezier.h"
#include "ui/TweenMaterial.h"
#include "ui/TweenSprite.h"
#include "ui/TweenTransform.h"
#include "ui/UICutout.h"
#include "ui/UIImage.h"
#include "ui/UIImageMask.h"
#include "ui/UIRawImageAnimation.h"
#include "ui/UINumberImage.h"
#include "ui/UIParticleScale.h"
#include "ui/UISprite.h"
#include "ui/UIListItem.h"
#include "ui/UIManager.h"
#include "ui/UIText.h"
#include "ui/DropDownEventListener.h"
#include "ui/Guide.h"
#include "ui/TouchEventListener.h"
#include "ui/UIButton.h"
#include "ui/UIButtonPress.h"
#include "ui/ScriptedInput.h"
#include "ui/UIEventHandler.h"
#include "ui/UIPolygonalButton.h"
#include "ui/UIToggle.h"
#include "ui/UIToggleGroup.h"
#include "ui/UIVerticalList.h"

namespace kx {

namespace {

using lua::Out;
using lua::Pick;

// The panel functions are overloaded in C++, so a bare &B::AddClick would be ambiguous; Pick names
// the signature that is meant. An Overload carries no name of its own and extends the entry just
// before it, so each chain has to stay together: an entry put between AddClick and its overloads
// would take them over.
void BindPanels(lua::Binder& binder) {
  using B = LuaUIBehaviour;
  using engine::Button;
  using engine::GameObject;
  using engine::Transform;
  binder.Class<B>("LuaUIBehaviour")
      .Method("AddClick", Pick<void(Button*, B::Action)>(&B::AddClick))
      .Overload(Pick<void(Transform*, B::Action)>(&B::AddClick))
      .Overload(Pick<void(GameObject*, B::Action, Button*)>(&B::AddClick))
      .Method("AddEvent", Pick<void(Button*, LuaUIBehaviouraEvent)>(&B::AddEvent))
      .Overload(Pick<void(Transform*, LuaUIBehaviouraEvent)>(&B::AddEvent))
      .Overload(Pick<void(GameObject*, LuaUIBehaviouraEvent, Button*)>(&B::AddEvent))
      .Method("RemoveClick", Pick<void(GameObject*)>(&B::RemoveClick))
      .Overload(Pick<void(Transform*)>(&B::RemoveClick))
      .Overload(Pick<void(Button*)>(&B::RemoveClick))
      .Method("Reset", &B::Reset);

  // Out<8, 9> names parameters of CreateUI by position and turns them into results, so a change to
  // that parameter list has to be matched here. ShowUI has two forms because scripts call it with
  // or without a canvas; both pass on the id alone.
  binder.Class<UIManager>("UIManager")
      .Base<engine::Component>()
      .StaticMethod("CreateUI", &UIManager::CreateUI, Out<8, 9>{})  // panel, behaviour = CreateUI(...)
      // The canvas argument is accepted and ignored.
      .StaticMethod("ShowUI", [](std::int32_t uiID, const lua::LuaRef&) { UIManager::ShowUI(uiID); })
      .Overload([](std::int32_t uiID) { UIManager::ShowUI(uiID); })
      .StaticMethod("HideUI", &UIManager::HideUI)
      .StaticMethod("DestroyUI", &UIManager::DestroyUI)
      .StaticMethod("Enlarge", &UIManager::Enlarge)
      .StaticMethod("LeftToCenter", &UIManager::LeftToCenter);
}

void BindComponentTweens(lua::Binder& binder) {
  using T = ComponentTween;
  using engine::AnimationCurve;
  binder.Class<ComponentCurveAsset>("ComponentCurveAsset").Base<engine::DataAsset>();
  // The three forms of Play are told apart by their arguments: a bool alone, a curve asset with a
  // bool, or a curve with a bool. The tweens bound below name this class as their base, so
  // Velocity, Loop, IsDone and OnCompleteFunc are bound once, here.
  binder.Class<T>("ComponentTween")
      .Base<engine::Component>()
      .Method("Play", Pick<void(bool)>(&T::Play))
      .Overload(Pick<void(ComponentCurveAsset*, bool)>(&T::Play))
      .Overload(Pick<void(const AnimationCurve&, bool)>(&T::Play))
      .Method("OnKill", &T::OnKill)
      .Method("Reset", &T::Reset)
      .Property("Velocity", &T::GetVelocity, &T::SetVelocity)
      .Property("Loop", &T::GetLoop, &T::SetLoop)
      .Property("IsDone", &T::IsDone)
      // Set only: reading it gives nil.
      .Property("OnCompleteFunc", [](const T&) { return T::Action{}; }, &T::SetOnCompleteFunc);
  // Adds a Reset of its own and nothing else; playing and the shared properties come from the
  // ComponentTween entry.
  binder.Class<ComponentAlphaTween>("ComponentAlphaTween").Base<T>().Method("Reset", &ComponentAlphaTween::Reset);
  using P = ComponentPositionTween;
  binder.Class<P>("ComponentPositionTween")
      .Base<T>()
      .Method("DOLocalMoveX", &P::DOLocalMoveX)
      .Method("DOLocalMoveY", &P::DOLocalMoveY)
      .Method("DOLocalMoveZ", &P::DOLocalMoveZ)
      .Method("DOLocalMoveXY", &P::DOLocalMoveXY)
      .Method("DOLocalMoveXYZ", &P::DOLocalMoveXYZ)
      // Its own Play hides the base's in scripts unless the other forms come along.
      .Method("Play", Pick<void(ComponentCurveAsset*, bool)>(&P::Play))
      .Overload(Pick<void(bool)>(&P::Play))
      .Overload(Pick<void(const AnimationCurve&, bool)>(&P::Play))
      .Method("Reset", &P::Reset);
  using R = ComponentRotationTween;
  // Play is not bound again here, so scripts reach the three forms of ComponentTween. If this
  // class is ever given a Play entry, all three have to be listed with it, as for the position
  // tween above, or the others are hidden.
  binder.Class<R>("ComponentRotationTween")
      .Base<T>()
      .Method("DOLocalRotationX", &R::DOLocalRotationX)
      .Method("DOLocalRotationY", &R::DOLocalRotationY)
      .Method("DOLocalRotationZ", &R::DOLocalRotationZ)
      .Method("DOLocalRotation", &R::DOLocalRotation)
      .Method("Reset", &R::Reset);
  using S = ComponentScaleTween;
  binder.Class<S>("ComponentScaleTween").Base<T>().Method("DoLocalScale", &S::DoLocalScale).Method("Reset", &S::Reset);
}

void BindImageEntity(lua::Binder& binder) {
  using E = ImageEntity;
  // OnTouchCallBack is a plain member holding one action, so assigning it overwrites the action
  // set before instead of adding to it.
  binder.Class<E>("ImageEntity")
      .Base<engine::Component>()
      .Method("Init", &E::Init)
      .Method("SetEntity", &E::SetEntity)
      .Method("RemoveEntity", &E::RemoveEntity)
      .Method("AddEvent", &E::AddEvent)
      .Method("SetTouchCallBack", &E::SetTouchCallBack)
      .Method("SetOrient", &E::SetOrient)
      .Property("PhotoCamera", &E::GetPhotoCamera)
      // Set only: reading it gives nil.
      .Property("OnTouchCallBack", [](const E&) { return E::Action{}; },
                [](E& self, E::Action action) { self.OnTouchCallBack = std::move(action); });
}

// Scripts call the widgets' pointer handlers with a copy of the pointer data; OnSubmit and
// OnCancel take any event data or none.
engine::BaseEventData& EventDataOf(std::optional<engine::PointerEventData>& data, engine::BaseEventData& plain) {
  // The result refers to one of the two arguments and not to a copy, so both must outlive its use.
  // The callers see to that by keeping the data and the plain event in the same call frame in
  // which the handler runs.
  if (data) return *data;
  return plain;
}

// The handler is a template argument, so each instance is an ordinary function taking the widget
// and the data, which can be given to the binder without a lambda per handler. The handler wants a
// non-const reference; it gets the by-value parameter, so whatever it writes there (marking the
// event as used, say) is not seen by the script afterwards.
template <class W, void (W::*Handler)(engine::PointerEventData&)>
void CallPointer(W& self, engine::PointerEventData data) {
  (self.*Handler)(data);
}

// For handlers that take the base event type. The optional parameter lets a script write
// button:OnSubmit() or button:OnSubmit(eventData): in the first case the handler sees the plain
// event, in the second the copy of the pointer data.
template <class W, void (W::*Handler)(engine::BaseEventData&)>
void CallBase(W& self, std::optional<engine::PointerEventData> data) {
  // Made before it is known whether it is needed, because EventDataOf can only return a reference
  // to something that lives until the handler has returned.
  engine::BaseEventData plain(engine::EventSystem::GetCurrent());
  (self.*Handler)(EventDataOf(data, plain));
}

// toggle.onDisableClick and toggle.onValueChanged: handles on the toggle's own events, like
// button.onClick. Assigning a function (or nil) replaces every listener.
struct ToggleClickEvent {
  // The handle stores the toggle and not the event, so a handle that a script keeps in a variable
  // goes on working on the toggle's live listener list.
  engine::Ref<UIToggle> toggle;
  // Goes through the reference's own operator-> on each use, the same check that EventHandle below
  // relies on: a handle kept after its toggle was destroyed raises an error when used.
  engine::UIEvent& Get() const { return toggle->onDisableClick; }
};
// A separate type from the click handle because its listeners take a bool, so AddListener and
// Invoke need other signatures.
struct ToggleValueEvent {
  engine::Ref<UIToggle> toggle;
  UIToggle::ToggleEvent& Get() const { return toggle->onValueChanged; }
};

void BindButtons(lua::Binder& binder) {
  using engine::PointerEventData;
  using B = UIButton;
  // The pointer handlers are wrapped by CallPointer and need event data from the script, while
  // OnSubmit is wrapped by CallBase and can be called without any. UIButtonPress and
  // UIPolygonalButton below build on this entry, so a property added here reaches scripts through
  // them too.
  binder.Class<B>("UIButton")
      .Base<engine::Button>()
      .Method("SendGuideEvent", &B::SendGuideEvent)
      .Method("OnPointerClick", &CallPointer<B, &B::OnPointerClick>)
      .Method("OnPointerDown", &CallPointer<B, &B::OnPointerDown>)
      .Method("OnPointerUp", &CallPointer<B, &B::OnPointerUp>)
      .Method("OnPointerExit", &CallPointer<B, &B::OnPointerExit>)
      .Method("OnSubmit", &CallBase<B, &B::OnSubmit>)
      .Property("disable", &B::GetDisable, &B::SetDisable)
      .Property("ScaleAnimation", &B::GetScaleAnimation, &B::SetScaleAnimation)
      .Property("ClickScale", &B::GetClickScale, &B::SetClickScale)
      .Property("IsPassEvent", &B::GetIsPassEvent, &B::SetIsPassEvent)
      .Property("CustomClickID", &B::GetCustomClickID, &B::SetCustomClickID)
      // Set only: reading it gives nil.
      .Property("freeze", [](const B&) { return std::optional<bool>{}; }, &B::SetFreeze);
  using P = UIButtonPress;
  // OnPointerClick and OnSubmit are not repeated, so scripts reach them through the UIButton
  // entry. OnLongPressAction and OnUpAction are properties and not methods: a script assigns a
  // function to them.
  binder.Class<P>("UIButtonPress")
      .Base<B>()
      .Method("OnPointerDown", &CallPointer<P, &P::OnPointerDown>)
      .Method("OnPointerUp", &CallPointer<P, &P::OnPointerUp>)
      .Method("OnPointerExit", &CallPointer<P, &P::OnPointerExit>)
      // Set only: reading them gives nil.
      .Property("OnLongPressAction", [](const P&) { return P::Action{}; }, &P::SetOnLongPressAction)
      .Property("OnUpAction", [](const P&) { return P::Action{}; }, &P::SetOnUpAction);
  binder.Class<DropDownEventListener>("DropDownEventListener")
      .Base<engine::Selectable>()
      .StaticMethod("RegisterValueChangeEvent", &DropDownEventListener::RegisterValueChangeEvent);
  using G = UIPolygonalButton;
  // Lists the full set of pointer handlers with this class as the template argument, among them
  // OnPointerEnter, which UIButton's entry does not offer. Properties such as disable and
  // ClickScale come from the base.
  binder.Class<G>("UIPolygonalButton")
      .Base<B>()
      .Method("OnPointerClick", &CallPointer<G, &G::OnPointerClick>)
      .Method("OnPointerDown", &CallPointer<G, &G::OnPointerDown>)
      .Method("OnPointerUp", &CallPointer<G, &G::OnPointerUp>)
      .Method("OnPointerEnter", &CallPointer<G, &G::OnPointerEnter>)
      .Method("OnPointerExit", &CallPointer<G, &G::OnPointerExit>)
      .Method("OnSubmit", &CallBase<G, &G::OnSubmit>);
}

void BindToggles(lua::Binder& binder) {
  using T = UIToggle;
  binder.Enum<T::ToggleTransition>("ToggleTransition")
      .Value("None", T::ToggleTransition::None)
      .Value("Fade", T::ToggleTransition::Fade);
  // Bound as a struct, since the handle is a small value made anew each time the property is read.
  // Its methods take it as const: they change the event behind it and never the handle itself.
  binder.Struct<ToggleClickEvent>("UIToggleClickEvent")
      .Method("AddListener", [](const ToggleClickEvent& self, std::function<void()> listener) {
        // The result goes back to the script because RemoveListener takes a numeric id and not the
        // function. A script that wants to remove a single listener has to keep this value; the
        // page events further down work by function identity instead.
        return self.Get().AddListener(std::move(listener));
      })
      .Method("RemoveListener", [](const ToggleClickEvent& self, std::uint64_t id) { self.Get().RemoveListener(id); })
      .Method("RemoveAllListeners", [](const ToggleClickEvent& self) { self.Get().RemoveAllListeners(); })
      .Method("Invoke", [](const ToggleClickEvent& self) { self.Get().Invoke(); })
      .Property("listenerCount", [](const ToggleClickEvent& self) { return self.Get().GetListenerCount(); });
  // Invoke passes the given bool straight to the listeners; the binding does not set isOn, so
  // toggle.onValueChanged:Invoke(true) on a toggle that is off tells the listeners true without
  // switching it on by itself.
  binder.Struct<ToggleValueEvent>("UIToggleValueEvent")
      .Method("AddListener", [](const ToggleValueEvent& self, std::function<void(bool)> listener) {
        // As with the click event, the returned value is what a script needs later to take out
        // this one listener.
        return self.Get().AddListener(std::move(listener));
      })
      .Method("RemoveListener", [](const ToggleValueEvent& self, std::uint64_t id) { self.Get().RemoveListener(id); })
      .Method("RemoveAllListeners", [](const ToggleValueEvent& self) { self.Get().RemoveAllListeners(); })
      .Method("Invoke", [](const ToggleValueEvent& self, bool value) { self.Get().Invoke(value); })
      .Property("listenerCount", [](const ToggleValueEvent& self) { return self.Get().GetListenerCount(); });
  // RegisterValueChangedCallBack adds to the listeners already there but returns nothing, so a
  // function registered that way cannot be removed alone by id. Scripts that need to remove it
  // again should go through onValueChanged:AddListener.
  binder.Class<T>("UIToggle")
      .Base<engine::Selectable>()
      .Method("RegisterValueChangedCallBack",
              [](T& self, std::function<void(bool)> action) { self.onValueChanged.AddListener(std::move(action)); })
      .Method("Rebuild", &T::Rebuild)
      .Method("LayoutComplete", &T::LayoutComplete)
      .Method("GraphicUpdateComplete", &T::GraphicUpdateComplete)
      .Method("OnPointerClick", &CallPointer<T, &T::OnPointerClick>)
      .Method("OnPointerDown", &CallPointer<T, &T::OnPointerDown>)
      .Method("OnPointerUp", &CallPointer<T, &T::OnPointerUp>)
      .Method("OnPointerExit", &CallPointer<T, &T::OnPointerExit>)
      .Method("OnSubmit", &CallBase<T, &T::OnSubmit>)
      .Property("CustomClickID", &T::GetCustomClickID, &T::SetCustomClickID)
      .Property("ScaleAnimation", &T::GetScaleAnimation, &T::SetScaleAnimation)
      .Property("ClickScale", &T::GetClickScale, &T::SetClickScale)
      .Property("group", &T::GetGroup, &T::SetGroup)
      .Property("isOn", &T::GetIsOn, &T::SetIsOn)
      .Property("toggleTransition", &T::GetToggleTransition, &T::SetToggleTransition)
      .Property("graphic", &T::GetGraphic, &T::SetGraphic)
      .Property("disable", &T::GetDisable, &T::SetDisable)
      .Property("onDisableClick", [](T& self) { return ToggleClickEvent{&self}; },
                [](T& self, std::function<void()> listener) {
                  // Cleared before the new listener goes in; the other way round the new one would
                  // be wiped as well. Assigning twice therefore leaves one listener, the second.
                  self.onDisableClick.RemoveAllListeners();
                  self.onDisableClick.AddListener(std::move(listener));
                })
      .Property("onValueChanged", [](T& self) { return ToggleValueEvent{&self}; },
                [](T& self, std::function<void(bool)> listener) {
                  // This is the same event that RegisterValueChangedCallBack adds to, so an
                  // assignment takes out those functions too. Code that must leave other listeners
                  // alone has to use AddListener.
                  self.onValueChanged.RemoveAllListeners();
                  self.onValueChanged.AddListener(std::move(listener));
                });
  using G = UIToggleGroup;
  binder.Class<G>("UIToggleGroup")
      .Base<engine::Component>()
      .Method("RegisterToggleGroupCallBack", &G::RegisterToggleGroupCallBack)
      .Method("RegisterToggleOnClickCheck", &G::RegisterToggleOnClickCheck)
      .Method("GetUIToggle", &G::GetUIToggle)
      .Method("GetSelectedUIToggle", &G::GetSelectedUIToggle)
      .Method("NotifyToggleOn", &G::NotifyToggleOn)
      .Method("UnregisterToggle", &G::UnregisterToggle)
      .Method("OnToggleClickCheck", &G::OnToggleClickCheck)
      .Method("RegisterToggle", &G::RegisterToggle)
      .Method("AnyTogglesOn", &G::AnyTogglesOn)
      .Method("ActiveToggles", &G::ActiveToggles)
      .Method("ActiveTogglesIndex", &G::ActiveTogglesIndex);
}

void BindTouch(lua::Binder& binder) {
  // Both the touch callbacks and Guide's _action hand a value of this type to the script as the
  // kind of event, so a kind added to the C++ enum needs a name here before scripts can compare
  // against it.
  binder.Enum<EventTriggerTypeExt>("EventTriggerTypeExt")
      .Value("PointerDown", EventTriggerTypeExt::PointerDown)
      .Value("PointerUp", EventTriggerTypeExt::PointerUp)
      .Value("PointerClick", EventTriggerTypeExt::PointerClick)
      .Value("Drag", EventTriggerTypeExt::Drag)
      .Value("BeginDrag", EventTriggerTypeExt::BeginDrag)
      .Value("EndDrag", EventTriggerTypeExt::EndDrag)
      .Value("Cancel", EventTriggerTypeExt::Cancel)
      .Value("LongPress", EventTriggerTypeExt::LongPress);
  using L = TouchEventListener;
  using Caller = lua::detail::LuaCaller<void, engine::GameObject*, EventTriggerTypeExt, float, float>;
  // Caller turns a script function into a C++ callable with the signature of a touch event: the
  // sender, the kind of event and two floats, with no result. Registration is static and works on
  // a sender object, while the handlers below are called on a listener component.
  binder.Class<L>("TouchEventListener")
      .Base<engine::EventTrigger>()
      // Subscriptions are told apart by the script function itself, so Unregister takes out the
      // very function that was registered.
      .StaticMethod("RegisterTouchEvent",
                    [](engine::GameObject* sender, const lua::LuaRef& action, bool isAcceptLongPress,
                       float longPressDelay, bool isPassEvent) {
                      // Anything that is not a function comes straight back and nothing is
                      // registered, so passing nil here raises no error, unlike Subscribe further
                      // down.
                      if (!action.IsFunction()) return action;
                      // The Caller is made anew for each registration and cannot be compared with
                      // another one, so the identity of the script function travels beside it as
                      // the key for taking the subscription out again.
                      L::RegisterTouchEvent(sender, L::OnTouchEvent(Caller{action.Counted()}), isAcceptLongPress,
                                            longPressDelay, isPassEvent, action.Identity());
                      // Handing the function back lets a script write it inline and still keep it:
                      // h = RegisterTouchEvent(go, function(...) end, ...), and later
                      // UnregisterTouchEvent(go, h).
                      return action;
                    })
      .StaticMethod("UnregisterTouchEvent", [](engine::GameObject* sender, const lua::LuaRef& action) {
        // The key has to be derived just as in RegisterTouchEvent, or the subscription is not
        // found. Writing the same function body out again at this call generally makes a new
        // closure with another identity, so scripts must pass the function they registered. A
        // value that is not a function is passed on as a null key.
        L::UnregisterTouchEvent(sender, action.IsFunction() ? action.Identity() : nullptr);
      })
      .StaticMethod("UnregisterAllTouchEvent", &L::UnregisterAllTouchEvent)
      .Method("OnPointerDown", &CallPointer<L, &L::OnPointerDown>)
      .Method("OnPointerUp", &CallPointer<L, &L::OnPointerUp>)
      .Method("OnPointerClick", &CallPointer<L, &L::OnPointerClick>)
      .Method("OnBeginDrag", &CallPointer<L, &L::OnBeginDrag>)
      .Method("OnDrag", &CallPointer<L, &L::OnDrag>)
      .Method("OnEndDrag", &CallPointer<L, &L::OnEndDrag>)
      .Method("OnCancel", &CallBase<L, &L::OnCancel>)
      .Method("OnLongPress", &L::OnLongPress)
      .Method("OnApplicationFocus", &L::OnApplicationFocus);

  // guide._action = function(eventData, type, order) return order end: eventData is a copy of the
  // pointer data (nil for a cancel); the order returned (nil keeps it) decides whether the event
  // goes through (-1 blocks it).
  using ScriptAction = std::function<std::optional<int>(std::optional<engine::PointerEventData>, EventTriggerTypeExt, int)>;
  using G = Guide;
  // _action and _update belong to one guide, but _btnEvent is a static property: there is one
  // handler for all guides, and assigning it replaces the handler for every one of them. The two
  // sides of _action differ in shape, C++ changing the order through a reference and the script
  // returning it, so both accessors below translate.
  binder.Class<G>("Guide")
      .Base<engine::EventTrigger>()
      .Method("SetHold", &G::SetHold)
      .Method("Reset", &G::Reset)
      .Method("OnPointerDown", &CallPointer<G, &G::OnPointerDown>)
      .Method("OnPointerUp", &CallPointer<G, &G::OnPointerUp>)
      .Method("OnPointerClick", &CallPointer<G, &G::OnPointerClick>)
      .Method("OnBeginDrag", &CallPointer<G, &G::OnBeginDrag>)
      .Method("OnDrag", &CallPointer<G, &G::OnDrag>)
      .Method("OnEndDrag", &CallPointer<G, &G::OnEndDrag>)
      .Method("OnCancel", &CallBase<G, &G::OnCancel>)
      .Property("_action",
                [](const G& self) {
                  // The stored action is captured by copy, so a function that a script has read
                  // from _action goes on calling that action even after another one is assigned.
                  return ScriptAction([action = self._action](std::optional<engine::PointerEventData> data,
                                                              EventTriggerTypeExt type, int order) -> std::optional<int> {
                    // The getter wraps even an empty action, so what a script reads is a callable
                    // function also when nothing was set. Calling it then changes nothing: order 5
                    // comes back as 5.
                    if (!action) return order;
                    // Stands in when the script passes nil as the event data, because the stored
                    // action takes a reference and cannot be given nothing.
                    engine::BaseEventData plain(engine::EventSystem::GetCurrent());
                    // The action may write to order, which is this wrapper's own parameter; that
                    // is why the value is returned after the call. If 5 goes in and the action
                    // sets -1, the script gets -1.
                    action(EventDataOf(data, plain), type, order);
                    return order;
                  });
                },
                [](G& self, ScriptAction action) {
                  // An empty function has to be caught here. Wrapped by the lambda below it would
                  // make _action look set, and the first event would end in
                  // std::bad_function_call.
                  if (!action) {
                    self._action = nullptr;
                    return;
                  }
                  self._action = [action = std::move(action)](engine::BaseEventData& data, EventTriggerTypeExt type,
                                                              int& order) {
                    // The pointer form of dynamic_cast gives null instead of throwing when the
                    // event is not pointer data, and the script then receives nil. Otherwise it
                    // receives a copy, so changes it makes to the data do not reach the event
                    // being handled; its one way to answer is the returned order.
                    const auto* pointer = dynamic_cast<const engine::PointerEventData*>(&data);
                    const std::optional<int> answer =
                        action(pointer != nullptr ? std::optional<engine::PointerEventData>(*pointer) : std::nullopt,
                               type, order);
                    // order refers to the caller's variable, so this write is how the script's
                    // decision gets out. With order 3, a script that returns -1 leaves -1 there,
                    // and one that returns nothing leaves 3.
                    if (answer) order = *answer;
                  };
                })
      .Property("_update", [](const G& self) { return self._update; },
                [](G& self, G::ActionUpdate update) { self._update = std::move(update); })
      .StaticProperty("_btnEvent", [] { return G::_btnEvent; },
                      [](G::ActionBtnEvent handler) { G::_btnEvent = std::move(handler); });
}

// component.OnPageChanged and the like: a handle on the component's own event, like button.onClick,
// so the subscriptions live as long as the component and never in a value the script holds.
// Scripts add and remove their functions (by identity) with Add and Remove or + and -, and assign
// the handle back; assigning nil removes every subscriber.
template <class C, class E, E C::*Member>
struct EventHandle {
  // Only the owner is stored. Which event is meant is part of the type through the Member
  // argument, so two events of one component give two handle types that cannot be mixed up.
  engine::Ref<C> owner;
  // operator-> is called by name because ->* is an operator of its own and would not go through
  // it; this way the reference's check runs before the member is reached.
  E& Get() const { return owner.operator->()->*Member; }  // NullReferenceException once destroyed
};

// A script function subscribed to a delegate, known by the function's identity.
template <class... A>
void Subscribe(MulticastDelegate<A...>& event, const lua::LuaRef& function) {
  // Checked before anything is added, so a wrong argument raises an error in the script and leaves
  // the subscribers as they were.
  if (!function.IsFunction()) throw ArgumentException("an event takes a function");
  // The argument types are deduced from the event, so the wrapper passes the script function just
  // what the event sends. The identity is the key that Unsubscribe uses.
  event.Add(lua::detail::LuaCaller<void, A...>{function.Counted()}, function.Identity());
}
template <class... A>
bool Unsubscribe(MulticastDelegate<A...>& event, const lua::LuaRef& function) {
  // A value that is not a function gives false without an error, and the short circuit keeps its
  // identity from being asked for. Removing is thus more lenient than adding.
  return function.IsFunction() && event.Remove(function.Identity());
}

template <class H>
void BindEventHandle(lua::Binder& binder, const char* name) {
  // Every operation goes through Get, so each one works on the component's live event and fails
  // once the component is destroyed. Add and Remove act in place; the two operators do the same
  // work but also return the handle, which the assignment form needs.
  binder.Struct<H>(name)
      .Method("Add", [](const H& self, const lua::LuaRef& function) { Subscribe(self.Get(), function); })
      .Method("Remove", [](const H& self, const lua::LuaRef& function) { return Unsubscribe(self.Get(), function); })
      .Method("__add", [](const H& self, const lua::LuaRef& function) {
        // For page.OnPageChanged = page.OnPageChanged + f, the getter makes a handle, this line
        // subscribes f at once, and the handle returned goes to AssignEvent, which finds the same
        // owner and does nothing more. The subscription is therefore in place even if the result
        // is never assigned.
        Subscribe(self.Get(), function);
        return self;
      })
      .Method("__sub", [](const H& self, const lua::LuaRef& function) {
        // Whether something was removed is dropped here, since the operator has to return the
        // handle for the assignment back. Scripts that want to know use Remove.
        Unsubscribe(self.Get(), function);
        return self;
      })
      .Property("Count", [](const H& self) { return self.Get().Count(); });
}

template <class H, class C>
void AssignEvent(C& self, const std::optional<H>& assigned) {
  // Three cases: nil clears the event; the component's own handle needs no work, because + or -
  // has already changed the event; a handle of another component is refused.
  if (!assigned) {
    H{&self}.Get().Clear();
  } else if (assigned->owner.Get() != &self) {
    // Without this, a.OnPageChanged = b.OnPageChanged would pass and do nothing, though it reads
    // like a copy of the subscribers. Comparing owners is enough, because the handle type already
    // fixes which event it is.
    throw InvalidOperationException("an event can only be changed with Add and Remove");
  }
}

void BindScrollWidgets(lua::Binder& binder) {
  using P = ScrollPage;
  using PageEvent = EventHandle<P, P::PageChangeEvent, &P::OnPageChanged>;
  using ValueEvent = EventHandle<P, P::ScrollValueChangeEvent, &P::OnScrollValueChanged>;
  // Both names stand for instances of the same template, and a script type is made for each, with
  // the same methods.
  BindEventHandle<PageEvent>(binder, "PageChangeEvent");
  BindEventHandle<ValueEvent>(binder, "ScrollValueChangeEvent");
  binder.Class<P>("ScrollPage")
      .Base<engine::Component>()
      .Method("RegisterPageChangeEvent", [](P& self, const lua::LuaRef& f) { Subscribe(self.OnPageChanged, f); })
      .Method("RegisterScrollValueChangeEvent",
              [](P& self, const lua::LuaRef& f) {
                // Subscribe throws for anything but a function, so the listening below is reached
                // only when there is a subscriber to serve.
                Subscribe(self.OnScrollValueChanged, f);
                self.ListenScrollValueChange();
              })
      .Method("GetCurrentPageIndex", &P::GetCurrentPageIndex)
      .Method("ScrollToPage", &P::ScrollToPage)
      .Method("ScrollToNextPage", &P::ScrollToNextPage)
      .Method("ScrollToPreviousPage", &P::ScrollToPreviousPage)
      .Method("OnBeginDrag", &P::OnBeginDrag)
      .Method("OnEndDrag", &P::OnEndDrag)
      .Property("OnPageChanged", [](P& self) { return PageEvent{&self}; }, &AssignEvent<PageEvent, P>)
      .Property("OnScrollValueChanged", [](P& self) { return ValueEvent{&self}; }, &AssignEvent<ValueEvent, P>)
      .Field("smooting", &P::smooting)
      .Field("turnThreshold", &P::turnThreshold)
      .Field("locatePage", &P::locatePage);

  using engine::GameObject;
  using engine::Transform;
  using I = UIListItem;
  // Bound without a base, unlike the component types around it, so scripts can call on an item
  // only what is listed here.
  binder.Class<I>("UIListItem")
      .Method("GetTransform", &I::GetTransform)
      .Method("GetDataIndex", &I::GetDataIndex)
      .Method("GetClickPos", &I::GetClickPos)
      .Method("SetValues", &I::SetValues)
      .Method("SetXY", &I::SetXY)
      .Method("SetX", &I::SetX)
      .Method("SetY", &I::SetY)
      .Method("GetPos", &I::GetPos)
      .Method("GetXPos", &I::GetXPos)
      .Method("GetYPos", &I::GetYPos)
      .Method("SetActive", &I::SetActive)
      .Method("Destory", &I::Destory);
  using L = UIVerticalList;
  // SetItemPrefab and SetSelectedEffect take a game object or a transform, while
  // SetSelectedEffect2 is bound in a single form. Scripts call methods by these exact strings, so
  // the odd spellings, SetConetntPosY among them, are part of the interface: correcting one here
  // breaks the scripts that use it.
  binder.Class<L>("UIVerticalList")
      .Base<engine::ScrollRect>()
      .Method("Init", &L::Init)
      .Method("SetItemPrefab", Pick<void(GameObject*)>(&L::SetItemPrefab))
      .Overload(Pick<void(Transform*)>(&L::SetItemPrefab))
      .Method("SetUpdateFunc", &L::SetUpdateFunc)
      .Method("SetPageFunc", &L::SetPageFunc)
      .Method("SetBottomFunc", &L::SetBottomFunc)
      .Method("SetSelectedEffect", Pick<void(GameObject*)>(&L::SetSelectedEffect))
      .Overload(Pick<void(Transform*)>(&L::SetSelectedEffect))
      .Method("SetSelectedEffect2", &L::SetSelectedEffect2)
      .Method("GetSelectedEffect", &L::GetSelectedEffect)
      .Method("GetSelectedEffect2", &L::GetSelectedEffect2)
      .Method("OpenClick", &L::OpenClick)
      .Method("OpenEmptyClick", &L::OpenEmptyClick)
      .Method("UpdateDataCount", &L::UpdateDataCount)
      .Method("SetSelectedIndex", &L::SetSelectedIndex)
      .Method("SetConetntPosY", &L::SetConetntPosY)
      .Method("GetConetntPosY", &L::GetConetntPosY)
      .Method("GetSelectedIndex", &L::GetSelectedIndex)
      .Method("GetSelectedItem", &L::GetSelectedItem)
      .Method("GetRow", &L::GetRow)
      .Method("SetSelectPos", Pick<void()>(&L::SetSelectPos))
      .Overload(Pick<void(float)>(&L::SetSelectPos))
      .Method("GetContentTopItemIndex", &L::GetContentTopItemIndex)
      .Method("OnBeginDrag", &L::OnBeginDrag);
}

// Scenes and templates create the tweens and widgets by class name; the scripts reach only the
// component tweens and the model preview.
// A sprite or a texture where either is taken; anything else counts as nothing.
engine::Sprite* AsSprite(engine::Object* o) { return dynamic_cast<engine::Sprite*>(o); }
// dynamic_cast turns both a null pointer and an object of another type into null. GetRect(nil)
// from a script thus fails the sprite test, takes the texture form with null and returns the zero
// rectangle.
engine::Texture2D* AsTexture(engine::Object* o) { return dynamic_cast<engine::Texture2D*>(o); }

// A client without a player at the screen: scripts tap widgets through the engine's input.
void BindScriptedInput(lua::Binder& binder) {
  // A static class, so there are no instances to hold. The two properties are given a getter only:
  // scripts can read them, for example to wait until pendingTaps is back at 0, but not set them.
  binder.StaticClass("ScriptedInput")
      .StaticProperty("installed", &ScriptedInput::IsInstalled)
      .StaticProperty("pendingTaps", &ScriptedInput::GetPendingTaps)
      .StaticMethod("Tap", &ScriptedInput::Tap);
}

void BindAtlases(lua::Binder& binder) {
  // Separate from the binding that follows: this makes the type known to the asset system, while
  // the binder entry gives scripts its methods.
  engine::DataAsset::RegisterClass<Kestrix::Atlas>();
  using A = Kestrix::Atlas;
  // get_Item and GetSprite do the same lookup under two names. The spriteList getter returns the
  // vector by value, so adding to a list read from it does not change the atlas; a script has to
  // assign the changed list back, which replaces the whole list.
  binder.Class<A>("Kestrix.Atlas")
      .Base<engine::DataAsset>()
      .Method("get_Item", [](const A& self, std::string_view name) { return self.GetSprite(name); })
      .Method("GetSprite", &A::GetSprite)
      .Property("spriteList", [](const A& self) { return self.spriteList; },
                [](A& self, std::vector<engine::Ref<engine::Sprite>> list) { self.spriteList = std::move(list); });
  using D = DynamicAtlas;
  // The overloads differ by the kind of object only, so one entry tells them apart.
  binder.Class<D>("DynamicAtlas")
      .Ctor<>()
      .Method("AddTexture", [](D& self, engine::Object* o) { AsSprite(o) ? self.AddTexture(AsSprite(o)) : self.AddTexture(AsTexture(o)); })
      .Method("Generate", &D::Generate)
      .Method("GetMainTexture", &D::GetMainTexture)
      .Method("GetRect", [](const D& self, engine::Object* o) { return AsSprite(o) ? self.GetRect(AsSprite(o)) : self.GetRect(AsTexture(o)); })
      .Method("Destory", &D::Destory);
}

// Makes the tweens and the other components here known to the engine by class, which is a separate
// matter from binding them for scripts: SimpleTween, RichCDControl and Delay, for example, get no
// binder entry in this unit.
void RegisterTweenComponents() {
  engine::DataAsset::RegisterClass<ComponentCurveAsset>();
  // m_aniCurve is declared as a custom field because its stored form is not assigned directly:
  // fields::Curve converts the field value into a curve first.
  engine::ComponentRegistry::Register<ComponentTween>()
      .Field("m_aniCurveAssets", &ComponentTween::m_aniCurveAssets)
      .Field("m_aniCurve", engine::ComponentFieldKind::Custom,
             [](ComponentTween& self, const engine::FieldValue& v) { self.m_aniCurve = fields::Curve(v); });
  // The base is named by string and not by type, so renaming ComponentTween means changing these
  // strings too; the compiler will not notice one that was left behind.
  engine::ComponentRegistry::Register<ComponentAlphaTween>()
      .Inherit("ComponentTween")
      .Field("m_multipleAlpha", &ComponentAlphaTween::m_multipleAlpha);
  // No fields of its own are declared, so its data is that of ComponentTween; the same holds for
  // the rotation tween below.
  engine::ComponentRegistry::Register<ComponentPositionTween>().Inherit("ComponentTween");
  engine::ComponentRegistry::Register<ComponentRotationTween>().Inherit("ComponentTween");
  engine::ComponentRegistry::Register<ComponentScaleTween>()
      .Inherit("ComponentTween")
      .Field("m_multipleScale", &ComponentScaleTween::m_multipleScale);
  TweenBase::Register();
  TweenTransform::Register();
  TweenSprite::Register();
  TweenBezier::Register();
  TweenMaterial::Register();
  SimpleTween::Register();
  RichCDControl::Register();
  Delay::Register();
  // ImageEntity and its listener are registered without fields, so there is nothing here for
  // stored data to fill in.
  engine::ComponentRegistry::Register<ImageEntity>();
  engine::ComponentRegistry::Register<ImageEntityEvent::EventTriggerListener>();
}

}  // namespace

// Works in two steps: first the component types are registered with the engine, then the script
// classes are bound, the plain image and text widgets here and the other families in the Bind
// functions at the end. A new widget that scripts both add and call needs an entry in both steps.
// In the binding step a class comes after any base that is bound here too, as UIImage does before
// UINumberImage; keep to that order when adding one.
void RegisterUiBindings(lua::Binder& binder) {
  // Scripts add them by class name too, so the component registry must know them.
  UIImage::Register();
  UIText::Register();
  UINumberImage::Register();
  UIImageMask::Register();
  UIRawImageMask::Register();
  UIRawImageAnimation::Register();
  // Set up in the editor only: registered, not bound.
  ImageAnimation::Register();
  FlowLightUtil::Register();
  UISprite::Register();
  ImageSprite::Register();
  UICutout::Register();
  UICutoutLR::Register();
  Empty4Raycast::Register();
  ParticleMask::Register();
  UIParticleScale::Register();
  // The input module is placed by scenes, not reached by scripts: registered, not bound.
  CustomInputModule::Register();
  EventTriggerListener::Register();
  UIButton::Register();
  UIButtonPress::Register();
  UIPolygonalButton::Register();
  UIEventHandler::Register();
  DropDownEventListener::Register();
  UIToggle::Register();
  UIToggleGroup::Register();
  TouchEventListener::Register();
  Guide::Register();
  ScrollPage::Register();
  UIVerticalList::Register();
  // Like EventTriggerListener and UIEventHandler above, registered here with no class entry in the
  // binding step below.
  EventTriggerListener_Components::Register();
  RegisterTweenComponents();
  binder.Class<UIImage>("UIImage")
      .Base<engine::Image>()
      .Property("Gray", &UIImage::GetGray, &UIImage::SetGray)
      .Property("NoGraphic", &UIImage::GetNoGraphic, &UIImage::SetNoGraphic)
      .Method("SetGrayStatus", &UIImage::SetGrayStatus)
      .Method("SetVerticesDirty", [](UIImage& self) { self.SetVerticesDirty(); })
      .Method("SetMaterialDirty", [](UIImage& self) { self.SetMaterialDirty(); });
  binder.Class<UINumberImage>("UINumberImage")
      .Base<UIImage>()
      .Property("Number", &UINumberImage::GetNumber, &UINumberImage::SetNumber);
  // Gray and NoGraphic come from UIImage. The raw image mask below has the engine's RawImage as
  // its base instead, which is why it binds Gray itself.
  binder.Class<UIImageMask>("UIImageMask")
      .Base<UIImage>()
      .Property("Mask", &UIImageMask::GetMask, &UIImageMask::SetMask)
      .Property("MaskValue", &UIImageMask::GetMaskValue, &UIImageMask::SetMaskValue);
  binder.Class<UIRawImageMask>("UIRawImageMask")
      .Base<engine::RawImage>()
      .Property("Gray", &UIRawImageMask::GetGray, &UIRawImageMask::SetGray)
      .Property("MaskValue", &UIRawImageMask::GetMaskValue, &UIRawImageMask::SetMaskValue);
  using A = UIRawImageAnimation;
  // Play is a property here, read and assigned like Loop, whereas on the component tweens it is a
  // method to be called.
  binder.Class<A>("UIRawImageAnimation")
      .Base<engine::RawImage>()
      .Property("Gray", &A::GetGray, &A::SetGray)
      .Property("FrameSize", &A::GetFrameSize, &A::SetFrameSize)
      .Property("FrameCount", &A::GetFrameCount, &A::SetFrameCount)
      .Property("FPS", &A::GetFPS, &A::SetFPS)
      .Property("Loop", &A::GetLoop, &A::SetLoop)
      .Property("Play", &A::GetPlay, &A::SetPlay)
      .Property("CurFrameIndex", &A::GetCurFrameIndex, &A::SetCurFrameIndex);
  // Its base is Component and not UIImage, so none of the image properties such as Gray are
  // available on it. Lua names are case-sensitive: this class has maskValue, while the two image
  // masks have MaskValue.
  binder.Class<UISprite>("UISprite")
      .Base<engine::Component>()
      .Method("Start", [](UISprite& self) { self.Start(); })
      .Property("SortingOrder", &UISprite::GetSortingOrder, &UISprite::SetSortingOrder)
      .Property("Sprite", &UISprite::GetSprite, &UISprite::SetSprite)
      .Property("maskValue", &UISprite::GetMaskValue, &UISprite::SetMaskValue);
  binder.Class<UIText>("UIText")
      .Base<engine::Text>()
      .Property("Gray", &UIText::GetGray, &UIText::SetGray)
      .Property("TimeFormat", &UIText::GetTimeFormat, &UIText::SetTimeFormat);
  // Each call covers one family of widgets, and within a family the shared bases come first, as
  // ComponentTween and UIButton do.
  BindPanels(binder);
  BindComponentTweens(binder);
  BindImageEntity(binder);
  BindButtons(binder);
  BindToggles(binder);
  BindTouch(binder);
  BindScrollWidgets(binder);
  BindAtlases(binder);
  BindScriptedInput(binder);
}

}  // namespace kx
