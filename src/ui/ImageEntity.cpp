/*
 * Init resolves the image, camera and render texture, SetEntity picks the model, and AddEvent,
 * which needs the image from Init, routes pointer down and up to OnEvent. OnEvent starts and ends
 * a drag, and in between LateUpdate turns the model by the touch's movement since the last frame.
 * Enabling and disabling the component creates and releases the texture and switches the camera
 * with it.
 */
#include "ui/ImageEntity.h"

#include <cmath>

#include "engine/input/Input.h"
#include "engine/core/Transform.h"
#include "ui/ImageEntityEventTriggerListener.h"

namespace kx {

void ImageEntity::Init(engine::GameObject* image, engine::GameObject* camera, engine::GameObject* /*light*/) {
  m_image = engine::Object::IsAlive(image) ? image->GetComponent<engine::RawImage>() : nullptr;
  m_camera = engine::Object::IsAlive(camera) ? camera->GetComponent<engine::Camera>() : nullptr;
  // Stays null when the image shows another kind of texture; OnEnable and OnDisable then handle
  // only the camera.
  m_renderTexture = m_image ? dynamic_cast<engine::RenderTexture*>(m_image->GetTexture()) : nullptr;
}

void ImageEntity::SetEntity(engine::GameObject* entity) {
  m_entity = entity;
  // Seeds the drag angle from the model's current yaw. A null or dead entity keeps the previous
  // angle.
  if (engine::Object::IsAlive(entity)) m_rotate = entity->GetTransform()->GetEulerAngles().y;
}

void ImageEntity::AddEvent() {
  engine::RawImage* image = m_image.Get();
  if (image == nullptr) return;
  auto* listener = ImageEntityEvent::EventTriggerListener::Get(image->GetGameObject());
  // The listener sits on another object and may outlive this component, so the callback holds a
  // Ref and checks it on each event.
  engine::Ref<ImageEntity> self(this);
  listener->onClick = [self](engine::GameObject* go, const std::string& type, const engine::Vector2& position) {
    if (ImageEntity* entity = self.Get()) entity->OnEvent(go, type, position);
  };
}

void ImageEntity::SetOrient(float targetOrient) {
  if (engine::GameObject* entity = m_entity.Get())
    entity->GetTransform()->SetLocalEulerAngles(engine::Vector3(0.0f, targetOrient, 0.0f));
}

float ImageEntity::PointerX(float fallback) {
  return engine::Input::GetTouchCount() > 0 ? engine::Input::GetTouch(0).position.x : fallback;
}

void ImageEntity::OnEvent(engine::GameObject* /*go*/, const std::string& type, const engine::Vector2& position) {
  if (type == "down") {
    isRoation = true;
    // m_xPoint follows the drag frame by frame, while m_xTempPoint keeps the starting x for the
    // tap test on release.
    m_xPoint = m_xTempPoint = PointerX(position.x);
    return;
  }
  isRoation = false;
  // Only the net distance counts: down at 100 and up at 109 is a tap however far the finger went
  // in between, and up at 110 is not.
  if (std::fabs(PointerX(position.x) - m_xTempPoint) < 10.0f && OnTouchCallBack) {
    const Action tap = OnTouchCallBack;  // the script may replace it
    tap();
  }
}

void ImageEntity::LateUpdate() {
  if (!isRoation || engine::Input::GetTouchCount() == 0) return;
  const float x = engine::Input::GetTouch(0).position.x;
  if (x == m_xPoint || !m_entity) return;
  // Moving right lowers the angle: from x 200 to 230 takes off 30 degrees.
  m_rotate += m_xPoint - x;
  SetOrient(m_rotate);
  m_xPoint = x;
}

void ImageEntity::OnEnable() {
  if (engine::RenderTexture* rt = m_renderTexture.Get()) rt->Create();
  if (engine::Camera* camera = m_camera.Get()) camera->SetEnabled(true);
}

void ImageEntity::OnDisable() {
  if (engine::RenderTexture* rt = m_renderTexture.Get()) rt->Release();
  if (engine::Camera* camera = m_camera.Get()) camera->SetEnabled(false);
}

void ImageEntity::OnDestroy() {
  m_camera = nullptr;
  m_renderTexture = nullptr;
  m_entity = nullptr;
}

}  // namespace kx
