/*
 * Drives the content packer through its command line and checks the files it writes with its own
 * reader, the asset loader and the mounted file system. A fixture gives every test a temporary
 * folder, writes sample content there and keeps the text and errors of the latest command. The
 * build tests go from a JSON manifest to bundles, a manifest bundle and a zip; the others make,
 * list and read packages, also ones that begin in the middle of another file. Reading must leave
 * mounts and loaded bundles as they were, which several tests check at their end. The last test
 * opens the demo package prepared by the build.
 */
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleBuilder.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/DataAsset.h"
#include "engine/render/Sprite.h"
#include "engine/assets/TextAsset.h"
#include "engine/render/Texture2D.h"
#include "kxpack/KxPackCommand.h"
#include "kxpack/PackageReader.h"
#include "native/zip/ZipWriter.h"
#include "support/TestSupport.h"
#include "support/ZipSamples.h"
#include "vfs/PhysFS.h"

namespace {

namespace fs = std::filesystem;
using kxpack::KxPackCommand;
using kxpack::PackageReader;
using Bytes = std::vector<std::uint8_t>;

// Copies the characters only; no terminating zero is added.
Bytes ToBytes(std::string_view text) { return {text.begin(), text.end()}; }

// Every byte value, so a stored or deflated round trip that drops or changes any shows.
Bytes AllByteValues() {
  Bytes bytes;
  // Three rounds of 256 values make 768 bytes, the size the list tests look for.
  for (int round = 0; round < 3; ++round) {
    for (int v = 0; v < 256; ++v) bytes.push_back(static_cast<std::uint8_t>(v));
  }
  return bytes;
}

// A 2x2 PNG: top row red, green; bottom row blue, white (half transparent).
Bytes TwoByTwoPng() {
  const std::uint8_t pixels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
  Bytes png;
  // The 8 near the end is the length of a row: 2 pixels of 4 bytes. Rows are given top first,
  // while a loaded texture counts y from the bottom.
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* out = static_cast<Bytes*>(context);
        out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
      },
      &png, 2, 2, 4, pixels, 8);
  return png;
}

// Holds one temporary folder per test and the output of the last command. The file system layer
// starts shut down, so tests that need a mount initialise it themselves, and the others can check
// that the packer left none behind.
class KxPackTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_dir = fs::temp_directory_path() / ("kxrt-kxpack-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    // Process ids are reused, so a run that broke off may have left a folder of the same name. Old
    // files there could satisfy checks meant for new ones.
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    kx::PhysFS::Deinitialize();
  }
  void TearDown() override {
    // Mounts go first, because tests may have mounted packages that lie in the folder deleted
    // next.
    kx::PhysFS::Deinitialize();
    fs::remove_all(m_dir);
    EngineTest::TearDown();
  }

  std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }
  // Writes the bytes unchanged, creating missing parent folders. The stream closes when the
  // function returns, so the caller can hand the path to the packer at once.
  std::string Write(const std::string& name, const Bytes& bytes) const {
    const fs::path path = m_dir / name;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  // String literals land here, since they convert to a string_view but not to a byte vector.
  std::string Write(const std::string& name, std::string_view text) const { return Write(name, ToBytes(text)); }
  // A file that cannot be opened reads as empty. Comparisons of two files therefore mean something
  // only when at least one of them is known to exist.
  static Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // Each call replaces both texts, so a check on them has to come before the next command.
  int Run(std::vector<std::string> args) {
    std::ostringstream o;
    std::ostringstream e;
    const int rc = KxPackCommand::Run(args, o, e);
    out = o.str();
    err = e.str();
    return rc;
  }

  // A content folder with every kind of file the packer takes.
  void WriteContent() {
    // Four named bundles plus one for the single file listed under perFile, which takes the file's
    // path as its name. The dependencies form a small graph: init.txt needs code_lua and
    // ui/common, and both of these need config_lua. The ui bundle mixes a folder with listed files
    // that add a class or a kind to what the folder already gives.
    Write("content/bundles.json", R"({
      // comments are allowed
      "bundles": [
        {"name": "config_lua.bundle", "folder": "config_lua"},
        {"name": "code_lua.bundle", "folder": "lua", "exclude": ["*.md"], "dependencies": ["config_lua.bundle"]},
        {"name": "ui/common.bundle", "folder": "ui", "dependencies": ["config_lua.bundle"],
         "files": [{"file": "ui/gold.data.json", "class": "Reward"}, {"file": "ui/notes.md", "kind": "text"}]},
        {"name": "scenes.bundle", "folder": "scenes", "dependencies": ["ui/common.bundle"]},
        {"perFile": true, "files": ["assets/framework/init.txt"],
         "dependencies": ["code_lua.bundle", "ui/common.bundle"]}
      ]})");
    Write("content/config_lua/settings.lua", "return {speed = 3}\n");
    Write("content/lua/game/main.lua", "return 'main'\n");
    Write("content/lua/game/util.lua", "return 'util'\n");
    Write("content/lua/README.md", "left out by the exclude pattern\n");
    Write("content/lua/.main.lua.swp", "hidden: left out\n");
    Write("content/ui/coin.png", TwoByTwoPng());
    // A sprite names its texture by path, and both end up with the short name coin. The loading
    // test relies on this clash.
    Write("content/ui/coin.sprite.json", R"({"texture": "ui/coin.png", "rect": [0, 0, 2, 1], "pivot": [0.5, 0]})");
    Write("content/ui/panel.template.json", R"({"name": "Panel", "children": [{"name": "Title"}]})");
    Write("content/ui/gold.data.json", R"({"amount": 5})");
    Write("content/ui/notes.md", "listed with a kind\n");
    Write("content/scenes/arena.scene.json", R"({"roots": [{"name": "Arena"}]})");
    Write("content/assets/framework/init.txt", "-- framework\n");
  }

  fs::path m_dir;
  std::string out;
  std::string err;
};

