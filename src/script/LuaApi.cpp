/*
 * Gives scripts a flat set of static calls for finding, creating, moving and styling scene
 * objects. A call that takes an ObjectArg first resolves it through GetTransform, GetGameObject or
 * ComponentOf, then works on the engine object it got. Destroyed objects resolve to null, which
 * the calls turn into a no-op or a neutral result such as zero, while an object of an unsuitable
 * kind throws. State shared between calls is small: two maps of ready-made number texts,
 * m_floatText and m_CacheTimes, and fourCorners with the corners last read.
 */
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
#include "engine/math/Mathf.h"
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
// Exclusive, while the float limit is inclusive: for whole numbers both caches end at 65535.
constexpr int kTimeCacheLimit = 65536;

using lua::ObjectArg;

// A destroyed object of a kind that resolves: what it resolved to is gone.
bool ResolvesWhenGone(const ObjectArg& obj) {
  // Tells a destroyed object, which is tolerated, from nil or an unsuitable kind, which is an
  // error. GetTransform and GetGameObject ask this when the argument holds no object.
  return obj.gone == ObjectArg::Gone::Transform || obj.gone == ObjectArg::Gone::GameObject ||
         obj.gone == ObjectArg::Gone::ScriptComponent;
}

// The transform of obj; null when it is gone (obj, or the transform, destroyed).
engine::Transform* GetTransform(const ObjectArg& obj) {
  engine::Transform* t = nullptr;
  if (engine::Object* o = obj.object) {
    if (auto* transform = dynamic_cast<engine::Transform*>(o)) {
      t = transform;
    } else if (auto* go = dynamic_cast<engine::GameObject*>(o)) {
      t = go->GetTransform();
    } else if (auto* c = dynamic_cast<engine::Component*>(o); engine::IsScriptComponent(c)) {
      // Among components other than the transform, just script components are accepted here;
      // another engine component ends in the exception below.
      t = c->GetTransform();
    } else {
      throw InvalidCastException("obj 不是 transform!");
    }
  } else if (!ResolvesWhenGone(obj)) {
    throw InvalidCastException("obj 不是 transform!");
  }
  // A live argument can still lead to a destroyed transform, so the result is checked and not the
  // argument.
  return engine::Object::IsAlive(t) ? t : nullptr;
}

// The scene object of obj; null when it is gone.
engine::GameObject* GetGameObject(const ObjectArg& obj) {
  // Mirrors GetTransform with the same accepted kinds and the same split between gone and
  // unsuitable; a kind added to one belongs in the other too.
  engine::GameObject* go = nullptr;
  if (engine::Object* o = obj.object) {
    if (auto* g = dynamic_cast<engine::GameObject*>(o)) {
      go = g;
    } else if (auto* t = dynamic_cast<engine::Transform*>(o)) {
      go = t->GetGameObject();
    } else if (auto* c = dynamic_cast<engine::Component*>(o); engine::IsScriptComponent(c)) {
      go = c->GetGameObject();
    } else {
      throw InvalidCastException("obj 不是 gameObject");
    }
  } else if (!ResolvesWhenGone(obj)) {
    throw InvalidCastException("obj 不是 gameObject");
  }
  return engine::Object::IsAlive(go) ? go : nullptr;
}

// obj itself when it is a T, else the T on its scene object; null when it has none or is gone
// (a destroyed T included).
template <class T>
T* ComponentOf(const ObjectArg& obj) {
  // Asked first because GetGameObject throws for a destroyed object of a kind that
  // ResolvesWhenGone does not list, where the callers expect null.
  if (obj.IsGone()) return nullptr;
  // Tried before the scene object, so a component that GetGameObject would refuse still passes
  // when it is itself the wanted T.
  if (auto* t = dynamic_cast<T*>(obj.object)) return t;
  engine::GameObject* go = GetGameObject(obj);
  return go != nullptr ? go->GetComponent<T>() : nullptr;
}

