#pragma once
// A data record asset: the JSON text of one record, read through a field table, plus the asset
// references that the record names. Classes derived from it (declared with KX_DATA_ASSET and
// registered with RegisterClass) are created by bundles by their class name:
//
//   class Reward : public engine::DataAsset {
//     KX_DATA_ASSET(Reward, engine::DataAsset)
//    protected:
//     void Awake() override { m_icon = dynamic_cast<engine::Sprite*>(GetReference("icon")); }
//   };
//   engine::DataAsset::RegisterClass<Reward>();
//
// In the record a top-level value {"$asset": "path"} (optionally with "type") is an asset reference;
// the loading bundle resolves it (its own assets first, then the other loaded bundles) before Awake.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/FieldTable.h"
#include "engine/core/JsonUtility.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace engine {

class DataAsset : public Object {
 public:
  static constexpr std::string_view StaticClassName = "DataAsset";
  virtual std::string_view GetClassName() const { return StaticClassName; }

  const std::string& GetJson() const { return m_json; }
  void SetJson(std::string json) { m_json = std::move(json); }

  // The record read from the JSON (JsonUtility's forgiving rules; ArgumentException for bad text).
  template <FieldRecord T>
  T Get(NameMatch match = NameMatch::Exact) const {
    return JsonUtility::FromJson<T>(m_json, match);
  }
  template <FieldRecord T>
  void Overwrite(T& record, NameMatch match = NameMatch::Exact) const {
    JsonUtility::FromJsonOverwrite(m_json, record, match);
  }

  // The asset a top-level key referred to; null when there was none, it was not found, or it has
  // been destroyed since.
  Object* GetReference(std::string_view key) const;
  void SetReference(std::string key, Object* target);
  std::vector<std::string> GetReferenceKeys() const;

  // An instance owned by the object table, with Awake run.
  template <class T>
  static T* CreateInstance() {
    static_assert(std::is_base_of_v<DataAsset, T>);
    T* asset = Object::New<T>();
    static_cast<DataAsset*>(asset)->Awake();
    return asset;
  }
  // By registered class name; null when unknown. Awake is not run: the caller fills the record
  // first and then calls RunAwake.
  static std::unique_ptr<DataAsset> Create(std::string_view className);
  void RunAwake() { Awake(); }

  // Registers T under T::StaticClassName (again: replaces). DataAsset itself is always known.
  template <class T>
  static void RegisterClass() {
    static_assert(std::is_base_of_v<DataAsset, T> && std::is_default_constructible_v<T>);
    std::vector<std::string> chain;
    AppendChain<T>(chain);
    RegisterClass(Class{std::string(T::StaticClassName),
                        [] { return std::unique_ptr<DataAsset>(std::make_unique<T>()); }, std::move(chain),
                        [](const Object* o) { return dynamic_cast<const T*>(o) != nullptr; }});
  }
  static bool IsRegistered(std::string_view className);
  // The class and its bases up to DataAsset ("Priority1Asset", "PriorityAssetBase", "DataAsset");
  // just the name itself for an unknown class.
  static std::vector<std::string> ClassChain(std::string_view className);
  // A registered class: its factory, its class chain and a check that an object is one of it.
  struct Class {
    std::string name;
    std::function<std::unique_ptr<DataAsset>()> factory;
    std::vector<std::string> chain;
    bool (*isA)(const Object*) = nullptr;
  };
  static const Class* FindClass(std::string_view className);  // null when unknown

 protected:
  // After creation; for loaded assets after the JSON and the references are set.
  virtual void Awake() {}

 private:
  template <class T>
  static void AppendChain(std::vector<std::string>& chain) {
    chain.emplace_back(T::StaticClassName);
    if constexpr (!std::is_same_v<T, DataAsset>) AppendChain<typename T::DataAssetBase>(chain);
  }
  static void RegisterClass(Class cls);

  std::string m_json = "{}";
  std::map<std::string, Ref<Object>, std::less<>> m_references;
};

}  // namespace engine

// Inside every class derived (directly or not) from DataAsset. Leaves access public.
#define KX_DATA_ASSET(ClassName, BaseName)                                       \
 public:                                                                         \
  using DataAssetBase = BaseName;                                                \
  static constexpr std::string_view StaticClassName = #ClassName;                \
  std::string_view GetClassName() const override { return StaticClassName; }
