/*
 * Keeps static references to the main camera and the components found on it, and drives them
 * through static methods. InitManager fills the references and ends with the camera and its
 * effects switched off, so ShowCamera has to follow before the camera renders. Effects come on
 * separately, when a preset with active settings is applied, and the stored quality decides
 * whether presets are applied at all. ResetState returns this shared state to its starting values.
 */
#include "world/CameraManager.h"

#include <fmt/format.h>

#include "core/SingletonRegistry.h"
#include "core/UtilManager.h"
#include "engine/core/Exceptions.h"
#include "engine/render/QualitySettings.h"
#include "resources/ResourceManager.h"
#include "world/PostEffectAsset.h"

namespace kx {
namespace {

// The comma expression calls Register for its side effect during static initialisation and yields
// true; the constant exists to make that call happen.
[[maybe_unused]] const bool kResetRegistered = (SingletonRegistry::Register(&CameraManager::ResetState), true);

// Bit `layer` of a culling mask; the layer wraps modulo 32, as a shift of a 32-bit mask does.
std::uint32_t LayerBit(int layer) { return std::uint32_t{1} << (static_cast<std::uint32_t>(layer) & 31u); }

// A component already on the object is reused with its values, so running InitController again
// adds no second copy.
template <class T>
T* TakeOrAdd(engine::GameObject* object) {
  T* component = object->GetComponent<T>();
  return component != nullptr ? component : object->AddComponent<T>();
}

// Inactive settings leave the effect untouched, so one enabled by an earlier preset stays on with
// its old values. The new values go in before enabling, so the effect does not come on with stale
// ones.
template <class Effect, class Settings>
void Apply(Effect* effect, const Settings* settings) {
  if (effect == nullptr || settings == nullptr || !settings->active) return;
  effect->UpdateAsset(*settings);
  effect->SetEnabled(true);
}

}  // namespace

void CameraManager::ResetState() {
  m_fastBloom.Reset();
  m_fastVignette.Reset();
  m_colorCorrection.Reset();
  // -1 is none of the QualityTypes, so the first SetQuality with a real level differs from it and
  // reaches the engine.
  m_quality = -1;
  m_mainCameraTransform.Reset();
  m_functionCanvasTransform.Reset();
  m_animation.Reset();
  ENTER_SCENE = "camera_03";
  m_switchSceneCamera.Reset();
  m_cameraShake.Reset();
}

void CameraManager::InitManager() {
  m_functionCanvasTransform = UtilManager::GetFunctionCanvas();
  engine::Camera* main = UtilManager::GetMainCamera();
  if (main == nullptr) return;
  // InitAnimation and InitController both start from this reference and return at once while it is
  // null, so it must be set before they run.
  m_mainCameraTransform = main->GetTransform();
  engine::Object::DontDestroyOnLoad(main->GetGameObject());
  m_animation = main->GetGameObject()->GetComponent<engine::Animation>();
  InitAnimation();
  InitController();
}

void CameraManager::InitAnimation() {
  engine::Transform* main = m_mainCameraTransform.Get();
  if (main == nullptr) return;
  m_cameraShake = main->GetGameObject()->GetComponent<CameraShake>();
  engine::Transform* child = main->Find("SwitchSceneCamera");
  // Without the child the reference becomes null, and SwitchReady and SwitchComplete then do
  // nothing.
  m_switchSceneCamera = child != nullptr ? child->GetGameObject()->GetComponent<engine::Camera>() : nullptr;
}

engine::Camera* CameraManager::GetMainCamera() {
  engine::Transform* main = m_mainCameraTransform.Get();
  return main != nullptr ? main->GetGameObject()->GetComponent<engine::Camera>() : nullptr;
}

void CameraManager::InitController() {
  engine::Transform* main = m_mainCameraTransform.Get();
  if (main == nullptr) return;
  engine::GameObject* object = main->GetGameObject();
  m_fastBloom = TakeOrAdd<FastBloom>(object);
  m_fastVignette = TakeOrAdd<FastVignette>(object);
  m_colorCorrection = TakeOrAdd<ColorCorrectionCurves>(object);
  HideCamera();
}

void CameraManager::HideCamera() {
  if (FastBloom* bloom = m_fastBloom.Get()) bloom->SetEnabled(false);
  if (FastVignette* vignette = m_fastVignette.Get()) vignette->SetEnabled(false);
  if (ColorCorrectionCurves* colorCorrection = m_colorCorrection.Get()) colorCorrection->SetEnabled(false);
  if (engine::Camera* camera = GetMainCamera()) camera->SetEnabled(false);
}

void CameraManager::SetQuality(int quality) {
  if (quality == m_quality) return;
  m_quality = quality;
  engine::QualitySettings::SetQualityLevel(quality);
}

void CameraManager::UpdatePostEffectID(const std::string& postEffectID) {
  // Only Low blocks a preset: while the quality is still -1, before any SetQuality, presets are
  // loaded and applied.
  if (m_quality == static_cast<std::int32_t>(QualityTypes::Low) || postEffectID.empty()) return;
  // The id names both the bundle and the asset inside it: "night" loads asset "night" from
  // "posteffect/night.bundle".
  auto* preset = ResourceManager::LoadAsset<PostEffectAsset>(fmt::format("posteffect/{0}.bundle", postEffectID),
                                                             postEffectID);
  if (preset == nullptr) return;
  Apply(m_fastBloom.Get(), preset->bloomSettings.Get());
  Apply(m_fastVignette.Get(), preset->vignetteSettings.Get());
  Apply(m_colorCorrection.Get(), preset->colorCorrectionSettings.Get());
}

void CameraManager::ShowCamera() {
  if (engine::Camera* camera = GetMainCamera()) camera->SetEnabled(true);
}

void CameraManager::SwitchReady() {
  if (engine::Camera* camera = m_switchSceneCamera.Get()) camera->SetEnabled(true);
}

void CameraManager::SwitchComplete() {
  if (engine::Camera* camera = m_switchSceneCamera.Get()) camera->SetEnabled(false);
}

// Sets one bit and keeps the others: mask 5 with layer 1 becomes 5 | 2 = 7. The work is done
// unsigned so that layer 31, the sign bit of the stored mask, is handled like the rest.
void CameraManager::OpenLayer(engine::Camera* camera, int layer) {
  if (camera == nullptr) return;
  camera->SetCullingMask(static_cast<std::int32_t>(static_cast<std::uint32_t>(camera->GetCullingMask()) | LayerBit(layer)));
}

void CameraManager::HideLayer(engine::Camera* camera, int layer) {
  if (camera == nullptr) return;
  camera->SetCullingMask(static_cast<std::int32_t>(static_cast<std::uint32_t>(camera->GetCullingMask()) & ~LayerBit(layer)));
}

// A camera without its animation or without the clip has nothing to play.
void CameraManager::PlayEnterAnimaton() {
  engine::Animation* animation = m_animation.Get();
  if (animation == nullptr) return;
  const std::shared_ptr<engine::AnimationState> state = animation->GetState(ENTER_SCENE);
  if (!state) return;
  // PlayResuleAnimation leaves the same state at speed -1, so forward speed has to be set again
  // here.
  state->SetSpeed(1.0f);
  animation->Play(ENTER_SCENE);
  state->SetTime(0.0f);
}

void CameraManager::PlayResuleAnimation() {
  engine::Animation* animation = m_animation.Get();
  if (animation == nullptr) return;
  const std::shared_ptr<engine::AnimationState> state = animation->GetState(ENTER_SCENE);
  if (!state) return;
  state->SetSpeed(-1.0f);
  // Backward play has to begin at the clip's end: a clip of 2 s runs from time 2 down to 0, while
  // starting at 0 would leave nothing to play.
  state->SetTime(state->GetLength());
  animation->Play(ENTER_SCENE);
}

// Tells whether the animation is playing now, without asking which clip; false also when there is
// no animation.
bool CameraManager::IsAnimatonValid() {
  const engine::Animation* animation = m_animation.Get();
  return animation != nullptr && animation->IsPlaying();
}

void CameraManager::Shake(int shakeID) {
  CameraShake* shake = m_cameraShake.Get();
  if (shake == nullptr) throw engine::InvalidOperationException("CameraManager.Shake: the main camera has no CameraShake");
  shake->Shake(shakeID - 1);
}

// A null panel and a panel without the component raise the same exception.
void CameraManager::ShakeUI(engine::GameObject* panel, int shakeID) {
  CameraShake* shake = panel != nullptr ? panel->GetComponent<CameraShake>() : nullptr;
  if (shake == nullptr) throw engine::InvalidOperationException("CameraManager.ShakeUI: the panel has no CameraShake");
  shake->Shake(shakeID - 1);
}

}  // namespace kx
