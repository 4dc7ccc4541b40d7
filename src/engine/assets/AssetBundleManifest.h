#pragma once
// The dependency lists of every bundle, as the manifest bundle "main" carries them. Loaded from that
// bundle as its asset "AssetBundleManifest".

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

class AssetBundleManifest : public Object {
 public:
  static constexpr std::string_view StaticClassName = "AssetBundleManifest";
  // The name of the manifest asset inside "main".
  static constexpr std::string_view AssetName = "AssetBundleManifest";

  AssetBundleManifest() = default;
  // Bundle name -> its direct dependencies, in the packer's order.
  explicit AssetBundleManifest(std::vector<std::pair<std::string, std::vector<std::string>>> bundles);

  std::vector<std::string> GetAllAssetBundles() const;
  // Empty for a bundle the manifest does not know.
  std::vector<std::string> GetDirectDependencies(std::string_view bundle) const;
  // The whole tree under the bundle, flattened depth-first with each dependency after its own
  // dependencies (so loading in this order meets dependencies first), each name once, the bundle
  // itself never. A cycle is cut where it closes.
  std::vector<std::string> GetAllDependencies(std::string_view bundle) const;

 private:
  const std::vector<std::string>* Find(std::string_view bundle) const;

  std::vector<std::pair<std::string, std::vector<std::string>>> m_bundles;
  std::map<std::string, std::size_t, std::less<>> m_index;  // name -> position in m_bundles
};

}  // namespace engine
