/*
 * Turns JSON text into live GameObjects in fixed stages. The text is parsed and its structure
 * checked in full first, so a structure fault throws before any object exists. A builder then
 * makes three passes: objects with their placement, components with their plain fields, and last
 * the references, which may point at anything made earlier. Faults in the content become warnings
 * and building goes on. The builder keeps pointers into the parsed document and a reference to the
 * caller's resolver, so both must outlive it. Scenes need one more step, which activates their
 * roots.
 */
#include "engine/assets/ObjectTreeLoader.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/assets/AssetType.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Exceptions.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"

namespace engine {
namespace {

using rapidjson::Value;

// ValidateNode limits nesting only after parsing is done, so the parser itself must not recurse:
// with the iterative flag, deeply nested text cannot use up the call stack.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag;
// CreateObjects applies these in this order, whatever their order in the JSON, so a node that
// gives both rotations has localEulerAngles set last.
constexpr const char* kPlacementKeys[] = {"localPosition", "localRotation", "localEulerAngles", "localScale"};

[[noreturn]] void Fail(const std::string& what) { throw FormatException(what); }

void Parse(rapidjson::Document& doc, std::string_view json) {
  doc.Parse<kParseFlags>(json.data(), json.size());
  if (doc.HasParseError()) {
    Fail(std::string("not JSON: ") + rapidjson::GetParseError_En(doc.GetParseError()) + " at " +
         std::to_string(doc.GetErrorOffset()));
  }
}

// Callers must know that `object` is a JSON object, because FindMember may not be used on other
// kinds. A missing key gives null, while a key holding JSON null gives a pointer to that null
// value. Of duplicate keys the first is found.
const Value* Member(const Value& object, const char* key) {
  auto it = object.FindMember(key);
  return it != object.MemberEnd() ? &it->value : nullptr;
}

// The length is passed along so that a string with an embedded zero character is kept whole.
std::string Str(const Value& v) { return std::string(v.GetString(), v.GetStringLength()); }

bool IsReference(const Value& v, const char* key) {
  return v.IsObject() && Member(v, key) != nullptr;
}

bool IsAnyReference(const Value& v) { return IsReference(v, "$ref") || IsReference(v, "$asset"); }

// A list of records (a non-empty array of objects): set in the reference pass, since its members
// may refer to objects of the tree.
bool IsRecordList(const Value& v) {
  // An empty array is left to PlainValue, which turns it into an empty list of numbers.
  if (!v.IsArray() || v.Empty()) return false;
  for (const Value& e : v.GetArray()) {
    // One other element is enough to say no: [{}, 1] is not a record list, and since PlainValue
    // rejects it too, the field ends in a warning.
    if (!e.IsObject()) return false;
  }
  return true;
}

// ---- validation: structure only, so that building never stops half way ----

void ValidateNode(const Value& node, const std::string& where, int depth) {
  // Roots start at depth 1, so 128 levels pass and a node on level 129 throws. The check also
  // bounds the recursion of CreateObjects, which has none of its own.
  if (depth > ObjectTreeLoader::kMaxDepth) Fail(where + ": nested deeper than " + std::to_string(ObjectTreeLoader::kMaxDepth));
  if (!node.IsObject()) Fail(where + " is not an object");
  // Throws on failure, so code after a call may rely on the kind just checked, as the loops over
  // Size() below do.
  auto expect = [&](const char* key, bool ok, const char* kind) {
    if (!ok) Fail(where + ": \"" + key + "\" must be " + kind);
  };
  if (const Value* v = Member(node, "name")) expect("name", v->IsString(), "a string");
  if (const Value* v = Member(node, "active")) expect("active", v->IsBool(), "a boolean");
  // IsInt is tested first because GetInt may only be called on an integer. Both 32 and 3.0 are
  // rejected.
  if (const Value* v = Member(node, "layer")) expect("layer", v->IsInt() && v->GetInt() >= 0 && v->GetInt() < 32, "an integer in 0..31");
  if (const Value* v = Member(node, "tag")) expect("tag", v->IsString(), "a string");
  if (const Value* comps = Member(node, "components")) {
    expect("components", comps->IsArray(), "an array");
    for (rapidjson::SizeType i = 0; i < comps->Size(); ++i) {
      const Value& c = (*comps)[i];
      // Gives a position such as "root #0/child #2 component #1", since `where` grows by one part
      // per level.
      const std::string cw = where + " component #" + std::to_string(i);
      if (!c.IsObject()) Fail(cw + " is not an object");
      const Value* cls = Member(c, "class");
      // AddComponents reads the class name without testing it again, so it depends on this check.
      if (cls == nullptr || !cls->IsString() || cls->GetStringLength() == 0) Fail(cw + ": \"class\" must be a class name");
      if (const Value* e = Member(c, "enabled"); e != nullptr && !e->IsBool()) Fail(cw + ": \"enabled\" must be a boolean");
      // The members of "fields" are not looked at here: a bad field value only costs a warning
      // during building.
      if (const Value* f = Member(c, "fields"); f != nullptr && !f->IsObject()) Fail(cw + ": \"fields\" must be an object");
    }
  }
  if (const Value* children = Member(node, "children")) {
    expect("children", children->IsArray(), "an array");
    for (rapidjson::SizeType i = 0; i < children->Size(); ++i) {
      ValidateNode((*children)[i], where + "/child #" + std::to_string(i), depth + 1);
    }
  }
}

// The result points into `doc` and is valid only as long as `doc` is. Depth is counted afresh for
// each root.
const Value& SceneRoots(const rapidjson::Document& doc) {
  if (!doc.IsObject()) Fail("a scene is not a JSON object");
  const Value* roots = Member(doc, "roots");
  if (roots == nullptr || !roots->IsArray()) Fail("a scene needs \"roots\", an array of objects");
  for (rapidjson::SizeType i = 0; i < roots->Size(); ++i) ValidateNode((*roots)[i], "root #" + std::to_string(i), 1);
  return *roots;
}

// ---- building ----

std::optional<FieldValue> PlainValue(const Value& v) {
  // JSON null is a value of its own, an empty FieldValue. The nullopt result is kept for what
  // cannot be converted: objects, and arrays holding anything but numbers.
  if (v.IsNull()) return FieldValue{};
  if (v.IsBool()) return FieldValue{v.GetBool()};
  // Integers become doubles too, so they are exact only up to 2^53.
  if (v.IsNumber()) return FieldValue{v.GetDouble()};
  if (v.IsString()) return FieldValue{Str(v)};
  if (v.IsArray()) {
    std::vector<float> numbers;
    for (const Value& e : v.GetArray()) {
      // One wrong element rejects the whole array, so that no number moves to another index: [1,
      // "a", 3] gives nullopt, not [1, 3].
      if (!e.IsNumber()) return std::nullopt;
      numbers.push_back(static_cast<float>(e.GetDouble()));
    }
    return FieldValue{std::move(numbers)};
  }
  return std::nullopt;
}

// Builds a single tree. The passes must run in their numbered order, because each leaves work for
// a later one: CreateObjects fills m_nodes for AddComponents, which fills m_refs for
// LinkReferences.
class TreeBuilder {
 public:
  TreeBuilder(const ObjectTreeLoader::AssetResolver& resolve, std::string_view context, bool isScene)
      : m_resolve(resolve), m_context(context), m_isScene(isScene) {}

