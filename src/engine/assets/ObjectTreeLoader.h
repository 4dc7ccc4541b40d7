#pragma once
// Builds GameObject hierarchies from the JSON object trees of bundle templates and scenes. Used by
// AssetBundle (and by the packer to check content before it is packed).
//
// A node:
//   {"name": "Hero", "active": true, "layer": 0, "tag": "Player",
//    "localPosition": [0, 1, 0], "localEulerAngles": [0, 90, 0], "localScale": [1, 1, 1],
//    "components": [{"class": "Spinner", "enabled": true,
//                    "fields": {"m_speed": 2.5,
//                               "m_pivot": {"$ref": "Body/Arm", "component": "Transform"},
//                               "m_icon": {"$asset": "ui/icons/coin", "type": "Sprite"}}}],
//    "children": [ ...nodes... ]}
// Every key is optional ("name" defaults to "GameObject", for a template's root to the template's
// short name; "localRotation" takes [x, y, z, w]).
// Components are created by class name through the ComponentRegistry and their fields set through
// its setters; "Transform" names the node's own transform. Field values: null, booleans, numbers,
// strings, arrays of numbers (vectors, quaternions, colours), and two kinds of object reference:
//   {"$ref": path, "component": class}  an object of the same tree. In a template the path is
//        relative to the template's root ("" is the root itself); in a scene its first part is a
//        root's name. Without "component" the reference is the GameObject.
//   {"$asset": path, "type": name}      an asset, looked up by the caller's resolver (the bundle's
//        own assets, then the other loaded bundles: dependencies are loaded first).
// A scene is {"roots": [node, ...]}.
//
// Structure faults (not JSON, a node or component that is not an object, a component without a
// class, wrong kinds for name/active/layer/tag/children/components/fields, nesting deeper than 128)
// fail the whole tree before anything is created. Content faults (an unknown class or field, a value
// that does not fit its field, a reference that finds nothing) are logged as warnings naming the
// tree, and the rest is built.
//
// Components are added while their objects are inactive in the hierarchy and every field is set
// before any of them awakes: a template's objects live under an inactive holder and never awake
// themselves (their clones do); a scene's roots are activated once the whole scene is linked.

#include <functional>
#include <string_view>
#include <vector>

namespace engine {

class AssetType;
class GameObject;
class Object;
class Transform;

class ObjectTreeLoader {
 public:
  static constexpr int kMaxDepth = 128;

  // Finds the asset of a {"$asset": ...} reference; null when there is none.
  using AssetResolver = std::function<Object*(std::string_view path, const AssetType& type)>;

  // Throw FormatException for structure faults.
  static void ValidateTemplate(std::string_view json);
  static void ValidateScene(std::string_view json);

  // The template's root, made a child of `holder` (keep the holder inactive). `context` names the
  // tree in warnings; `rootName` is the root's name when the tree gives none. Throws FormatException
  // (nothing created) for structure faults.
  static GameObject* BuildTemplate(std::string_view json, Transform* holder, const AssetResolver& resolve,
                                   std::string_view context, std::string_view rootName = "GameObject");
  // The scene's roots, created in the scene being built (or the active scene).
  static std::vector<GameObject*> BuildScene(std::string_view json, const AssetResolver& resolve,
                                             std::string_view context);
};

}  // namespace engine
