#pragma once
// Short operations the Lua scripts call to work on scene objects, transforms and interface
// elements without walking the component model themselves. Nothing in the system calls them.
//
// Most members take `obj`: a scene object, a transform or a component. A transform is taken as it
// is; a scene object gives its transform; a component of the script kind (engine::IsScriptComponent:
// the game's own components and the interface widgets) gives its object's. Anything else, none
// included, is the error "obj 不是 transform!" where a transform is needed and "obj 不是 gameObject"
// where the scene object is. A member that wants a component of some kind uses `obj` when it is
// one, else that kind on the scene object of `obj`; a missing one makes setters do nothing and
// getters give their default, except where stated.
//
// A destroyed object is not none: its transform, scene object or component is gone, so setters do
// nothing and getters give their default (finders none); `SetParent` with a destroyed child or
// parent does nothing. Numbers the scripts get back as integers saturate at the int range (0 for
// NaN).

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/render/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/core/Object.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Text.h"
#include "engine/render/Texture2D.h"
#include "engine/core/Transform.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "script/binding/ObjectArg.h"
#include "script/binding/TypeToken.h"

namespace kx {

class UIImage;

class LuaApi {
 public:
  // The texts made by SetText(obj, float) and SetTimeText, one per value; they only grow, up to
  // MaxCachedTexts each: past that a value not yet cached is formatted afresh, so what scripts
  // show (a countdown in fractions, say) cannot grow them for the life of the process.
  static constexpr std::size_t MaxCachedTexts = 65536;
  static inline std::map<float, std::string> m_floatText;
  static inline std::map<int, std::string> m_CacheTimes;
  // Filled by GetWorldCorners; scripts may read and replace it (it is grown back to four).
  static inline std::vector<engine::Vector3> fourCorners = std::vector<engine::Vector3>(4);

  // Finding and structure.
  static engine::Transform* GlobalFindTransform(const std::string& name);
  static engine::Transform* FindTransform(const lua::ObjectArg& obj, const std::string& name);
  static engine::GameObject* FindGameObject(const lua::ObjectArg& obj, const std::string& name);
  static engine::Text* FindChild_Text(const lua::ObjectArg& parent, const std::string& name);
  // Counted from 1; none past the last child; below 1 is an error.
  static engine::Transform* FindTransformByIndex(const lua::ObjectArg& obj, int i);
  static engine::GameObject* CreateGameObject(const std::string& name);
  static engine::Object* Instantiate(engine::Object* obj, const std::optional<std::string>& name);
  static void Destroy(const lua::ObjectArg& obj);
  static void DontDestoryOnLoad(engine::Object* gameObject);
  static void SetParent(const lua::ObjectArg& objA, const lua::ObjectArg& objB, bool worldPositionStays);
  static void SetSiblingIndex(const lua::ObjectArg& obj, int index);
  // The object and its descendants, except below a child already on the layer.
  static void SetLayer(const lua::ObjectArg& trans, int layer);
  static engine::Component* GetComponent(const lua::ObjectArg& obj, const lua::TypeToken& type, bool isAdd);
  static engine::Component* GetComponent(const lua::ObjectArg& obj, const std::string& classname);

  // Active state.
  static void SetActive(const lua::ObjectArg& obj, bool value);
  static void SetActiveNegate(const lua::ObjectArg& obj);
  // With a canvas on the object the canvas is switched, the object stays as it is.
  static void UISetActive(const lua::ObjectArg& obj, bool value);

  // Texts.
  static void SetText(const lua::ObjectArg& obj, const std::string& content);
  static void SetText(const lua::ObjectArg& obj, float content);
  static void SetTimeText(const lua::ObjectArg& obj, int content);
  static void SetText(const lua::ObjectArg& parent, const std::string& textname, const std::string& content);
  // The platform's default text of a float: general form, at most seven significant digits.
  static std::string FloatText(float value);

