#pragma once
// A model preview shown through a render texture in a raw image: dragging turns the model (one
// degree per pixel), a tap (down and up less than 10 pixels apart) calls the script's callback.

#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/math/Vector2.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/ui/RawImage.h"

namespace kx {

class ImageEntity : public engine::Component {
  KX_COMPONENT(ImageEntity)

  using Action = std::function<void()>;

  // The raw image of `image`, the camera of `camera`; `light` is not used.
  void Init(engine::GameObject* image, engine::GameObject* camera, engine::GameObject* light);
  void SetEntity(engine::GameObject* entity);
  void RemoveEntity() { m_entity = nullptr; }
  // Makes this preview the raw image's pointer receiver (replacing any other).
  void AddEvent();
  void SetTouchCallBack(Action action) { OnTouchCallBack = std::move(action); }
  void SetOrient(float targetOrient);
  engine::Camera* GetPhotoCamera() const { return m_camera.Get(); }
  void OnEvent(engine::GameObject* go, const std::string& type, const engine::Vector2& position);

  float GetRotate() const { return m_rotate; }
  bool IsRotating() const { return isRoation; }

  void LateUpdate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  Action OnTouchCallBack;

 private:
  // The first touch's x; the event's own position when no finger is down (a mouse).
  static float PointerX(float fallback);

  float m_rotate = 0.0f;
  engine::Ref<engine::RawImage> m_image;
  engine::Ref<engine::RenderTexture> m_renderTexture;
  engine::Ref<engine::Camera> m_camera;
  engine::Ref<engine::GameObject> m_entity;
  bool isRoation = false;
  float m_xPoint = 0.0f;
  float m_xTempPoint = 0.0f;
};

}  // namespace kx
