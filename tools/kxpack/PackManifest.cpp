/*
 * Reads the JSON manifest into plain structs and holds the rules for asset kinds, default asset
 * paths and clean paths. Load reads the file and hands its text to Parse, which walks the top
 * level and leaves the entries to Reader. Reader checks types, unknown keys and paths as it goes,
 * and carries a "where" string such as bundles[2].files[0].kind, so the first mistake found is
 * reported with its place. The lookups by file name are independent of parsing and keep no state.
 */
#include "kxpack/PackManifest.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <fstream>
#include <iterator>

#include "engine/core/Exceptions.h"

namespace kxpack {
namespace {

// Changes ASCII letters only and leaves other bytes alone, so UTF-8 names survive and the result
// does not depend on the locale.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Validating converters from JSON values to manifest structs. Methods take the value and its place
// in the document, and call Fail on the first mismatch. The object holds only the source name that
// starts every message.
class Reader {
 public:
  explicit Reader(std::string source) : m_source(std::move(source)) {}

  // Being noreturn lets callers use the value straight after their check, as File does when it
  // dereferences the parsed kind.
  [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
    throw engine::FormatException(m_source + ": " + where + ": " + what);
  }

  std::string String(const rapidjson::Value& v, const std::string& where) const {
    if (!v.IsString()) Fail(where, "expected a string");
    // The explicit length keeps a string whole even if it contains an escaped NUL character.
    return std::string(v.GetString(), v.GetStringLength());
  }

  // An empty string is not a clean path, so a successful result is never empty. File and Bundle
  // rely on this when they treat an empty field as a key that was not given.
  std::string Path(const rapidjson::Value& v, const std::string& where) const {
    std::string path = String(v, where);
    if (!PackManifest::IsCleanPath(path)) Fail(where, "'" + path + "' is not a clean relative path");
    return path;
  }

  // With paths set, the elements must be clean paths, as for dependencies. Exclude patterns are
  // taken as plain strings, since characters a path may not hold can be legal in a pattern.
  std::vector<std::string> Strings(const rapidjson::Value& v, const std::string& where, bool paths) const {
    if (!v.IsArray()) Fail(where, "expected an array of strings");
    std::vector<std::string> out;
    for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
      const std::string at = where + "[" + std::to_string(i) + "]";
      out.push_back(paths ? Path(v[i], at) : String(v[i], at));
    }
    return out;
  }

  // A bare string is shorthand for an object with only "file"; the other fields then keep their
  // defaults, with kind left at Auto.
  PackFile File(const rapidjson::Value& v, const std::string& where) const {
    PackFile file;
    if (v.IsString()) {
      file.file = Path(v, where);
      return file;
    }
    if (!v.IsObject()) Fail(where, "expected a file path or an object");
    // Members are visited in document order, and a repeated key simply overwrites the earlier
    // value.
    for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
      const std::string key(it->name.GetString(), it->name.GetStringLength());
      const std::string at = where + "." + key;
      if (key == "file") {
        file.file = Path(it->value, at);
      } else if (key == "kind") {
        const std::string kind = String(it->value, at);
        const auto parsed = PackManifest::KindByName(kind);
        if (!parsed) Fail(at, "unknown kind '" + kind + "' (text, bytes, texture, sprite, template, scene, data)");
        file.kind = *parsed;
      } else if (key == "path") {
        file.path = Path(it->value, at);
      } else if (key == "name") {
        file.name = String(it->value, at);
      } else if (key == "class") {
        file.className = String(it->value, at);
      } else {
        // Unknown keys are errors, so a misspelt option cannot be silently ignored.
        Fail(at, "unknown key");
      }
    }
    // Checked after the loop because the keys may come in any order.
    if (file.file.empty()) Fail(where, "missing \"file\"");
    return file;
  }