  // Transforms.
  static void SetPosition(const lua::ObjectArg& obj, float x, float y, float z);
  static engine::Vector3 GetPosition(const lua::ObjectArg& obj);
  static void SetLocalPositionX(const lua::ObjectArg& obj, float x);
  static void SetLocalPositionY(const lua::ObjectArg& obj, float y);
  static void SetLocalPositionZ(const lua::ObjectArg& obj, float z);
  static void SetLocalPositionXY(const lua::ObjectArg& obj, float x, float y);
  static engine::Vector2 GetLocalPositionXY(const lua::ObjectArg& obj);
  static float GetLocalPositionX(const lua::ObjectArg& obj);
  static void SetLocalEulerAngles(const lua::ObjectArg& obj, float x, float y, float z);
  static engine::Vector3 GetLocalEulerAngles(const lua::ObjectArg& obj);
  static void SetLocalScale(const lua::ObjectArg& obj, float s);
  static void SetLocalScaleXY(const lua::ObjectArg& obj, float x, float y);
  static void SetLocalScaleXYZ(const lua::ObjectArg& obj, float x, float y, float z);
  static engine::Vector3 GetLocalScale(const lua::ObjectArg& obj);

  // Rect transforms: for these four a plain transform counts as gone.
  static void SetUIPivot(const lua::ObjectArg& obj, float x, float y);
  static float GetAnchoredPositionX(const lua::ObjectArg& obj);
  static engine::Vector3 GetAnchoredPosition(const lua::ObjectArg& obj);
  static void SetAnchoredPosition(const lua::ObjectArg& obj, float x, float y);
  // These need a rect transform; a plain one is an error. -1 keeps that component.
  static void SetSizeDeltaXY(const lua::ObjectArg& obj, int width, int height);
  static void GetSizeDeltaXY(const lua::ObjectArg& obj, int& width, int& height);
  // Resizes keeping the pivot point in place.
  static void SetRectTransformSize(const lua::ObjectArg& obj, float width, float height);
  static void GetWorldCorners(const lua::ObjectArg& obj, engine::Vector3& v1, engine::Vector3& v2, engine::Vector3& v3,
                              engine::Vector3& v4);
  // The rectangle placed at the local position, both bounds included.
  static bool ContainPositionXY(const lua::ObjectArg& obj, float x, float y);
  static bool ContainPosition(const lua::ObjectArg& obj, const engine::Vector3& pos);

  // Images, colours and interface state. SetImage and SetUIImage need the image component and objB.
  static engine::Image* SetImage(const lua::ObjectArg& objA, engine::Object* objB, bool isNativeSize);
  static UIImage* SetUIImage(const lua::ObjectArg& objA, engine::Object* objB, bool isNativeSize);
  static engine::Sprite* GetSprite(engine::Texture2D* texture);
  static engine::Sprite* GetSprite(engine::Sprite* sp) { return sp; }
  static void SetGraphicColor(const lua::ObjectArg& obj, float r, float g, float b);
  // An HTML colour text; its alpha is ignored (alpha 1); a text that does not parse gives black.
  static void SetGraphicColor(const lua::ObjectArg& obj, const std::string& c);
  static void SetGraphicAlpha(const lua::ObjectArg& obj, float a);
  static void SetGraphicRaycastTarget(const lua::ObjectArg& obj, bool raycastTarget);
  static void SetUIGrayEnabled(const lua::ObjectArg& obj, bool enabled);
  static void SetUIInteractable(const lua::ObjectArg& obj, bool interactable);
  // The object's canvas is required.
  static void SetSortingOrder(const lua::ObjectArg& obj, int order);
  static void UpdateSortingOrder(const lua::ObjectArg& obj, int value);

  // Cameras, rays and animation.
  static void SetCameraRect(engine::Object* go, float x, float y, float width, float height);
  static bool GetRayCastTransform(float screen_pos_x, float screen_pos_y, engine::Camera* main_camera,
                                  engine::Transform*& trans);
  static void WorldToScreenPoint(engine::Camera* cam, float x, float y, float z, float& pos_x, float& pos_y);
  // -1 without an animator, a controller, a clip list or a clip of that name, or for an empty name.
  static float GetAnimatorClipLength(const lua::ObjectArg& obj, const std::string& clipName);
};

}  // namespace kx
