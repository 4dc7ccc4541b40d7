/*
 * Keeps the registry of data classes by name and each asset's references by key. Create,
 * IsRegistered and ClassChain all go through FindClass, so they agree on which names are known.
 */
#include "engine/assets/DataAsset.h"

namespace engine {
namespace {

using ClassMap = std::map<std::string, DataAsset::Class, std::less<>>;

ClassMap& Classes() {
  // Never destroyed: registrations from other files' statics may outlive this file's.
  static ClassMap* classes = [] {
    // Seeding the base class inside the initialiser makes it known before any lookup or
    // registration can see the map.
    auto* map = new ClassMap;
    (*map)["DataAsset"] = DataAsset::Class{"DataAsset", [] { return std::make_unique<DataAsset>(); },
                                           {"DataAsset"},
                                           [](const Object* o) { return dynamic_cast<const DataAsset*>(o) != nullptr; }};
    return map;
  }();
  return *classes;
}

}  // namespace

Object* DataAsset::GetReference(std::string_view key) const {
  auto it = m_references.find(key);
  return it != m_references.end() ? it->second.Get() : nullptr;
}

void DataAsset::SetReference(std::string key, Object* target) { m_references[std::move(key)] = target; }

std::vector<std::string> DataAsset::GetReferenceKeys() const {
  std::vector<std::string> keys;
  // Keys come out in sorted order and include those whose target is null or gone.
  for (const auto& [key, ref] : m_references) keys.push_back(key);
  return keys;
}

std::unique_ptr<DataAsset> DataAsset::Create(std::string_view className) {
  const Class* cls = FindClass(className);
  return cls != nullptr ? cls->factory() : nullptr;
}

bool DataAsset::IsRegistered(std::string_view className) { return FindClass(className) != nullptr; }

std::vector<std::string> DataAsset::ClassChain(std::string_view className) {
  const Class* cls = FindClass(className);
  // An unknown class still yields its own name, so the chain is never empty and matches only that
  // exact name.
  return cls != nullptr ? cls->chain : std::vector<std::string>{std::string(className)};
}

const DataAsset::Class* DataAsset::FindClass(std::string_view className) {
  const ClassMap& classes = Classes();
  auto it = classes.find(className);
  // The pointer stays valid as other classes are added, but registering the same name again
  // overwrites what it points to.
  return it != classes.end() ? &it->second : nullptr;
}

void DataAsset::RegisterClass(Class cls) {
  // A copy, because moving the name out of `cls` would store a Class with an empty name.
  std::string name = cls.name;
  Classes()[std::move(name)] = std::move(cls);
}

}  // namespace engine
