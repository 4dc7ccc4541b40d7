#pragma once
// The chapter carousel: a drag turns the object "Rotation" about x at `speed` degrees a second in
// the drag's direction; on release it settles, over m_oneChapterTime seconds, on the angle of the
// previous chapter (positive drag) or the next one (negative drag), telling the scripts the chapter
// index every settling frame and once when it is done. Angles are in degrees, chapters count from 1.

#include <cstdint>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "ui/MulticastDelegate.h"

namespace kx {

class CameraAroundBall : public engine::ScriptComponent {
  KX_COMPONENT(CameraAroundBall)

 public:
  using CameraRotateComplete = MulticastDelegate<std::int32_t>;
  using CameraRotateHalf = MulticastDelegate<std::int32_t>;

  static void Register();

  // Adds both callbacks to what the events already hold.
  void RegisterRotateComplete(CameraRotateComplete::Function callBack, CameraRotateHalf::Function halfCallBack,
                              const void* callBackIdentity = nullptr, const void* halfCallBackIdentity = nullptr);
  // Settles on currentChapter from wherever the carousel stands.
  void Init(int maxChapter, int currentChapter);
  void SetDragLength(float dragLength);
  // Returns the chapter index after the release (or the press).
  int SetPointerUpValue(bool isPointerUp);
  void IsNeedRotation();
  void SetNeedRotationAngle() { m_destinationAngle = CalculateAngle(); }
  float CalculateAngle() const { return onechapterAngle * static_cast<float>(m_currentChapterIndex - 1); }

  int GetCurrentChapterIndex() const { return m_currentChapterIndex; }
  int GetMaxChapterCount() const { return m_maxChapterCount; }
  float GetCurrentAngle() const { return m_currentAngle; }
  float GetDestinationAngle() const { return m_destinationAngle; }
  float GetSettlingTime() const { return m_totalTime; }
  bool IsSettling() const { return b_canBackPanel; }
  bool IsPointerUp() const { return b_isPointerUp; }
  engine::GameObject* GetRotationObject() const { return m_objCamera.Get(); }

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  CameraRotateComplete onRotateComplete;
  CameraRotateHalf onRotateHalf;
  float speed = 10.0f;
  float onechapterAngle = 60.0f;
  float m_oneChapterTime = 0.5f;

 private:
  void ApplyAngle() const;

  engine::Ref<engine::GameObject> m_objCamera;
  bool b_canRoatation = false;
  bool b_isPointerUp = true;
  bool b_canBackPanel = true;
  float m_dragLength = 0.0f;
  std::int32_t m_maxChapterCount = 0;
  std::int32_t m_currentChapterIndex = 0;
  float m_destinationAngle = 0.0f;
  float m_currentAngle = 0.0f;
  float m_totalTime = 0.0f;
};

}  // namespace kx
