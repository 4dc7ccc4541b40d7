/*
 * Looks up the interface root, its cameras and its canvas when the manager is created, and keeps
 * them in static references that the other static helpers read without an instance. The references
 * are empty until InitManager has run, and ResetStatics empties them again. The transform tween
 * helpers keep no state of their own: they turn their argument into a transform, start a tween on
 * it in the tween library and then set its options.
 */
#include "core/UtilManager.h"

#include "core/Exceptions.h"
#include "core/SingletonRegistry.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/RectTransformUtility.h"
#include "native/tween/DOVirtual.h"
#include "native/tween/TransformTweens.h"
#include "platform/FQPerf.h"
#include "platform/SDKProxyManager.h"
#include "platform/SafeAreaHelper.h"

namespace kx {

namespace tw = native::tween;

namespace {

// A transform as it is, or the transform of an object or component.
engine::Transform* TransformOf(engine::Object* obj) {
  // An object that is no longer alive never reaches the casts. A null pointer ends as null too,
  // because dynamic_cast of null gives null.
  if (!engine::Object::IsAlive(obj)) return nullptr;
  if (auto* t = dynamic_cast<engine::Transform*>(obj)) return t;
  if (auto* go = dynamic_cast<engine::GameObject*>(obj)) return go->GetTransform();
  if (auto* c = dynamic_cast<engine::Component*>(obj)) return c->GetTransform();
  return nullptr;
}

// The strict form of TransformOf: the tween helpers throw here before any tween exists, while
// SetModelColorGray and ClearAll use TransformOf itself and quietly do nothing.
engine::Transform* RequireTransform(engine::Object* obj) {
  engine::Transform* t = TransformOf(obj);
  if (t == nullptr) throw ArgumentNullException("the tween helpers need a transform or an object", "obj");
  return t;
}

// Only a delay of exactly 0 is skipped; any other value goes to the tween as given. The callback
// is tested first, so an empty std::function is not registered.
void Settle(tw::Tween& tween, const UtilManager::Callback& callback, float delay) {
  if (delay != 0.0f) tween.SetDelay(delay);
  if (callback) tween.OnComplete(callback);
}

// A missing child throws, but the camera lookup's result is returned untested.
engine::Camera* CameraOfChild(engine::Transform* root, const char* name) {
  engine::Transform* child = root->Find(name);
  if (child == nullptr) throw InvalidOperationException(std::string("UtilManager: UIRoot has no ") + name);
  return child->GetComponent<engine::Camera>();
}

}  // namespace

// The references are static and outlive the manager instance, so they have to be cleared by hand.
// A new static field needs its line here as well.
void UtilManager::ResetStatics() {
  m_uiRoot.Reset();
  m_mainCamera.Reset();
  m_uiCamera.Reset();
  m_topCamera.Reset();
  m_functionCanvas.Reset();
  m_mask.Reset();
  m_cutoutSize = 0;
}

void UtilManager::InitManager() {
  // Registered ahead of the lookups, so the reset is known to the registry even when one of them
  // throws.
  SingletonRegistry::Register(&UtilManager::ResetStatics);
  // Everything is looked up before anything is stored, so a failed creation leaves no half state.
  engine::GameObject* rootObject = engine::GameObject::Find("UIRoot");
  if (rootObject == nullptr) throw InvalidOperationException("UtilManager: the scene has no UIRoot");
  engine::Transform* root = rootObject->GetTransform();
  engine::Camera* uiCamera = CameraOfChild(root, "UICamera");
  engine::Camera* topCamera = CameraOfChild(root, "TopCamera");
  engine::Transform* functionCanvas = root->Find("FunctionCanvas");
  if (functionCanvas == nullptr) throw InvalidOperationException("UtilManager: UIRoot has no FunctionCanvas");

  // Nothing from here on throws for a missing scene object, so the references are filled together.
  m_uiRoot = root;
  // Keeps the root through scene changes; the static references to it and its children would
  // otherwise point at destroyed objects.
  engine::Object::DontDestroyOnLoad(rootObject);
  m_mainCamera = engine::Camera::GetMain();
  m_uiCamera = uiCamera;
  m_topCamera = topCamera;
  m_functionCanvas = functionCanvas;
  // The mask is optional: a failed Find stores an empty reference, and GetMask then gives null.
  m_mask = functionCanvas->Find("img_mask");
  InitCutoutSize();
}

// Falls back to a scale of one while no canvas is held, for example before InitManager or after
// ResetStatics.
engine::Vector3 UtilManager::GetUIScale() {
  engine::Transform* canvas = m_functionCanvas.Get();
  return canvas != nullptr ? canvas->GetLocalScale() : engine::Vector3::One();
}

// Only the width fraction counts: 0.95 gives 88 and 1.0 gives 0, and a safe area that is merely
// shorter also gives 0. The result is stored, so a later change of the safe area shows only after
// another call.
void UtilManager::InitCutoutSize() { m_cutoutSize = SafeAreaHelper::rectInPercent().width < 1.0f ? 88 : 0; }

void UtilManager::ScreenPointToLocalPointInRectangle(engine::RectTransform* rect, float screenX, float ScreenY,
                                                     float& localX, float& localY) {
  engine::Vector2 local;
  engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, engine::Vector2(screenX, ScreenY),
                                                                  m_uiCamera.Get(), local);
  localX = local.x;
  localY = local.y;
}