// ---- build --------------------------------------------------------------------------------------

TEST_F(KxPackTest, BuildWritesEveryBundleTheManifestAndAStoredPackage) {
  WriteContent();
  ASSERT_EQ(Run({"build", PathOf("content"), PathOf("out")}), KxPackCommand::kOk) << err;
  // The code folder holds four files, but README.md matches the exclude pattern and the .swp file
  // is hidden, which leaves 2. The zip has 6 entries: the five bundles and the manifest bundle,
  // main.
  EXPECT_NE(out.find("code_lua.bundle: 2 assets"), std::string::npos) << out;
  EXPECT_NE(out.find("ui/common.bundle: 5 assets"), std::string::npos) << out;
  EXPECT_NE(out.find("scenes.bundle: 1 scene"), std::string::npos) << out;
  EXPECT_NE(out.find("main: manifest of 5 bundles"), std::string::npos) << out;
  EXPECT_NE(out.find("main.zip: 6 entries, stored"), std::string::npos) << out;

  const std::string zip = PathOf("out/main.zip");
  std::vector<std::string> names;
  for (const auto& e : PackageReader::ListZip(zip)) {
    names.push_back(e.name);
    // Without --deflate the entries are stored as they are, which lets bundles be opened in place
    // inside the package.
    EXPECT_TRUE(e.stored) << e.name;
    // The package holds the same bytes as the bundle files written beside it.
    EXPECT_EQ(PackageReader::ReadZipEntry(zip, e.name), Read(PathOf("out/bundles/" + e.name))) << e.name;
  }
  // The package lists its entries by name, not in the order of bundles.json; the manifest keeps
  // that order, as the next test shows.
  EXPECT_EQ(names, (std::vector<std::string>{"assets/framework/init.txt", "code_lua.bundle", "config_lua.bundle",
                                             "main", "scenes.bundle", "ui/common.bundle"}));

  // Folders give every file but hidden and excluded ones; listed files refine or add.
  const auto code = PackageReader::ListBundle(PathOf("out/bundles/code_lua.bundle"));
  // The count is asserted first because the lines below index into the list.
  ASSERT_EQ(code.assets.size(), 2u);
  EXPECT_EQ(code.assets[0].path, "lua/game/main.lua");
  EXPECT_EQ(code.assets[1].path, "lua/game/util.lua");
  const auto ui = PackageReader::ListBundle(PathOf("out/bundles/ui/common.bundle"));
  std::vector<std::string> uiAssets;
  // Joins path, name and type so that one comparison covers all three. The path drops .json but
  // keeps the part before it, so coin.sprite.json becomes ui/coin.sprite; the short name drops
  // both. The type Reward comes from the class given in the manifest.
  for (const auto& a : ui.assets) uiAssets.push_back(a.path + " " + a.name + " " + a.type);
  EXPECT_EQ(uiAssets, (std::vector<std::string>{"ui/coin.png coin Texture2D", "ui/coin.sprite coin Sprite",
                                                "ui/gold.data gold Reward", "ui/notes.md notes TextAsset",
                                                "ui/panel.template panel GameObject"}));
  const auto scenes = PackageReader::ListBundle(PathOf("out/bundles/scenes.bundle"));
  ASSERT_EQ(scenes.assets.size(), 1u);
  EXPECT_EQ(scenes.assets[0].path, "scenes/arena.scene");
  EXPECT_EQ(scenes.assets[0].name, "arena");

  // Packing the same content again gives the same bytes.
  ASSERT_EQ(Run({"build", PathOf("content"), PathOf("again")}), KxPackCommand::kOk) << err;
  // The two builds differ in time and output folder, so neither may leave a trace in the package.
  EXPECT_EQ(Read(zip), Read(PathOf("again/main.zip")));
}

