/*
 * Holds one table, shared by the whole program, from type name to the methods, properties and
 * fields registered under it, and answers lookups by name along the chain of base names. The
 * registration functions create a type's entry on first mention, so types can be registered in any
 * order and a base can be named before it has an entry. TypeNameOf turns an object into a name
 * from which such a lookup can start.
 */
#include "ui/EventDelegateRegistry.h"

#include "engine/core/GameObject.h"

namespace kx {

namespace {

// The base is kept as a name and resolved anew on each walk. std::less<> lets the maps be searched
// with a string_view without building a string.
struct TypeEntry {
  std::string base;
  std::map<std::string, EventDelegateRegistry::MethodEntry, std::less<>> methods;
  std::map<std::string, EventDelegateRegistry::MemberEntry, std::less<>> properties;
  std::map<std::string, EventDelegateRegistry::MemberEntry, std::less<>> fields;
};

// Built on first use, so registrations made during static initialisation find a constructed table.
std::map<std::string, TypeEntry, std::less<>>& Types() {
  static std::map<std::string, TypeEntry, std::less<>> types;
  return types;
}

// Walks the type and its bases; a chain that loops back is cut where it repeats.
template <class R, class F>
const R* Walk(std::string_view typeName, F&& pick) {
  // Entries are compared by address, which works because map nodes do not move on insertion. With
  // A based on B and B on A, the walk tries A and B, meets A again and gives null. Otherwise it
  // ends at a base name without an entry.
  std::vector<const TypeEntry*> seen;
  auto& types = Types();
  for (auto it = types.find(typeName); it != types.end(); it = types.find(it->second.base)) {
    for (const TypeEntry* s : seen)
      if (s == &it->second) return nullptr;
    seen.push_back(&it->second);
    if (const R* found = pick(it->second)) return found;
  }
  return nullptr;
}

}  // namespace

void EventDelegateRegistry::SetBase(const std::string& typeName, const std::string& baseName) {
  TypeEntry& entry = Types()[typeName];
  // An empty base never erases a known one, so extending a type without repeating its base keeps
  // the chain intact; a non-empty one replaces it.
  if (!baseName.empty() || entry.base.empty()) entry.base = baseName;
}

void EventDelegateRegistry::AddMethod(const std::string& typeName, MethodEntry entry) {
  // Copied first because the entry that owns the name is moved in the same call. A second method
  // of the same name replaces the first, so overloads cannot coexist on one type.
  std::string name = entry.name;
  Types()[typeName].methods.insert_or_assign(std::move(name), std::move(entry));
}

void EventDelegateRegistry::AddMember(const std::string& typeName, std::string name, MemberEntry entry) {
  TypeEntry& type = Types()[typeName];
  (entry.isProperty ? type.properties : type.fields).insert_or_assign(std::move(name), std::move(entry));
}

const EventDelegateRegistry::MethodEntry* EventDelegateRegistry::FindMethod(std::string_view typeName,
                                                                          std::string_view methodName) {
  // The nearest type wins by name alone; parameter types play no part in the choice.
  return Walk<MethodEntry>(typeName, [&](const TypeEntry& type) -> const MethodEntry* {
    auto it = type.methods.find(methodName);
    return it == type.methods.end() ? nullptr : &it->second;
  });
}

const EventDelegateRegistry::MemberEntry* EventDelegateRegistry::FindMember(std::string_view typeName,
                                                                          std::string_view memberName) {
  // A property anywhere up the chain wins over a field.
  if (const auto* property = Walk<MemberEntry>(typeName, [&](const TypeEntry& type) -> const MemberEntry* {
        auto it = type.properties.find(memberName);
        return it == type.properties.end() ? nullptr : &it->second;
      }))
    return property;
  // Reached only when no type on the chain has such a property; this second walk starts again at
  // typeName, so the nearest field wins.
  return Walk<MemberEntry>(typeName, [&](const TypeEntry& type) -> const MemberEntry* {
    auto it = type.fields.find(memberName);
    return it == type.fields.end() ? nullptr : &it->second;
  });
}

std::string EventDelegateRegistry::TypeNameOf(const engine::Object* object) {
  if (object == nullptr) return {};
  if (const auto* component = dynamic_cast<const engine::Component*>(object))
    return std::string(component->GetClassName());
  if (dynamic_cast<const engine::GameObject*>(object) != nullptr) return "GameObject";
  return "Object";
}

}  // namespace kx
