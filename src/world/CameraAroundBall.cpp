/*
 * Turns a carousel by drag and eases it onto a chapter once the pointer is up. SetDragLength and
 * SetPointerUpValue record input and pick the target; Update does the turning, frame by frame.
 * Init must come after Awake, which resets the target angle to 0.
 */
#include "world/CameraAroundBall.h"

#include <algorithm>
#include <utility>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/math/Mathf.h"

namespace kx {

void CameraAroundBall::Register() {
  engine::ComponentRegistry::Register<CameraAroundBall>()
      .Field("speed", &CameraAroundBall::speed)
      .Field("onechapterAngle", &CameraAroundBall::onechapterAngle)
      .Field("m_oneChapterTime", &CameraAroundBall::m_oneChapterTime);
}

void CameraAroundBall::Awake() {
  m_destinationAngle = 0.0f;
  m_currentAngle = 0.0f;
  m_totalTime = 0.0f;
  b_canRoatation = false;
  b_isPointerUp = true;
  b_canBackPanel = true;
  m_objCamera = engine::GameObject::Find("Rotation");
}

void CameraAroundBall::OnDestroy() {
  onRotateComplete.Clear();
  onRotateHalf.Clear();
}

void CameraAroundBall::RegisterRotateComplete(CameraRotateComplete::Function callBack,
                                              CameraRotateHalf::Function halfCallBack, const void* callBackIdentity,
                                              const void* halfCallBackIdentity) {
  onRotateComplete.Add(std::move(callBack), callBackIdentity);
  onRotateHalf.Add(std::move(halfCallBack), halfCallBackIdentity);
}

void CameraAroundBall::Init(int maxChapter, int currentChapter) {
  m_maxChapterCount = maxChapter;
  m_currentChapterIndex = currentChapter;
  m_destinationAngle = CalculateAngle();
}

void CameraAroundBall::SetDragLength(float dragLength) {
  m_dragLength = dragLength;
  b_canRoatation = true;
}

int CameraAroundBall::SetPointerUpValue(bool isPointerUp) {
  b_isPointerUp = isPointerUp;
  b_canBackPanel = isPointerUp;
  b_canRoatation = !isPointerUp;
  // The release has to be stored first, since IsNeedRotation does nothing while the pointer is
  // down.
  IsNeedRotation();
  return m_currentChapterIndex;
}

void CameraAroundBall::IsNeedRotation() {
  if (!b_isPointerUp || m_dragLength == 0.0f) return;
  if (m_dragLength > 0.0f) {
    // At either end the index stays put: with 60 degrees a chapter, a negative drag on chapter 3
    // of 3 settles back on 120.
    if (m_currentChapterIndex > 1) --m_currentChapterIndex;
  } else if (m_currentChapterIndex < m_maxChapterCount) {
    ++m_currentChapterIndex;
  }
  m_dragLength = 0.0f;
  SetNeedRotationAngle();
}

void CameraAroundBall::ApplyAngle() const {
  if (engine::GameObject* rotation = m_objCamera.Get()) {
    rotation->GetTransform()->SetEulerAngles({m_currentAngle, 0.0f, 0.0f});
  }
}

void CameraAroundBall::Update() {
  const float dt = engine::Time::DeltaTime();
  if (b_canRoatation) {
    if (m_dragLength == 0.0f) return;
    m_currentAngle -= speed * dt * (m_dragLength > 0.0f ? 1.0f : -1.0f);
    ApplyAngle();
    // Each turning step uses up the flag, so during a drag the carousel stops until SetDragLength
    // raises it again.
    b_canRoatation = false;
    m_totalTime = 0.0f;
  }
  if (!b_isPointerUp) return;
  if (b_canBackPanel) m_totalTime += dt;
  if (m_totalTime != 0.0f) {
    // The start moves along with the factor, so the approach is not linear: from 0 to 60 over 0.5
    // s in frames of 0.125 s, the angle goes 15, 37.5, 54.375, 60.
    const float factor = m_oneChapterTime > 0.0f ? std::min(m_totalTime / m_oneChapterTime, 1.0f) : 1.0f;
    // The whole way lands on the target itself, not on a rounding of it.
    m_currentAngle = factor >= 1.0f ? m_destinationAngle
                                    : engine::Mathf::LerpUnclamped(m_currentAngle, m_destinationAngle, factor);
    ApplyAngle();
  }
  if (b_canBackPanel) onRotateHalf.Invoke(m_currentChapterIndex);
  if (b_canBackPanel && m_totalTime >= m_oneChapterTime) {
    onRotateComplete.Invoke(m_currentChapterIndex);
    // Reset after the handlers run, so IsSettling still reads true inside them; with zero time and
    // the flag down, later frames leave the angle alone.
    m_totalTime = 0.0f;
    b_canBackPanel = false;
  }
}

}  // namespace kx