  PackBundle Bundle(const rapidjson::Value& v, const std::string& where) const {
    if (!v.IsObject()) Fail(where, "expected an object");
    PackBundle bundle;
    for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
      const std::string key(it->name.GetString(), it->name.GetStringLength());
      const std::string at = where + "." + key;
      if (key == "name") {
        bundle.name = Path(it->value, at);
      } else if (key == "folder") {
        bundle.folder = Path(it->value, at);
      } else if (key == "exclude") {
        bundle.exclude = Strings(it->value, at, false);
      } else if (key == "files") {
        if (!it->value.IsArray()) Fail(at, "expected an array");
        for (rapidjson::SizeType i = 0; i < it->value.Size(); ++i) {
          // Appends, so a second "files" key in the same object adds to the first, while a
          // repeated "dependencies" or "exclude" replaces the earlier list.
          bundle.files.push_back(File(it->value[i], at + "[" + std::to_string(i) + "]"));
        }
      } else if (key == "dependencies") {
        bundle.dependencies = Strings(it->value, at, true);
      } else if (key == "perFile") {
        if (!it->value.IsBool()) Fail(at, "expected true or false");
        bundle.perFile = it->value.GetBool();
      } else {
        Fail(at, "unknown key");
      }
    }
    // These rules involve several keys and can be judged only once the whole object has been read.
    // "name" and perFile exclude each other, and exactly one of them must be present.
    if (bundle.perFile && !bundle.name.empty())
      Fail(where, "a perFile entry names its bundles by their files, not by \"name\"");
    if (!bundle.perFile && bundle.name.empty()) Fail(where, "missing \"name\"");
    if (bundle.folder.empty() && bundle.files.empty()) Fail(where, "needs a \"folder\" or \"files\"");
    return bundle;
  }

 private:
  std::string m_source;
};

}  // namespace

PackManifest PackManifest::Parse(std::string_view json, const std::string& source) {
  const Reader reader(source);
  rapidjson::Document doc;
  // The iterative parser keeps its nesting state on the heap, so deeply nested input does not use
  // up the call stack.
  doc.Parse<rapidjson::kParseCommentsFlag | rapidjson::kParseIterativeFlag>(json.data(), json.size());
  if (doc.HasParseError()) {
    throw engine::FormatException(source + ": not valid JSON at offset " + std::to_string(doc.GetErrorOffset()) + ": " +
                                  rapidjson::GetParseError_En(doc.GetParseError()));
  }
  if (!doc.IsObject()) reader.Fail("top level", "expected an object");
  PackManifest manifest;
  // Tells a missing "bundles" key from an empty array: the first is an error, the second gives a
  // manifest without bundles.
  bool haveBundles = false;
  for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) {
    const std::string key(it->name.GetString(), it->name.GetStringLength());
    if (key == "package") {
      manifest.package = reader.Path(it->value, key);
    } else if (key == "deflate") {
      if (!it->value.IsBool()) reader.Fail(key, "expected true or false");
      manifest.deflate = it->value.GetBool();
    } else if (key == "bundles") {
      if (!it->value.IsArray()) reader.Fail(key, "expected an array");
      haveBundles = true;
      for (rapidjson::SizeType i = 0; i < it->value.Size(); ++i) {
        manifest.bundles.push_back(reader.Bundle(it->value[i], "bundles[" + std::to_string(i) + "]"));
      }
    } else {
      reader.Fail(key, "unknown key");
    }
  }
  if (!haveBundles) reader.Fail("top level", "missing \"bundles\"");
  return manifest;
}

PackManifest PackManifest::Load(const std::filesystem::path& file) {
  // Binary mode keeps the bytes as they are on disk, so the offset in a JSON error message matches
  // the file.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw engine::IOException("cannot read the manifest '" + file.string() + "'");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw engine::IOException("cannot read the manifest '" + file.string() + "'");
  return Parse(text, file.string());
}

bool PackManifest::IsTextureDescription(std::string_view fileName) { return EndsWith(Lower(fileName), ".texture.json"); }