// For the members where a plain transform counts as gone.
engine::RectTransform* OptionalRect(const ObjectArg& obj) {
  // A cast of null stays null, so gone and plain transforms end alike and callers need a single
  // check.
  return dynamic_cast<engine::RectTransform*>(GetTransform(obj));
}

// For the members that need a rect transform: null when it is gone, an error for a plain one.
engine::RectTransform* RequireRect(const ObjectArg& obj) {
  engine::Transform* t = GetTransform(obj);
  if (t == nullptr) return nullptr;
  auto* rect = dynamic_cast<engine::RectTransform*>(t);
  if (rect == nullptr) throw InvalidCastException("obj 不是 RectTransform");
  return rect;
}

// Truncated toward zero, saturating at the int range; 0 for NaN.
int TruncateToInt(float value) {
  // Rounding down alone would be wrong below zero: 12.9 becomes 12 by floor, and -3.7 becomes -3
  // by ceiling where floor would give -4. NaN fails the comparison and takes the ceiling branch.
  return value >= 0.0f ? engine::Mathf::FloorToInt(value) : engine::Mathf::CeilToInt(value);
}

engine::Sprite* WholeTextureSprite(engine::Texture2D* texture) {
  // The rect starts at 0, 0 and spans the full size, so a 128 by 64 texture gives a 128 by 64
  // rect. A sprite is created on each call and none is remembered here.
  const engine::Rect rect(0.0f, 0.0f, static_cast<float>(texture->GetWidth()), static_cast<float>(texture->GetHeight()));
  return engine::Sprite::Create(texture, rect, engine::Vector2(0.5f, 0.5f));
}

// The sprite for objB: itself, or one made over a whole texture.
engine::Sprite* SpriteFor(engine::Object* objB, bool nameAfterTexture) {
  // Null and destroyed objects are rejected before the casts, so the later exception means a live
  // object of the wrong class.
  if (!engine::Object::IsAlive(objB)) throw ArgumentNullException("objB is none", "objB");
  if (auto* sprite = dynamic_cast<engine::Sprite*>(objB)) return sprite;
  auto* texture = dynamic_cast<engine::Texture2D*>(objB);
  if (texture == nullptr) throw InvalidCastException("objB 不是 Texture2D");
  engine::Sprite* sprite = WholeTextureSprite(texture);
  // Only a sprite made here is renamed; one that was passed in has already been returned with its
  // own name.
  if (nameAfterTexture) sprite->SetName(texture->GetName());
  return sprite;
}

template <class I>
I* ApplyImage(const ObjectArg& objA, engine::Object* objB, bool isNativeSize, bool nameAfterTexture) {
  // ComponentOf answers null both for a gone object and for one without the component. Testing for
  // gone first keeps the first case silent and lets the second throw.
  if (objA.IsGone()) return nullptr;
  I* image = ComponentOf<I>(objA);
  if (image == nullptr) throw NullReferenceException("objA has no image component");
  // Resolved before the image is touched, so an unusable objB throws and leaves the old picture in
  // place.
  engine::Sprite* sprite = SpriteFor(objB, nameAfterTexture);
  image->SetSprite(sprite);
  // Must follow SetSprite, because the native size is taken from the sprite the image holds.
  if (isNativeSize) image->SetNativeSize();
  return image;
}

void SetLayerRecursive(engine::Transform* trans, int layer) {
  engine::GameObject* go = trans->GetGameObject();
  // An object already on the layer ends the walk at that point: its children are not visited and
  // keep their layers.
  if (go->GetLayer() == layer) return;
  go->SetLayer(layer);
  for (engine::Transform* child : trans->GetChildren()) {
    // A child without children skips the recursive call and gets its layer from the next line.
    if (child->ChildCount() > 0) SetLayerRecursive(child, layer);
    child->GetGameObject()->SetLayer(layer);
  }
}

}  // namespace

// G7 keeps seven significant digits, which hides the noise of a float: 0.1f, stored as about
// 0.100000001, gives "0.1".
std::string LuaApi::FloatText(float value) { return StringFormat("{0:G7}", value); }

// --- Finding and structure

