#include "world/CameraManager.h"

#include "core/SingletonRegistry.h"
#include "core/UtilManager.h"
#include "engine/core/Exceptions.h"

namespace kx {
namespace {

[[maybe_unused]] const bool kResetRegistered = (SingletonRegistry::Register(&CameraManager::ResetState), true);

// Bit `layer` of a culling mask; the layer wraps modulo 32, as a shift of a 32-bit mask does.
std::uint32_t LayerBit(int layer) { return std::uint32_t{1} << (static_cast<std::uint32_t>(layer) & 31u); }

}  // namespace

void CameraManager::ResetState() {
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
  m_mainCameraTransform = main->GetTransform();
  engine::Object::DontDestroyOnLoad(main->GetGameObject());
  m_animation = main->GetGameObject()->GetComponent<engine::Animation>();
  InitAnimation();
}

void CameraManager::InitAnimation() {
  engine::Transform* main = m_mainCameraTransform.Get();
  if (main == nullptr) return;
  m_cameraShake = main->GetGameObject()->GetComponent<CameraShake>();
  engine::Transform* child = main->Find("SwitchSceneCamera");
  m_switchSceneCamera = child != nullptr ? child->GetGameObject()->GetComponent<engine::Camera>() : nullptr;
}

engine::Camera* CameraManager::GetMainCamera() {
  engine::Transform* main = m_mainCameraTransform.Get();
  return main != nullptr ? main->GetGameObject()->GetComponent<engine::Camera>() : nullptr;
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
  state->SetTime(state->GetLength());
  animation->Play(ENTER_SCENE);
}

bool CameraManager::IsAnimatonValid() {
  const engine::Animation* animation = m_animation.Get();
  return animation != nullptr && animation->IsPlaying();
}

void CameraManager::Shake(int shakeID) {
  CameraShake* shake = m_cameraShake.Get();
  if (shake == nullptr) throw engine::InvalidOperationException("CameraManager.Shake: the main camera has no CameraShake");
  shake->Shake(shakeID - 1);
}

void CameraManager::ShakeUI(engine::GameObject* panel, int shakeID) {
  CameraShake* shake = panel != nullptr ? panel->GetComponent<CameraShake>() : nullptr;
  if (shake == nullptr) throw engine::InvalidOperationException("CameraManager.ShakeUI: the panel has no CameraShake");
  shake->Shake(shakeID - 1);
}

}  // namespace kx
