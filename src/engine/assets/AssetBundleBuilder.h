#pragma once
// Writes bundle files (engine/assets/AssetBundleFile.h): the packer and the tests build bundles with it.
//
//   engine::AssetBundleBuilder b("ui/common.bundle");
//   b.AddText("ui/strings.txt", "hello");
//   b.AddTexture("ui/coin.png", 2, 2, pixels);
//   b.AddSprite("ui/coin_sprite", "ui/coin.png", {0, 0, 2, 2});
//   std::vector<std::uint8_t> bytes = b.Build();
//
// Every Add checks what it is given (ArgumentException) so that a bundle it writes always loads:
// repeated paths (without regard to case), textures whose pixel count does not match, templates and
// scenes whose trees are not valid, data that is not a JSON object. A bundle holds assets or scenes,
// not both (InvalidOperationException). The short name defaults to the path's file name without
// its extension.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/assets/AssetBundleFile.h"
#include "engine/math/Color32.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"

namespace engine {

class AssetBundleBuilder {
 public:
  explicit AssetBundleBuilder(std::string bundleName);

  const std::string& GetBundleName() const { return m_name; }

  // Text and bytes both become TextAssets.
  AssetBundleBuilder& AddText(std::string path, std::string_view text, std::string name = {});
  AssetBundleBuilder& AddBytes(std::string path, std::span<const std::uint8_t> bytes, std::string name = {});
  AssetBundleBuilder& AddTexture(std::string path, int width, int height, std::span<const Color32> pixels,
                                 std::string name = {});
  // The texture is named by path (this bundle's or a dependency's); the pivot is normalised.
  AssetBundleBuilder& AddSprite(std::string path, std::string texturePath, const Rect& rect,
                                const Vector2& pivot = {0.5f, 0.5f}, float pixelsPerUnit = 100.0f,
                                std::string name = {});
  // A template: one object tree (engine/assets/ObjectTreeLoader.h).
  AssetBundleBuilder& AddTemplate(std::string path, std::string_view json, std::string name = {});
  // A scene: {"roots": [tree, ...]}.
  AssetBundleBuilder& AddScene(std::string path, std::string_view json, std::string name = {});
  // A data record: a JSON object, loaded as the registered data class.
  AssetBundleBuilder& AddData(std::string path, std::string_view json, std::string className = "DataAsset",
                              std::string name = {});
  // The manifest (bundle "main"): one bundle's direct dependencies. Calling it makes this a
  // manifest bundle even with an empty list.
  AssetBundleBuilder& AddManifestEntry(std::string bundle, std::vector<std::string> dependencies);

  std::size_t AssetCount() const;
  std::size_t SceneCount() const;

  std::vector<std::uint8_t> Build() const;
  // Throws IOException when the file cannot be written.
  void WriteToFile(const std::string& path) const;

 private:
  struct Item {
    std::string path;
    std::string name;
    std::string type;       // the table's "type"; empty for scenes
    std::string className;  // data only
    std::vector<std::uint8_t> payload;
  };
  AssetBundleBuilder& Add(Item item);

  std::string m_name;
  std::vector<Item> m_items;
  std::unordered_map<std::string, std::size_t> m_byLowerPath;  // lower-cased path -> index in m_items
  bool m_hasManifest = false;
  std::vector<BundleDependencies> m_manifest;
};

}  // namespace engine