  // Pass 1: objects, hierarchy, placement. Scene roots stay inactive until Finish.
  GameObject* CreateObjects(const Value& node, Transform* parent, std::string_view fallbackName = "GameObject") {
    const Value* name = Member(node, "name");
    // The fallback name reaches only the node passed in from outside; the recursive call below
    // gives none, so unnamed children become "GameObject".
    GameObject* go = GameObject::Create(name != nullptr ? Str(*name) : std::string(fallbackName));
    const Value* active = Member(node, "active");
    const bool activeSelf = active == nullptr || active->GetBool();
    if (parent != nullptr) {
      go->GetTransform()->SetParent(parent, false);
      go->SetActive(activeSelf);
    } else {
      // Done before children or components are attached, so nothing below this root is active in
      // the hierarchy during the passes. The flag the JSON asked for waits in m_topActive.
      go->SetActive(false);
      m_tops.push_back(go);
      m_topActive.push_back(activeSelf);
    }
    if (const Value* layer = Member(node, "layer")) go->SetLayer(layer->GetInt());
    if (const Value* tag = Member(node, "tag")) go->SetTag(Str(*tag));
    for (const char* key : kPlacementKeys) {
      if (const Value* v = Member(node, key)) SetField(*go->GetTransform(), key, *v, go);
    }
    // Recorded before the children are visited, so a parent gets its components before its
    // children do.
    m_nodes.push_back({go, &node});
    if (const Value* children = Member(node, "children")) {
      for (const Value& child : children->GetArray()) CreateObjects(child, go->GetTransform());
    }
    return go;
  }