// Each missing link, whether transform, renderer or material, ends the call silently. The old
// colour, alpha included, is overwritten and not kept, so a caller that wants it back must save it
// first.
void UtilManager::SetModelColorGray(engine::Object* object) {
  engine::Transform* t = TransformOf(object);
  if (t == nullptr) return;
  auto* renderer = t->GetComponent<engine::MeshRenderer>();
  if (renderer == nullptr) return;
  engine::Ref<engine::Material> material = renderer->GetMaterial();
  if (material) material->SetColor(engine::Color(0.5f, 0.5f, 0.5f, 1.0f));
}

void UtilManager::ClearAll(engine::Object* object) {
  engine::Transform* t = TransformOf(object);
  if (t == nullptr) return;
  // Walks the direct children only; the object itself stays.
  for (engine::Transform* child : t->GetChildren()) engine::Object::Destroy(child->GetGameObject());
}

std::string UtilManager::GetSystemLanguage() {
  return engine::SystemLanguageName(engine::Application::GetSystemLanguage());
}

// The comparison is exact, so "True", "1" or an empty answer all count as no emulator.
bool UtilManager::IsEmulator() { return SDKProxyManager::Get("IsEmulator") == "true"; }

int UtilManager::CalcScore() {
  FQPerf perf;
  return perf.CalcScore();
}

void UtilManager::DoLocalMoveXY(engine::Object* obj, int targetX, int targetY, float time, Callback callback,
                                float delay, bool update) {
  // The target's z is 0, so a transform at local z 5 also travels to z 0; DoLocalMove takes a z of
  // its own. The final true turns on snapping to whole numbers.
  auto tween = tw::DOLocalMove(RequireTransform(obj),
                               engine::Vector3(static_cast<float>(targetX), static_cast<float>(targetY), 0.0f), time, true);
  tween->SetUpdate(update);
  Settle(*tween, callback, delay);
}

void UtilManager::DoLocalMoveY(engine::Object* obj, int targetY, float time, Callback callBack, float delay) {
  auto tween = tw::DOLocalMoveY(RequireTransform(obj), static_cast<float>(targetY), time, true);
  // Constant speed; the other move helpers leave the library's default ease in place.
  tween->SetEase(tw::Ease::Linear);
  Settle(*tween, callBack, delay);
}

void UtilManager::DoLocalMoveX(engine::Object* obj, int targetX, float time, Callback callback, float delay) {
  // The pointer returned by the tween call is a temporary that lives until the end of this full
  // expression, so the reference given to Settle stays valid throughout.
  Settle(*tw::DOLocalMoveX(RequireTransform(obj), static_cast<float>(targetX), time, true), callback, delay);
}

void UtilManager::DoLocalMoveZ(engine::Object* obj, int targetZ, float time, Callback callback, float delay) {
  Settle(*tw::DOLocalMoveZ(RequireTransform(obj), static_cast<float>(targetZ), time, true), callback, delay);
}

