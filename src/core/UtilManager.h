#pragma once
// The interface root and its cameras and canvases, found once when the manager is created (the
// launcher creates it first among the managers), the cut-out size, screen-to-interface conversion,
// small object chores and short tween helpers for the scripts.
//
// The scene must hold "UIRoot" with the direct children "UICamera", "TopCamera" and
// "FunctionCanvas" ("img_mask" under the canvas is optional); without them creation fails with an
// error and the references stay none.

#include <functional>
#include <memory>
#include <string>

#include "core/ManagerTemplate.h"
#include "engine/render/Camera.h"
#include "engine/core/Ref.h"
#include "engine/ui/RectTransform.h"
#include "engine/core/Transform.h"
#include "engine/math/Vector3.h"

namespace native::tween {
class Tween;
}

namespace kx {

class UtilManager : public ManagerTemplate<UtilManager> {
  KX_COMPONENT(UtilManager)

  using Callback = std::function<void()>;
  using TweenPtr = std::shared_ptr<native::tween::Tween>;

  static engine::Transform* GetUIRoot() { return m_uiRoot.Get(); }
  static engine::Camera* GetMainCamera() { return m_mainCamera.Get(); }
  static engine::Camera* GetUICamera() { return m_uiCamera.Get(); }
  static engine::Camera* GetTopCamera() { return m_topCamera.Get(); }
  static engine::Transform* GetFunctionCanvas() { return m_functionCanvas.Get(); }
  static engine::Transform* GetMask() { return m_mask.Get(); }
  // The function canvas's local scale (one without a canvas).
  static engine::Vector3 GetUIScale();

  // 88 when the safe area is narrower than the screen, else 0.
  static void InitCutoutSize();
  static int GetCutoutSize() { return m_cutoutSize; }

  // The screen point in the local coordinates of rect, seen through the UI camera.
  static void ScreenPointToLocalPointInRectangle(engine::RectTransform* rect, float screenX, float ScreenY,
                                                 float& localX, float& localY);
  // The material colour of the object's mesh renderer becomes (0.5, 0.5, 0.5, 1).
  static void SetModelColorGray(engine::Object* object);
  // Destroys every child object of the transform of `object` (a transform or an object).
  static void ClearAll(engine::Object* object);
  // value AND index: index is a mask, not a bit position.
  static int Bit(int value, int index) { return value & index; }
  static std::string GetSystemLanguage();
  static bool IsEmulator();
  // A fresh device score each call (no cache).
  static int CalcScore();
  static bool IsIos() { return false; }

  // Tween helpers over the tween library. `obj` is a transform, or an object whose transform is
  // tweened. A delay of 0 sets none, an empty callback no completion callback, update true runs on
  // unscaled time. Integer targets snap the values to whole numbers.
  static void DoLocalMoveXY(engine::Object* obj, int targetX, int targetY, float time, Callback callback, float delay,
                            bool update);
  static void DoLocalMoveY(engine::Object* obj, int targetY, float time, Callback callBack, float delay);
  static void DoLocalMoveX(engine::Object* obj, int targetX, float time, Callback callback, float delay);
  static void DoLocalMoveZ(engine::Object* obj, int targetZ, float time, Callback callback, float delay);
  static void DoLocalMove(engine::Object* obj, int targetX, int targetY, int targetZ, float time, Callback callback,
                          float delay);
  static void DoMove(engine::Object* obj, int targetX, int targetY, int targetZ, float time, Callback callback,
                     float delay);
  static void DoScaleXY(engine::Object* obj, float scaleX, float scaleY, float time, Callback callback, float delay,
                        bool update);
  static void DoScaleXYZ(engine::Object* obj, float scaleX, float scaleY, float scaleZ, float time, Callback callback,
                         float delay, bool update);
  // The Euler angles taken literally (beyond 360 degrees), not the shortest way.
  static void DoLocalRotate(engine::Object* obj, float rotX, float rotY, float rotZ, float time, Callback callback,
                            float delay);
  static void DoLocalShake(engine::Object* obj, float time, int x, int y, int z, int vibrato, int randomness,
                           int loops);
  static void DOShakeScale(engine::Object* obj, float time, int strength, int vibrato, int randomness,
                           Callback callback);
  // Kills every tween of the transform without completing it.
  static void DoLocalKill(engine::Object* obj);
  static void Kill(const TweenPtr& tweener);
  // updateCallback receives the current value on every update.
  static TweenPtr DoNumber(float from, float to, float time, std::function<void(double)> updateCallback,
                           Callback endCallback);

 protected:
  void InitManager() override;

 private:
  static void ResetStatics();

  static inline engine::Ref<engine::Transform> m_uiRoot;
  static inline engine::Ref<engine::Camera> m_mainCamera;
  static inline engine::Ref<engine::Camera> m_uiCamera;
  static inline engine::Ref<engine::Camera> m_topCamera;
  static inline engine::Ref<engine::Transform> m_functionCanvas;
  static inline engine::Ref<engine::Transform> m_mask;
  static inline int m_cutoutSize = 0;
};

}  // namespace kx