engine::Transform* LuaApi::GlobalFindTransform(const std::string& name) {
  engine::GameObject* go = engine::GameObject::Find(name);
  return go != nullptr ? go->GetTransform() : nullptr;
}

engine::Transform* LuaApi::FindTransform(const ObjectArg& obj, const std::string& name) {
  // A gone parent gives null here, and FindGameObject and FindChild_Text pass that null on, so a
  // chain of lookups needs one check at its end.
  engine::Transform* t = GetTransform(obj);
  return t != nullptr ? t->Find(name) : nullptr;
}

engine::GameObject* LuaApi::FindGameObject(const ObjectArg& obj, const std::string& name) {
  engine::Transform* t = FindTransform(obj, name);
  return t != nullptr ? t->GetGameObject() : nullptr;
}

engine::Text* LuaApi::FindChild_Text(const ObjectArg& parent, const std::string& name) {
  engine::Transform* t = FindTransform(parent, name);
  return t != nullptr ? t->GetComponent<engine::Text>() : nullptr;
}

engine::Transform* LuaApi::FindTransformByIndex(const ObjectArg& obj, int i) {
  // Resolved before the index is checked, so an unsuitable obj is reported first, while an index
  // below 1 throws even when obj is gone.
  engine::Transform* t = GetTransform(obj);
  if (i < 1) throw ArgumentOutOfRangeException("the child index counts from 1", "i");
  // Past the end is not an error, which lets a script count up until it gets nil. With three
  // children, 3 reaches GetChild(2) and 4 gives null.
  if (t == nullptr || i > t->ChildCount()) return nullptr;
  return t->GetChild(i - 1);
}

engine::GameObject* LuaApi::CreateGameObject(const std::string& name) { return engine::GameObject::Create(name); }