  // Pass 2: components and their plain fields; references wait for pass 3.
  void AddComponents() {
    for (const auto& [go, node] : m_nodes) {
      const Value* comps = Member(*node, "components");
      if (comps == nullptr) continue;
      for (const Value& c : comps->GetArray()) {
        const std::string cls = Str(*Member(c, "class"));
        Component* component = nullptr;
        // The node already has a transform, so naming it here sets fields on that one instead of
        // adding another.
        if (cls == go->GetTransform()->GetClassName() || cls == "Transform") {
          component = go->GetTransform();
        } else if (ComponentRegistry::IsRegistered(cls)) {
          component = go->AddComponent(cls);
        }
        // A null from AddComponent is handled like an unregistered class: its fields are skipped
        // and the next component is tried.
        if (component == nullptr) {
          Warn("unknown component class '" + cls + "' on '" + go->GetName() + "'");
          continue;
        }
        // Adding a Transform subclass replaces the transform: later placement goes to the new one.
        if (const Value* e = Member(c, "enabled"); e != nullptr && !e->GetBool() && component != go->GetTransform()) {
          component->SetEnabled(false);
        }
        const Value* fields = Member(c, "fields");
        if (fields == nullptr) continue;
        for (auto it = fields->MemberBegin(); it != fields->MemberEnd(); ++it) {
          const std::string key = Str(it->name);
          // For {"m_pivot": {"$ref": "Body/Arm"}, "m_speed": 2.5}, m_speed is set now and m_pivot
          // only in pass 3, although it comes first in the JSON.
          if (IsAnyReference(it->value) || IsRecordList(it->value)) {
            // Setters that run before pass 3 may destroy this component or its object. It is
            // therefore held through a Ref that can be asked later, and the owner's name is copied
            // for the warnings.
            m_refs.push_back({Ref<Component>(component), key, &it->value, go->GetName()});
          } else {
            SetField(*component, key, it->value, go);
          }
        }
      }
    }
  }

  // Pass 3: references, now that every object and component of the tree exists.
  void LinkReferences() {
    for (const PendingRef& ref : m_refs) {
      Component* component = ref.component.Get();
      if (component == nullptr) continue;  // destroyed by another component's setter
      // Record lists are the only arrays put in m_refs, so being an array is enough to tell them
      // from a single reference.
      if (ref.value->IsArray()) {
        Assign(*component, ref.field, FieldValue{Records(*component, ref)}, ref.owner);
        continue;
      }
      Object* target = Resolve(*component, ref, *ref.value, ref.field);
      // Without a target the field is not assigned at all and keeps the value it has.
      if (target != nullptr) Assign(*component, ref.field, FieldValue{target}, ref.owner);
    }
  }

  void ActivateTops() {
    for (std::size_t i = 0; i < m_tops.size(); ++i) {
      // Activating one root may run component code that destroys a later one, so each is tested
      // just before its turn.
      if (m_topActive[i] && Object::IsAlive(m_tops[i])) m_tops[i]->SetActive(true);
    }
  }

  // A template's root: the top that "$ref" paths start from.
  void AddTop(GameObject* go) {
    m_tops.push_back(go);
    // The flag keeps the two lists the same length; BuildTemplate does not call ActivateTops.
    m_topActive.push_back(true);
  }
  const std::vector<GameObject*>& Tops() const { return m_tops; }

 private:
  // A field set aside by AddComponents. `value` points into the parsed document, and `owner` is
  // the object's name, used only in warnings.
  struct PendingRef {
    Ref<Component> component;
    std::string field;
    const Value* value;
    std::string owner;
  };