TEST_F(KxPackTest, ManifestBundleCarriesTheDependenciesInManifestOrder) {
  WriteContent();
  ASSERT_EQ(Run({"build", PathOf("content"), PathOf("out")}), KxPackCommand::kOk) << err;
  engine::AssetBundle* main = engine::AssetBundle::LoadFromFile(PathOf("out/bundles/main"));
  ASSERT_NE(main, nullptr);
  auto* manifest = main->LoadAsset<engine::AssetBundleManifest>(engine::AssetBundleManifest::AssetName);
  ASSERT_NE(manifest, nullptr);
  // The order is that of bundles.json, with the per-file bundle last because its entry comes last.
  EXPECT_EQ(manifest->GetAllAssetBundles(),
            (std::vector<std::string>{"config_lua.bundle", "code_lua.bundle", "ui/common.bundle", "scenes.bundle",
                                      "assets/framework/init.txt"}));
  EXPECT_EQ(manifest->GetDirectDependencies("assets/framework/init.txt"),
            (std::vector<std::string>{"code_lua.bundle", "ui/common.bundle"}));
  // The full list adds what the direct ones need in turn. config_lua is reached through both
  // code_lua and ui/common but appears once, and it leads because it stands first in the manifest.
  EXPECT_EQ(manifest->GetAllDependencies("assets/framework/init.txt"),
            (std::vector<std::string>{"config_lua.bundle", "code_lua.bundle", "ui/common.bundle"}));
  // scenes names only ui/common, which brings in config_lua; again the manifest's order decides,
  // not the order of discovery.
  EXPECT_EQ(manifest->GetAllDependencies("scenes.bundle"),
            (std::vector<std::string>{"config_lua.bundle", "ui/common.bundle"}));
  EXPECT_TRUE(manifest->GetDirectDependencies("config_lua.bundle").empty());
  main->Unload(false);

  ASSERT_EQ(Run({"list", PathOf("out/bundles/main")}), KxPackCommand::kOk) << err;
  // The list command prints direct dependencies only, so config_lua is absent from this line.
  EXPECT_NE(out.find("depends: assets/framework/init.txt -> code_lua.bundle, ui/common.bundle"), std::string::npos)
      << out;
}

TEST_F(KxPackTest, PackedAssetsLoadAsTheirKinds) {
  WriteContent();
  ASSERT_EQ(Run({"build", PathOf("content"), PathOf("out")}), KxPackCommand::kOk) << err;
  engine::AssetBundle* ui = engine::AssetBundle::LoadFromFile(PathOf("out/bundles/ui/common.bundle"));
  ASSERT_NE(ui, nullptr);
  // Texture and sprite share the short name coin, so the requested type decides which of them is
  // returned.
  auto* texture = ui->LoadAsset<engine::Texture2D>("coin");
  ASSERT_NE(texture, nullptr);
  ASSERT_EQ(texture->GetWidth(), 2);
  // Row y = 0 is the image's bottom row.
  EXPECT_EQ(texture->GetPixel32(0, 0).b, 255);
  EXPECT_EQ(texture->GetPixel32(1, 0).a, 128);
  EXPECT_EQ(texture->GetPixel32(0, 1).r, 255);
  EXPECT_EQ(texture->GetPixel32(1, 1).g, 255);
  auto* sprite = ui->LoadAsset<engine::Sprite>("coin");
  ASSERT_NE(sprite, nullptr);
  // The height 1 comes from the sprite's own rectangle, [0, 0, 2, 1]; the texture is 2 high.
  EXPECT_EQ(sprite->GetRect().height, 1.0f);
  EXPECT_NE(ui->LoadAsset<engine::GameObject>("panel"), nullptr);
  auto* notes = ui->LoadAsset<engine::TextAsset>("notes");
  ASSERT_NE(notes, nullptr);
  EXPECT_EQ(notes->GetText(), "listed with a kind\n");
  ui->Unload(true);
}

TEST_F(KxPackTest, DrawnTexturesPaintTheirRectanglesInOrder) {
  Write("content/bundles.json", R"({"bundles": [{"name": "art.bundle", "folder": "art"}]})");
  // A rectangle is x, y, width and height, with y counted from the bottom as in the loaded
  // texture. The red one covers x 0 to 1 and y 0 to 1, the blue one x 1 to 3 and y 1 to 2, so they
  // share the pixel (1, 1).
  Write("content/art/atlas.texture.json", R"({"width": 4, "height": 3, "fill": [0, 0, 0, 255],
    "rects": [{"rect": [0, 0, 2, 2], "color": [255, 0, 0, 255]}, {"rect": [1, 1, 3, 2], "color": [0, 0, 255, 128]}]})");
  // The texture is referred to by its packed path, without .json.
  Write("content/art/atlas.sprite.json", R"({"texture": "art/atlas.texture", "rect": [1, 1, 3, 2]})");
  ASSERT_EQ(Run({"build", PathOf("content"), PathOf("out")}), KxPackCommand::kOk) << err;
  engine::AssetBundle* art = engine::AssetBundle::LoadFromFile(PathOf("out/bundles/art.bundle"));
  ASSERT_NE(art, nullptr);
  auto* texture = art->LoadAsset<engine::Texture2D>("atlas");
  ASSERT_NE(texture, nullptr);
  ASSERT_EQ(texture->GetWidth(), 4);
  ASSERT_EQ(texture->GetHeight(), 3);
  struct Pixel {
    int x, y;
    engine::Color32 want;
  };
  const engine::Color32 black(0, 0, 0, 255), red(255, 0, 0, 255), blue(0, 0, 255, 128);
  // Pixel (1, 1) lies in both rectangles and must be exactly the later colour, alpha 128 included:
  // painting replaces and does not blend. (2, 0) and (0, 2) lie in neither and keep the fill.
  for (const Pixel& p : {Pixel{0, 0, red}, Pixel{1, 0, red}, Pixel{2, 0, black}, Pixel{0, 1, red}, Pixel{1, 1, blue},
                         Pixel{3, 2, blue}, Pixel{0, 2, black}}) {
    const engine::Color32 got = texture->GetPixel32(p.x, p.y);
    EXPECT_TRUE(got.r == p.want.r && got.g == p.want.g && got.b == p.want.b && got.a == p.want.a) << p.x << "," << p.y;
  }
  auto* sprite = art->LoadAsset<engine::Sprite>("atlas");
  ASSERT_NE(sprite, nullptr);
  // Compares pointers: the sprite must use the very texture object loaded above, not a second
  // copy.
  EXPECT_EQ(sprite->GetTexture(), texture);
  art->Unload(true);
}

