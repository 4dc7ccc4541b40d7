/*
 * Keeps a process-wide map from name to a factory and the object it last made. Load runs the
 * factory when no live object is held, names the result after the resource and then checks it
 * against the requested type. AddData builds on Add by wrapping a data record in a factory.
 */
#include "engine/assets/BuiltinResources.h"

#include <map>
#include <memory>
#include <utility>

#include "engine/assets/DataAsset.h"
#include "engine/core/Ref.h"

namespace engine {

namespace {

struct Resource {
  BuiltinResources::Factory factory;
  Ref<Object> loaded;
};

std::map<std::string, Resource, std::less<>>& Resources() {
  static std::map<std::string, Resource, std::less<>> resources;
  return resources;
}

}  // namespace

void BuiltinResources::Add(std::string name, Factory factory) {
  // Replacing also empties `loaded`, so the next Load runs the new factory.
  Resources().insert_or_assign(std::move(name), Resource{std::move(factory), {}});
}

void BuiltinResources::AddData(std::string name, std::string className, std::string json) {
  Add(std::move(name), [className = std::move(className), json = std::move(json)]() -> Object* {
    // The class is looked up when the factory runs, so it may be registered after AddData.
    std::unique_ptr<DataAsset> asset = DataAsset::Create(className);
    if (!asset) return nullptr;
    asset->SetJson(json);
    // Awake may read the record, so the JSON has to be set first.
    asset->RunAwake();
    return Object::Adopt(std::move(asset));
  });
}

void BuiltinResources::Remove(std::string_view name) {
  auto& resources = Resources();
  if (auto it = resources.find(name); it != resources.end()) resources.erase(it);
}

bool BuiltinResources::Contains(std::string_view name) { return Resources().find(name) != Resources().end(); }

void BuiltinResources::Clear() { Resources().clear(); }

Object* BuiltinResources::Load(std::string_view name, const AssetType& type) {
  auto& resources = Resources();
  auto it = resources.find(name);
  if (it == resources.end()) return nullptr;
  Resource& resource = it->second;
  if (!resource.loaded && resource.factory) {
    Object* created = resource.factory();
    if (created != nullptr) created->SetName(std::string(name));
    resource.loaded = created;
  }
  Object* object = resource.loaded.Get();
  // The check follows creation: a Load with the wrong type returns null but still leaves the
  // object cached for later calls.
  return type.Accepts(object) ? object : nullptr;
}

}  // namespace engine