  // The target of a "$ref" or "$asset" value; null (warned) when there is none. `what` names the
  // field, or the record member, in the warnings.
  Object* Resolve(const Component& component, const PendingRef& ref, const Value& value, const std::string& what) {
    Object* target = nullptr;
    std::string missing;
    // If a value has both keys, "$ref" wins and "$asset" is ignored.
    if (const Value* path = Member(value, "$ref")) {
      target = path->IsString() ? FindInTree(Str(*path), Member(value, "component")) : nullptr;
      if (target == nullptr) missing = "no object '" + (path->IsString() ? Str(*path) : std::string("?")) + "' in the tree";
    } else {
      // Cannot be null: callers pass only values accepted by IsAnyReference, so without "$ref"
      // there must be an "$asset".
      const Value* assetPath = Member(value, "$asset");
      // A missing type, or one that is not a string, means any type. An unknown type name is
      // warned about and then treated the same way, so the asset may still be found.
      std::optional<AssetType> type = AssetType::Any();
      if (const Value* t = Member(value, "type"); t != nullptr && t->IsString()) {
        type = AssetType::ByName(Str(*t));
        if (!type) {
          Warn("unknown asset type '" + Str(*t) + "' for field '" + what + "' on '" + ref.owner + "'");
          type = AssetType::Any();
        }
      }
      // An empty resolver counts as finding nothing, because calling an empty std::function would
      // throw.
      target = assetPath->IsString() && m_resolve ? m_resolve(Str(*assetPath), *type) : nullptr;
      if (target == nullptr) missing = "no asset '" + (assetPath->IsString() ? Str(*assetPath) : std::string("?")) + "'";
    }
    if (target == nullptr) {
      Warn("field '" + what + "' of " + std::string(component.GetClassName()) + " on '" + ref.owner + "': " + missing);
    }
    return target;
  }

  // A list of records: plain members as they are, references resolved (an unresolved one stays
  // null, warned), anything else left out with a warning.
  FieldRecords Records(const Component& component, const PendingRef& ref) {
    FieldRecords records;
    const auto& items = ref.value->GetArray();
    for (rapidjson::SizeType i = 0; i < items.Size(); ++i) {
      // Each element gets a record, even {} or one whose members are all left out, so record
      // indices match those of the JSON array.
      FieldRecordItem& record = records.emplace_back();
      for (auto it = items[i].MemberBegin(); it != items[i].MemberEnd(); ++it) {
        const std::string key = Str(it->name);
        // Names the member in warnings, for example "m_slots[1].icon".
        const std::string what = ref.field + "[" + std::to_string(i) + "]." + key;
        if (IsAnyReference(it->value)) {
          record.members.emplace_back(key, Resolve(component, ref, it->value, what));
          continue;
        }
        // Records do not nest: a member that is itself a list of records gives nullopt here and is
        // left out.
        std::optional<FieldValue> plain = PlainValue(it->value);
        if (!plain) {
          Warn("field '" + what + "' of " + std::string(component.GetClassName()) + " on '" + ref.owner +
               "': unsupported JSON value");
          continue;
        }
        record.members.emplace_back(key, std::visit([](auto&& v) { return ToItem(std::move(v)); }, std::move(*plain)));
      }
    }
    return records;
  }

  template <class V>
  static FieldItem ToItem(V&& v) {
    // std::visit needs a call that compiles for every alternative of FieldValue, so records need a
    // branch even though Records never passes one.
    if constexpr (std::is_same_v<std::decay_t<V>, FieldRecords>) {
      return FieldItem{};  // PlainValue makes none
    } else {
      return FieldItem(std::forward<V>(v));
    }
  }

