#pragma once
// The scripts' handle on the battle scene's main camera: kept alive across scene loads, switched on
// and off with its post effects (bloom, vignette, colour correction, added when missing), the
// engine's quality level and the scene's post-effect preset ("posteffect/<id>.bundle") set, its
// culling layers opened and hidden, its enter-scene clip played forwards and
// backwards on its legacy animation, its scene-switch camera ("SwitchSceneCamera", a child) turned
// on and off, and camera or panel shakes started (script ids count from 1). A manager singleton
// whose state is the class's; main thread only. Without a main camera at creation every operation
// that needs it does nothing, but a shake, which raises.

#include <cstdint>
#include <string>

#include "core/ManagerTemplate.h"
#include "engine/animation/Animation.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "world/CameraShake.h"
#include "world/ColorCorrectionCurves.h"
#include "world/FastBloom.h"
#include "world/FastVignette.h"

namespace kx {

class CameraManager : public ManagerTemplate<CameraManager> {
  KX_COMPONENT(CameraManager)

 public:
  enum class QualityTypes : std::int32_t { Low = 1, Medium = 2, High = 3 };

  static void InitAnimation();
  // Takes the main camera's three effects, adding each that is missing, then HideCamera.
  static void InitController();

  // Disables the three effects and the main camera; ShowCamera enables the camera only.
  static void HideCamera();
  static void ShowCamera();
  // An equal value makes no engine call.
  static void SetQuality(int quality);
  static int GetQuality() { return m_quality; }
  // Feeds the preset's active settings to their effects and enables them; nothing at the low
  // quality, for an empty id or a preset that does not load. Only HideCamera disables effects.
  static void UpdatePostEffectID(const std::string& postEffectID);
  static void SwitchReady();
  static void SwitchComplete();
  // Bit `layer` (taken modulo 32) of the camera's culling mask; nothing for no camera.
  static void OpenLayer(engine::Camera* camera, int layer);
  static void HideLayer(engine::Camera* camera, int layer);
  static void SetAnimatoinName(const std::string& name) { ENTER_SCENE = name; }
  static const std::string& GetAnimatoinName() { return ENTER_SCENE; }
  static void PlayEnterAnimaton();
  static void PlayResuleAnimation();
  static bool IsAnimatonValid();
  // The main camera's shake with preset shakeID - 1: IndexOutOfRangeException for an id outside
  // 1 to the number of presets, InvalidOperationException without a shake component.
  static void Shake(int shakeID);
  static void ShakeUI(engine::GameObject* panel, int shakeID);

  static engine::Transform* GetMainCameraTransform() { return m_mainCameraTransform.Get(); }
  static engine::Transform* GetFunctionCanvasTransform() { return m_functionCanvasTransform.Get(); }
  static engine::Camera* GetMainCamera();
  static engine::Animation* GetAnimation() { return m_animation.Get(); }
  static engine::Camera* GetSwitchSceneCamera() { return m_switchSceneCamera.Get(); }
  static CameraShake* GetCameraShake() { return m_cameraShake.Get(); }
  static FastBloom* GetFastBloom() { return m_fastBloom.Get(); }
  static FastVignette* GetFastVignette() { return m_fastVignette.Get(); }
  static ColorCorrectionCurves* GetColorCorrection() { return m_colorCorrection.Get(); }
  static void ResetState();

 protected:
  void InitManager() override;

 private:
  static inline engine::Ref<FastBloom> m_fastBloom;
  static inline engine::Ref<FastVignette> m_fastVignette;
  static inline engine::Ref<ColorCorrectionCurves> m_colorCorrection;
  static inline std::int32_t m_quality = -1;
  static inline engine::Ref<engine::Transform> m_mainCameraTransform;
  static inline engine::Ref<engine::Transform> m_functionCanvasTransform;
  static inline engine::Ref<engine::Animation> m_animation;
  static inline std::string ENTER_SCENE = "camera_03";
  static inline engine::Ref<engine::Camera> m_switchSceneCamera;
  static inline engine::Ref<CameraShake> m_cameraShake;
};

}  // namespace kx
