/*
 * Packs texts, textures, sprites, object trees, scenes and data records into the bytes of one
 * bundle. The public calls check their input, turn it into a payload of raw bytes and hand it to
 * the private Add, which refuses repeated paths and mixed kinds and appends to m_items. Build then
 * lays out the header, a JSON table of contents and the payloads, in item order, with table
 * offsets counted from the bundle's start. Build is const and leaves the items in place, so more
 * can be added afterwards and it can run again.
 */
#include "engine/assets/AssetBundleBuilder.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <cmath>
#include <fstream>

#include "engine/core/Exceptions.h"
#include "engine/assets/ObjectTreeLoader.h"

namespace engine {
namespace {

std::vector<std::uint8_t> ToBytes(std::string_view text) { return {text.begin(), text.end()}; }

// The explicit length keeps a string with a zero byte inside whole.
void WriteString(rapidjson::Writer<rapidjson::StringBuffer>& w, std::string_view s) {
  w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

// Shortest text that reads back as the same float.
void WriteFloat(rapidjson::Writer<rapidjson::StringBuffer>& w, float value) {
  // The shortest form of a float takes at most 15 characters ("-1.17549435e-38"), so the result's
  // error code needs no check. The value must be finite, since "inf" and "nan" are not JSON;
  // AddSprite tests that first. 0.1f comes out as 0.1, not as the longer digits of its double.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  w.RawValue(buffer, static_cast<std::size_t>(result.ptr - buffer), rapidjson::kNumberType);
}

// Folds ASCII letters only, whatever the locale; bytes of other UTF-8 letters stay as they are. It
// must fold as the Lower in AssetBundleFile.cpp does, or a path accepted here could count as
// repeated when the table is read.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Lowest byte first on any host: 258 becomes 02 01 00 00.
void AppendLE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

AssetBundleBuilder::AssetBundleBuilder(std::string bundleName) : m_name(std::move(bundleName)) {
  // Tests the member because the parameter has already been moved from.
  if (m_name.empty()) throw ArgumentException("A bundle needs a name.", "bundleName");
}

// The last step of the calls that add an item. Its checks come before any change, so a refused
// item leaves the builder as it was and the caller can go on with others.
AssetBundleBuilder& AssetBundleBuilder::Add(Item item) {
  if (item.path.empty()) throw ArgumentException("An asset needs a path.", "path");
  // Every item is checked against one index and the first item's kind, so packing stays linear.
  std::string lower = Lower(item.path);
  if (const auto it = m_byLowerPath.find(lower); it != m_byLowerPath.end()) {
    throw ArgumentException("The bundle '" + m_name + "' already holds '" + m_items[it->second].path + "'.", "path");
  }
  // An empty type is what marks a scene, here and in the counts and the table. Comparing with the
  // first item is enough, because each later one had to match it to get in.
  const bool isScene = item.type.empty();
  if (!m_items.empty() && m_items.front().type.empty() != isScene) {
    throw InvalidOperationException("The bundle '" + m_name + "' cannot hold both scenes and assets.");
  }
  if (item.name.empty()) item.name = AssetBundleFile::ShortName(item.path);
  // The index is the size before the push, which is the slot the item is about to take; swapping
  // these two lines would store an index one too high.
  m_byLowerPath.emplace(std::move(lower), m_items.size());
  m_items.push_back(std::move(item));
  return *this;
}

AssetBundleBuilder& AssetBundleBuilder::AddText(std::string path, std::string_view text, std::string name) {
  return Add({std::move(path), std::move(name), "TextAsset", {}, ToBytes(text)});
}

AssetBundleBuilder& AssetBundleBuilder::AddBytes(std::string path, std::span<const std::uint8_t> bytes,
                                                 std::string name) {
  return Add({std::move(path), std::move(name), "TextAsset", {}, {bytes.begin(), bytes.end()}});
}

AssetBundleBuilder& AssetBundleBuilder::AddTexture(std::string path, int width, int height,
                                                   std::span<const Color32> pixels, std::string name) {
  // The sides are bounded before they are multiplied: a negative side cast to size_t would become
  // a huge number.
  const auto max = static_cast<int>(AssetBundleFile::kMaxTextureSide);
  if (width < 1 || height < 1 || width > max || height > max) {
    throw ArgumentException("Texture size " + std::to_string(width) + "x" + std::to_string(height) +
                                " is out of range.",
                            "width");
  }
  if (pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    throw ArgumentException("A " + std::to_string(width) + "x" + std::to_string(height) + " texture needs " +
                                std::to_string(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) +
                                " pixels, got " + std::to_string(pixels.size()) + ".",
                            "pixels");
  }
  // Width and height as 32-bit little-endian numbers, then four bytes a pixel in the order given:
  // a 2x2 texture takes 8 + 4 * 4 = 24 bytes.
  std::vector<std::uint8_t> payload;
  payload.reserve(8 + pixels.size() * 4);
  AppendLE32(payload, static_cast<std::uint32_t>(width));
  AppendLE32(payload, static_cast<std::uint32_t>(height));
  for (const Color32& c : pixels) payload.insert(payload.end(), {c.r, c.g, c.b, c.a});
  return Add({std::move(path), std::move(name), "Texture2D", {}, std::move(payload)});
}

AssetBundleBuilder& AssetBundleBuilder::AddSprite(std::string path, std::string texturePath, const Rect& rect,
                                                  const Vector2& pivot, float pixelsPerUnit, std::string name) {
  // The path is not looked up among the items, so a texture may be added after its sprite or sit
  // in another bundle.
  if (texturePath.empty()) throw ArgumentException("A sprite needs a texture path.", "texturePath");
  const float numbers[] = {rect.x, rect.y, rect.width, rect.height, pivot.x, pivot.y, pixelsPerUnit};
  for (float f : numbers) {
    if (!std::isfinite(f)) throw ArgumentException("A sprite's rectangle, pivot and scale must be finite.", "rect");
  }
  if (!(pixelsPerUnit > 0.0f)) throw ArgumentException("Pixels per unit must be above 0.", "pixelsPerUnit");
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  w.Key("texture");
  WriteString(w, texturePath);
  w.Key("rect");
  w.StartArray();
  for (float f : {rect.x, rect.y, rect.width, rect.height}) WriteFloat(w, f);
  w.EndArray();
  w.Key("pivot");
  w.StartArray();
  WriteFloat(w, pivot.x);
  WriteFloat(w, pivot.y);
  w.EndArray();
  w.Key("pixelsPerUnit");
  WriteFloat(w, pixelsPerUnit);
  w.EndObject();
  // ToBytes copies the text, so the payload does not depend on the local buffer.
  return Add({std::move(path), std::move(name), "Sprite", {}, ToBytes({buffer.GetString(), buffer.GetSize()})});
}

// The validator's FormatException becomes an ArgumentException that names the path; the JSON is
// then stored exactly as given.
AssetBundleBuilder& AssetBundleBuilder::AddTemplate(std::string path, std::string_view json, std::string name) {
  try {
    ObjectTreeLoader::ValidateTemplate(json);
  } catch (const FormatException& e) {
    throw ArgumentException("The template '" + path + "' is not a valid object tree: " + e.what(), "json");
  }
  return Add({std::move(path), std::move(name), "GameObject", {}, ToBytes(json)});
}

AssetBundleBuilder& AssetBundleBuilder::AddScene(std::string path, std::string_view json, std::string name) {
  try {
    ObjectTreeLoader::ValidateScene(json);
  } catch (const FormatException& e) {
    throw ArgumentException("The scene '" + path + "' is not a valid scene: " + e.what(), "json");
  }
  // The two empty fields are the type, which makes this a scene, and the class name.
  return Add({std::move(path), std::move(name), {}, {}, ToBytes(json)});
}

AssetBundleBuilder& AssetBundleBuilder::AddData(std::string path, std::string_view json, std::string className,
                                                std::string name) {
  rapidjson::Document doc;
  // Parsed just to check it: the stored payload is the caller's text, not a rewritten form. The
  // iterative parser keeps deep nesting from using up the call stack.
  doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
  if (doc.HasParseError() || !doc.IsObject()) {
    throw ArgumentException("The data asset '" + path + "' is not a JSON object.", "json");
  }
  if (className.empty()) throw ArgumentException("A data asset needs a class name.", "className");
  // The type stays "DataAsset" for any class; the class name goes into its own table field.
  return Add({std::move(path), std::move(name), "DataAsset", std::move(className), ToBytes(json)});
}

AssetBundleBuilder& AssetBundleBuilder::AddManifestEntry(std::string bundle, std::vector<std::string> dependencies) {
  if (bundle.empty()) throw ArgumentException("A manifest entry needs a bundle name.", "bundle");
  for (const std::string& d : dependencies) {
    if (d.empty()) throw ArgumentException("A dependency of '" + bundle + "' has no name.", "dependencies");
  }
  // Set after the checks, so a refused entry does not turn the bundle into a manifest bundle.
  m_hasManifest = true;
  for (BundleDependencies& existing : m_manifest) {
    // A second call for a bundle replaces its list and keeps its place. Appending instead would
    // make a table that ReadContents refuses, as it allows each bundle once. Both compare names
    // with regard to case.
    if (existing.bundle == bundle) {
      existing.dependencies = std::move(dependencies);
      return *this;
    }
  }
  m_manifest.push_back({std::move(bundle), std::move(dependencies)});
  return *this;
}

std::size_t AssetBundleBuilder::AssetCount() const {
  std::size_t n = 0;
  for (const Item& i : m_items) n += i.type.empty() ? 0 : 1;
  return n;
}

// Since scenes and assets cannot mix, at least one of the two counts is 0.
std::size_t AssetBundleBuilder::SceneCount() const { return m_items.size() - AssetCount(); }

std::vector<std::uint8_t> AssetBundleBuilder::Build() const {
  // Offsets count from the bundle's start and so depend on the table's own length; the length only
  // grows with the offsets, so a few rounds reach the fixed point.
  auto writeToc = [&](std::uint64_t payloadStart) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("name");
    WriteString(w, m_name);
    // The first pass writes "assets", the second "scenes"; a list with no items is left out
    // altogether.
    for (int scenes = 0; scenes < 2; ++scenes) {
      bool any = false;
      for (const Item& i : m_items) any = any || (i.type.empty() == (scenes == 1));
      if (!any) continue;
      w.Key(scenes == 1 ? "scenes" : "assets");
      w.StartArray();
      std::uint64_t offset = payloadStart;
      for (const Item& i : m_items) {
        if (i.type.empty() == (scenes == 1)) {
          w.StartObject();
          w.Key("path");
          WriteString(w, i.path);
          w.Key("name");
          WriteString(w, i.name);
          if (!i.type.empty()) {
            w.Key("type");
            WriteString(w, i.type);
          }
          if (!i.className.empty()) {
            w.Key("class");
            WriteString(w, i.className);
          }
          w.Key("offset");
          w.Uint64(offset);
          w.Key("size");
          w.Uint64(i.payload.size());
          w.EndObject();
        }
        // Must stay outside the test above, so that items of the other list still move the offset
        // on. With payloads of 10 and 24 bytes starting at 130, the offsets are 130 and 140.
        offset += i.payload.size();  // payloads go in item order, whatever their list
      }
      w.EndArray();
    }
    if (m_hasManifest) {
      w.Key("manifest");
      w.StartArray();
      for (const BundleDependencies& d : m_manifest) {
        w.StartObject();
        w.Key("bundle");
        WriteString(w, d.bundle);
        w.Key("dependencies");
        w.StartArray();
        for (const std::string& dep : d.dependencies) WriteString(w, dep);
        w.EndArray();
        w.EndObject();
      }
      w.EndArray();
    }
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
  };

  // The first try leaves out the table's own length, so its offsets are too low. Say the header is
  // 32 bytes and one item gives a table of 97: the next start is 129, a digit longer, so the table
  // grows to 98; the start 130 gives 98 again and the loop ends.
  std::string toc = writeToc(AssetBundleFile::kHeaderSize);
  for (;;) {
    std::string next = writeToc(AssetBundleFile::kHeaderSize + toc.size());
    if (next.size() == toc.size()) {
      // Keeps the newer text: its offsets were worked out from this very length, while those in
      // the older one may not be.
      toc = std::move(next);
      break;
    }
    toc = std::move(next);
  }

  std::uint64_t payloadSize = 0;
  for (const Item& i : m_items) payloadSize += i.payload.size();
  AssetBundleFile::Header header;
  header.tocOffset = AssetBundleFile::kHeaderSize;
  header.tocSize = toc.size();
  header.totalSize = AssetBundleFile::kHeaderSize + toc.size() + payloadSize;

  std::vector<std::uint8_t> out(AssetBundleFile::kHeaderSize);
  AssetBundleFile::WriteHeader(header, out.data());
  out.reserve(static_cast<std::size_t>(header.totalSize));
  out.insert(out.end(), toc.begin(), toc.end());
  // Same order as the offsets were counted in; sorting or grouping here would point entries at the
  // wrong bytes.
  for (const Item& i : m_items) out.insert(out.end(), i.payload.begin(), i.payload.end());
  return out;
}

void AssetBundleBuilder::WriteToFile(const std::string& path) const {
  // Built before the file is opened, so an exception from Build leaves an existing file untouched.
  const std::vector<std::uint8_t> bytes = Build();
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) throw IOException("Could not open '" + path + "' for writing.");
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so the test below also catches a write that fails only
  // then.
  file.close();
  if (!file) throw IOException("Could not write '" + path + "'.");
}

}  // namespace engine