  Object* FindInTree(const std::string& path, const Value* componentClass) const {
    GameObject* go = nullptr;
    if (!m_isScene) {
      if (m_tops.empty()) return nullptr;
      Transform* root = m_tops.front()->GetTransform();
      Transform* t = path.empty() ? root : root->Find(path);
      go = t != nullptr ? t->GetGameObject() : nullptr;
    } else {
      const std::size_t slash = path.find('/');
      // For "Level/Door/Handle" this is "Level", and "Door/Handle" is looked up below it. Without
      // a slash the whole path is the root's name.
      const std::string first = path.substr(0, slash);
      // Roots may share a name, so the search goes on past a root that matches but lacks the rest
      // of the path; the first full match wins.
      for (GameObject* top : m_tops) {
        if (!Object::IsAlive(top) || top->GetName() != first) continue;
        Transform* t = slash == std::string::npos ? top->GetTransform() : top->GetTransform()->Find(path.substr(slash + 1));
        if (t != nullptr) {
          go = t->GetGameObject();
          break;
        }
      }
    }
    if (go == nullptr) return nullptr;
    if (componentClass == nullptr) return go;
    if (!componentClass->IsString()) return nullptr;
    const std::string cls = Str(*componentClass);
    // Gives the transform the object has now, which may be of a subclass with another class name.
    if (cls == "Transform") return go->GetTransform();
    return go->GetComponent(cls);
  }

  void SetField(Component& component, const std::string& key, const Value& v, const GameObject* owner) {
    std::optional<FieldValue> value = PlainValue(v);
    if (!value) {
      Warn("field '" + key + "' of " + std::string(component.GetClassName()) + " on '" + owner->GetName() +
           "': unsupported JSON value");
      return;
    }
    Assign(component, key, *value, owner->GetName());
  }

  void Assign(Component& component, const std::string& key, const FieldValue& value, const std::string& owner) {
    // An ArgumentException, such as a setter may throw for a value it refuses, costs only this
    // field. Exceptions of other types leave the build.
    try {
      if (!ComponentRegistry::SetField(component, key, value)) {
        Warn("unknown field '" + key + "' of " + std::string(component.GetClassName()) + " on '" + owner + "'");
      }
    } catch (const ArgumentException& e) {
      Warn("field '" + key + "' of " + std::string(component.GetClassName()) + " on '" + owner + "': " + e.what());
    }
  }

  void Warn(const std::string& what) const { Log::Warning(m_context + ": " + what); }

  const ObjectTreeLoader::AssetResolver& m_resolve;
  std::string m_context;
  bool m_isScene;
  std::vector<GameObject*> m_tops;
  // Runs parallel to m_tops: the same index means the same root.
  std::vector<bool> m_topActive;
  std::vector<std::pair<GameObject*, const Value*>> m_nodes;  // pre-order
  std::vector<PendingRef> m_refs;
};

}  // namespace

void ObjectTreeLoader::ValidateTemplate(std::string_view json) {
  rapidjson::Document doc;
  Parse(doc, json);
  ValidateNode(doc, "root", 1);
}

void ObjectTreeLoader::ValidateScene(std::string_view json) {
  rapidjson::Document doc;
  Parse(doc, json);
  SceneRoots(doc);
}

GameObject* ObjectTreeLoader::BuildTemplate(std::string_view json, Transform* holder, const AssetResolver& resolve,
                                            std::string_view context, std::string_view rootName) {
  rapidjson::Document doc;
  Parse(doc, json);
  ValidateNode(doc, "root", 1);
  // Declared after `doc`, so it is destroyed first and its pointers into the document never
  // dangle.
  TreeBuilder builder(resolve, context, false);
  GameObject* root = builder.CreateObjects(doc, holder, rootName);
  builder.AddTop(root);  // a child of the holder, so CreateObjects already set its own active flag
  builder.AddComponents();
  builder.LinkReferences();
  return root;
}

std::vector<GameObject*> ObjectTreeLoader::BuildScene(std::string_view json, const AssetResolver& resolve,
                                                      std::string_view context) {
  rapidjson::Document doc;
  Parse(doc, json);
  const Value& roots = SceneRoots(doc);
  TreeBuilder builder(resolve, context, true);
  // The null parent is what makes these nodes roots: CreateObjects then switches them off and
  // lists them.
  for (const Value& node : roots.GetArray()) builder.CreateObjects(node, nullptr);
  builder.AddComponents();
  builder.LinkReferences();
  builder.ActivateTops();
  std::vector<GameObject*> out;
  // Roots destroyed by component code during the build or the activation are left out, so the
  // result can be shorter than "roots".
  for (GameObject* go : builder.Tops()) {
    if (Object::IsAlive(go)) out.push_back(go);
  }
  return out;
}

}  // namespace engine