AssetKind PackManifest::KindOf(std::string_view fileName) {
  const std::string name = Lower(fileName);
  // Order matters, because the first matching ending wins. The compound endings must stand before
  // the plain ones: "gold.data.json" also ends in ".json" and would otherwise be Text, and
  // "arena.map.png" would be a Texture.
  static const std::pair<const char*, AssetKind> kEndings[] = {
      {".template.json", AssetKind::Template},
      {".scene.json", AssetKind::Scene},
      {".data.json", AssetKind::Data},
      {".sprite.json", AssetKind::Sprite},
      {".texture.json", AssetKind::Texture},
      {".map.txt", AssetKind::Map},
      {".map.png", AssetKind::Map},
      {".png", AssetKind::Texture},
      {".jpg", AssetKind::Texture},
      {".jpeg", AssetKind::Texture},
      {".tga", AssetKind::Texture},
      {".bmp", AssetKind::Texture},
      {".lua", AssetKind::Text},
      {".txt", AssetKind::Text},
      {".xml", AssetKind::Text},
      {".json", AssetKind::Text},
      {".csv", AssetKind::Text},
      {".bytes", AssetKind::Bytes},
      {".bin", AssetKind::Bytes},
      {".pb", AssetKind::Bytes},
  };
  for (const auto& [ending, kind] : kEndings) {
    if (EndsWith(name, ending)) return kind;
  }
  return AssetKind::Auto;
}

// Searches through KindName, so the spellings live in one place. Auto is left out of the list,
// which makes "auto" an unknown name. The comparison is case-sensitive, and a new kind has to be
// added here as well as in KindName.
std::optional<AssetKind> PackManifest::KindByName(std::string_view name) {
  for (AssetKind kind : {AssetKind::Text, AssetKind::Bytes, AssetKind::Texture, AssetKind::Sprite, AssetKind::Template,
                         AssetKind::Scene, AssetKind::Data, AssetKind::Map}) {
    if (KindName(kind) == name) return kind;
  }
  return std::nullopt;
}

std::string_view PackManifest::KindName(AssetKind kind) {
  switch (kind) {
    case AssetKind::Auto: return "auto";
    case AssetKind::Text: return "text";
    case AssetKind::Bytes: return "bytes";
    case AssetKind::Texture: return "texture";
    case AssetKind::Sprite: return "sprite";
    case AssetKind::Template: return "template";
    case AssetKind::Scene: return "scene";
    case AssetKind::Data: return "data";
    case AssetKind::Map: return "map";
  }
  // Reached only by a value outside the enumerators; the switch has no default.
  return "auto";
}

// Endings are removed only when the file name itself implies the kind. A file given its kind by
// the manifest under another name keeps its full path, so the fixed cut lengths match what is
// really there.
std::string PackManifest::DefaultAssetPath(std::string_view file, AssetKind kind) {
  const bool jsonKind =
      kind == AssetKind::Template || kind == AssetKind::Scene || kind == AssetKind::Data || kind == AssetKind::Sprite;
  // Only the compound endings lose their ".json": a scene listed as "arena.json" keeps its name.
  if (jsonKind && PackManifest::KindOf(file) == kind) return std::string(file.substr(0, file.size() - 5));
  // The 5 is the length of ".json". An ordinary image such as "ui/icon.png" fails this test and
  // keeps its name.
  if (kind == AssetKind::Texture && IsTextureDescription(file)) return std::string(file.substr(0, file.size() - 5));
  // Both map endings are 8 characters long, so one cut serves them: "a.map.png" has 9, leaving "a"
  // and giving "a.bytes".
  if (kind == AssetKind::Map && PackManifest::KindOf(file) == kind) {
    return std::string(file.substr(0, file.size() - 8)) + ".bytes";
  }
  return std::string(file);
}

bool PackManifest::IsCleanPath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  // Refusing ':' also shuts out Windows drive prefixes, and refusing '\' leaves '/' as the only
  // separator.
  if (path.find_first_of("\\:") != std::string_view::npos) return false;
  std::size_t start = 0;
  // The <= lets a trailing slash produce one last empty part. For "ui/" the second round starts at
  // 3, equal to the size, finds an empty part and fails; for "ui" start becomes 3, past the size
  // of 2, and the loop ends.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace kxpack
