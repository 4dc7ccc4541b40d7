/*
 * Reads and checks the bundle format and writes its header. A reader calls ReadHeader first and
 * passes the result to ReadContents, which relies on the limits checked there, parses the JSON
 * table of contents and returns the entries with their payload ranges. Payload bytes are not
 * interpreted here. Damage found in the header or the table goes through Fail as a
 * FormatException, with the entry's number or path in the message where there is one. The name
 * helpers at the end define how short names are made and how case is ignored.
 */
#include "engine/assets/AssetBundleFile.h"

#include <zlib.h>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <array>
#include <cstring>
#include <set>

#include "engine/core/Exceptions.h"

namespace engine {
namespace {

// Iterative parsing keeps hostile nesting off the call stack.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag;

// Built byte by byte, so it works at any alignment and on any host byte order. The casts come
// before the shifts because a byte shifted by 24 as an int could run into the sign bit.
std::uint32_t Read32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The low half comes first, as Write64 stores it.
std::uint64_t Read64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(Read32(p)) | static_cast<std::uint64_t>(Read32(p + 4)) << 32;
}

void Write32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void Write64(std::uint8_t* p, std::uint64_t v) {
  Write32(p, static_cast<std::uint32_t>(v));
  Write32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

// Being noreturn, it lets callers use a pointer or value right after the check that would have
// failed.
[[noreturn]] void Fail(const std::string& what) { throw FormatException(what); }

// Used for the keys that find repeated paths. It folds the same letters as EqualsIgnoreCase, so
// two paths count as repeated exactly when that function calls them equal.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Null when the key is absent. The pointer leads into the document and must not outlive it;
// `object` must already be known to be a JSON object.
const rapidjson::Value* Member(const rapidjson::Value& object, const char* key) {
  auto it = object.FindMember(key);
  return it != object.MemberEnd() ? &it->value : nullptr;
}

// `where` opens the message, so the error tells which entry is damaged. The null test has to come
// before the type test.
std::string RequiredString(const rapidjson::Value& object, const char* key, const std::string& where) {
  const rapidjson::Value* v = Member(object, key);
  if (v == nullptr || !v->IsString()) Fail(where + ": \"" + key + "\" must be a string");
  std::string s(v->GetString(), v->GetStringLength());
  if (s.empty()) Fail(where + ": \"" + key + "\" is empty");
  return s;
}

// The fallback stands in for a missing key only: an empty string in the table is returned as it
// is, and a JSON null is an error because it is not a string.
std::string OptionalString(const rapidjson::Value& object, const char* key, const std::string& where,
                           std::string fallback) {
  const rapidjson::Value* v = Member(object, key);
  if (v == nullptr) return fallback;
  if (!v->IsString()) Fail(where + ": \"" + key + "\" must be a string");
  return std::string(v->GetString(), v->GetStringLength());
}

// IsUint64 turns down negative numbers, fractions, and numbers too large for 64 bits, which the
// parser holds as doubles.
std::uint64_t RequiredUnsigned(const rapidjson::Value& object, const char* key, const std::string& where) {
  const rapidjson::Value* v = Member(object, key);
  if (v == nullptr || !v->IsUint64()) Fail(where + ": \"" + key + "\" must be a non-negative integer");
  return v->GetUint64();
}

// A payload lies in [payloadStart, totalSize); written so that no sum can overflow.
void CheckRange(std::uint64_t offset, std::uint64_t size, const AssetBundleFile::Header& header,
                const std::string& where) {
  // This sum cannot wrap, because ReadHeader has already required the table to end within
  // totalSize.
  const std::uint64_t payloadStart = header.tocOffset + header.tocSize;
  // The offset is compared with totalSize before the subtraction, which would wrap otherwise. With
  // a total of 200 and an offset of 190, a size of 10 passes and 11 fails; an empty payload may
  // sit at 200 itself.
  if (offset < payloadStart || offset > header.totalSize || size > header.totalSize - offset) {
    Fail(where + ": payload [" + std::to_string(offset) + ", +" + std::to_string(size) +
         ") lies outside the payload area [" + std::to_string(payloadStart) + ", " +
         std::to_string(header.totalSize) + ")");
  }
}

// Names match with regard to case, and `kind` is left alone when none does. There is no row for
// BundleAssetKind::Manifest, since the manifest has its own key in the table and is not an asset
// entry.
bool ParseKind(std::string_view type, BundleAssetKind& kind) {
  static constexpr std::array<std::pair<std::string_view, BundleAssetKind>, 5> kKinds = {{
      {"TextAsset", BundleAssetKind::Text},
      {"Texture2D", BundleAssetKind::Texture},
      {"Sprite", BundleAssetKind::Sprite},
      {"GameObject", BundleAssetKind::Template},
      {"DataAsset", BundleAssetKind::Data},
  }};
  for (const auto& [name, k] : kKinds) {
    if (name == type) {
      kind = k;
      return true;
    }
  }
  return false;
}

}  // namespace

// Layout, little-endian: magic at 0, version at 4, total size at 8, table offset at 16, table size
// at 24, ending at byte 32. The array parameter is really a pointer, so the caller must supply
// kHeaderSize bytes.
void AssetBundleFile::WriteHeader(const Header& header, std::uint8_t out[kHeaderSize]) {
  std::memcpy(out, kMagic, 4);
  Write32(out + 4, header.version);
  Write64(out + 8, header.totalSize);
  Write64(out + 16, header.tocOffset);
  Write64(out + 24, header.tocSize);
}

// The length test comes first, so fewer than four bytes give false without being read.
bool AssetBundleFile::HasMagic(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), kMagic, 4) == 0;
}