TEST_F(KxPackTest, DeflateOptionDeflatesEveryEntry) {
  WriteContent();
  // The path after --zip is taken relative to the output folder, so the package appears at
  // out/packs/base.zip.
  ASSERT_EQ(Run({"build", PathOf("content"), PathOf("out"), "--deflate", "--zip", "packs/base.zip"}),
            KxPackCommand::kOk)
      << err;
  const auto entries = PackageReader::ListZip(PathOf("out/packs/base.zip"));
  ASSERT_EQ(entries.size(), 6u);
  for (const auto& e : entries) {
    EXPECT_FALSE(e.stored) << e.name;
    // The bundle files beside the package are not deflated, so they serve as the reference for
    // what reading an entry must give back.
    EXPECT_EQ(PackageReader::ReadZipEntry(PathOf("out/packs/base.zip"), e.name), Read(PathOf("out/bundles/" + e.name)));
  }
}

TEST_F(KxPackTest, RefusedContentNamesTheFaultAndWritesNoPackage) {
  struct Case {
    const char* label;
    const char* manifest;
    const char* message;
  };
  // One manifest per fault, all over the same content folder. Names that differ only in case count
  // as the same, and a name may not also serve as another's folder, since bundles are written as
  // files under their names.
  const Case cases[] = {
      {"not JSON", R"({"bundles": [)", "not valid JSON"},
      {"unknown key", R"({"bundles": [{"name": "a.bundle", "folder": "lua", "flder": "x"}]})",
       "bundles[0].flder: unknown key"},
      {"unknown kind", R"({"bundles": [{"name": "a.bundle", "files": ["odd/odd.xyz"]}]})",
       "cannot tell the kind of 'odd/odd.xyz'"},
      {"missing folder", R"({"bundles": [{"name": "a.bundle", "folder": "nowhere"}]})",
       "the folder 'nowhere' is not in"},
      {"missing file", R"({"bundles": [{"name": "a.bundle", "files": ["lua/gone.lua"]}]})",
       "the file 'lua/gone.lua' is not in"},
      {"escaping path", R"({"bundles": [{"name": "a.bundle", "files": ["../secret.txt"]}]})",
       "'../secret.txt' is not a clean relative path"},
      {"absolute name", R"({"bundles": [{"name": "/a.bundle", "folder": "lua"}]})",
       "'/a.bundle' is not a clean relative path"},
      {"manifest's name", R"({"bundles": [{"name": "main", "folder": "lua"}]})", "taken by the manifest bundle"},
      {"twice", R"({"bundles": [{"name": "a.bundle", "folder": "lua"}, {"name": "A.bundle", "folder": "lua"}]})",
       "two bundles are named"},
      {"name is a folder", R"({"bundles": [{"name": "a", "folder": "lua"}, {"name": "a/b", "folder": "lua"}]})",
       "the bundle 'a' is also the folder of 'a/b'"},
      {"unknown dependency", R"({"bundles": [{"name": "a.bundle", "folder": "lua", "dependencies": ["b.bundle"]}]})",
       "depends on 'b.bundle', which the manifest does not build"},
      {"self dependency", R"({"bundles": [{"name": "a.bundle", "folder": "lua", "dependencies": ["a.bundle"]}]})",
       "depends on itself"},
      {"scene beside assets",
       R"({"bundles": [{"name": "a.bundle", "folder": "lua", "files": ["mixed/s.scene.json"]}]})",
       "cannot hold both scenes and assets"},
      {"bad template", R"({"bundles": [{"name": "a.bundle", "files": ["mixed/bad.template.json"]}]})",
       "file 'mixed/bad.template.json'"},
      {"bad image", R"({"bundles": [{"name": "a.bundle", "files": ["mixed/broken.png"]}]})",
       "'mixed/broken.png' is not an image"},
      {"drawn texture too large", R"({"bundles": [{"name": "a.bundle", "files": ["mixed/huge.texture.json"]}]})",
       "the texture 'mixed/huge.texture.json' needs \"width\" from 1 to 4096"},
      {"drawn rectangle outside", R"({"bundles": [{"name": "a.bundle", "files": ["mixed/spill.texture.json"]}]})",
       "the texture 'mixed/spill.texture.json' has a rectangle outside its 4 x 4 pixels"},
      {"drawn colour out of range", R"({"bundles": [{"name": "a.bundle", "files": ["mixed/hue.texture.json"]}]})",
       "the texture 'mixed/hue.texture.json''s \"fill\" needs whole numbers from 0 to 255"},
  };
  Write("content/lua/main.lua", "return 1\n");
  Write("content/mixed/s.scene.json", R"({"roots": []})");
  Write("content/mixed/bad.template.json", R"({"children": 3})");
  Write("content/mixed/broken.png", "not a png");
  // 5000 is above the limit of 4096, while the height is fine, so the message has to name the
  // width.
  Write("content/mixed/huge.texture.json", R"({"width": 5000, "height": 4})");
  // The rectangle starts at x = 2 and is 3 wide, so it would end at 5 in a texture 4 wide.
  Write("content/mixed/spill.texture.json", R"({"width": 4, "height": 4, "rects": [{"rect": [2, 2, 3, 1], "color": [1, 2, 3, 4]}]})");
  Write("content/mixed/hue.texture.json", R"({"width": 4, "height": 4, "fill": [0, 0, 300, 0]})");
  Write("content/odd/odd.xyz", "?");
  // This file really exists one level above the content folder, so "../secret.txt" has to be
  // refused for its path and not because nothing is found there.
  Write("secret.txt", "outside");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Only the manifest changes from case to case; the content written above stays.
    Write("content/bundles.json", c.manifest);
    EXPECT_EQ(Run({"build", PathOf("content"), PathOf("out")}), KxPackCommand::kFailed);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(err.rfind("kxpack: ", 0), 0u) << err;
    // The output folder is shared by all cases, so a package left by any earlier one would show
    // here as well.
    EXPECT_FALSE(fs::exists(PathOf("out/main.zip")));
  }
}

