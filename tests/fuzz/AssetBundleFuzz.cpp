// Asset bundles from outside input: any bytes either load or give null with an error logged; a bundle
// that loads answers every query and loads (or refuses) every asset without a fault.
//
// Three kinds of input, so that text seeds reach every layer (no binary seed files are kept):
//   "TOC:" + text   the text is a table of contents: it gets a valid header and 256 payload bytes
//                   (0, 1, 2, ...), so offsets and sizes inside that range pass the header checks.
//   "GEN:" + bytes  a valid bundle built in code (text, texture, sprite, template, data), then
//                   patched: every 3 input bytes are (position low, position high, value).
//   anything else   the bytes as they are.
// Seeds: corpus/AssetBundleFuzz/ holds a few of the first two kinds as text. To make a binary seed
// of the third kind by hand: engine::AssetBundleBuilder("x").AddText("a.txt", "hi").WriteToFile(...).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleBuilder.h"
#include "engine/assets/AssetBundleFile.h"
#include "engine/core/Exceptions.h"
#include "engine/core/Log.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes WrapToc(std::string_view toc) {
  engine::AssetBundleFile::Header h;
  h.tocOffset = engine::AssetBundleFile::kHeaderSize;
  h.tocSize = toc.size();
  h.totalSize = h.tocOffset + toc.size() + 256;
  Bytes out(engine::AssetBundleFile::kHeaderSize);
  engine::AssetBundleFile::WriteHeader(h, out.data());
  out.insert(out.end(), toc.begin(), toc.end());
  for (int i = 0; i < 256; ++i) out.push_back(static_cast<std::uint8_t>(i));
  return out;
}

const Bytes& Generated() {
  static const Bytes bytes = [] {
    engine::AssetBundleBuilder b("fuzz/generated.bundle");
    const std::vector<engine::Color32> pixels = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    b.AddText("a/text.txt", "hello")
        .AddTexture("a/tex.png", 2, 1, pixels)
        .AddSprite("a/sprite", "a/tex.png", {0, 0, 2, 1})
        .AddTemplate("a/tree.prefab",
                     R"({"name": "T", "localPosition": [1, 2, 3], "children": [{"name": "C", "active": false}],
                         "components": [{"class": "Transform", "fields": {"localScale": [2, 2, 2]}}]})")
        .AddData("a/data.json", R"({"n": 1, "ref": {"$asset": "a/sprite"}})");
    return b.Build();
  }();
  return bytes;
}

Bytes Prepare(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.starts_with("TOC:")) return WrapToc(input.substr(4));
  if (input.starts_with("GEN:")) {
    Bytes bytes = Generated();
    for (std::size_t i = 4; i + 3 <= size; i += 3) {
      const std::size_t at = (static_cast<std::size_t>(data[i]) | static_cast<std::size_t>(data[i + 1]) << 8) % bytes.size();
      bytes[at] = data[i + 2];
    }
    return bytes;
  }
  return Bytes(data, data + size);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  engine::Log::SetConsoleEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes bytes = Prepare(data, size);
  engine::AssetBundle* bundle = engine::AssetBundle::LoadFromMemory(bytes);
  if (bundle == nullptr) return 0;
  (void)bundle->GetAllScenePaths();
  if (!bundle->IsStreamedSceneAssetBundle()) {
    for (const std::string& name : bundle->GetAllAssetNames()) (void)bundle->LoadAsset(name);
    (void)bundle->LoadAllAssets();
  }
  bundle->Unload(true);
  return 0;
}