// Needs no more than the first kHeaderSize bytes. It does not compare totalSize with the bytes at
// hand; ReadContents does that once it has the whole bundle.
AssetBundleFile::Header AssetBundleFile::ReadHeader(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeaderSize) {
    Fail("truncated header: " + std::to_string(bytes.size()) + " of " + std::to_string(kHeaderSize) + " bytes");
  }
  if (!HasMagic(bytes)) Fail("not an asset bundle (bad magic)");
  Header h;
  h.version = Read32(bytes.data() + 4);
  h.totalSize = Read64(bytes.data() + 8);
  h.tocOffset = Read64(bytes.data() + 16);
  h.tocSize = Read64(bytes.data() + 24);
  if (h.version != kVersion) Fail("unsupported version " + std::to_string(h.version));
  if (h.totalSize < kHeaderSize) Fail("total size " + std::to_string(h.totalSize) + " is below the header size");
  // Subtracting instead of adding avoids overflow with huge values. In a bundle of 100 bytes, a
  // table at 40 may have 60 bytes but not 61.
  if (h.tocOffset < kHeaderSize || h.tocOffset > h.totalSize || h.tocSize > h.totalSize - h.tocOffset) {
    Fail("table of contents [" + std::to_string(h.tocOffset) + ", +" + std::to_string(h.tocSize) +
         ") lies outside the bundle of " + std::to_string(h.totalSize) + " bytes");
  }
  if (h.tocSize == 0) Fail("empty table of contents");
  if (h.tocSize > kMaxTocSize) Fail("table of contents of " + std::to_string(h.tocSize) + " bytes is too large");
  return h;
}

