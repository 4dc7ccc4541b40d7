#pragma once
// The type a bundle load asks for: AssetType::Of<Sprite>(), Of<Object>() for any asset, or a type
// by name ("TextAsset", a registered data class) for callers that only have a name. Bundles use it
// twice: to skip entries that cannot be of the type without loading them (so a load of one data
// class never creates assets of a sibling class), and to check what they loaded.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "engine/assets/AssetBundleFile.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/DataAsset.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/render/Sprite.h"
#include "engine/assets/TextAsset.h"
#include "engine/render/Texture2D.h"

namespace engine {

class AssetType {
 public:
  template <class T>
  static AssetType Of() {
    static_assert(std::is_base_of_v<Object, T>);
    AssetType t;
    t.m_accepts = [](const Object* o) { return dynamic_cast<const T*>(o) != nullptr; };
    t.m_kinds = KindBit<T, TextAsset>(BundleAssetKind::Text) | KindBit<T, Texture2D>(BundleAssetKind::Texture) |
                KindBit<T, Sprite>(BundleAssetKind::Sprite) | KindBit<T, GameObject>(BundleAssetKind::Template) |
                KindBit<T, DataAsset>(BundleAssetKind::Data) |
                KindBit<T, AssetBundleManifest>(BundleAssetKind::Manifest);
    if constexpr (std::is_base_of_v<DataAsset, T> && !std::is_same_v<DataAsset, T>) {
      t.m_dataClass = std::string(T::StaticClassName);
    }
    if constexpr (requires { T::StaticClassName; }) {
      t.m_name = std::string(T::StaticClassName);
    } else if constexpr (std::is_same_v<T, GameObject>) {
      t.m_name = "GameObject";
    } else if constexpr (std::is_same_v<T, Object>) {
      t.m_name = "Object";
    } else {
      t.m_name = typeid(T).name();
    }
    return t;
  }
  static AssetType Any() { return Of<Object>(); }
  // "Object", the asset classes ("TextAsset", "Texture2D", "Sprite", "GameObject", "DataAsset",
  // "AssetBundleManifest") and registered data classes; none for other names.
  static std::optional<AssetType> ByName(std::string_view name);

  const std::string& Name() const { return m_name; }
  bool Accepts(const Object* o) const { return o != nullptr && m_accepts(o); }
  // Whether an entry of this kind (and, for data, this class) can load as the type.
  bool MayBe(BundleAssetKind kind, std::string_view className) const;

 private:
  AssetType() = default;

  // An entry of kind K (loading as class C) can be a T when C is a T or T is a more derived C.
  template <class T, class C>
  static constexpr std::uint32_t KindBit(BundleAssetKind kind) {
    return std::is_base_of_v<T, C> || std::is_base_of_v<C, T> ? 1u << static_cast<unsigned>(kind) : 0u;
  }

  std::string m_name;
  bool (*m_accepts)(const Object*) = nullptr;
  std::uint32_t m_kinds = 0;
  std::string m_dataClass;  // a data class more derived than DataAsset: entries must have it in their chain
};

}  // namespace engine
