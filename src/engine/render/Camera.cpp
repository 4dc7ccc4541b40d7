/*
 * Converts points between world, viewport and screen space, and runs a camera's render sequence.
 * Conversions chain through a few basic steps: the view and projection matrices lead to viewport
 * coordinates, and the pixel rect leads from there to the screen. Render logs the camera, clears
 * its viewport, records the command buffers in event order and runs the image effects between two
 * groups of events. Cameras share one registry, which the static lookups walk. Size-dependent
 * values are worked out on each call, so they follow the current target texture or screen.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/render/FrameBuffer.h"
#include "engine/core/GameObject.h"
#include "engine/render/ImageEffect.h"
#include "engine/render/RenderRecord.h"
#include "engine/render/Renderer.h"
#include "engine/math/Mathf.h"
#include "engine/render/Screen.h"
#include "engine/core/Transform.h"
#include "engine/math/Vector4.h"

namespace engine {

namespace {

// Every live camera in creation order. Cameras register themselves on construction, so nothing can
// be missed or left dangling by resets and clones.
std::vector<Camera*>& Registry() {
  // Never destroyed: objects still alive at exit unregister after static destruction began.
  static auto* cameras = new std::vector<Camera*>;
  return *cameras;
}

bool IsUsable(const Camera* c) { return Object::IsAlive(c) && c->IsActiveAndEnabled(); }

// Clamps the edges rather than the size, so a rect hanging over the border is cut, not moved: x
// -0.5 with width 1 becomes x 0 with width 0.5. The max calls turn a negative size into an empty
// rect.
Rect ClampViewport(const Rect& r) {
  const float xMin = Mathf::Clamp01(r.x);
  const float yMin = Mathf::Clamp01(r.y);
  const float xMax = Mathf::Clamp01(r.x + r.width);
  const float yMax = Mathf::Clamp01(r.y + r.height);
  return {xMin, yMin, std::max(0.0f, xMax - xMin), std::max(0.0f, yMax - yMin)};
}

Vector4 Homogeneous(const Vector3& p) { return {p.x, p.y, p.z, 1.0f}; }

Vector3 Project(const Matrix4x4& m, const Vector3& p) {
  const Vector4 v = m * Homogeneous(p);
  // A w of zero has no finite projection; dividing by 1 avoids infinities and NaN.
  const float w = v.w != 0.0f ? v.w : 1.0f;
  return {v.x / w, v.y / w, v.z / w};
}

}  // namespace

Camera::Camera() { Registry().push_back(this); }

// Written by hand because a copy must register itself as well. A field added to the class must be
// added to this list too. The command buffers are not in it, so a copy starts with none.
Camera::Camera(const Camera& other)
    : Component(other),
      m_fieldOfView(other.m_fieldOfView),
      m_near(other.m_near),
      m_far(other.m_far),
      m_orthographic(other.m_orthographic),
      m_orthographicSize(other.m_orthographicSize),
      m_aspect(other.m_aspect),
      m_aspectSet(other.m_aspectSet),
      m_rect(other.m_rect),
      m_depth(other.m_depth),
      m_cullingMask(other.m_cullingMask),
      m_clearFlags(other.m_clearFlags),
      m_backgroundColor(other.m_backgroundColor),
      m_targetTexture(other.m_targetTexture),
      m_allowHDR(other.m_allowHDR),
      m_allowMSAA(other.m_allowMSAA),
      m_projection(other.m_projection),
      m_projectionSet(other.m_projectionSet) {
  Registry().push_back(this);
}

// Unregistering here is what lets the static lookups test each registry pointer without meeting a
// destroyed camera.
Camera::~Camera() {
  auto& cameras = Registry();
  cameras.erase(std::remove(cameras.begin(), cameras.end(), this), cameras.end());
}

// With several usable cameras tagged "MainCamera", the one created first is returned; null when
// there is none.
Camera* Camera::GetMain() {
  for (Camera* c : Registry()) {
    if (IsUsable(c) && c->GetGameObject()->CompareTag("MainCamera")) return c;
  }
  return nullptr;
}

// Returns a separate list, so creating a camera while walking it does not disturb the walk.
std::vector<Camera*> Camera::GetAllCameras() {
  std::vector<Camera*> result;
  for (Camera* c : Registry()) {
    if (IsUsable(c)) result.push_back(c);
  }
  return result;
}

int Camera::GetAllCamerasCount() { return static_cast<int>(GetAllCameras().size()); }

// The size that viewport fractions are measured against: the target texture's when there is one,
// otherwise the screen's.
void Camera::TargetSize(float& width, float& height) const {
  if (RenderTexture* t = m_targetTexture.Get()) {
    width = static_cast<float>(t->GetWidth());
    height = static_cast<float>(t->GetHeight());
  } else {
    width = static_cast<float>(Screen::GetWidth());
    height = static_cast<float>(Screen::GetHeight());
  }
}

float Camera::GetAspect() const {
  // An explicit aspect stays fixed when the target is resized. Otherwise it follows the viewport:
  // the left half of a 1920 by 1080 screen gives 960 / 1080, about 0.89.
  if (m_aspectSet) return m_aspect;
  const Rect px = GetPixelRect();
  return px.height > 0.0f ? px.width / px.height : 1.0f;
}

void Camera::SetAspect(float aspect) {
  m_aspect = aspect;
  m_aspectSet = true;
}

void Camera::SetRect(const Rect& rect) { m_rect = ClampViewport(rect); }

Rect Camera::GetPixelRect() const {
  float w, h;
  TargetSize(w, h);
  return {m_rect.x * w, m_rect.y * h, m_rect.width * w, m_rect.height * h};
}

// Pixels are stored as fractions of the current target, so the viewport scales with later size
// changes. On a 1920 by 1080 screen, {960, 0, 960, 1080} becomes {0.5, 0, 0.5, 1}. SetRect cuts
// off what lies outside.
void Camera::SetPixelRect(const Rect& pixels) {
  float w, h;
  TargetSize(w, h);
  SetRect({pixels.x / w, pixels.y / h, pixels.width / w, pixels.height / h});
}

// Rounds because a fraction times the size can land just below a whole number, which a plain cast
// would take down by one.
int Camera::GetPixelWidth() const { return static_cast<int>(std::lround(GetPixelRect().width)); }
int Camera::GetPixelHeight() const { return static_cast<int>(std::lround(GetPixelRect().height)); }

bool Camera::CullsLayer(int layer) const {
  // Shifting a 32-bit value by a negative count or by 32 and more is undefined, so such layers are
  // turned away first.
  if (layer < 0 || layer > 31) return false;
  return (static_cast<std::uint32_t>(m_cullingMask) >> layer & 1u) != 0;
}

// Uses position and rotation only, so scaling the object does not distort the view. The z flip
// makes camera space look along -z: a point 5 units ahead has view z -5.
Matrix4x4 Camera::GetCameraToWorldMatrix() const {
  const Transform* t = GetTransform();
  const Matrix4x4 placement = t != nullptr ? Matrix4x4::TRS(t->GetPosition(), t->GetRotation(),
                                                            Vector3::One())
                                           : Matrix4x4::Identity();
  return placement * Matrix4x4::Scale({1.0f, 1.0f, -1.0f});
}

Matrix4x4 Camera::GetWorldToCameraMatrix() const {
  const Transform* t = GetTransform();
  const Matrix4x4 placement = t != nullptr ? Matrix4x4::TRS(t->GetPosition(), t->GetRotation(),
                                                            Vector3::One())
                                           : Matrix4x4::Identity();
  // The exact inverse of GetCameraToWorldMatrix: the factors swap order, and the z flip is its own
  // inverse. Change the two together, or points no longer survive a round trip.
  return Matrix4x4::Scale({1.0f, 1.0f, -1.0f}) * placement.Inverse();
}

Matrix4x4 Camera::GetProjectionMatrix() const {
  // A projection set explicitly wins over field of view, clip planes, orthographic size and
  // aspect.
  if (m_projectionSet) return m_projection;
  const float aspect = GetAspect();
  if (m_orthographic) {
    // The orthographic size is half the height: size 5 with aspect 2 spans -10..10 by -5..5.
    const float h = m_orthographicSize;
    const float w = h * aspect;
    return Matrix4x4::Ortho(-w, w, -h, h, m_near, m_far);
  }
  return Matrix4x4::Perspective(m_fieldOfView, aspect, m_near, m_far);
}

void Camera::SetProjectionMatrix(const Matrix4x4& projection) {
  m_projection = projection;
  m_projectionSet = true;
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
  const Vector3 view = GetWorldToCameraMatrix().MultiplyPoint3x4(world);
  const Vector3 ndc = Project(GetProjectionMatrix(), view);
  // Maps x and y from -1..1 to 0..1. The z is the distance in front of the camera in world units,
  // not projected depth, and is negative behind it; ViewportToWorldPoint expects the same z back.
  return {(ndc.x + 1.0f) * 0.5f, (ndc.y + 1.0f) * 0.5f, -view.z};
}

Vector3 Camera::ViewportToScreenPoint(const Vector3& viewport) const {
  const Rect px = GetPixelRect();
  // The pixel rect's corner is added, so the result is in pixels of the whole target, not of the
  // viewport.
  return {px.x + viewport.x * px.width, px.y + viewport.y * px.height, viewport.z};
}

Vector3 Camera::ScreenToViewportPoint(const Vector3& screen) const {
  const Rect px = GetPixelRect();
  // An empty viewport divides by 1 instead of 0, so the result stays finite.
  const float w = px.width != 0.0f ? px.width : 1.0f;
  const float h = px.height != 0.0f ? px.height : 1.0f;
  return {(screen.x - px.x) / w, (screen.y - px.y) / h, screen.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
  return ViewportToScreenPoint(WorldToViewportPoint(world));
}

Vector3 Camera::ViewportToWorldPoint(const Vector3& viewport) const {
  // Unproject the viewport point on the near and the far plane, then take the point between them
  // that lies at the requested distance in front of the camera. This holds for any projection.
  const Matrix4x4 inverse = GetProjectionMatrix().Inverse();
  const float nx = viewport.x * 2.0f - 1.0f;
  const float ny = viewport.y * 2.0f - 1.0f;
  const Vector3 nearView = Project(inverse, {nx, ny, -1.0f});
  const Vector3 farView = Project(inverse, {nx, ny, 1.0f});
  const float span = farView.z - nearView.z;
  // View z is negative in front, hence the sign. With planes at 1 and 101 and a requested distance
  // of 51, t is (-51 + 1) / -100 = 0.5. A distance outside the planes extrapolates along the same
  // line.
  const float t = span != 0.0f ? (-viewport.z - nearView.z) / span : 0.0f;
  const Vector3 view = nearView + (farView - nearView) * t;
  return GetCameraToWorldMatrix().MultiplyPoint3x4(view);
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
  return ViewportToWorldPoint(ScreenToViewportPoint(screen));
}

// The ray starts on the near plane, not at the camera's position, and the z of the input is
// ignored. Going through two unprojected points suits perspective, orthographic and custom
// projections alike.
Ray Camera::ViewportPointToRay(const Vector3& viewport) const {
  const Vector3 from = ViewportToWorldPoint({viewport.x, viewport.y, m_near});
  const Vector3 to = ViewportToWorldPoint({viewport.x, viewport.y, m_far});
  return Ray(from, to - from);
}

Ray Camera::ScreenPointToRay(const Vector3& screen) const {
  return ViewportPointToRay(ScreenToViewportPoint(screen));
}

// Adding the same buffer twice keeps two entries, and it then runs twice.
void Camera::AddCommandBuffer(CameraEvent evt, CommandBuffer* buffer) {
  if (!Object::IsAlive(buffer)) throw ArgumentNullException("buffer");
  m_commandBuffers.emplace_back(evt, Ref<CommandBuffer>(buffer));
}

void Camera::RemoveCommandBuffer(CameraEvent evt, CommandBuffer* buffer) {
  // Dead entries go too: a destroyed buffer cannot be named any more.
  std::erase_if(m_commandBuffers, [&](const auto& entry) {
    // Removes every entry of this buffer at the event, not just the first; its entries at other
    // events stay.
    return !entry.second || (entry.first == evt && entry.second.Get() == buffer);
  });
}

void Camera::RemoveCommandBuffers(CameraEvent evt) {
  std::erase_if(m_commandBuffers, [&](const auto& entry) { return entry.first == evt || !entry.second; });
}

std::vector<CommandBuffer*> Camera::GetCommandBuffers(CameraEvent evt) const {
  std::vector<CommandBuffer*> out;
  for (const auto& [at, buffer] : m_commandBuffers) {
    if (at == evt && buffer) out.push_back(buffer.Get());
  }
  return out;
}

// Counts live entries over all events, skipping destroyed buffers without removing them.
int Camera::GetCommandBufferCount() const {
  int n = 0;
  for (const auto& entry : m_commandBuffers) {
    if (entry.second) ++n;
  }
  return n;
}

void Camera::RunCommandBuffers(CameraEvent from, CameraEvent to) const {
  // A snapshot: nothing a buffer refers to can change the list, but keep the walk plain anyway.
  const auto entries = m_commandBuffers;
  // Walks the events by their numeric value, both ends included, so the enum's order is the
  // execution order. Within one event, buffers run in the order they were added.
  for (int e = static_cast<int>(from); e <= static_cast<int>(to); ++e) {
    for (const auto& [at, ref] : entries) {
      const CommandBuffer* buffer = ref.Get();
      if (static_cast<int>(at) != e || buffer == nullptr) continue;
      for (const CommandBuffer::Command& command : buffer->GetCommands()) {
        const Renderer* renderer = command.renderer.Get();
        // A destroyed renderer drops only its own command; the rest of the buffer still runs.
        if (renderer == nullptr) continue;
        const Material* material = command.material.Get();
        // The command's material overrides the renderer's shared one. With neither, the step is
        // still recorded, just without material and shader.
        if (material == nullptr) material = renderer->GetSharedMaterial().Get();
        RenderStep step;
        step.kind = RenderStepKind::DrawRenderer;
        if (const GameObject* go = renderer->GetGameObject()) step.name = go->GetName();
        if (material != nullptr) {
          step.material = material->GetInstanceID();
          step.shader = material->GetShaderName();
        }
        step.pass = command.shaderPass;
        RenderRecord::Add(std::move(step));
      }
    }
  }
}

void Camera::Render() {
  // Under other clear flags the pixels already in the target stay, and the effects then work on
  // those.
  const bool clears = m_clearFlags == CameraClearFlags::SolidColor || m_clearFlags == CameraClearFlags::Skybox;
  // A snapshot of the effects; each is asked again before its turn, as an earlier one may have
  // switched it off or destroyed it.
  std::vector<Ref<Component>> effects;
  if (GameObject* go = GetGameObject()) {
    for (Component* c : go->GetAllComponents()) {
      if (dynamic_cast<ImageEffect*>(c) != nullptr && Object::IsAlive(c) && c->IsEnabled()) effects.emplace_back(c);
    }
  }
  RenderTexture* target = m_targetTexture.Get();
  {
    RenderStep step;
    step.kind = RenderStepKind::CameraRender;
    if (const GameObject* go = GetGameObject()) step.name = go->GetName();
    // Destination 0 stands for the screen.
    step.destination = target != nullptr ? target->GetInstanceID() : 0;
    RenderRecord::Add(std::move(step));
  }
  if (target == nullptr) FrameBuffer::MatchScreen();
  // Headless, a sky is drawn as the background colour.
  if (clears) {
    if (target != nullptr) {
      target->Fill(GetPixelRect(), m_backgroundColor);
    } else {
      FrameBuffer::FillRect(GetPixelRect(), m_backgroundColor);
    }
  }
  // The two calls split the events around the effects, so buffers up to BeforeImageEffects are
  // recorded before them and the others after.
  RunCommandBuffers(CameraEvent::BeforeDepthTexture, CameraEvent::BeforeImageEffects);
  if (!effects.empty()) RenderImageEffects(effects, target);
  RunCommandBuffers(CameraEvent::AfterImageEffects, CameraEvent::AfterEverything);
}

// Copies the viewport into a texture, passes it through the effects one after another and writes
// the last result back. Working on a copy gives effects coordinates from (0, 0) and keeps them off
// pixels outside the viewport.
void Camera::RenderImageEffects(const std::vector<Ref<Component>>& effects, RenderTexture* target) {
  // The effects see the viewport's pixels (those whose centres lie inside the pixel rect).
  float tw, th;
  TargetSize(tw, th);
  const Rect r = GetPixelRect();
  // Pixel i has its centre at i + 0.5, so the first one inside is ceil(x - 0.5), and the end is
  // exclusive. For x 10.6 and width 5 that gives 11 up to but not including 16. Viewports sharing
  // an edge thus never claim the same pixel.
  const int x0 = std::max(0, static_cast<int>(std::ceil(r.x - 0.5f)));
  const int y0 = std::max(0, static_cast<int>(std::ceil(r.y - 0.5f)));
  const int x1 = std::min(static_cast<int>(tw), static_cast<int>(std::ceil(r.x + r.width - 0.5f)));
  const int y1 = std::min(static_cast<int>(th), static_cast<int>(std::ceil(r.y + r.height - 0.5f)));
  // Leaves before a texture of zero or negative size could be made.
  if (x1 <= x0 || y1 <= y0) return;
  auto read = [&](int x, int y) { return target != nullptr ? target->GetPixel32(x, y) : FrameBuffer::GetPixel(x, y); };
  auto source = std::make_unique<RenderTexture>(x1 - x0, y1 - y0);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) source->SetPixel32(x - x0, y - y0, read(x, y));
  }
  {
    RenderRecord::PropertyScope recording;
    for (const Ref<Component>& ref : effects) {
      Component* c = ref.Get();
      if (c == nullptr || !c->IsEnabled()) continue;
      auto destination = std::make_unique<RenderTexture>(x1 - x0, y1 - y0);
      // The cast cannot give null here, since Render lists only components that passed the same
      // cast.
      dynamic_cast<ImageEffect*>(c)->OnRenderImage(*source, *destination);
      // Each output becomes the next input, and the move frees the previous texture. A skipped
      // effect leaves the source as it was, so the chain carries on from the last one that ran.
      source = std::move(destination);
    }
  }
  // Shifts back by x0 and y0 to undo the offset of the copy. If every effect was skipped, this
  // writes the pixels that were read.
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const Color32 c = source->GetPixel32(x - x0, y - y0);
      if (target != nullptr) {
        target->SetPixel32(x, y, c);
      } else {
        FrameBuffer::SetPixel(x, y, c);
      }
    }
  }
}

}  // namespace engine