// `bundle` must begin at the bundle's first byte and `header` must come from ReadHeader on the
// same bytes, as the table's place is used here without another check. Bytes past totalSize are
// ignored.
BundleContents AssetBundleFile::ReadContents(std::span<const std::uint8_t> bundle, const Header& header) {
  if (bundle.size() < header.totalSize) {
    Fail("truncated: " + std::to_string(bundle.size()) + " of " + std::to_string(header.totalSize) + " bytes");
  }
  const char* text = reinterpret_cast<const char*>(bundle.data() + header.tocOffset);
  rapidjson::Document doc;
  // The length bounds the parse, because the text has no terminating zero and payloads may follow
  // it directly.
  doc.Parse<kParseFlags>(text, static_cast<std::size_t>(header.tocSize));
  if (doc.HasParseError()) {
    Fail(std::string("table of contents is not JSON: ") + rapidjson::GetParseError_En(doc.GetParseError()) +
         " at " + std::to_string(doc.GetErrorOffset()));
  }
  if (!doc.IsObject()) Fail("table of contents is not a JSON object");

  BundleContents out;
  out.name = RequiredString(doc, "name", "table of contents");
  std::set<std::string> paths;  // lower case: assets and scenes share one name space

  // A missing list is the same as an empty one; a list that is not an array is an error.
  if (const rapidjson::Value* assets = Member(doc, "assets")) {
    if (!assets->IsArray()) Fail("\"assets\" must be an array");
    for (rapidjson::SizeType i = 0; i < assets->Size(); ++i) {
      const rapidjson::Value& a = (*assets)[i];
      const std::string where = "asset #" + std::to_string(i);
      if (!a.IsObject()) Fail(where + " is not an object");
      BundleEntry e;
      e.path = RequiredString(a, "path", where);
      // From here on messages carry the path as well as the number, which is all that was known
      // before it was read.
      const std::string full = where + " '" + e.path + "'";
      e.name = OptionalString(a, "name", full, ShortName(e.path));
      const std::string type = RequiredString(a, "type", full);
      if (!ParseKind(type, e.kind)) Fail(full + ": unknown type '" + type + "'");
      // For kinds other than data the class name is simply the type; a data asset takes it from
      // "class", or "DataAsset" when that key is missing.
      e.className = type;
      if (e.kind == BundleAssetKind::Data) {
        e.className = OptionalString(a, "class", full, "DataAsset");
        if (e.className.empty()) Fail(full + ": \"class\" is empty");
      }
      e.offset = RequiredUnsigned(a, "offset", full);
      e.size = RequiredUnsigned(a, "size", full);
      CheckRange(e.offset, e.size, header, full);
      // insert reports false for a path already there: "ui/Coin.png" and "UI/coin.png" collide.
      if (!paths.insert(Lower(e.path)).second) Fail(full + ": the path appears twice");
      out.assets.push_back(std::move(e));
    }
  }

  if (const rapidjson::Value* scenes = Member(doc, "scenes")) {
    if (!scenes->IsArray()) Fail("\"scenes\" must be an array");
    for (rapidjson::SizeType i = 0; i < scenes->Size(); ++i) {
      const rapidjson::Value& s = (*scenes)[i];
      const std::string where = "scene #" + std::to_string(i);
      if (!s.IsObject()) Fail(where + " is not an object");
      BundleScene scene;
      scene.path = RequiredString(s, "path", where);
      const std::string full = where + " '" + scene.path + "'";
      scene.name = OptionalString(s, "name", full, ShortName(scene.path));
      scene.offset = RequiredUnsigned(s, "offset", full);
      scene.size = RequiredUnsigned(s, "size", full);
      CheckRange(scene.offset, scene.size, header, full);
      // The same set as for the assets, so a scene cannot repeat an asset's path either.
      if (!paths.insert(Lower(scene.path)).second) Fail(full + ": the path appears twice");
      out.scenes.push_back(std::move(scene));
    }
  }
  // Counts entries, not keys: an empty "assets" array beside scenes passes, and so does a bundle
  // with neither, such as one that holds just a manifest.
  if (!out.scenes.empty() && !out.assets.empty()) Fail("a bundle holds scenes or assets, not both");

  if (const rapidjson::Value* manifest = Member(doc, "manifest")) {
    if (!manifest->IsArray()) Fail("\"manifest\" must be an array");
    // Set as soon as the key is an array, so an empty manifest still counts as one.
    out.hasManifest = true;
    std::set<std::string> bundles;
    for (rapidjson::SizeType i = 0; i < manifest->Size(); ++i) {
      const rapidjson::Value& m = (*manifest)[i];
      const std::string where = "manifest entry #" + std::to_string(i);
      if (!m.IsObject()) Fail(where + " is not an object");
      BundleDependencies d;
      d.bundle = RequiredString(m, "bundle", where);
      // Bundle names are compared with regard to case, unlike the paths above.
      if (!bundles.insert(d.bundle).second) Fail(where + ": bundle '" + d.bundle + "' appears twice");
      // Without this key the bundle simply has no dependencies. Names listed here need not have a
      // manifest entry of their own.
      if (const rapidjson::Value* deps = Member(m, "dependencies")) {
        if (!deps->IsArray()) Fail(where + ": \"dependencies\" must be an array");
        for (const rapidjson::Value& dep : deps->GetArray()) {
          if (!dep.IsString() || dep.GetStringLength() == 0) Fail(where + ": a dependency is not a bundle name");
          d.dependencies.emplace_back(dep.GetString(), dep.GetStringLength());
        }
      }
      out.manifest.push_back(std::move(d));
    }
  }
  return out;
}

// Cuts at the last slash of either kind, then at the last dot after it: "ui/coin.png" gives "coin"
// and "a.tar.gz" gives "a.tar". A path that ends in a slash gives an empty name.
std::string AssetBundleFile::ShortName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = file.find_last_of('.');
  // A dot in first place is part of the name, so ".config" stays whole instead of becoming empty.
  if (dot != std::string_view::npos && dot > 0) file = file.substr(0, dot);
  return std::string(file);
}

// Compares byte by byte without making copies; only ASCII letters are folded, so other letters
// must match exactly.
bool AssetBundleFile::EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::uint32_t AssetBundleFile::Crc32(std::span<const std::uint8_t> bytes) {
  // crc32_z takes a size_t length, where plain crc32 takes a narrower one that could cut off a
  // very large bundle's size. An empty span gives 0.
  return static_cast<std::uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
}

// The first five names must stay the same as those in ParseKind, which maps them the other way.
std::string_view AssetBundleFile::KindClassName(BundleAssetKind kind) {
  switch (kind) {
    case BundleAssetKind::Text: return "TextAsset";
    case BundleAssetKind::Texture: return "Texture2D";
    case BundleAssetKind::Sprite: return "Sprite";
    case BundleAssetKind::Template: return "GameObject";
    case BundleAssetKind::Data: return "DataAsset";
    case BundleAssetKind::Manifest: return "AssetBundleManifest";
  }
  // Reached only by a value outside the enumerators.
  return "Object";
}

}  // namespace engine
