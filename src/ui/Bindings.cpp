// The interface widgets that scripts reach: the grey and draw-nothing states of images, grey texts,
// the texts' time-format switch, number images and sprite quads, the panel framework (UIManager and
// the panels' LuaUIBehaviour), the component curve tweens and the model preview.

#include "script/binding/Bind.h"
#include "engine/assets/DataAsset.h"
#include "engine/core/ComponentRegistry.h"
#include "ui/ComponentAlphaTween.h"
#include "ui/ComponentCurveAsset.h"
#include "ui/ComponentPositionTween.h"
#include "ui/ComponentRotationTween.h"
#include "ui/ComponentScaleTween.h"
#include "ui/ComponentTween.h"
#include "ui/CustomInputModule.h"
#include "ui/Delay.h"
#include "ui/Empty4Raycast.h"
#include "ui/ImageSprite.h"
#include "ui/ParticleMask.h"
#include "ui/EventTriggerListener.h"
#include "ui/ImageEntity.h"
#include "ui/ImageEntityEventTriggerListener.h"
#include "ui/LuaUIBehaviour.h"
#include "ui/RichCDControl.h"
#include "ui/SimpleTween.h"
#include "ui/TweenFields.h"
#include "ui/TweenBezier.h"
#include "ui/TweenSprite.h"
#include "ui/TweenTransform.h"
#include "ui/UICutout.h"
#include "ui/UIImage.h"
#include "ui/UINumberImage.h"
#include "ui/UIParticleScale.h"
#include "ui/UISprite.h"
#include "ui/UIManager.h"
#include "ui/UIText.h"

namespace kx {

namespace {

using lua::Out;
using lua::Pick;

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

// Scenes and templates create the tweens and widgets by class name; the scripts reach only the
// component tweens and the model preview.
void RegisterTweenComponents() {
  engine::DataAsset::RegisterClass<ComponentCurveAsset>();
  engine::ComponentRegistry::Register<ComponentTween>()
      .Field("m_aniCurveAssets", &ComponentTween::m_aniCurveAssets)
      .Field("m_aniCurve", engine::ComponentFieldKind::Custom,
             [](ComponentTween& self, const engine::FieldValue& v) { self.m_aniCurve = fields::Curve(v); });
  engine::ComponentRegistry::Register<ComponentAlphaTween>()
      .Inherit("ComponentTween")
      .Field("m_multipleAlpha", &ComponentAlphaTween::m_multipleAlpha);
  engine::ComponentRegistry::Register<ComponentPositionTween>().Inherit("ComponentTween");
  engine::ComponentRegistry::Register<ComponentRotationTween>().Inherit("ComponentTween");
  engine::ComponentRegistry::Register<ComponentScaleTween>()
      .Inherit("ComponentTween")
      .Field("m_multipleScale", &ComponentScaleTween::m_multipleScale);
  TweenBase::Register();
  TweenTransform::Register();
  TweenSprite::Register();
  TweenBezier::Register();
  SimpleTween::Register();
  RichCDControl::Register();
  Delay::Register();
  engine::ComponentRegistry::Register<ImageEntity>();
  engine::ComponentRegistry::Register<ImageEntityEvent::EventTriggerListener>();
}

}  // namespace

void RegisterUiBindings(lua::Binder& binder) {
  // Scripts add them by class name too, so the component registry must know them.
  UIImage::Register();
  UIText::Register();
  UINumberImage::Register();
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
  BindPanels(binder);
  BindComponentTweens(binder);
  BindImageEntity(binder);
}

}  // namespace kx
