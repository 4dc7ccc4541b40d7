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
#include "script/binding/TypeToken.h"

namespace kx {

class UIImage;

class LuaApi {
 public:
  // The texts made by SetText(obj, float) and SetTimeText, one per value; they only grow.
  static inline std::map<float, std::string> m_floatText;
  static inline std::map<int, std::string> m_CacheTimes;
  // Filled by GetWorldCorners; scripts may read and replace it (it is grown back to four).
  static inline std::vector<engine::Vector3> fourCorners = std::vector<engine::Vector3>(4);

  // Finding and structure.
  static engine::Transform* GlobalFindTransform(const std::string& name);
  static engine::Transform* FindTransform(engine::Object* obj, const std::string& name);
  static engine::GameObject* FindGameObject(engine::Object* obj, const std::string& name);
  static engine::Text* FindChild_Text(engine::Object* parent, const std::string& name);
  // Counted from 1; none past the last child; below 1 is an error.
  static engine::Transform* FindTransformByIndex(engine::Object* obj, int i);
  static engine::GameObject* CreateGameObject(const std::string& name);
  static engine::Object* Instantiate(engine::Object* obj, const std::optional<std::string>& name);
  static void Destroy(engine::Object* obj);
  static void DontDestoryOnLoad(engine::Object* gameObject);
  static void SetParent(engine::Object* objA, engine::Object* objB, bool worldPositionStays);
  static void SetSiblingIndex(engine::Object* obj, int index);
  // The object and its descendants, except below a child already on the layer.
  static void SetLayer(engine::Object* trans, int layer);
  static engine::Component* GetComponent(engine::Object* obj, const lua::TypeToken& type, bool isAdd);
  static engine::Component* GetComponent(engine::Object* obj, const std::string& classname);

  // Active state.
  static void SetActive(engine::Object* obj, bool value);
  static void SetActiveNegate(engine::Object* obj);
  // With a canvas on the object the canvas is switched, the object stays as it is.
  static void UISetActive(engine::Object* obj, bool value);

  // Texts.
  static void SetText(engine::Object* obj, const std::string& content);
  static void SetText(engine::Object* obj, float content);
  static void SetTimeText(engine::Object* obj, int content);
  static void SetText(engine::Object* parent, const std::string& textname, const std::string& content);
  // The platform's default text of a float: general form, at most seven significant digits.
  static std::string FloatText(float value);

  // Transforms.
  static void SetPosition(engine::Object* obj, float x, float y, float z);
  static engine::Vector3 GetPosition(engine::Object* obj);
  static void SetLocalPositionX(engine::Object* obj, float x);
  static void SetLocalPositionY(engine::Object* obj, float y);
  static void SetLocalPositionZ(engine::Object* obj, float z);
  static void SetLocalPositionXY(engine::Object* obj, float x, float y);
  static engine::Vector2 GetLocalPositionXY(engine::Object* obj);
  static float GetLocalPositionX(engine::Object* obj);
  static void SetLocalEulerAngles(engine::Object* obj, float x, float y, float z);
  static engine::Vector3 GetLocalEulerAngles(engine::Object* obj);
  static void SetLocalScale(engine::Object* obj, float s);
  static void SetLocalScaleXY(engine::Object* obj, float x, float y);
  static void SetLocalScaleXYZ(engine::Object* obj, float x, float y, float z);
  static engine::Vector3 GetLocalScale(engine::Object* obj);

  // Rect transforms: for these four a plain transform counts as gone.
  static void SetUIPivot(engine::Object* obj, float x, float y);
  static float GetAnchoredPositionX(engine::Object* obj);
  static engine::Vector3 GetAnchoredPosition(engine::Object* obj);
  static void SetAnchoredPosition(engine::Object* obj, float x, float y);
  // These need a rect transform; a plain one is an error. -1 keeps that component.
  static void SetSizeDeltaXY(engine::Object* obj, int width, int height);
  static void GetSizeDeltaXY(engine::Object* obj, int& width, int& height);
  // Resizes keeping the pivot point in place.
  static void SetRectTransformSize(engine::Object* obj, float width, float height);
  static void GetWorldCorners(engine::Object* obj, engine::Vector3& v1, engine::Vector3& v2, engine::Vector3& v3,
                              engine::Vector3& v4);
  // The rectangle placed at the local position, both bounds included.
  static bool ContainPositionXY(engine::Object* obj, float x, float y);
  static bool ContainPosition(engine::Object* obj, const engine::Vector3& pos);

  // Images, colours and interface state. SetImage and SetUIImage need the image component and objB.
  static engine::Image* SetImage(engine::Object* objA, engine::Object* objB, bool isNativeSize);
  static UIImage* SetUIImage(engine::Object* objA, engine::Object* objB, bool isNativeSize);
  static engine::Sprite* GetSprite(engine::Texture2D* texture);
  static engine::Sprite* GetSprite(engine::Sprite* sp) { return sp; }
  static void SetGraphicColor(engine::Object* obj, float r, float g, float b);
  // An HTML colour text; its alpha is ignored (alpha 1); a text that does not parse gives black.
  static void SetGraphicColor(engine::Object* obj, const std::string& c);
  static void SetGraphicAlpha(engine::Object* obj, float a);
  static void SetGraphicRaycastTarget(engine::Object* obj, bool raycastTarget);
  static void SetUIGrayEnabled(engine::Object* obj, bool enabled);
  static void SetUIInteractable(engine::Object* obj, bool interactable);
  // The object's canvas is required.
  static void SetSortingOrder(engine::Object* obj, int order);
  static void UpdateSortingOrder(engine::Object* obj, int value);

  // Cameras, rays and animation.
  static void SetCameraRect(engine::Object* go, float x, float y, float width, float height);
  static bool GetRayCastTransform(float screen_pos_x, float screen_pos_y, engine::Camera* main_camera,
                                  engine::Transform*& trans);
  static void WorldToScreenPoint(engine::Camera* cam, float x, float y, float z, float& pos_x, float& pos_y);
  // -1 without an animator, a controller, a clip list or a clip of that name, or for an empty name.
  static float GetAnimatorClipLength(engine::Object* obj, const std::string& clipName);
};

}  // namespace kx