void UtilManager::DoLocalMove(engine::Object* obj, int targetX, int targetY, int targetZ, float time,
                              Callback callback, float delay) {
  const engine::Vector3 end(static_cast<float>(targetX), static_cast<float>(targetY), static_cast<float>(targetZ));
  Settle(*tw::DOLocalMove(RequireTransform(obj), end, time, true), callback, delay);
}

void UtilManager::DoMove(engine::Object* obj, int targetX, int targetY, int targetZ, float time, Callback callback,
                         float delay) {
  const engine::Vector3 end(static_cast<float>(targetX), static_cast<float>(targetY), static_cast<float>(targetZ));
  // Moves in world space, unlike the DoLocal helpers, whose targets are relative to the parent.
  Settle(*tw::DOMove(RequireTransform(obj), end, time, true), callback, delay);
}

void UtilManager::DoScaleXY(engine::Object* obj, float scaleX, float scaleY, float time, Callback callback,
                            float delay, bool update) {
  engine::Transform* t = RequireTransform(obj);
  // The z scale is read now, not when the tween starts: with a current z of 2, scaling to 1.5 by
  // 1.5 aims at (1.5, 1.5, 2), even if z changes during the delay. No snapping is asked for, so
  // fractions survive.
  auto tween = tw::DOScale(t, engine::Vector3(scaleX, scaleY, t->GetLocalScale().z), time);
  tween->SetUpdate(update);
  Settle(*tween, callback, delay);
}

void UtilManager::DoScaleXYZ(engine::Object* obj, float scaleX, float scaleY, float scaleZ, float time,
                             Callback callback, float delay, bool update) {
  auto tween = tw::DOScale(RequireTransform(obj), engine::Vector3(scaleX, scaleY, scaleZ), time);
  tween->SetUpdate(update);
  Settle(*tween, callback, delay);
}

void UtilManager::DoLocalRotate(engine::Object* obj, float rotX, float rotY, float rotZ, float time,
                                Callback callback, float delay) {
  // With FastBeyond360, going from 0 to 720 makes two full turns instead of none.
  auto tween = tw::DOLocalRotate(RequireTransform(obj), engine::Vector3(rotX, rotY, rotZ), time,
                                 tw::RotateMode::FastBeyond360);
  Settle(*tween, callback, delay);
}

void UtilManager::DoLocalShake(engine::Object* obj, float time, int x, int y, int z, int vibrato, int randomness,
                               int loops) {
  const engine::Vector3 strength(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
  auto tween = tw::DOShakeRotation(RequireTransform(obj), time, strength, vibrato, static_cast<float>(randomness), true);
  // Each loop starts again from the beginning. The tween is not returned, so DoLocalKill on the
  // same object is the way to stop it early.
  tween->SetLoops(loops, tw::LoopType::Restart);
}

void UtilManager::DOShakeScale(engine::Object* obj, float time, int strength, int vibrato, int randomness,
                               Callback callback) {
  auto tween = tw::DOShakeScale(RequireTransform(obj), time, static_cast<float>(strength), vibrato,
                                static_cast<float>(randomness), true);
  tween->SetEase(tw::Ease::OutElastic);
  tween->OnComplete(std::move(callback));
}

// The false means no jump to the end value: the transform stays where the tween had brought it.
// Unlike Kill, which ignores an empty pointer, this throws when there is no transform.
void UtilManager::DoLocalKill(engine::Object* obj) { tw::DOKill(RequireTransform(obj), false); }

void UtilManager::Kill(const TweenPtr& tweener) {
  if (tweener) tweener->Kill(false);
}

UtilManager::TweenPtr UtilManager::DoNumber(float from, float to, float time,
                                            std::function<void(double)> updateCallback, Callback endCallback) {
  // The callback is moved into the lambda, so it lives as long as the tween holds that lambda. The
  // tween runs in float and the value is only widened, so 0.1f arrives as about 0.10000000149. An
  // empty callback is skipped at each update.
  auto tween = tw::DOVirtual::Float(from, to, time, [updateCallback = std::move(updateCallback)](float value) {
    if (updateCallback) updateCallback(static_cast<double>(value));
  });
  if (endCallback) tween->OnComplete(std::move(endCallback));
  // Returned so that the caller can stop the run through Kill.
  return tween;
}

}  // namespace kx
