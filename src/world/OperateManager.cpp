/*
 * Shows skill feedback on the ground: a three-part area, a pool of marks, and transfer and path
 * marks with an effect and a line. Positive indexes name pooled marks, kept in m_operateObjects
 * while in use and in m_recycleObjects by shape once hidden; m_transferMarkIndex and
 * m_pathMarkIndex select one shared set of transfer marks. InitManager has to run first, as it
 * makes the root objects and finds the camera. Callers then show, place and hide by index, while
 * Update drives only the area's animation. Destory removes marks, line and area effect but keeps
 * the roots.
 */
#include "world/OperateManager.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/SingletonRegistry.h"
#include "core/UtilManager.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Material.h"
#include "resources/ResourceManager.h"

namespace kx {
namespace {

[[maybe_unused]] const bool kResetRegistered = (SingletonRegistry::Register(&OperateManager::ResetState), true);

using engine::GameObject;
using engine::Transform;
using engine::Vector3;

Vector3 Ground(float x, float z) { return {x, OperateManager::GroundHeight, z}; }

void SetActive(GameObject* obj, bool active) {
  if (obj != nullptr) obj->SetActive(active);
}

void SetActive(Transform* t, bool active) {
  if (t != nullptr) t->GetGameObject()->SetActive(active);
}

void SetGroundPosition(Transform* t, float x, float z) {
  if (t != nullptr) t->SetPosition(Ground(x, z));
}

void DestroyObject(GameObject* obj) {
  if (obj != nullptr) engine::Object::Destroy(obj);
}

const char* MarkTemplateOf(OperateManager::ShapeType shape) {
  switch (shape) {
    case OperateManager::ShapeType::Rectangle_Vertical:
      return OperateManager::VerticalRectangleMarkTemplate;
    case OperateManager::ShapeType::Rectangle:
      return OperateManager::RectangleMarkTemplate;
    default:
      return OperateManager::MarkTemplate;
  }
}

}  // namespace

// ---- marks ----

void OperateManager::MarkEffectObject::ShowMarkEffect() {
  // A recycled mark still has its instance and skips this block. Otherwise the template comes from
  // s_prefabs, one entry per shape. A failed load is stored too, so it is not tried again until
  // the map is cleared, and the mark becomes an empty object that can still be placed and hidden.
  if (!m_markObject) {
    auto found = s_prefabs.find(m_shapeType);
    if (found == s_prefabs.end()) {
      found = s_prefabs.emplace(m_shapeType, LoadTemplate(MarkTemplateOf(m_shapeType))).first;
    }
    if (GameObject* prefab = found->second.Get()) {
      GameObject* instance = engine::Object::Instantiate(prefab);
      m_markObject = instance;
      m_meshRender = instance->GetComponentInChildren<engine::MeshRenderer>();
    } else {
      m_markObject = GameObject::Create("SkillMark");
      m_meshRender = nullptr;
    }
  }
  m_transform = m_markObject->GetTransform();
  m_transform->SetParent(m_root.Get(), true);
}

void OperateManager::MarkEffectObject::SetIsValid(bool isValid) {
  // Only circles change colour, and just when the state differs from the last one set. m_isValid
  // stays with the mark in the pool, so a reused mark compares with its previous use. The colour
  // is written to the shared material.
  if (m_shapeType != ShapeType::Circle) return;
  engine::MeshRenderer* renderer = m_meshRender.Get();
  if (renderer == nullptr || isValid == m_isValid) return;
  m_isValid = isValid;
  if (engine::Material* material = renderer->GetSharedMaterial().Get()) {
    material->SetColor("_Color", m_markColors[isValid ? 0 : 1]);
  }
}

void OperateManager::MarkEffectObject::Destroy() {
  // The mark itself remains usable: with m_markObject empty, the next ShowMarkEffect makes a new
  // instance.
  DestroyObject(m_markObject.Get());
  m_markObject = nullptr;
  m_transform = nullptr;
  m_meshRender = nullptr;
}

// ---- set-up and state ----

void OperateManager::ResetState() {
  // Puts the fields back to their start values and drops references. It destroys no scene objects;
  // that is left to Destory.
  m_areaObject = nullptr;
  m_areaEffectTransform = nullptr;
  childTransforms = {};
  m_isAreaOperating = false;
  m_isDirty = false;
  m_areaSubType = -1;
  m_areaElapseTime = 0.0f;
  m_areaShowTime = 0.0f;
  m_isPlayingAreaAni = false;
  m_areaOldSubType = -1;
  AreaScaleX = 0.0f;
  m_camera = nullptr;
  m_transferObject = nullptr;
  m_effectObject = nullptr;
  m_shapeType = ShapeType::Circle;
  LineMaterial = "SkillLineMaterial";
  m_markIndex = 0;
  m_recycleObjects.clear();
  m_operateObjects.clear();
  m_startMarkTransform = nullptr;
  m_targetMarkTransform = nullptr;
  m_coverageMarkTransform = nullptr;
  m_effectTransform = nullptr;
  m_effectTransform_path = nullptr;
  m_isTransferMarkCreated = false;
  m_lineTransform = nullptr;
  m_lineRenderer = nullptr;
  m_postions.clear();
  MarkEffectObject::s_prefabs.clear();
}

void OperateManager::InitManager() {
  Transform* own = GetTransform();
  GameObject* transfer = GameObject::Create("TransferRoot");
  transfer->GetTransform()->SetParent(own, false);
  // Both roots start inactive, so marks and effects made under them stay unseen until SetVisible
  // or SetSkillEffectVisile turns the root on.
  transfer->SetActive(false);
  m_transferObject = transfer;
  GameObject* effects = GameObject::Create("EffectRoot");
  effects->GetTransform()->SetParent(own, false);
  effects->SetActive(false);
  m_effectObject = effects;
  m_camera = UtilManager::GetMainCamera();
  InitArea(own);
}

Transform* OperateManager::OwnTransform() {
  OperateManager* manager = Instance();
  return manager != nullptr ? manager->GetTransform() : nullptr;
}

GameObject* OperateManager::LoadTemplate(const std::string& name) {
  return ResourceManager::LoadAsset<GameObject>(fmt::format(EffectBundleFormat, name), name);
}

Transform* OperateManager::MakeInstance(const std::string& name, Transform* parent) {
  GameObject* prefab = LoadTemplate(name);
  // A missing template gives an empty object of the same name, so callers get a transform they can
  // use without a check.
  GameObject* instance = prefab != nullptr ? engine::Object::Instantiate(prefab) : GameObject::Create(name);
  instance->GetTransform()->SetParent(parent, true);
  return instance->GetTransform();
}

// ---- skill area ----

void OperateManager::InitArea(Transform* trans) {
  GameObject* area = GameObject::Create("SkillArea");
  area->GetTransform()->SetParent(trans, true);
  m_areaObject = area;
}

void OperateManager::SetAreaSubType(int value) {
  if (value == m_areaSubType) return;
  m_areaSubType = value;
  m_isDirty = true;
}

void OperateManager::SetOperateAreaPosition(int a, int b, int z1, int z2, int camp) {
  GameObject* area = m_areaObject.Get();
  if (area == nullptr) return;
  // Camp 1 puts the area three quarters of the way from a to b, other camps one quarter: 0 to 40
  // gives x = 30 or 10. z is the midpoint.
  const float k = camp == 1 ? 0.75f : 0.25f;
  const float x = static_cast<float>(a) + static_cast<float>(b - a) * k;
  const float z = static_cast<float>(z1) + static_cast<float>(z2 - z1) * 0.5f;
  area->GetTransform()->SetLocalPosition({x, AreaHeight, z});
}

void OperateManager::EnsureAreaEffect() {
  // A failed load leaves m_areaEffectTransform empty, so the next call tries again.
  if (m_areaEffectTransform) return;
  GameObject* area = m_areaObject.Get();
  GameObject* prefab = LoadTemplate(AreaTemplate);
  if (area == nullptr || prefab == nullptr) return;
  GameObject* instance = engine::Object::Instantiate(prefab);
  Transform* t = instance->GetTransform();
  t->SetParent(area->GetTransform(), false);
  m_areaEffectTransform = t;
  static constexpr std::array<const char*, 3> kChildren = {"01", "02", "03"};
  for (std::size_t i = 0; i < kChildren.size(); ++i) childTransforms[i] = t->Find(kChildren[i]);
}

void OperateManager::SetAreaScales(float s1, float s2, float s3) {
  const std::array<float, 3> scales = {s1, s2, s3};
  for (std::size_t i = 0; i < scales.size(); ++i) {
    if (Transform* child = childTransforms[i].Get()) child->SetLocalScale({scales[i], 1.0f, 1.0f});
  }
}

void OperateManager::ApplyAreaLayout() {
  // The third part fills what the shortened one leaves: with s = 0.3, sub type 1 gives 0.3, 1 and
  // 0.7, and sub type 2 gives 1, 0.3 and 0.7. Types 0 and 3 hide the third part with scale 0.
  // Other values keep the present scales.
  const float s = AreaScaleX;
  switch (m_areaSubType) {
    case 0:
      SetAreaScales(s, s, 0.0f);
      break;
    case 1:
      SetAreaScales(s, 1.0f, 1.0f - s);
      break;
    case 2:
      SetAreaScales(1.0f, s, 1.0f - s);
      break;
    case 3:
      SetAreaScales(1.0f, 1.0f, 0.0f);
      break;
    default:
      break;
  }
}

void OperateManager::ShowArea(int skillAreaType) {
  if (skillAreaType <= 0) return;
  EnsureAreaEffect();
  if (m_isDirty) {
    ApplyAreaLayout();
    m_isDirty = false;
  }
  SetActive(m_areaObject.Get(), true);
  m_isAreaOperating = true;
}

void OperateManager::HideArea() {
  SetActive(m_areaObject.Get(), false);
  m_isAreaOperating = false;
}

// The new sub type has to be set with SetAreaSubType first, since the transition runs from
// oldSubType to m_areaSubType; equal types start nothing. duration counts from the start and
// includes the transition.
void OperateManager::PlayAreaAni(int oldSubType, float duration) {
  if (oldSubType == m_areaSubType) return;
  m_areaOldSubType = oldSubType;
  m_areaShowTime = duration;
  m_areaElapseTime = 0.0f;
  m_isPlayingAreaAni = true;
}

void OperateManager::DestroyArea() {
  // m_areaObject stays, so a later ShowArea can build a new effect under it.
  m_isDirty = false;
  m_isAreaOperating = false;
  m_isPlayingAreaAni = false;
  if (Transform* effect = m_areaEffectTransform.Get()) DestroyObject(effect->GetGameObject());
  m_areaEffectTransform = nullptr;
  childTransforms = {};
}

void OperateManager::Update() {
  // Three phases follow: the scales blend until m_areaAniTime, the final layout holds until
  // m_areaShowTime has passed, then the animation ends. A shorter show time does not cut the
  // blend, because it is tested only afterwards.
  if (!m_isPlayingAreaAni) return;
  EnsureAreaEffect();
  m_areaElapseTime += engine::Time::DeltaTime();
  if (m_areaElapseTime >= m_areaAniTime) {
    ApplyAreaLayout();
    if (m_areaElapseTime > m_areaShowTime) {
      m_isPlayingAreaAni = false;
      m_areaElapseTime = 0.0f;
      m_areaShowTime = 0.0f;
      // An area opened by ShowArea outlives the animation; one shown just for it is hidden.
      if (!m_isAreaOperating) SetActive(m_areaObject.Get(), false);
    }
    return;
  }
  const float s = AreaScaleX;
  const float t = m_areaElapseTime / m_areaAniTime;
  // u falls from 1 to s: with s = 0.25 and t = 0.5 it is 0.625. At t = 1 it equals s, so the
  // switch to ApplyAreaLayout makes no jump.
  const float u = 1.0f - t * (1.0f - s);
  switch (m_areaSubType) {
    case 1:
      SetAreaScales(u, 1.0f, 1.0f - u);
      break;
    case 2:
      SetAreaScales(1.0f, u, 1.0f - u);
      break;
    case 0:
      // Coming from type 1 the first part is already at s, so just the second shrinks; from type 2
      // it is the other way round.
      if (m_areaOldSubType == 1) SetAreaScales(s, u, 0.0f);
      if (m_areaOldSubType == 2) SetAreaScales(u, s, 0.0f);
      break;
    default:
      break;
  }
  SetActive(m_areaObject.Get(), true);
}

// ---- skill marks ----

OperateManager::MarkPtr OperateManager::FetchMarkObject(ShapeType shapeType) {
  // Free marks are kept by shape because a mark's instance is built from its shape's template.
  std::vector<MarkPtr>& free = m_recycleObjects[shapeType];
  MarkPtr mark;
  if (!free.empty()) {
    mark = std::move(free.back());
    free.pop_back();
  } else {
    mark = std::make_shared<MarkEffectObject>(shapeType, OwnTransform());
  }
  // Counting up before use makes the first index 1, which keeps pooled marks in the positive range
  // that the indexed operations test.
  m_markIndex += 1;
  m_operateObjects[m_markIndex] = mark;
  return mark;
}

int OperateManager::ShowMarkEffect(ShapeType shapeType, float scaleBaseX, float scaleBaseY, bool isValid) {
  m_shapeType = shapeType;
  MarkPtr mark = FetchMarkObject(shapeType);
  const int index = m_markIndex;
  mark->ShowMarkEffect();
  Transform* t = mark->GetTransform();
  // Rectangles keep the template's scale. For the rest scaleBaseY goes to z, the second ground
  // axis.
  if (shapeType != ShapeType::Rectangle && shapeType != ShapeType::Rectangle_Vertical) {
    t->SetLocalScale({scaleBaseX, 1.0f, scaleBaseY});
  }
  t->GetGameObject()->SetActive(true);
  mark->SetIsValid(isValid);
  return index;
}

OperateManager::MarkPtr OperateManager::LiveMark(int markIndex) {
  auto found = m_operateObjects.find(markIndex);
  return found != m_operateObjects.end() ? found->second : nullptr;
}

std::size_t OperateManager::FreeMarkCount(ShapeType shapeType) {
  auto found = m_recycleObjects.find(shapeType);
  return found != m_recycleObjects.end() ? found->second.size() : 0;
}

void OperateManager::SetIsValid(int markIndex, bool isValid) {
  if (markIndex <= 0) return;
  if (MarkPtr mark = LiveMark(markIndex)) mark->SetIsValid(isValid);
}

void OperateManager::SkillMarkDestroy() {
  // The marks' instances go before anything else runs: the maps are walked on copies.
  const std::map<int, MarkPtr> live = std::move(m_operateObjects);
  m_operateObjects.clear();
  for (const auto& [index, mark] : live) mark->Destroy();
  // Pooled marks stay in their lists without an instance, and ShowMarkEffect rebuilds it on reuse.
  for (auto& [shape, marks] : m_recycleObjects) {
    for (const MarkPtr& mark : marks) mark->Destroy();
  }
  MarkEffectObject::s_prefabs.clear();
  // Numbering restarts at 1, so an index from before this call may name a different mark
  // afterwards.
  m_markIndex = 0;
}

// ---- indexed operations ----

void OperateManager::SetPosition(int markIndex, float x, float z) {
  if (markIndex > 0) {
    if (MarkPtr mark = LiveMark(markIndex)) SetGroundPosition(mark->GetTransform(), x, z);
    return;
  }
  if (markIndex != m_transferMarkIndex && markIndex != m_pathMarkIndex) return;
  if (!m_isTransferMarkCreated) return;
  // The three marks move together, so SetTransferTargetPosition has to follow this call to set the
  // target apart. Only the effect depends on which index was passed.
  SetGroundPosition(m_startMarkTransform.Get(), x, z);
  SetGroundPosition(m_targetMarkTransform.Get(), x, z);
  SetGroundPosition(m_coverageMarkTransform.Get(), x, z);
  SetGroundPosition((markIndex == m_transferMarkIndex ? m_effectTransform : m_effectTransform_path).Get(), x, z);
}

void OperateManager::SetVisible(int markIndex, bool visible) {
  if (markIndex > 0) {
    if (MarkPtr mark = LiveMark(markIndex)) SetActive(mark->GetMarkObject(), visible);
    return;
  }
  if (markIndex != m_transferMarkIndex && markIndex != m_pathMarkIndex) return;
  // Either index switches both roots, since transfer and path share them.
  SetActive(m_transferObject.Get(), visible);
  SetActive(m_effectObject.Get(), visible);
}

void OperateManager::HideMark(int markIndex) {
  if (markIndex > 0) {
    // The local shared pointer keeps the mark alive when its map entry is erased. The move below
    // does not empty it before GetShapeType is read, as the pointer is taken over only inside
    // push_back.
    MarkPtr mark = LiveMark(markIndex);
    if (!mark) return;
    SetActive(mark->GetMarkObject(), false);
    m_operateObjects.erase(markIndex);
    m_recycleObjects[mark->GetShapeType()].push_back(std::move(mark));
    return;
  }
  if (markIndex != m_transferMarkIndex && markIndex != m_pathMarkIndex) return;
  SetActive(m_targetMarkTransform.Get(), false);
  SetActive(m_transferObject.Get(), false);
}

// ---- transfer and path marks ----

void OperateManager::CreateTransferMarks() {
  if (m_isTransferMarkCreated) return;
  GameObject* root = m_transferObject.Get();
  if (root == nullptr) return;
  m_startMarkTransform = MakeInstance(TransferMarkTemplate, root->GetTransform());
  m_targetMarkTransform = MakeInstance(TransferMarkTemplate, root->GetTransform());
  m_coverageMarkTransform = MakeInstance(TransferMarkTemplate, root->GetTransform());
  // Hidden until SetTransferTargetPosition gives it a place.
  m_targetMarkTransform->GetGameObject()->SetActive(false);
  m_isTransferMarkCreated = true;
}

int OperateManager::ShowTransferOrPath(float scaleBaseX, float scaleBaseY, const char* effectTemplate,
                                       engine::Ref<Transform>& effect, int index) {
  m_shapeType = ShapeType::Circle;
  CreateTransferMarks();
  if (!effect) {
    // effect refers to the caller's field, so the instance made here is found again on the next
    // call.
    if (GameObject* root = m_effectObject.Get()) effect = MakeInstance(effectTemplate, root->GetTransform());
  }
  SetActive(effect.Get(), true);
  if (!m_isTransferMarkCreated) return index;
  const Vector3 mark(scaleBaseX, 1.0f, scaleBaseX);
  m_startMarkTransform->SetLocalScale(mark);
  m_targetMarkTransform->SetLocalScale(mark);
  m_coverageMarkTransform->SetLocalScale({scaleBaseY, 1.0f, scaleBaseY});
  return index;
}

int OperateManager::ShowTransfer(float scaleBaseX, float scaleBaseY) {
  return ShowTransferOrPath(scaleBaseX, scaleBaseY, TransferEffectTemplate, m_effectTransform, m_transferMarkIndex);
}

int OperateManager::ShowPathMark(float scaleBaseX, float scaleBaseY) {
  return ShowTransferOrPath(scaleBaseX, scaleBaseY, PathEffectTemplate, m_effectTransform_path, m_pathMarkIndex);
}

void OperateManager::SetTransferTargetPosition(int subType, float x, float z) {
  Transform* target = m_targetMarkTransform.Get();
  if (target == nullptr) return;
  target->SetPosition(Ground(x, z));
  target->GetGameObject()->SetActive(true);
  if (subType == 1) DrawLine();
}

void OperateManager::GetTransferStartPostion(float& x, float& z) {
  const Transform* t = m_startMarkTransform.Get();
  const Vector3 p = t != nullptr ? t->GetPosition() : Vector3{};
  x = p.x;
  z = p.z;
}

void OperateManager::GetTransferTargetPosition(float& x, float& z) {
  const Transform* t = m_targetMarkTransform.Get();
  const Vector3 p = t != nullptr ? t->GetPosition() : Vector3{};
  x = p.x;
  z = p.z;
}

// Gives the start and target as ground x and z pairs, or an empty list if either mark is missing.
// The reference is to m_postions, which the next call refills, so a caller that keeps the points
// copies them.
const std::vector<engine::Vector2>& OperateManager::GetPaths() {
  m_postions.clear();
  const Transform* start = m_startMarkTransform.Get();
  const Transform* target = m_targetMarkTransform.Get();
  if (start == nullptr || target == nullptr) return m_postions;
  const Vector3 s = start->GetPosition();
  const Vector3 t = target->GetPosition();
  m_postions.emplace_back(s.x, s.z);
  m_postions.emplace_back(t.x, t.z);
  return m_postions;
}

void OperateManager::DrawLine() {
  GameObject* root = m_transferObject.Get();
  const Transform* start = m_startMarkTransform.Get();
  const Transform* target = m_targetMarkTransform.Get();
  if (root == nullptr || start == nullptr || target == nullptr) return;
  if (!m_lineRenderer) {
    GameObject* obj = GameObject::Create("SkillLine");
    obj->GetTransform()->SetParent(root->GetTransform(), true);
    obj->GetTransform()->SetForward(Vector3::Down());
    auto* line = obj->AddComponent<engine::LineRenderer>();
    line->SetAlignment(engine::LineAlignment::TransformZ);
    line->SetSharedMaterial(engine::BuiltinResources::Load<engine::Material>(LineMaterial));
    line->SetTextureMode(engine::LineTextureMode::Tile);
    line->SetStartWidth(1.0f);
    line->SetEndWidth(1.0f);
    line->SetNumCapVertices(1);
    m_lineTransform = obj->GetTransform();
    m_lineRenderer = line;
  }
  engine::LineRenderer* line = m_lineRenderer.Get();
  // The old line goes first, so each early return below leaves none drawn.
  line->SetPositionCount(0);
  const Vector3 from = start->GetPosition();
  const Vector3 to = target->GetPosition();
  if (from == to) return;
  const Vector3 d = to - from;
  const float length = d.Magnitude();
  // A non-finite distance has no points to draw.
  if (!std::isfinite(length)) return;
  line->GetGameObject()->SetActive(true);
  const Vector3 step = d.Normalized();
  // One point per unit, then the exact target: a length of 3.6 gives n = 3, points at 0, 1 and 2,
  // and the end at 3.6. The cap keeps the total within kMaxLinePoints and is applied as a float,
  // so a huge length cannot overflow the int; the last segment then spans the rest.
  const int n = static_cast<int>(std::min(std::floor(length), static_cast<float>(kMaxLinePoints - 1)));
  std::vector<Vector3> points;
  points.reserve(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i < n; ++i) points.push_back(from + step * static_cast<float>(i));
  points.push_back(to);
  line->SetPositions(std::move(points));
}

void OperateManager::ResetLine() {
  engine::LineRenderer* line = m_lineRenderer.Get();
  if (line == nullptr) return;
  line->SetPositionCount(0);
  line->GetGameObject()->SetActive(false);
}

void OperateManager::SetSkillEffectVisile(bool visible) { SetActive(m_effectObject.Get(), visible); }

void OperateManager::SetSkillEffectVisile(int subType, bool visible) {
  if (subType == 2) {
    SetActive(m_effectTransform.Get(), visible);
  } else if (subType == 1) {
    SetActive(m_effectTransform_path.Get(), visible);
    if (!visible) {
      // The line hangs under the transfer root, not the effect, so hiding the effect does not
      // remove it.
      if (engine::LineRenderer* line = m_lineRenderer.Get()) line->SetPositionCount(0);
    }
  }
}

void OperateManager::Destory() {
  SkillMarkDestroy();
  if (m_isTransferMarkCreated) {
    m_isTransferMarkCreated = false;
    if (GameObject* root = m_transferObject.Get()) {
      // The children are walked on a copy while they are destroyed. They include the line, which
      // is why its references are dropped below too.
      const std::vector<Transform*> children = root->GetTransform()->GetChildren();
      for (Transform* child : children) DestroyObject(child->GetGameObject());
    }
    m_startMarkTransform = nullptr;
    m_targetMarkTransform = nullptr;
    m_coverageMarkTransform = nullptr;
    m_lineTransform = nullptr;
    m_lineRenderer = nullptr;
  }
  DestroyArea();
}

// ---- screen and ground ----

bool OperateManager::GetClickGround(float screenX, float screenY, engine::Camera* main_camera, float& x, float& z) {
  // m_camera is the fallback for a null main_camera. With no camera or no hit, x and z become 0,
  // which is also a possible ground point, so the return value decides.
  engine::Camera* camera = main_camera != nullptr ? main_camera : m_camera.Get();
  engine::RaycastHit hit;
  if (camera != nullptr && engine::Physics::Raycast(camera->ScreenPointToRay({screenX, screenY, 0.0f}), hit)) {
    x = hit.point.x;
    z = hit.point.z;
    return true;
  }
  x = 0.0f;
  z = 0.0f;
  engine::Log::Warning("场景地面没有碰撞");
  return false;
}

float OperateManager::GetValidMinSreenY(float z) {
  // The ground point is taken at world x = 0; with no camera the result is 0.
  const engine::Camera* camera = m_camera.Get();
  return camera != nullptr ? camera->WorldToScreenPoint({0.0f, GroundHeight, z}).y : 0.0f;
}

void OperateManager::WorldToScreenPoint(float x, float z, float& sx, float& sy) {
  const engine::Camera* camera = m_camera.Get();
  const Vector3 s = camera != nullptr ? camera->WorldToScreenPoint(Ground(x, z)) : Vector3{};
  sx = s.x;
  sy = s.y;
}

}  // namespace kx
