#pragma once
// The packer's manifest: which files go into which bundle, of what kind, and what each bundle depends
// on. It is a JSON file in the content folder (bundles.json by default; // comments allowed):
//
//   {"package": "main.zip", "deflate": false,
//    "bundles": [
//      {"name": "code_lua.bundle", "folder": "lua", "exclude": ["*.md"]},
//      {"name": "ui.bundle", "folder": "ui", "dependencies": ["config.bundle"],
//       "files": [{"file": "ui/gold.data.json", "class": "Reward"}]},
//      {"perFile": true, "files": ["assets/framework/lua/kx/init.txt"]}]}
//
// "folder" takes every file below it (hidden files and "exclude" matches left out, sorted by path);
// "files" lists files, each a path or an object that sets the file's "kind", asset "path", short
// "name" or data "class" (a listed file that the folder also found keeps one place and takes the
// listed options). "perFile" makes one bundle per file instead, named by the file's asset path.
// Paths are relative to the content folder, with '/' between folders. Kinds come from the file name
// unless given (KindOf).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kxpack {

enum class AssetKind { Auto, Text, Bytes, Texture, Sprite, Template, Scene, Data, Map };

struct PackFile {
  std::string file;  // relative to the content folder
  AssetKind kind = AssetKind::Auto;
  std::string path;       // the asset path; empty: DefaultAssetPath(file, kind)
  std::string name;       // the short name; empty: the bundle format's default
  std::string className;  // data records; empty: "DataAsset"
};

struct PackBundle {
  std::string name;  // empty only with perFile
  std::string folder;
  std::vector<std::string> exclude;  // fnmatch patterns, matched against the path and the file name
  std::vector<PackFile> files;
  std::vector<std::string> dependencies;
  bool perFile = false;
};

struct PackManifest {
  static constexpr const char* DefaultFileName = "bundles.json";
  static constexpr const char* ManifestBundleName = "main";

  std::string package = "main.zip";
  bool deflate = false;
  std::vector<PackBundle> bundles;

  // Throws engine::FormatException naming `source` and what is wrong.
  static PackManifest Parse(std::string_view json, const std::string& source);
  // Throws engine::IOException when the file cannot be read, FormatException as Parse.
  static PackManifest Load(const std::filesystem::path& file);

  // By the file name, without regard to case: *.template.json, *.scene.json, *.data.json,
  // *.sprite.json; *.texture.json textures drawn from a description (ContentPacker.h); *.map.txt
  // and *.map.png grid maps (MapArt.h, packed as map bytes); .png .jpg .jpeg .tga .bmp textures; .lua .txt .xml .json .csv text; .bytes .bin .pb
  // bytes; Auto for anything else.
  static AssetKind KindOf(std::string_view fileName);
  // *.texture.json (any case): a texture described in JSON rather than an image file.
  static bool IsTextureDescription(std::string_view fileName);
  // "text", "bytes", "texture", "sprite", "template", "scene", "data", "map"; none for other names.
  static std::optional<AssetKind> KindByName(std::string_view name);
  static std::string_view KindName(AssetKind kind);
  // The file's path, less the ".json" of the JSON kinds ("ui/panel.template.json" is the template
  // "ui/panel.template", short name "panel"); a map's ".map.txt" or ".map.png" becomes ".bytes"
  // ("levels/arena.map.txt" is the bytes asset "levels/arena.bytes", short name "arena"); a
  // texture description loses its ".json" too ("mud/atlas.texture.json" is "mud/atlas.texture").
  static std::string DefaultAssetPath(std::string_view file, AssetKind kind);
  // A relative virtual path: not empty, no leading '/', no '\' or ':', no empty, "." or ".." part.
  static bool IsCleanPath(std::string_view path);
};

}  // namespace kxpack