// ---- zip, list and cat ------------------------------------------------------------------------

TEST_F(KxPackTest, ZipEntriesRoundTripStoredAndDeflatedAlsoInsideAnotherFile) {
  const Bytes binary = AllByteValues();
  Write("files/data.bin", binary);
  Write("files/notes/readme.txt", "hello, package\n");
  // Two methods times three places gives six rounds. In each the same two entries must be listed
  // and read back.
  for (const bool deflate : {false, true}) {
    for (const char* where : {"whole file", "after a prefix", "stored inside another zip"}) {
      SCOPED_TRACE(std::string(deflate ? "deflated, " : "stored, ") + where);
      fs::remove_all(PathOf("pkg"));
      fs::create_directories(PathOf("pkg"));
      // Files are given as ENTRY=FILE, the name in the package before the path on disk.
      std::vector<std::string> args = {"zip", PathOf("pkg/inner.zip"), "data.bin=" + PathOf("files/data.bin"),
                                       "notes/readme.txt=" + PathOf("files/notes/readme.txt")};
      if (deflate) args.push_back("--deflate");
      ASSERT_EQ(Run(args), KxPackCommand::kOk) << err;
      EXPECT_NE(out.find("2 entries"), std::string::npos) << out;

      std::string file = PathOf("pkg/inner.zip");
      // Options that tell the reader where the package lies in the file. It stays empty for a
      // whole file; otherwise index 1 holds the offset and index 3, if present, the length.
      std::vector<std::string> range;
      const Bytes inner = Read(file);
      if (std::string(where) == "after a prefix") {
        Bytes host = ToBytes("some leading bytes that are not a zip");
        // Taken before the package is appended, so it is the position of the package's first byte.
        const std::size_t offset = host.size();
        host.insert(host.end(), inner.begin(), inner.end());
        file = Write("pkg/host.bin", host);
        range = {"--offset", std::to_string(offset)};
      } else if (std::string(where) == "stored inside another zip") {
        // The outer package is made without --deflate, so the inner one lies in it byte for byte
        // and can be read by its range.
        ASSERT_EQ(Run({"zip", PathOf("pkg/app.zip"), "first.txt=" + PathOf("files/notes/readme.txt"),
                       "assets/main.zip=" + file}),
                  KxPackCommand::kOk)
            << err;
        file = PathOf("pkg/app.zip");
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
        ASSERT_EQ(kx::PhysFS::ZIP_get_file_offset_length(file, "assets/main.zip", offset, length), 0);
        // The length is needed here because the outer package's own directory follows the inner
        // one. After a plain prefix the package runs to the end of the file, and the offset is
        // enough.
        range = {"--offset", std::to_string(offset), "--length", std::to_string(length)};
      }

      std::vector<std::string> list = {"list", file};
      list.insert(list.end(), range.begin(), range.end());
      ASSERT_EQ(Run(list), KxPackCommand::kOk) << err;
      EXPECT_NE(out.find("2 entries"), std::string::npos) << out;
      // 768 is the size of the original data in both columns, also when the entry is deflated.
      EXPECT_NE(out.find(deflate ? "deflated        768" : "stored          768"), std::string::npos) << out;
      EXPECT_NE(out.find("notes/readme.txt"), std::string::npos) << out;

      std::vector<std::string> cat = {"cat", file, "data.bin"};
      cat.insert(cat.end(), range.begin(), range.end());
      ASSERT_EQ(Run(cat), KxPackCommand::kOk) << err;
      // Compared as bytes, since the data includes zeros and line ends that must pass through the
      // output unchanged.
      EXPECT_EQ(ToBytes(out), binary);
      // Index 2 is the entry name, so the range options behind it stay in force.
      cat[2] = "notes/readme.txt";
      ASSERT_EQ(Run(cat), KxPackCommand::kOk) << err;
      EXPECT_EQ(out, "hello, package\n");

      // Stored entries are found in place, at their offset in the real file.
      const auto entries = PackageReader::ListZip(file, range.empty() ? 0 : std::stoull(range[1]),
                                                  range.size() < 4 ? 0 : std::stoull(range[3]));
      ASSERT_EQ(entries.size(), 2u);
      EXPECT_EQ(entries[0].stored, !deflate);
      if (!deflate) {
        const Bytes whole = Read(file);
        // The comparison below is given no end for the second range, so this check keeps it from
        // reading past the file. The offset counts from the start of the real file, prefix or
        // outer package included.
        ASSERT_LE(entries[0].offset + binary.size(), whole.size());
        EXPECT_TRUE(
            std::equal(binary.begin(), binary.end(), whole.begin() + static_cast<std::ptrdiff_t>(entries[0].offset)));
      }
    }
  }
  // Reading leaves the file system as it found it.
  EXPECT_TRUE(kx::PhysFS::GetSearchPath().empty());
}

