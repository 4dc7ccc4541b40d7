#include "script/LuaApi.h"

#include <cmath>

#include "core/Exceptions.h"
#include "core/KXListPool.h"
#include "core/StringFormat.h"
#include "core/UtilManager.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimationClip.h"
#include "engine/ui/Canvas.h"
#include "engine/math/ColorUtility.h"
#include "engine/ui/Graphic.h"
#include "engine/core/Log.h"
#include "engine/animation/ParticleSystem.h"
#include "engine/animation/ParticleSystemRenderer.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RaycastHit.h"
#include "engine/ui/RectTransform.h"
#include "engine/animation/RuntimeAnimatorController.h"
#include "engine/core/ScriptComponent.h"
#include "engine/ui/Selectable.h"
#include "ui/UIImage.h"
#include "ui/UIText.h"

namespace kx {

namespace {

// Numbers up to this value reuse their cached text.
constexpr float kFloatCacheLimit = 65535.0f;
constexpr int kTimeCacheLimit = 65536;

engine::Transform* GetTransform(engine::Object* obj) {
  if (engine::Object::IsAlive(obj)) {
    if (auto* t = dynamic_cast<engine::Transform*>(obj)) return t;
    if (auto* go = dynamic_cast<engine::GameObject*>(obj)) return go->GetTransform();
    if (auto* c = dynamic_cast<engine::Component*>(obj); engine::IsScriptComponent(c)) return c->GetTransform();
  }
  throw InvalidCastException("obj 不是 transform!");
}

engine::GameObject* GetGameObject(engine::Object* obj) {
  if (engine::Object::IsAlive(obj)) {
    if (auto* go = dynamic_cast<engine::GameObject*>(obj)) return go;
    if (auto* t = dynamic_cast<engine::Transform*>(obj)) return t->GetGameObject();
    if (auto* c = dynamic_cast<engine::Component*>(obj); engine::IsScriptComponent(c)) return c->GetGameObject();
  }
  throw InvalidCastException("obj 不是 gameObject");
}

// obj itself when it is a T, else the T on its scene object (null when it has none).
template <class T>
T* ComponentOf(engine::Object* obj) {
  if (auto* t = dynamic_cast<T*>(obj); t != nullptr && engine::Object::IsAlive(t)) return t;
  engine::GameObject* go = GetGameObject(obj);
  return go != nullptr ? go->GetComponent<T>() : nullptr;
}

// The transform of obj, null when it has been destroyed.
engine::Transform* LiveTransform(engine::Object* obj) {
  engine::Transform* t = GetTransform(obj);
  return engine::Object::IsAlive(t) ? t : nullptr;
}

// For the members where a plain transform counts as gone.
engine::RectTransform* OptionalRect(engine::Object* obj) {
  return dynamic_cast<engine::RectTransform*>(LiveTransform(obj));
}

// For the members that need a rect transform.
engine::RectTransform* RequireRect(engine::Object* obj) {
  auto* rect = dynamic_cast<engine::RectTransform*>(GetTransform(obj));
  if (rect == nullptr) throw InvalidCastException("obj 不是 RectTransform");
  return rect;
}

engine::Sprite* WholeTextureSprite(engine::Texture2D* texture) {
  const engine::Rect rect(0.0f, 0.0f, static_cast<float>(texture->GetWidth()), static_cast<float>(texture->GetHeight()));
  return engine::Sprite::Create(texture, rect, engine::Vector2(0.5f, 0.5f));
}

// The sprite for objB: itself, or one made over a whole texture.
engine::Sprite* SpriteFor(engine::Object* objB, bool nameAfterTexture) {
  if (!engine::Object::IsAlive(objB)) throw ArgumentNullException("objB is none", "objB");
  if (auto* sprite = dynamic_cast<engine::Sprite*>(objB)) return sprite;
  auto* texture = dynamic_cast<engine::Texture2D*>(objB);
  if (texture == nullptr) throw InvalidCastException("objB 不是 Texture2D");
  engine::Sprite* sprite = WholeTextureSprite(texture);
  if (nameAfterTexture) sprite->SetName(texture->GetName());
  return sprite;
}

template <class I>
I* ApplyImage(engine::Object* objA, engine::Object* objB, bool isNativeSize, bool nameAfterTexture) {
  I* image = ComponentOf<I>(objA);
  if (image == nullptr) throw NullReferenceException("objA has no image component");
  engine::Sprite* sprite = SpriteFor(objB, nameAfterTexture);
  image->SetSprite(sprite);
  if (isNativeSize) image->SetNativeSize();
  return image;
}

void SetLayerRecursive(engine::Transform* trans, int layer) {
  engine::GameObject* go = trans->GetGameObject();
  if (go->GetLayer() == layer) return;
  go->SetLayer(layer);
  for (engine::Transform* child : trans->GetChildren()) {
    if (child->ChildCount() > 0) SetLayerRecursive(child, layer);
    child->GetGameObject()->SetLayer(layer);
  }
}

}  // namespace

std::string LuaApi::FloatText(float value) { return StringFormat("{0:G7}", value); }

// --- Finding and structure

engine::Transform* LuaApi::GlobalFindTransform(const std::string& name) {
  engine::GameObject* go = engine::GameObject::Find(name);
  return go != nullptr ? go->GetTransform() : nullptr;
}

engine::Transform* LuaApi::FindTransform(engine::Object* obj, const std::string& name) {
  return GetTransform(obj)->Find(name);
}

engine::GameObject* LuaApi::FindGameObject(engine::Object* obj, const std::string& name) {
  engine::Transform* t = FindTransform(obj, name);
  return t != nullptr ? t->GetGameObject() : nullptr;
}

engine::Text* LuaApi::FindChild_Text(engine::Object* parent, const std::string& name) {
  engine::Transform* t = FindTransform(parent, name);
  return t != nullptr ? t->GetComponent<engine::Text>() : nullptr;
}

engine::Transform* LuaApi::FindTransformByIndex(engine::Object* obj, int i) {
  engine::Transform* t = GetTransform(obj);
  if (i < 1) throw ArgumentOutOfRangeException("the child index counts from 1", "i");
  if (i > t->ChildCount()) return nullptr;
  return t->GetChild(i - 1);
}

engine::GameObject* LuaApi::CreateGameObject(const std::string& name) { return engine::GameObject::Create(name); }

engine::Object* LuaApi::Instantiate(engine::Object* obj, const std::optional<std::string>& name) {
  if (!engine::Object::IsAlive(obj)) throw ArgumentNullException("Instantiate needs an object", "obj");
  engine::Object* clone = engine::Object::Instantiate(obj);
  if (clone != nullptr && name && !name->empty()) {
    // A component's clone is named through its object, like every component.
    if (auto* c = dynamic_cast<engine::Component*>(clone); c != nullptr && c->GetGameObject() != nullptr) {
      c->GetGameObject()->SetName(*name);
    } else {
      clone->SetName(*name);
    }
  }
  return clone;
}

void LuaApi::Destroy(engine::Object* obj) { engine::Object::Destroy(GetGameObject(obj)); }

void LuaApi::DontDestoryOnLoad(engine::Object* gameObject) { engine::Object::DontDestroyOnLoad(gameObject); }

void LuaApi::SetParent(engine::Object* objA, engine::Object* objB, bool worldPositionStays) {
  engine::Transform* child = GetTransform(objA);
  engine::Transform* parent = objB != nullptr ? GetTransform(objB) : nullptr;
  if (!engine::Object::IsAlive(child) || (objB != nullptr && !engine::Object::IsAlive(parent))) return;
  child->SetParent(parent, worldPositionStays);
}

void LuaApi::SetSiblingIndex(engine::Object* obj, int index) { GetTransform(obj)->SetSiblingIndex(index); }

void LuaApi::SetLayer(engine::Object* trans, int layer) { SetLayerRecursive(GetTransform(trans), layer); }

engine::Component* LuaApi::GetComponent(engine::Object* obj, const lua::TypeToken& type, bool isAdd) {
  engine::GameObject* go = GetGameObject(obj);
  if (!type) throw ArgumentNullException("GetComponent needs a component class", "type");
  for (engine::Component* component : go->GetAllComponents()) {
    if (engine::Object::IsAlive(component) && type.IsInstance(component)) return component;
  }
  return isAdd ? go->AddComponent(type.Name()) : nullptr;
}

engine::Component* LuaApi::GetComponent(engine::Object* obj, const std::string& classname) {
  return GetGameObject(obj)->GetComponent(classname);
}

// --- Active state

void LuaApi::SetActive(engine::Object* obj, bool value) {
  engine::GameObject* go = GetGameObject(obj);
  if (go->IsActiveSelf() != value) go->SetActive(value);
}

void LuaApi::SetActiveNegate(engine::Object* obj) {
  engine::GameObject* go = GetGameObject(obj);
  go->SetActive(!go->IsActiveSelf());
}

void LuaApi::UISetActive(engine::Object* obj, bool value) {
  engine::GameObject* go = GetGameObject(obj);
  if (auto* canvas = go->GetComponent<engine::Canvas>()) {
    if (canvas->IsEnabled() != value) canvas->SetEnabled(value);
    return;
  }
  if (go->IsActiveSelf() != value) go->SetActive(value);
}

// --- Texts

void LuaApi::SetText(engine::Object* obj, const std::string& content) {
  if (auto* text = ComponentOf<engine::Text>(obj)) text->SetText(content);
}

void LuaApi::SetText(engine::Object* obj, float content) {
  auto* text = ComponentOf<engine::Text>(obj);
  if (text == nullptr) return;
  // NaN has no place in an ordered cache; it is formatted each time like the large numbers.
  if (content > kFloatCacheLimit || std::isnan(content)) {
    text->SetText(FloatText(content));
    return;
  }
  auto it = m_floatText.find(content);
  if (it == m_floatText.end()) it = m_floatText.emplace(content, FloatText(content)).first;
  text->SetText(it->second);
}

void LuaApi::SetTimeText(engine::Object* obj, int content) {
  auto* text = ComponentOf<UIText>(obj);
  if (text == nullptr) return;
  if (!text->GetTimeFormat()) {
    SetText(obj, static_cast<float>(content));
    return;
  }
  if (content >= kTimeCacheLimit) {
    text->SetText(std::to_string(content));
    return;
  }
  auto it = m_CacheTimes.find(content);
  if (it == m_CacheTimes.end()) {
    std::string made = content < 10 ? "0" + std::to_string(content) : std::to_string(content);
    it = m_CacheTimes.emplace(content, std::move(made)).first;
  }
  text->SetText(it->second);
}

void LuaApi::SetText(engine::Object* parent, const std::string& textname, const std::string& content) {
  if (engine::Text* text = FindChild_Text(parent, textname)) text->SetText(content);
}

// --- Transforms

void LuaApi::SetPosition(engine::Object* obj, float x, float y, float z) {
  if (engine::Transform* t = LiveTransform(obj)) t->SetPosition({x, y, z});
}

engine::Vector3 LuaApi::GetPosition(engine::Object* obj) {
  engine::Transform* t = LiveTransform(obj);
  return t != nullptr ? t->GetPosition() : engine::Vector3::Zero();
}

void LuaApi::SetLocalPositionX(engine::Object* obj, float x) {
  if (engine::Transform* t = LiveTransform(obj)) {
    engine::Vector3 p = t->GetLocalPosition();
    p.x = x;
    t->SetLocalPosition(p);
  }
}

void LuaApi::SetLocalPositionY(engine::Object* obj, float y) {
  if (engine::Transform* t = LiveTransform(obj)) {
    engine::Vector3 p = t->GetLocalPosition();
    p.y = y;
    t->SetLocalPosition(p);
  }
}

void LuaApi::SetLocalPositionZ(engine::Object* obj, float z) {
  if (engine::Transform* t = LiveTransform(obj)) {
    engine::Vector3 p = t->GetLocalPosition();
    p.z = z;
    t->SetLocalPosition(p);
  }
}

void LuaApi::SetLocalPositionXY(engine::Object* obj, float x, float y) {
  if (engine::Transform* t = LiveTransform(obj)) t->SetLocalPosition({x, y, t->GetLocalPosition().z});
}

engine::Vector2 LuaApi::GetLocalPositionXY(engine::Object* obj) {
  engine::Transform* t = LiveTransform(obj);
  if (t == nullptr) return engine::Vector2::Zero();
  return {t->GetLocalPosition().x, t->GetLocalPosition().y};
}

float LuaApi::GetLocalPositionX(engine::Object* obj) {
  engine::Transform* t = LiveTransform(obj);
  return t != nullptr ? t->GetLocalPosition().x : 0.0f;
}

void LuaApi::SetLocalEulerAngles(engine::Object* obj, float x, float y, float z) {
  if (engine::Transform* t = LiveTransform(obj)) t->SetLocalEulerAngles({x, y, z});
}

engine::Vector3 LuaApi::GetLocalEulerAngles(engine::Object* obj) {
  engine::Transform* t = LiveTransform(obj);
  return t != nullptr ? t->GetLocalEulerAngles() : engine::Vector3::Zero();
}

void LuaApi::SetLocalScale(engine::Object* obj, float s) {
  if (engine::Transform* t = LiveTransform(obj)) t->SetLocalScale({s, s, s});
}

void LuaApi::SetLocalScaleXY(engine::Object* obj, float x, float y) {
  if (engine::Transform* t = LiveTransform(obj)) t->SetLocalScale({x, y, t->GetLocalScale().z});
}

void LuaApi::SetLocalScaleXYZ(engine::Object* obj, float x, float y, float z) {
  if (engine::Transform* t = LiveTransform(obj)) t->SetLocalScale({x, y, z});
}

engine::Vector3 LuaApi::GetLocalScale(engine::Object* obj) {
  engine::Transform* t = LiveTransform(obj);
  return t != nullptr ? t->GetLocalScale() : engine::Vector3::One();
}

// --- Rect transforms

void LuaApi::SetUIPivot(engine::Object* obj, float x, float y) {
  if (engine::RectTransform* rect = OptionalRect(obj)) rect->SetPivot({x, y});
}

float LuaApi::GetAnchoredPositionX(engine::Object* obj) {
  engine::RectTransform* rect = OptionalRect(obj);
  return rect != nullptr ? rect->GetAnchoredPosition().x : 0.0f;
}

engine::Vector3 LuaApi::GetAnchoredPosition(engine::Object* obj) {
  engine::RectTransform* rect = OptionalRect(obj);
  if (rect == nullptr) return engine::Vector3::Zero();
  const engine::Vector2 p = rect->GetAnchoredPosition();
  return {p.x, p.y, 0.0f};
}

void LuaApi::SetAnchoredPosition(engine::Object* obj, float x, float y) {
  if (engine::RectTransform* rect = OptionalRect(obj)) rect->SetAnchoredPosition({x, y});
}

void LuaApi::SetSizeDeltaXY(engine::Object* obj, int width, int height) {
  engine::RectTransform* rect = RequireRect(obj);
  engine::Vector2 size = rect->GetSizeDelta();
  if (width != -1) size.x = static_cast<float>(width);
  if (height != -1) size.y = static_cast<float>(height);
  rect->SetSizeDelta(size);
}

void LuaApi::GetSizeDeltaXY(engine::Object* obj, int& width, int& height) {
  const engine::Vector2 size = RequireRect(obj)->GetSizeDelta();
  width = static_cast<int>(size.x);
  height = static_cast<int>(size.y);
}

// The pivot point stays where it is: the corners move apart in the pivot's proportions.
void LuaApi::SetRectTransformSize(engine::Object* obj, float width, float height) {
  engine::RectTransform* rect = RequireRect(obj);
  const engine::Rect current = rect->GetRect();
  const engine::Vector2 pivot = rect->GetPivot();
  const float dw = width - current.width;
  const float dh = height - current.height;
  const engine::Vector2 offsetMin = rect->GetOffsetMin();
  const engine::Vector2 offsetMax = rect->GetOffsetMax();
  rect->SetOffsetMin({offsetMin.x - dw * pivot.x, offsetMin.y - dh * pivot.y});
  rect->SetOffsetMax({offsetMax.x + dw * (1.0f - pivot.x), offsetMax.y + dh * (1.0f - pivot.y)});
}

void LuaApi::GetWorldCorners(engine::Object* obj, engine::Vector3& v1, engine::Vector3& v2, engine::Vector3& v3,
                             engine::Vector3& v4) {
  engine::RectTransform* rect = RequireRect(obj);
  if (fourCorners.size() < 4) fourCorners.resize(4);
  engine::Vector3 corners[4];
  rect->GetWorldCorners(corners);
  for (int i = 0; i < 4; ++i) fourCorners[static_cast<std::size_t>(i)] = corners[i];
  v1 = fourCorners[0];
  v2 = fourCorners[1];
  v3 = fourCorners[2];
  v4 = fourCorners[3];
}

bool LuaApi::ContainPositionXY(engine::Object* obj, float x, float y) {
  engine::RectTransform* rect = RequireRect(obj);
  const engine::Vector3 local = rect->GetLocalPosition();
  const engine::Rect r = rect->GetRect();
  const float left = local.x + r.x;
  const float bottom = local.y + r.y;
  return left <= x && x <= left + r.width && bottom <= y && y <= bottom + r.height;
}

bool LuaApi::ContainPosition(engine::Object* obj, const engine::Vector3& pos) {
  return ContainPositionXY(obj, pos.x, pos.y);
}

// --- Images, colours and interface state

engine::Image* LuaApi::SetImage(engine::Object* objA, engine::Object* objB, bool isNativeSize) {
  return ApplyImage<engine::Image>(objA, objB, isNativeSize, true);
}

UIImage* LuaApi::SetUIImage(engine::Object* objA, engine::Object* objB, bool isNativeSize) {
  return ApplyImage<UIImage>(objA, objB, isNativeSize, false);
}

engine::Sprite* LuaApi::GetSprite(engine::Texture2D* texture) {
  if (!engine::Object::IsAlive(texture)) return nullptr;
  return WholeTextureSprite(texture);
}

void LuaApi::SetGraphicColor(engine::Object* obj, float r, float g, float b) {
  if (auto* graphic = ComponentOf<engine::Graphic>(obj)) graphic->SetColor(engine::Color(r, g, b, 1.0f));
}

void LuaApi::SetGraphicColor(engine::Object* obj, const std::string& c) {
  auto* graphic = ComponentOf<engine::Graphic>(obj);
  if (graphic == nullptr) return;
  engine::Color parsed(0.0f, 0.0f, 0.0f, 1.0f);
  if (!engine::ColorUtility::TryParseHtmlString(c, parsed)) parsed = engine::Color(0.0f, 0.0f, 0.0f, 1.0f);
  graphic->SetColor(engine::Color(parsed.r, parsed.g, parsed.b, 1.0f));
}

void LuaApi::SetGraphicAlpha(engine::Object* obj, float a) {
  auto* graphic = ComponentOf<engine::Graphic>(obj);
  if (graphic == nullptr) return;
  engine::Color color = graphic->GetColor();
  color.a = a;
  graphic->SetColor(color);
}

void LuaApi::SetGraphicRaycastTarget(engine::Object* obj, bool raycastTarget) {
  if (auto* graphic = ComponentOf<engine::Graphic>(obj)) graphic->SetRaycastTarget(raycastTarget);
}

void LuaApi::SetUIGrayEnabled(engine::Object* obj, bool enabled) {
  engine::RectTransform* rect = dynamic_cast<engine::RectTransform*>(GetTransform(obj));
  if (rect == nullptr || rect->GetGameObject() == nullptr) return;
  engine::GameObject* go = rect->GetGameObject();
  for (UIImage* image : go->GetComponentsInChildren<UIImage>(true)) image->SetGray(enabled);
  for (UIText* text : go->GetComponentsInChildren<UIText>(true)) text->SetGray(enabled);
}

void LuaApi::SetUIInteractable(engine::Object* obj, bool interactable) {
  if (auto* selectable = ComponentOf<engine::Selectable>(obj)) selectable->SetInteractable(interactable);
}

void LuaApi::SetSortingOrder(engine::Object* obj, int order) {
  auto* canvas = GetGameObject(obj)->GetComponent<engine::Canvas>();
  if (canvas == nullptr) throw NullReferenceException("obj has no Canvas");
  canvas->SetOverrideSorting(true);
  canvas->SetSortingOrder(order);
}

void LuaApi::UpdateSortingOrder(engine::Object* obj, int value) {
  engine::GameObject* go = GetGameObject(obj);
  std::shared_ptr<std::vector<engine::ParticleSystem*>> systems = KX::ListPool<engine::ParticleSystem*>::Get();
  *systems = go->GetComponentsInChildren<engine::ParticleSystem>(false);
  for (engine::ParticleSystem* system : *systems) {
    if (auto* renderer = system->GetComponent<engine::ParticleSystemRenderer>()) renderer->SetSortingOrder(value);
  }
  KX::ListPool<engine::ParticleSystem*>::Release(std::move(systems));
}

// --- Cameras, rays and animation

void LuaApi::SetCameraRect(engine::Object* go, float x, float y, float width, float height) {
  if (!engine::Object::IsAlive(go)) return;
  auto* camera = ComponentOf<engine::Camera>(go);
  if (camera == nullptr) {
    engine::Log::Error("obj 不是 camera");
    return;
  }
  camera->SetRect(engine::Rect(x, y, width, height));
}

bool LuaApi::GetRayCastTransform(float screen_pos_x, float screen_pos_y, engine::Camera* main_camera,
                                 engine::Transform*& trans) {
  trans = nullptr;
  engine::Camera* camera = main_camera != nullptr ? main_camera : UtilManager::GetMainCamera();
  if (camera == nullptr) throw NullReferenceException("GetRayCastTransform has no camera");
  const engine::Ray ray = camera->ScreenPointToRay(engine::Vector3(screen_pos_x, screen_pos_y, 0.0f));
  engine::RaycastHit hit;
  if (!engine::Physics::Raycast(ray, hit)) return false;
  trans = hit.GetTransform();
  return trans != nullptr;
}

void LuaApi::WorldToScreenPoint(engine::Camera* cam, float x, float y, float z, float& pos_x, float& pos_y) {
  if (cam == nullptr) throw ArgumentNullException("WorldToScreenPoint needs a camera", "cam");
  const engine::Vector3 screen = cam->WorldToScreenPoint({x, y, z});
  pos_x = screen.x;
  pos_y = screen.y;
}

float LuaApi::GetAnimatorClipLength(engine::Object* obj, const std::string& clipName) {
  auto* animator = ComponentOf<engine::Animator>(obj);
  if (animator == nullptr || clipName.empty()) return -1.0f;
  engine::RuntimeAnimatorController* controller = animator->GetRuntimeAnimatorController();
  if (controller == nullptr) return -1.0f;
  for (engine::AnimationClip* clip : controller->GetAnimationClips()) {
    if (clip != nullptr && clip->GetName() == clipName) return clip->GetLength();
  }
  return -1.0f;
}

}  // namespace kx
