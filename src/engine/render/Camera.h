#pragma once
// A camera: a viewport on the render surface (or a render texture) and a perspective or orthographic
// projection. View space is the usual right-handed one (the camera looks along -z); world space is
// left-handed, y up, +z forward, so the view matrix flips z. Screen points are pixels with the origin
// at the bottom-left of the surface and z = distance from the camera along its forward axis.

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/math/Color.h"
#include "engine/render/CommandBuffer.h"
#include "engine/core/Component.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Ray.h"
#include "engine/math/Rect.h"
#include "engine/core/Ref.h"
#include "engine/render/RenderTexture.h"
#include "engine/math/Vector3.h"

namespace engine {

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

class Camera : public Component {
  KX_COMPONENT(Camera)

  Camera();
  Camera(const Camera& other);
  ~Camera() override;

  // The first enabled camera, in creation order, on an active GameObject tagged "MainCamera";
  // null when there is none.
  static Camera* GetMain();
  // Enabled cameras on active objects, in creation order.
  static std::vector<Camera*> GetAllCameras();
  static int GetAllCamerasCount();

  float GetFieldOfView() const { return m_fieldOfView; }   // vertical, degrees
  void SetFieldOfView(float degrees) { m_fieldOfView = degrees; }
  float GetNearClipPlane() const { return m_near; }
  void SetNearClipPlane(float value) { m_near = value; }
  float GetFarClipPlane() const { return m_far; }
  void SetFarClipPlane(float value) { m_far = value; }
  bool GetOrthographic() const { return m_orthographic; }
  void SetOrthographic(bool value) { m_orthographic = value; }
  float GetOrthographicSize() const { return m_orthographicSize; }  // half the view height
  void SetOrthographicSize(float value) { m_orthographicSize = value; }

  // Width / height of the pixel rect unless set; ResetAspect goes back to following it.
  float GetAspect() const;
  void SetAspect(float aspect);
  void ResetAspect() { m_aspectSet = false; }

  // Normalised viewport on the target. Each edge is clamped to [0, 1] (a rect partly off the target
  // keeps only its visible part).
  const Rect& GetRect() const { return m_rect; }
  void SetRect(const Rect& rect);
  // The viewport in pixels of the target (the screen, or the target texture).
  Rect GetPixelRect() const;
  void SetPixelRect(const Rect& pixels);
  int GetPixelWidth() const;
  int GetPixelHeight() const;

  float GetDepth() const { return m_depth; }  // lower draws first
  void SetDepth(float depth) { m_depth = depth; }
  std::int32_t GetCullingMask() const { return m_cullingMask; }
  void SetCullingMask(std::int32_t mask) { m_cullingMask = mask; }
  CameraClearFlags GetClearFlags() const { return m_clearFlags; }
  void SetClearFlags(CameraClearFlags flags) { m_clearFlags = flags; }
  const Color& GetBackgroundColor() const { return m_backgroundColor; }
  void SetBackgroundColor(const Color& color) { m_backgroundColor = color; }
  Ref<RenderTexture> GetTargetTexture() const { return m_targetTexture; }
  void SetTargetTexture(RenderTexture* texture) { m_targetTexture = texture; }
  bool GetAllowHDR() const { return m_allowHDR; }
  void SetAllowHDR(bool value) { m_allowHDR = value; }
  bool GetAllowMSAA() const { return m_allowMSAA; }
  void SetAllowMSAA(bool value) { m_allowMSAA = value; }
  // Tells whether culling of layer l is on: bit l of the culling mask.
  bool CullsLayer(int layer) const;

  // World to view (right-handed, looking along -z). The transform's scale plays no part.
  Matrix4x4 GetWorldToCameraMatrix() const;
  Matrix4x4 GetCameraToWorldMatrix() const;
  // The projection from the settings above, unless set; ResetProjectionMatrix goes back.
  Matrix4x4 GetProjectionMatrix() const;
  void SetProjectionMatrix(const Matrix4x4& projection);
  void ResetProjectionMatrix() { m_projectionSet = false; }

  Vector3 WorldToScreenPoint(const Vector3& world) const;
  Vector3 WorldToViewportPoint(const Vector3& world) const;
  Vector3 ScreenToWorldPoint(const Vector3& screen) const;
  Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
  Vector3 ScreenToViewportPoint(const Vector3& screen) const;
  Vector3 ViewportToScreenPoint(const Vector3& viewport) const;
  // From the near plane (orthographic) or the camera position (perspective) through the point.
  Ray ScreenPointToRay(const Vector3& screen) const;
  Ray ViewportPointToRay(const Vector3& viewport) const;

  // Command buffers that run at points of the camera's frame, in the order added (a buffer added
  // twice at one point runs twice). A copy of the camera has none.
  void AddCommandBuffer(CameraEvent evt, CommandBuffer* buffer);  // ArgumentNullException for none
  void RemoveCommandBuffer(CameraEvent evt, CommandBuffer* buffer);  // each entry of it at evt
  void RemoveCommandBuffers(CameraEvent evt);
  void RemoveAllCommandBuffers() { m_commandBuffers.clear(); }
  std::vector<CommandBuffer*> GetCommandBuffers(CameraEvent evt) const;  // the live ones, in order
  int GetCommandBufferCount() const;  // live entries at every event

  // Headless draw into the target (the frame buffer or the target texture): the clear of the
  // viewport, the command buffers up to BeforeImageEffects, the image effects on the camera's
  // object (see ImageEffect.h), then the buffers at AfterImageEffects and AfterEverything. What it
  // did goes into RenderRecord.
  void Render();

 private:
  // The pixel size of what the camera draws into.
  void TargetSize(float& width, float& height) const;
  // Records the commands of the buffers at the events from .. to, in event order.
  void RunCommandBuffers(CameraEvent from, CameraEvent to) const;
  void RenderImageEffects(const std::vector<Ref<Component>>& effects, RenderTexture* target);

  float m_fieldOfView = 60.0f;
  float m_near = 0.3f;
  float m_far = 1000.0f;
  bool m_orthographic = false;
  float m_orthographicSize = 5.0f;
  float m_aspect = 1.0f;
  bool m_aspectSet = false;
  Rect m_rect{0.0f, 0.0f, 1.0f, 1.0f};
  float m_depth = 0.0f;
  std::int32_t m_cullingMask = -1;
  CameraClearFlags m_clearFlags = CameraClearFlags::Skybox;
  Color m_backgroundColor{0.19215687f, 0.3019608f, 0.4745098f, 0.0f};
  Ref<RenderTexture> m_targetTexture;
  bool m_allowHDR = false;
  bool m_allowMSAA = false;
  Matrix4x4 m_projection;
  bool m_projectionSet = false;
  std::vector<std::pair<CameraEvent, Ref<CommandBuffer>>> m_commandBuffers;
};

}  // namespace engine