TEST_F(KxPackTest, ReadingKeepsAMountedFileSystemAsItWas) {
  native::zip::ZipWriter other;
  // The same entry name with other content: reading through the shared search path could return
  // this text in place of "mine".
  other.AddStored("data.bin", "from another package");
  other.AddStored("only-there.txt", "x");
  const std::string otherPath = Write("other.zip", other.Finish());
  native::zip::ZipWriter mine;
  mine.AddStored("data.bin", "mine");
  const std::string minePath = Write("mine.zip", mine.Finish());
  kx::PhysFS::Initialize();
  ASSERT_TRUE(kx::PhysFS::AddToSearchPath(otherPath, false, 0, 0, "main"));

  // Only this package's entries are listed and read, and the other mount stays.
  const auto entries = PackageReader::ListZip(minePath);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "data.bin");
  // The entry exists in the mounted package but not in the one named, so finding it would mean the
  // read had strayed.
  EXPECT_EQ(Run({"cat", minePath, "only-there.txt"}), KxPackCommand::kFailed);
  EXPECT_EQ(kx::PhysFS::GetSearchPath(), std::vector<std::string>{otherPath});
}

TEST_F(KxPackTest, BundleAssetsListAndCatAlsoAtAnOffset) {
  engine::AssetBundleBuilder builder("tables.bundle");
  // Four equal pixels fill the 2 x 2 texture added below.
  const std::vector<engine::Color32> pixels(4, engine::Color32(1, 2, 3, 4));
  builder.AddText("config/Exported/items.xml", "<Table><Row ID=\"1\"/></Table>")
      .AddBytes("data/blob.bytes", AllByteValues())
      .AddTexture("ui/dot.png", 2, 2, pixels)
      .AddData("data/gold.json", R"({"amount": 1})", "DataAsset", "gold_record");
  Bytes host = ToBytes("header of some container file");
  const std::size_t offset = host.size();
  const Bytes bundle = builder.Build();
  host.insert(host.end(), bundle.begin(), bundle.end());
  // The list call gets an offset but no length, so the reader must stop at the bundle's own end
  // and ignore these 100 bytes.
  host.insert(host.end(), 100, 0xEE);  // the bundle says where it ends
  const std::string file = Write("container.bin", host);
  const std::string at = std::to_string(offset);

  ASSERT_EQ(Run({"list", file, "--offset", at}), KxPackCommand::kOk) << err;
  // The size shown is that of the bundle, not of the container, which also has the leading text
  // and the 100 trailing bytes.
  EXPECT_NE(out.find("bundle tables.bundle: 4 assets, " + std::to_string(bundle.size()) + " bytes"), std::string::npos)
      << out;
  EXPECT_NE(out.find("TextAsset                   768  data/blob.bytes"), std::string::npos) << out;
  // 16 of the 24 bytes are the pixels, 2 * 2 at 4 bytes each.
  EXPECT_NE(out.find("Texture2D                    24  ui/dot.png"), std::string::npos) << out;
  EXPECT_NE(out.find("data/gold.json (gold_record)"), std::string::npos) << out;

  // By path, path without extension and short name, as the loader finds them.
  for (const char* name : {"config/Exported/items.xml", "config/Exported/items", "items"}) {
    ASSERT_EQ(Run({"cat", file, name, "--offset", at}), KxPackCommand::kOk) << name << ": " << err;
    EXPECT_EQ(out, "<Table><Row ID=\"1\"/></Table>");
  }
  ASSERT_EQ(Run({"cat", file, "blob", "--offset", at}), KxPackCommand::kOk) << err;
  EXPECT_EQ(ToBytes(out), AllByteValues());

  // Found by its short name, yet the message gives the full path and the type, so it is clear
  // which asset was meant.
  EXPECT_EQ(Run({"cat", file, "dot", "--offset", at}), KxPackCommand::kFailed);
  EXPECT_EQ(err, "kxpack: 'ui/dot.png' in the bundle 'tables.bundle' is a Texture2D, not a text asset\n");
  EXPECT_EQ(Run({"cat", file, "missing", "--offset", at}), KxPackCommand::kFailed);
  EXPECT_EQ(err, "kxpack: no asset 'missing' in the bundle 'tables.bundle'\n");
  // Nothing stays loaded.
  EXPECT_TRUE(engine::AssetBundle::GetAllLoadedAssetBundles().empty());
}

