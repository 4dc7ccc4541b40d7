/*
 * Sizes and places canvases and runs the rebuild phase of the interface. Canvases, graphics and
 * clipping masks register in one shared registry, which holds a frame handler only while it has
 * entries. Each run of ForceUpdateCanvases fits the outermost canvases first, then lets the masks
 * clip, then rebuilds graphics that are dirty, so each step works on the results of the one
 * before. Fit turns the screen or camera size into the canvas's rect, position and scale.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Exceptions.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectMask2D.h"
#include "engine/math/Mathf.h"
#include "engine/ui/RectTransform.h"
#include "engine/render/Screen.h"

namespace engine {
namespace {

struct RebuildRegistry {
  std::vector<Graphic*> graphics;
  std::vector<Canvas*> canvases;
  std::vector<RectMask2D*> clippers;
  // 0 means that no handler is installed.
  int handlerId = 0;
};

RebuildRegistry& Registry() {
  // Never freed, so canvases destroyed during shutdown can still take themselves out.
  static RebuildRegistry* registry = new RebuildRegistry;
  return *registry;
}

// The handler is there exactly while something is registered.
void UpdateHandler() {
  RebuildRegistry& r = Registry();
  const bool wanted = !r.graphics.empty() || !r.canvases.empty() || !r.clippers.empty();
  if (wanted && r.handlerId == 0) {
    r.handlerId = Engine::AddPhaseHandler(FramePhase::CanvasRebuild, [] { Canvas::ForceUpdateCanvases(); });
  } else if (!wanted && r.handlerId != 0) {
    Engine::RemovePhaseHandler(r.handlerId);
    r.handlerId = 0;
  }
}

template <class T>
void AddUnique(std::vector<T*>& list, T* item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

template <class T>
void Remove(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

bool IsEnabledCanvas(const Canvas* c) { return Object::IsAlive(c) && c->IsEnabled(); }

// The canvas nearest above `go` (not on it): enabled ones only, or any.
Canvas* CanvasAbove(const GameObject* go, bool enabledOnly = true) {
  const Transform* t = go != nullptr ? go->GetTransform() : nullptr;
  for (const Transform* p = t != nullptr ? t->GetParent() : nullptr; p != nullptr; p = p->GetParent()) {
    for (Canvas* c : p->GetGameObject()->GetComponents<Canvas>()) {
      if (enabledOnly ? IsEnabledCanvas(c) : Object::IsAlive(c)) return c;
    }
  }
  return nullptr;
}

// Only a canvas with no canvas at all above it takes the screen's size: a nested canvas whose
// parent canvas is switched off keeps the layout it has inside that parent.
bool TakesScreenSize(const Canvas* c) { return CanvasAbove(c->GetGameObject(), false) == nullptr; }

}  // namespace

Canvas::Canvas() = default;
Canvas::Canvas(const Canvas& other) = default;

Canvas::~Canvas() {
  // Covers a canvas destroyed while still registered; removing an absent one does nothing.
  Remove(Registry().canvases, this);
  UpdateHandler();
}

void Canvas::SetRenderMode(RenderMode mode) {
  if (mode != RenderMode::ScreenSpaceOverlay && mode != RenderMode::ScreenSpaceCamera &&
      mode != RenderMode::WorldSpace) {
    throw ArgumentOutOfRangeException("Unknown canvas render mode.", "mode");
  }
  m_renderMode = mode;
}

void Canvas::SetWorldCamera(Camera* camera) { m_worldCamera = camera; }

void Canvas::SetScaleFactor(float factor) {
  // Written as a negation so that NaN is refused too. Fit divides by this factor, so 0 must not
  // get in.
  if (!(factor > 0.0f) || !std::isfinite(factor)) {
    throw ArgumentOutOfRangeException("The canvas scale factor must be above 0.", "scaleFactor");
  }
  m_scaleFactor = factor;
}

void Canvas::SetReferencePixelsPerUnit(float value) {
  if (!(value > 0.0f) || !std::isfinite(value)) {
    throw ArgumentOutOfRangeException("The reference pixels per unit must be above 0.", "referencePixelsPerUnit");
  }
  m_referencePixelsPerUnit = value;
}

void Canvas::SetPlaneDistance(float distance) {
  if (!std::isfinite(distance)) throw ArgumentOutOfRangeException("The plane distance must be finite.", "planeDistance");
  m_planeDistance = distance;
}

// Only enabled canvases count here, unlike in TakesScreenSize: a canvas under a disabled one is a
// root, yet it is not fitted to the screen.
bool Canvas::IsRootCanvas() const { return CanvasAbove(GetGameObject()) == nullptr; }

Canvas* Canvas::GetRootCanvas() const {
  const Canvas* root = this;
  while (Canvas* above = CanvasAbove(root->GetGameObject())) root = above;
  return const_cast<Canvas*>(root);
}

// The first canvas going up that overrides sorting decides, otherwise the topmost enabled one.
// Under a root of order 5, a nested canvas of order 2 gives 5 without the override and 2 with it.
int Canvas::GetRenderOrder() const {
  if (m_overrideSorting) return m_sortingOrder;
  Canvas* above = CanvasAbove(GetGameObject());
  return above != nullptr ? above->GetRenderOrder() : m_sortingOrder;
}

// The object's own enabled canvas comes before those above it.
Canvas* Canvas::FindCanvas(const GameObject* gameObject) {
  if (!Object::IsAlive(gameObject)) return nullptr;
  for (Canvas* c : gameObject->GetComponents<Canvas>()) {
    if (IsEnabledCanvas(c)) return c;
  }
  return CanvasAbove(gameObject);
}

void Canvas::ForceUpdateCanvases() {
  RebuildRegistry& r = Registry();
  // A copy, so that a change to the registry during the loop does not invalidate the iteration.
  const std::vector<Canvas*> canvases = r.canvases;
  for (Canvas* canvas : canvases) {
    if (Object::IsAlive(canvas) && canvas->IsActiveAndEnabled() && TakesScreenSize(canvas)) canvas->Fit();
  }
  const std::vector<RectMask2D*> clippers = r.clippers;  // a clippable told may switch a mask
  for (RectMask2D* mask : clippers) {
    // A mask dropped from the registry since the copy may already be destroyed. The search
    // compares only pointer values, so such a mask is skipped without being touched.
    if (std::find(r.clippers.begin(), r.clippers.end(), mask) == r.clippers.end()) continue;
    if (Object::IsAlive(mask)) mask->PerformClipping();
  }
  const std::vector<Graphic*> graphics = r.graphics;  // a rebuild may register or drop others
  for (Graphic* g : graphics) {
    if (std::find(r.graphics.begin(), r.graphics.end(), g) == r.graphics.end()) continue;
    if (!Object::IsAlive(g)) continue;
    // Clipping is settled before the dirty check, so that whatever it marks dirty is rebuilt in
    // this same pass.
    RectMask2D::UpdateClipping(*g);
    if (g->IsVerticesDirty() || g->IsMaterialDirty()) g->Rebuild();
  }
}

void Canvas::RegisterGraphic(Graphic* graphic) {
  if (graphic == nullptr) return;
  AddUnique(Registry().graphics, graphic);
  UpdateHandler();
}

void Canvas::UnregisterGraphic(Graphic* graphic) {
  Remove(Registry().graphics, graphic);
  UpdateHandler();
}

void Canvas::RegisterClipper(RectMask2D* mask) {
  if (mask == nullptr) return;
  AddUnique(Registry().clippers, mask);
  UpdateHandler();
}

void Canvas::UnregisterClipper(RectMask2D* mask) {
  Remove(Registry().clippers, mask);
  UpdateHandler();
}

bool Canvas::IsRebuildPhaseInstalled() { return Registry().handlerId != 0; }

const std::vector<Graphic*>& Canvas::GetRegisteredGraphics() { return Registry().graphics; }

void Canvas::Awake() { RectTransform::Require(GetGameObject()); }

void Canvas::OnEnable() {
  AddUnique(Registry().canvases, this);
  UpdateHandler();
  // Fitted at once, so the layout is right before the next rebuild phase runs.
  if (TakesScreenSize(this)) Fit();
}

void Canvas::OnDisable() {
  Remove(Registry().canvases, this);
  UpdateHandler();
}

// Works out the size in canvas units, then the world scale that makes this size cover the screen
// or the camera's view. World-space canvases keep the transform they were given.
void Canvas::Fit() {
  if (m_renderMode == RenderMode::WorldSpace) return;
  auto* rt = dynamic_cast<RectTransform*>(GetTransform());
  if (rt == nullptr) return;
  Camera* camera = m_renderMode == RenderMode::ScreenSpaceCamera ? m_worldCamera.Get() : nullptr;
  // Without a usable camera, a camera canvas is laid out like an overlay.
  if (camera != nullptr && !camera->IsActiveAndEnabled()) camera = nullptr;

  float width = static_cast<float>(Screen::GetWidth());
  float height = static_cast<float>(Screen::GetHeight());
  if (camera != nullptr) {
    const Rect pixels = camera->GetPixelRect();
    width = pixels.width;
    height = pixels.height;
  }
  // A 1920 x 1080 screen at scale factor 2 gives a canvas of 960 x 540 units, which the world
  // scale of 2 brings back to full size.
  const Vector2 size{width / m_scaleFactor, height / m_scaleFactor};
  // Both anchors lie on one point, so the size delta alone gives the size, whatever the parent's
  // rect is.
  rt->SetAnchorMin(Vector2::Zero());
  rt->SetAnchorMax(Vector2::Zero());
  rt->SetPivot({0.5f, 0.5f});
  rt->SetSizeDelta(size);

  Vector3 position;
  Quaternion rotation = Quaternion::Identity();
  float worldScale = m_scaleFactor;
  if (camera != nullptr) {
    const Transform* ct = camera->GetTransform();
    // The height the camera sees at the plane: twice the orthographic size, or 2 * d * tan(fov /
    // 2) in perspective. Distance 100 with a 60 degree field of view gives about 115.5.
    const float viewHeight = camera->GetOrthographic()
                                 ? 2.0f * camera->GetOrthographicSize()
                                 : 2.0f * m_planeDistance * std::tan(camera->GetFieldOfView() * 0.5f * Mathf::Deg2Rad);
    position = ct->GetPosition() + ct->GetForward() * m_planeDistance;
    rotation = ct->GetRotation();
    // World units per canvas unit: a view height of 10 over 1080 canvas units gives about 0.00926.
    // A camera with zero pixel height would divide by 0, so it gets 1.
    worldScale = height > 0.0f ? viewHeight / size.y : 1.0f;
  } else {
    position = {width * 0.5f, height * 0.5f, 0.0f};
  }
  // This runs every rebuild phase, so position, rotation and scale are written only when they
  // differ, leaving a settled canvas's transform alone.
  if (!(rt->GetPosition() == position)) rt->SetPosition(position);
  if (!(rt->GetRotation() == rotation)) rt->SetRotation(rotation);
  const Transform* parent = rt->GetParent();
  const Vector3 parentScale = parent != nullptr ? parent->GetLossyScale() : Vector3::One();
  // Divides out the parent's scale so the canvas ends up at the wanted world scale: wanting 1
  // under a parent scaled by 2 gives 0.5. A parent axis of 0 cannot be divided out, so that axis
  // takes the world scale itself.
  const Vector3 local{parentScale.x != 0.0f ? worldScale / parentScale.x : worldScale,
                      parentScale.y != 0.0f ? worldScale / parentScale.y : worldScale,
                      parentScale.z != 0.0f ? worldScale / parentScale.z : worldScale};
  if (!(rt->GetLocalScale() == local)) rt->SetLocalScale(local);
}

}  // namespace engine
