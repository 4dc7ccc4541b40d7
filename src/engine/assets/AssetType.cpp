/*
 * Builds a type filter from a name and decides from an entry's kind and class whether loading it
 * could yield that type.
 */
#include "engine/assets/AssetType.h"

#include <algorithm>

namespace engine {

std::optional<AssetType> AssetType::ByName(std::string_view name) {
  if (name == "Object") return Of<Object>();
  if (name == "TextAsset") return Of<TextAsset>();
  if (name == "Texture2D") return Of<Texture2D>();
  if (name == "Sprite") return Of<Sprite>();
  if (name == "GameObject") return Of<GameObject>();
  if (name == "DataAsset") return Of<DataAsset>();
  if (name == "AssetBundleManifest") return Of<AssetBundleManifest>();
  const DataAsset::Class* cls = DataAsset::FindClass(name);
  if (cls == nullptr) return std::nullopt;
  AssetType t;
  t.m_name = cls->name;
  t.m_accepts = cls->isA;
  // Only the Data bit is set, so MayBe turns down other kinds before looking at classes.
  t.m_kinds = 1u << static_cast<unsigned>(BundleAssetKind::Data);
  t.m_dataClass = cls->name;
  return t;
}

bool AssetType::MayBe(BundleAssetKind kind, std::string_view className) const {
  if ((m_kinds & (1u << static_cast<unsigned>(kind))) == 0) return false;
  // An empty m_dataClass means no particular data class was asked for, so the kind alone decides.
  if (kind != BundleAssetKind::Data || m_dataClass.empty()) return true;
  // An entry of a derived class passes when its base is asked for; a base entry fails when the
  // derived class is asked for.
  const std::vector<std::string> chain = DataAsset::ClassChain(className);
  return std::find(chain.begin(), chain.end(), m_dataClass) != chain.end();
}

}  // namespace engine