TEST_F(KxPackTest, FailuresExitWithAMessage) {
  native::zip::ZipWriter zip;
  zip.AddStored("a.txt", "alpha");
  const Bytes whole = zip.Finish();
  const std::string good = Write("good.zip", whole);
  // Cut inside the central directory: the end record is gone.
  const std::string cut = Write("cut.zip", Bytes(whole.begin(), whole.end() - 30));
  // Deflated data damaged past its local header ("t.txt" takes 30 + 5 bytes).
  std::string text;
  // The numbered lines keep the deflated data well beyond 160 bytes, so the damage below stays
  // inside it.
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + " of some text\n";
  native::zip::ZipWriter deflated;
  deflated.AddDeflated("t.txt", text);
  Bytes damagedBytes = deflated.Finish();
  // The data starts at byte 35, so the change begins five bytes into it. The headers and the
  // directory remain intact: the package still opens, and only reading the entry fails.
  for (std::size_t i = 40; i < 160; ++i) damagedBytes[i] ^= 0x55;
  const std::string damaged = Write("damaged.zip", damagedBytes);
  Bytes bundle = engine::AssetBundleBuilder("b.bundle").AddText("t.txt", "text").Build();
  // Two bytes are missing from the end, so the bundle is shorter than it should be.
  bundle.resize(bundle.size() - 2);
  const std::string shortBundle = Write("short.bundle", bundle);
  const std::string link = Write("link.zip", kxtest::ZipWithLink(0xFFFFFFFFu));
  fs::create_directories(m_dir / "folder");
  const std::string folder = PathOf("folder");

  struct Case {
    const char* label;
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  // kFailed is for commands that were understood but met bad or missing files, kUsage for
  // arguments that make no sense. The messages are compared in part, so most can leave out the
  // varying end. "../a.txt" is treated as an entry name that does not exist, not as a path to
  // follow.
  const std::vector<Case> cases = {
      {"missing entry", {"cat", good, "b.txt"}, KxPackCommand::kFailed, "kxpack: no entry 'b.txt' in '" + good + "'"},
      {"folder path", {"cat", good, "../a.txt"}, KxPackCommand::kFailed, "kxpack: no entry '../a.txt'"},
      {"damaged zip", {"list", cut}, KxPackCommand::kFailed, "kxpack: '" + cut + "' is not a readable zip package ("},
      {"damaged zip cat", {"cat", cut, "a.txt"}, KxPackCommand::kFailed, "is not a readable zip package"},
      {"damaged entry", {"cat", damaged, "t.txt"}, KxPackCommand::kFailed,
       "kxpack: cannot read 't.txt' in '" + damaged + "'"},
      {"offset past the zip",
       {"list", good, "--offset", "7"},
       KxPackCommand::kFailed,
       "at offset 7 is not a readable zip package"},
      {"short bundle",
       {"list", shortBundle},
       KxPackCommand::kFailed,
       "kxpack: '" + shortBundle + "' is not a readable bundle ("},
      {"missing file",
       {"list", PathOf("nothing.zip")},
       KxPackCommand::kFailed,
       "kxpack: cannot open '" + PathOf("nothing.zip") + "'"},
      {"folder", {"list", folder}, KxPackCommand::kFailed, "kxpack: '" + folder + "' is a directory, not a package or a bundle"},
      {"folder cat", {"cat", folder, "a.txt"}, KxPackCommand::kFailed, "is a directory, not a package"},
      {"link beyond the archive",
       {"list", link},
       KxPackCommand::kFailed,
       "kxpack: '" + link + "' is not a readable zip package (damaged zip archive: " + link + ")"},
      {"no command", {}, KxPackCommand::kUsage, "kxpack: no command\nusage: kxpack build"},
      {"unknown command", {"pack", good}, KxPackCommand::kUsage, "kxpack: unknown command 'pack'"},
      {"unknown option", {"list", good, "--fast"}, KxPackCommand::kUsage, "kxpack: unknown option --fast for list"},
      {"bad offset",
       {"list", good, "--offset", "12x"},
       KxPackCommand::kUsage,
       "--offset needs a byte count, not '12x'"},
      {"missing value", {"cat", good, "a.txt", "--offset"}, KxPackCommand::kUsage, "--offset needs a value"},
      {"too few", {"cat", good}, KxPackCommand::kUsage, "expected FILE ENTRY"},
      {"build arguments", {"build", PathOf("c")}, KxPackCommand::kUsage, "expected CONTENT_DIR OUT_DIR"},
      {"both methods", {"build", "a", "b", "--deflate", "--stored"}, KxPackCommand::kUsage, "exclude each other"},
      {"zip without files", {"zip", PathOf("x.zip")}, KxPackCommand::kUsage, "at least one file"},
      {"absolute entry", {"zip", PathOf("x.zip"), good}, KxPackCommand::kUsage, "name it with ENTRY=" + good},
      {"entry twice",
       {"zip", PathOf("x.zip"), "a=" + good, "a=" + good},
       KxPackCommand::kFailed,
       "the entry 'a' is given twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Run(c.args), c.code);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    // A failed command prints nothing to the normal output, so a script that pipes it gets no half
    // result.
    EXPECT_TRUE(out.empty()) << out;
  }
  // Help that was asked for is a success and goes to the normal output, unlike the usage text
  // after a mistake.
  EXPECT_EQ(Run({"--help"}), KxPackCommand::kOk);
  EXPECT_EQ(out, KxPackCommand::Usage());
  // The failed reads above must also have taken down whatever they mounted.
  EXPECT_TRUE(kx::PhysFS::GetSearchPath().empty());
}

// ---- the build's demo package ------------------------------------------------------------------

TEST_F(KxPackTest, DemoPackageMountsAndHoldsTheManifestAndTheSystemsBundles) {
  const std::string zip = KX_DEMO_CONTENT_ZIP;
  ASSERT_TRUE(fs::is_regular_file(zip)) << zip;
  kx::PhysFS::Initialize();
  ASSERT_TRUE(kx::PhysFS::AddToSearchPath(zip, false, 0, 0, "main"));

  // Bundles are read in place, as the resource manager reads them.
  auto load = [](const std::string& name) -> engine::AssetBundle* {
    std::string real;
    std::uint64_t offset = 0;
    // DirectAccess is required because the bundle is opened in the package file itself, at this
    // offset. EXPECT is used since ASSERT cannot leave a lambda that returns a pointer; callers
    // check the result for null.
    EXPECT_EQ(kx::PhysFS::GetDirectFile(name, real, offset), kx::PhysFSFileState::DirectAccess) << name;
    return engine::AssetBundle::LoadFromFile(real, 0, offset);
  };
  engine::AssetBundle* main = load("main");
  ASSERT_NE(main, nullptr);
  auto* manifest = main->LoadAsset<engine::AssetBundleManifest>(engine::AssetBundleManifest::AssetName);
  ASSERT_NE(manifest, nullptr);
  // A copy, because the manifest's bundle is unloaded before the loop below goes through the
  // names.
  std::vector<std::string> bundles = manifest->GetAllAssetBundles();
  for (const char* expected :
       {"code_lua.bundle", "config_lua.bundle", "config.bundle", "ui.bundle", "assets/framework/lua/kx/init.txt"}) {
    EXPECT_NE(std::find(bundles.begin(), bundles.end(), expected), bundles.end()) << expected;
  }
  // Only the file's dependencies are compared in full; the bundles above are just looked for, so
  // the demo content can gain more without breaking this test.
  EXPECT_EQ(manifest->GetAllDependencies("assets/framework/lua/kx/init.txt"),
            (std::vector<std::string>{"config_lua.bundle", "code_lua.bundle"}));
  main->Unload(false);
  // Opens every bundle the manifest names and checks that it carries that name itself. Each is
  // unloaded before the next, so those needed below are loaded afresh.
  for (const std::string& name : bundles) {
    engine::AssetBundle* bundle = load(name);
    ASSERT_NE(bundle, nullptr) << name;
    EXPECT_EQ(bundle->GetName(), name);
    bundle->Unload(true);
  }

  engine::AssetBundle* framework = load("assets/framework/lua/kx/init.txt");
  ASSERT_NE(framework, nullptr);
  // The bundle for a single file and the asset inside it go by the same full path.
  EXPECT_NE(framework->LoadAsset<engine::TextAsset>("assets/framework/lua/kx/init.txt"), nullptr);
  framework->Unload(true);
  engine::AssetBundle* code = load("code_lua.bundle");
  ASSERT_NE(code, nullptr);
  // Here the short name is enough to find the script.
  EXPECT_NE(code->LoadAsset<engine::TextAsset>("main"), nullptr);
  code->Unload(true);
  engine::AssetBundle* config = load("config.bundle");
  ASSERT_NE(config, nullptr);
  auto* table = config->LoadAsset<engine::TextAsset>("trajectory_cfg");
  ASSERT_NE(table, nullptr);
  // Looks for the root tag only, so the table's rows can change freely.
  EXPECT_NE(table->GetText().find("<Table>"), std::string::npos);
  config->Unload(true);
}

}  // namespace