engine::Object* LuaApi::Instantiate(engine::Object* obj, const std::optional<std::string>& name) {
  if (!engine::Object::IsAlive(obj)) throw ArgumentNullException("Instantiate needs an object", "obj");
  engine::Object* clone = engine::Object::Instantiate(obj);
  // A missing or empty name leaves the clone with the name Instantiate gave it.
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

void LuaApi::Destroy(const ObjectArg& obj) {
  // Resolves to the scene object, so passing a transform or a script component destroys the whole
  // object and not just that component.
  if (engine::GameObject* go = GetGameObject(obj)) engine::Object::Destroy(go);
}

void LuaApi::DontDestoryOnLoad(engine::Object* gameObject) { engine::Object::DontDestroyOnLoad(gameObject); }

void LuaApi::SetParent(const ObjectArg& objA, const ObjectArg& objB, bool worldPositionStays) {
  engine::Transform* child = GetTransform(objA);
  // None is the scene root; a destroyed parent is not, and the child stays where it is.
  engine::Transform* parent = objB.IsNone() ? nullptr : GetTransform(objB);
  // A null parent alone is ambiguous, since it stands for the scene root as well as for a
  // destroyed parent. IsNone is asked again to tell them apart.
  if (child == nullptr || (!objB.IsNone() && parent == nullptr)) return;
  child->SetParent(parent, worldPositionStays);
}

void LuaApi::SetSiblingIndex(const ObjectArg& obj, int index) {
  if (engine::Transform* t = GetTransform(obj)) t->SetSiblingIndex(index);
}

void LuaApi::SetLayer(const ObjectArg& trans, int layer) {
  if (engine::Transform* t = GetTransform(trans)) SetLayerRecursive(t, layer);
}

engine::Component* LuaApi::GetComponent(const ObjectArg& obj, const lua::TypeToken& type, bool isAdd) {
  engine::GameObject* go = GetGameObject(obj);
  // Stands before the test for a gone object, so an empty class token is reported in either case.
  if (!type) throw ArgumentNullException("GetComponent needs a component class", "type");
  if (go == nullptr) return nullptr;
  // The first live match in the component list wins. Destroyed components are passed over, so with
  // isAdd set a fresh one is added in place of a dead one.
  for (engine::Component* component : go->GetAllComponents()) {
    if (engine::Object::IsAlive(component) && type.IsInstance(component)) return component;
  }
  return isAdd ? go->AddComponent(type.Name()) : nullptr;
}

engine::Component* LuaApi::GetComponent(const ObjectArg& obj, const std::string& classname) {
  engine::GameObject* go = GetGameObject(obj);
  return go != nullptr ? go->GetComponent(classname) : nullptr;
}

// --- Active state

void LuaApi::SetActive(const ObjectArg& obj, bool value) {
  engine::GameObject* go = GetGameObject(obj);
  // Compares the object's own flag, not whether its parents are active, and skips the engine call
  // when nothing would change.
  if (go != nullptr && go->IsActiveSelf() != value) go->SetActive(value);
}

void LuaApi::SetActiveNegate(const ObjectArg& obj) {
  if (engine::GameObject* go = GetGameObject(obj)) go->SetActive(!go->IsActiveSelf());
}

void LuaApi::UISetActive(const ObjectArg& obj, bool value) {
  engine::GameObject* go = GetGameObject(obj);
  if (go == nullptr) return;
  // An object with a canvas is shown or hidden by enabling the canvas, and its own active flag is
  // left alone. If SetActive switched such an object off, UISetActive(obj, true) does not switch
  // it back on.
  if (auto* canvas = go->GetComponent<engine::Canvas>()) {
    if (canvas->IsEnabled() != value) canvas->SetEnabled(value);
    return;
  }
  if (go->IsActiveSelf() != value) go->SetActive(value);
}

// --- Texts

void LuaApi::SetText(const ObjectArg& obj, const std::string& content) {
  if (auto* text = ComponentOf<engine::Text>(obj)) text->SetText(content);
}

// Resolves the text first, so nothing is formatted or cached for an object without one. 65535 may
// be served from the cache, whereas 65536 is formatted on each call.
void LuaApi::SetText(const ObjectArg& obj, float content) {
  auto* text = ComponentOf<engine::Text>(obj);
  if (text == nullptr) return;
  // NaN has no place in an ordered cache; it is formatted each time like the large numbers.
  if (content > kFloatCacheLimit || std::isnan(content)) {
    text->SetText(FloatText(content));
    return;
  }
  auto it = m_floatText.find(content);
  if (it == m_floatText.end()) {
    // The value limit does not bound the map, because fractions and negative numbers pass it too;
    // this count does. Once the map is full, known values are still served from it and new ones
    // are formatted without being stored.
    if (m_floatText.size() >= MaxCachedTexts) {
      text->SetText(FloatText(content));
      return;
    }
    it = m_floatText.emplace(content, FloatText(content)).first;
  }
  text->SetText(it->second);
}

void LuaApi::SetTimeText(const ObjectArg& obj, int content) {
  // Needs a UIText, since the time format is a setting of that class; an object with another kind
  // of text is left unchanged.
  auto* text = ComponentOf<UIText>(obj);
  if (text == nullptr) return;
  if (!text->GetTimeFormat()) {
    // The cast selects the number form of SetText, which shares its own cache; without the time
    // format 7 shows as "7".
    SetText(obj, static_cast<float>(content));
    return;
  }
  if (content >= kTimeCacheLimit) {
    text->SetText(std::to_string(content));
    return;
  }
  auto it = m_CacheTimes.find(content);
  if (it == m_CacheTimes.end()) {
    // Pads single digits to two places: 7 becomes "07", 12 stays "12". The padded texts need a map
    // of their own, because m_floatText holds "7" for the same number.
    std::string made = content < 10 ? "0" + std::to_string(content) : std::to_string(content);
    if (m_CacheTimes.size() >= MaxCachedTexts) {
      text->SetText(made);
      return;
    }
    it = m_CacheTimes.emplace(content, std::move(made)).first;
  }
  text->SetText(it->second);
}

void LuaApi::SetText(const ObjectArg& parent, const std::string& textname, const std::string& content) {
  // A gone parent, an unknown child and a child without a text all end here as null and are
  // ignored.
  if (engine::Text* text = FindChild_Text(parent, textname)) text->SetText(content);
}

// --- Transforms

void LuaApi::SetPosition(const ObjectArg& obj, float x, float y, float z) {
  if (engine::Transform* t = GetTransform(obj)) t->SetPosition({x, y, z});
}

engine::Vector3 LuaApi::GetPosition(const ObjectArg& obj) {
  engine::Transform* t = GetTransform(obj);
  // Zero is also a valid position, so a script cannot tell a gone object from one at the origin by
  // this result.
  return t != nullptr ? t->GetPosition() : engine::Vector3::Zero();
}

void LuaApi::SetLocalPositionX(const ObjectArg& obj, float x) {
  if (engine::Transform* t = GetTransform(obj)) {
    // The engine call takes the whole vector, so the current one is read and a single part
    // replaced; the Y and Z forms do the same with theirs.
    engine::Vector3 p = t->GetLocalPosition();
    p.x = x;
    t->SetLocalPosition(p);
  }
}

void LuaApi::SetLocalPositionY(const ObjectArg& obj, float y) {
  if (engine::Transform* t = GetTransform(obj)) {
    engine::Vector3 p = t->GetLocalPosition();
    p.y = y;
    t->SetLocalPosition(p);
  }
}

void LuaApi::SetLocalPositionZ(const ObjectArg& obj, float z) {
  if (engine::Transform* t = GetTransform(obj)) {
    engine::Vector3 p = t->GetLocalPosition();
    p.z = z;
    t->SetLocalPosition(p);
  }
}

void LuaApi::SetLocalPositionXY(const ObjectArg& obj, float x, float y) {
  // z is read back from the transform, so the depth survives a move in the plane.
  if (engine::Transform* t = GetTransform(obj)) t->SetLocalPosition({x, y, t->GetLocalPosition().z});
}

engine::Vector2 LuaApi::GetLocalPositionXY(const ObjectArg& obj) {
  engine::Transform* t = GetTransform(obj);
  if (t == nullptr) return engine::Vector2::Zero();
  return {t->GetLocalPosition().x, t->GetLocalPosition().y};
}

float LuaApi::GetLocalPositionX(const ObjectArg& obj) {
  engine::Transform* t = GetTransform(obj);
  return t != nullptr ? t->GetLocalPosition().x : 0.0f;
}

void LuaApi::SetLocalEulerAngles(const ObjectArg& obj, float x, float y, float z) {
  if (engine::Transform* t = GetTransform(obj)) t->SetLocalEulerAngles({x, y, z});
}

engine::Vector3 LuaApi::GetLocalEulerAngles(const ObjectArg& obj) {
  engine::Transform* t = GetTransform(obj);
  return t != nullptr ? t->GetLocalEulerAngles() : engine::Vector3::Zero();
}

void LuaApi::SetLocalScale(const ObjectArg& obj, float s) {
  if (engine::Transform* t = GetTransform(obj)) t->SetLocalScale({s, s, s});
}

void LuaApi::SetLocalScaleXY(const ObjectArg& obj, float x, float y) {
  if (engine::Transform* t = GetTransform(obj)) t->SetLocalScale({x, y, t->GetLocalScale().z});
}

void LuaApi::SetLocalScaleXYZ(const ObjectArg& obj, float x, float y, float z) {
  if (engine::Transform* t = GetTransform(obj)) t->SetLocalScale({x, y, z});
}

engine::Vector3 LuaApi::GetLocalScale(const ObjectArg& obj) {
  engine::Transform* t = GetTransform(obj);
  // One, not zero, is the neutral scale: a script that multiplies by the result leaves its value
  // unchanged.
  return t != nullptr ? t->GetLocalScale() : engine::Vector3::One();
}

// --- Rect transforms

void LuaApi::SetUIPivot(const ObjectArg& obj, float x, float y) {
  // This call and the anchored-position calls use OptionalRect and pass over a plain transform,
  // whereas the size and corner calls below use RequireRect and throw for it.
  if (engine::RectTransform* rect = OptionalRect(obj)) rect->SetPivot({x, y});
}

float LuaApi::GetAnchoredPositionX(const ObjectArg& obj) {
  engine::RectTransform* rect = OptionalRect(obj);
  return rect != nullptr ? rect->GetAnchoredPosition().x : 0.0f;
}

engine::Vector3 LuaApi::GetAnchoredPosition(const ObjectArg& obj) {
  engine::RectTransform* rect = OptionalRect(obj);
  if (rect == nullptr) return engine::Vector3::Zero();
  const engine::Vector2 p = rect->GetAnchoredPosition();
  // The anchored position has two parts; z is filled with 0 to return the three-part vector
  // scripts get from the other position getters.
  return {p.x, p.y, 0.0f};
}

void LuaApi::SetAnchoredPosition(const ObjectArg& obj, float x, float y) {
  if (engine::RectTransform* rect = OptionalRect(obj)) rect->SetAnchoredPosition({x, y});
}

void LuaApi::SetSizeDeltaXY(const ObjectArg& obj, int width, int height) {
  engine::RectTransform* rect = RequireRect(obj);
  if (rect == nullptr) return;
  engine::Vector2 size = rect->GetSizeDelta();
  // -1 means that this side stays as it is: on a size delta of 100 by 50, the arguments 200 and -1
  // give 200 by 50. As a result, -1 itself cannot be set as a size.
  if (width != -1) size.x = static_cast<float>(width);
  if (height != -1) size.y = static_cast<float>(height);
  rect->SetSizeDelta(size);
}

void LuaApi::GetSizeDeltaXY(const ObjectArg& obj, int& width, int& height) {
  // Set before the rect is resolved, so that both results have a value when the object is gone.
  width = 0;
  height = 0;
  engine::RectTransform* rect = RequireRect(obj);
  if (rect == nullptr) return;
  const engine::Vector2 size = rect->GetSizeDelta();
  // Fractions are cut off, not rounded: a width of 99.9 is reported as 99.
  width = TruncateToInt(size.x);
  height = TruncateToInt(size.y);
}

// The pivot point stays where it is: the corners move apart in the pivot's proportions.
void LuaApi::SetRectTransformSize(const ObjectArg& obj, float width, float height) {
  engine::RectTransform* rect = RequireRect(obj);
  if (rect == nullptr) return;
  const engine::Rect current = rect->GetRect();
  const engine::Vector2 pivot = rect->GetPivot();
  // The change is measured against the actual rect, not the size delta. Its two shares add up to
  // the whole: growing from 100 to 200 with pivot x 0.25 gives dw 100, moves the left offset by
  // -25 and the right one by +75.
  const float dw = width - current.width;
  const float dh = height - current.height;
  const engine::Vector2 offsetMin = rect->GetOffsetMin();
  const engine::Vector2 offsetMax = rect->GetOffsetMax();
  rect->SetOffsetMin({offsetMin.x - dw * pivot.x, offsetMin.y - dh * pivot.y});
  rect->SetOffsetMax({offsetMax.x + dw * (1.0f - pivot.x), offsetMax.y + dh * (1.0f - pivot.y)});
}

void LuaApi::GetWorldCorners(const ObjectArg& obj, engine::Vector3& v1, engine::Vector3& v2, engine::Vector3& v3,
                             engine::Vector3& v4) {
  engine::RectTransform* rect = RequireRect(obj);
  if (rect == nullptr) {
    // The outputs are cleared for a gone object, but fourCorners is left alone and still holds the
    // corners of an earlier call.
    v1 = v2 = v3 = v4 = engine::Vector3::Zero();
    return;
  }
  // The list is also exposed to scripts by the binding, so its length is not taken for granted
  // before indexes 0 to 3 are written.
  if (fourCorners.size() < 4) fourCorners.resize(4);
  engine::Vector3 corners[4];
  rect->GetWorldCorners(corners);
  for (int i = 0; i < 4; ++i) fourCorners[static_cast<std::size_t>(i)] = corners[i];
  v1 = fourCorners[0];
  v2 = fourCorners[1];
  v3 = fourCorners[2];
  v4 = fourCorners[3];
}

bool LuaApi::ContainPositionXY(const ObjectArg& obj, float x, float y) {
  engine::RectTransform* rect = RequireRect(obj);
  if (rect == nullptr) return false;
  const engine::Vector3 local = rect->GetLocalPosition();
  const engine::Rect r = rect->GetRect();
  // The point is expected in the space of the parent, because the rect is shifted by the local
  // position; rotation and scale are not considered. The edges count as inside: with local x 10,
  // rect x -50 and width 100 the range is -40 to 60, so 60 is in and 61 is out.
  const float left = local.x + r.x;
  const float bottom = local.y + r.y;
  return left <= x && x <= left + r.width && bottom <= y && y <= bottom + r.height;
}

bool LuaApi::ContainPosition(const ObjectArg& obj, const engine::Vector3& pos) {
  return ContainPositionXY(obj, pos.x, pos.y);
}

// --- Images, colours and interface state

engine::Image* LuaApi::SetImage(const ObjectArg& objA, engine::Object* objB, bool isNativeSize) {
  return ApplyImage<engine::Image>(objA, objB, isNativeSize, true);
}

UIImage* LuaApi::SetUIImage(const ObjectArg& objA, engine::Object* objB, bool isNativeSize) {
  return ApplyImage<UIImage>(objA, objB, isNativeSize, false);
}

engine::Sprite* LuaApi::GetSprite(engine::Texture2D* texture) {
  // Returns null for a missing texture, where SpriteFor throws, and does not name the new sprite
  // after its texture.
  if (!engine::Object::IsAlive(texture)) return nullptr;
  return WholeTextureSprite(texture);
}

void LuaApi::SetGraphicColor(const ObjectArg& obj, float r, float g, float b) {
  // Sets full opacity, as the text form does, so a script that wants transparency must call
  // SetGraphicAlpha after setting the colour, not before.
  if (auto* graphic = ComponentOf<engine::Graphic>(obj)) graphic->SetColor(engine::Color(r, g, b, 1.0f));
}

void LuaApi::SetGraphicColor(const ObjectArg& obj, const std::string& c) {
  auto* graphic = ComponentOf<engine::Graphic>(obj);
  if (graphic == nullptr) return;
  engine::Color parsed(0.0f, 0.0f, 0.0f, 1.0f);
  // Unreadable text gives opaque black. The value is assigned again so that the result does not
  // depend on what a failed parse left in it.
  if (!engine::ColorUtility::TryParseHtmlString(c, parsed)) parsed = engine::Color(0.0f, 0.0f, 0.0f, 1.0f);
  // An alpha given in the text is dropped: "#FF000080" ends as fully opaque red.
  graphic->SetColor(engine::Color(parsed.r, parsed.g, parsed.b, 1.0f));
}

void LuaApi::SetGraphicAlpha(const ObjectArg& obj, float a) {
  auto* graphic = ComponentOf<engine::Graphic>(obj);
  if (graphic == nullptr) return;
  // Starts from the current colour, so red, green and blue keep their values.
  engine::Color color = graphic->GetColor();
  color.a = a;
  graphic->SetColor(color);
}

void LuaApi::SetGraphicRaycastTarget(const ObjectArg& obj, bool raycastTarget) {
  if (auto* graphic = ComponentOf<engine::Graphic>(obj)) graphic->SetRaycastTarget(raycastTarget);
}

void LuaApi::SetUIGrayEnabled(const ObjectArg& obj, bool enabled) {
  // Works from a rect transform downwards and does nothing for a plain one. UIImage and UIText are
  // the classes switched, because SetGray is called on those two.
  engine::RectTransform* rect = dynamic_cast<engine::RectTransform*>(GetTransform(obj));
  if (rect == nullptr || rect->GetGameObject() == nullptr) return;
  engine::GameObject* go = rect->GetGameObject();
  for (UIImage* image : go->GetComponentsInChildren<UIImage>(true)) image->SetGray(enabled);
  for (UIText* text : go->GetComponentsInChildren<UIText>(true)) text->SetGray(enabled);
}

void LuaApi::SetUIInteractable(const ObjectArg& obj, bool interactable) {
  if (auto* selectable = ComponentOf<engine::Selectable>(obj)) selectable->SetInteractable(interactable);
}

void LuaApi::SetSortingOrder(const ObjectArg& obj, int order) {
  engine::GameObject* go = GetGameObject(obj);
  if (go == nullptr) return;
  auto* canvas = go->GetComponent<engine::Canvas>();
  // A live object without a canvas is treated as a mistake in the script, unlike a destroyed one,
  // which is ignored above.
  if (canvas == nullptr) throw NullReferenceException("obj has no Canvas");
  // Switched on along with the order, so that the canvas is sorted by its own value.
  canvas->SetOverrideSorting(true);
  canvas->SetSortingOrder(order);
}

void LuaApi::UpdateSortingOrder(const ObjectArg& obj, int value) {
  engine::GameObject* go = GetGameObject(obj);
  if (go == nullptr) return;
  // The list is borrowed from a pool to spare an allocation of the list object. The assignment
  // below replaces its contents, and after Release it belongs to the pool again and must not be
  // used.
  std::shared_ptr<std::vector<engine::ParticleSystem*>> systems = KX::ListPool<engine::ParticleSystem*>::Get();
  *systems = go->GetComponentsInChildren<engine::ParticleSystem>(false);
  for (engine::ParticleSystem* system : *systems) {
    // The order belongs to the renderer, so a system without one is skipped.
    if (auto* renderer = system->GetComponent<engine::ParticleSystemRenderer>()) renderer->SetSortingOrder(value);
  }
  KX::ListPool<engine::ParticleSystem*>::Release(std::move(systems));
}

// --- Cameras, rays and animation

void LuaApi::SetCameraRect(engine::Object* go, float x, float y, float width, float height) {
  // Three outcomes follow: a destroyed or missing object is ignored, a live scene object without a
  // camera is logged, and an object that is no part of the scene makes ComponentOf throw.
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
  // Cleared first, so a miss hands the script nil along with false.
  trans = nullptr;
  // A script may leave the camera out; the main camera then casts the ray, and having neither is
  // an error.
  engine::Camera* camera = main_camera != nullptr ? main_camera : UtilManager::GetMainCamera();
  if (camera == nullptr) throw NullReferenceException("GetRayCastTransform has no camera");
  const engine::Ray ray = camera->ScreenPointToRay(engine::Vector3(screen_pos_x, screen_pos_y, 0.0f));
  engine::RaycastHit hit;
  if (!engine::Physics::Raycast(ray, hit)) return false;
  trans = hit.GetTransform();
  // A hit without a transform is reported as false, so a true result comes with an object to use.
  return trans != nullptr;
}

void LuaApi::WorldToScreenPoint(engine::Camera* cam, float x, float y, float z, float& pos_x, float& pos_y) {
  if (cam == nullptr) throw ArgumentNullException("WorldToScreenPoint needs a camera", "cam");
  // The depth in z is not handed on; scripts get the two screen coordinates.
  const engine::Vector3 screen = cam->WorldToScreenPoint({x, y, z});
  pos_x = screen.x;
  pos_y = screen.y;
}

float LuaApi::GetAnimatorClipLength(const ObjectArg& obj, const std::string& clipName) {
  auto* animator = ComponentOf<engine::Animator>(obj);
  // -1 marks the absence of an answer, since a clip's length is not negative; the same value
  // covers a missing animator, controller or clip.
  if (animator == nullptr || clipName.empty()) return -1.0f;
  engine::RuntimeAnimatorController* controller = animator->GetRuntimeAnimatorController();
  if (controller == nullptr) return -1.0f;
  for (engine::AnimationClip* clip : controller->GetAnimationClips()) {
    // Empty slots in the clip list are skipped, and when two clips share a name the first one's
    // length is returned.
    if (clip != nullptr && clip->GetName() == clipName) return clip->GetLength();
  }
  return -1.0f;
}

}  // namespace kx
