#pragma once
// Resources built into the application rather than shipped in bundles, found by name. The app
// registers each one (a factory, or a data record's class and JSON); the first load creates it and
// later loads return the same object until it is destroyed, when the next load creates it again.
// Main thread only.

#include <functional>
#include <string>
#include <string_view>

#include "engine/assets/AssetType.h"
#include "engine/core/Object.h"

namespace engine {

class BuiltinResources {
 public:
  using Factory = std::function<Object*()>;  // an object owned by the object table

  // Adds or replaces the resource of that name (a live object of the old one is kept as it is).
  static void Add(std::string name, Factory factory);
  // A data record of a registered data class, read from the JSON text (Awake run).
  static void AddData(std::string name, std::string className, std::string json);
  static void Remove(std::string_view name);
  static bool Contains(std::string_view name);
  static void Clear();

  // The resource of that name when it is of the type; null when unknown, of another type, or when
  // its factory gives nothing.
  static Object* Load(std::string_view name, const AssetType& type);
  template <class T>
  static T* Load(std::string_view name) {
    return static_cast<T*>(Load(name, AssetType::Of<T>()));
  }
};

}  // namespace engine
