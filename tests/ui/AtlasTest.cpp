// Atlases: sprites found by name in an atlas asset (also read from its record), the dynamic atlas's
// packing of real textures with the lookups of its rectangles, its PNG written for inspection and
// read back, and the scripts' view of both.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/core/Object.h"
#include "engine/render/ImageConversion.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "script/binding/LuaEnv.h"
#include "support/TestSupport.h"
#include "ui/Atlas.h"

// The decoder, with internal linkage so it cannot clash with a copy elsewhere.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

using engine::Color32;
using engine::Rect;
using engine::Sprite;
using engine::Texture2D;
using kx::DynamicAtlas;

// Supplies textures of one colour and sprites that cover a whole texture. A single colour lets a
// test recognise a texture inside the packed atlas by reading pixels.
class AtlasTest : public kxtest::EngineTest {
 protected:
  // The width is widened before the multiplication, so the pixel count is not computed in int.
  static Texture2D* Solid(int w, int h, Color32 c) {
    return engine::Object::New<Texture2D>(w, h, std::vector<Color32>(static_cast<std::size_t>(w) * h, c));
  }
  static Sprite* Named(const char* name, Texture2D* texture) {
    Sprite* s = Sprite::Create(texture, Rect(0, 0, static_cast<float>(texture->GetWidth()),
                                             static_cast<float>(texture->GetHeight())));
    s->SetName(name);
    return s;
  }
};

TEST_F(AtlasTest, AtlasFindsTheFirstSpriteOfAName) {
  // All three sprites share one texture, so only their names and their identity as objects tell
  // them apart.
  Texture2D* t = Solid(4, 4, Color32(1, 2, 3, 4));
  Sprite* first = Named("icon", t);
  Sprite* second = Named("icon", t);
  Sprite* other = Named("Icon", t);
  // Read from its record: the reference keys in order. The bindings register the class.
  kx::lua::LuaEnv env;
  auto asset = engine::DataAsset::Create("Kestrix.Atlas");
  ASSERT_NE(asset, nullptr);
  // The JSON holds only keys; the sprites are attached to those keys separately, and the list is
  // read after RunAwake. The reference cast that follows throws if the created asset is not an
  // Atlas.
  asset->SetJson(R"({"spriteList": ["a", "b", "c"]})");
  asset->SetReference("a", first);
  asset->SetReference("b", second);
  asset->SetReference("c", other);
  asset->RunAwake();
  auto& atlas = dynamic_cast<kx::Kestrix::Atlas&>(*asset);
  ASSERT_EQ(atlas.spriteList.size(), 3u);
  EXPECT_EQ(atlas.GetSprite("icon"), first);
  EXPECT_EQ(atlas.GetSprite("Icon"), other);  // case counts
  EXPECT_EQ(atlas.GetSprite("none"), nullptr);
}

TEST_F(AtlasTest, DynamicAtlasPacksInListOrderAndLooksUpFirstPlaces) {
  DynamicAtlas atlas;
  EXPECT_EQ(atlas.GetMainTexture(), nullptr);
  // Neither side of green is a power of two, so the packing is not tried with such sizes alone.
  Texture2D* red = Solid(64, 32, Color32(255, 0, 0, 255));
  Texture2D* green = Solid(100, 100, Color32(0, 255, 0, 255));
  Texture2D* never = Solid(8, 8, Color32(0, 0, 0, 255));
  Sprite* greenSprite = Named("green", green);
  atlas.AddTexture(red);
  atlas.AddTexture(greenSprite);
  atlas.AddTexture(red);  // packed twice
  atlas.AddTexture(static_cast<Sprite*>(nullptr));  // nothing
  // Red, green and red again make three: duplicates count, while the null sprite adds no entry.
  EXPECT_EQ(atlas.TextureCount(), 3u);
  atlas.Generate();

  Texture2D* packed = atlas.GetMainTexture();
  ASSERT_NE(packed, nullptr);
  EXPECT_EQ(packed->GetWidth(), 512);
  EXPECT_EQ(packed->GetHeight(), 512);
  // Rectangles are fractions of the atlas, not pixels: red's 64 x 32 in a 512 atlas gives 0.125 x
  // 0.0625. A sprite and its texture look up the same place.
  const Rect r = atlas.GetRect(red);
  const Rect g = atlas.GetRect(greenSprite);
  EXPECT_EQ(g, atlas.GetRect(green));
  EXPECT_FLOAT_EQ(r.width, 64.0f / 512);
  EXPECT_FLOAT_EQ(r.height, 32.0f / 512);
  EXPECT_FLOAT_EQ(g.width, 100.0f / 512);
  EXPECT_NE(r, g);
  // Turns a rectangle's lower corner back into a pixel position by multiplying by the atlas size,
  // then reads the colour there.
  const auto at = [&](const Rect& rect) {
    return packed->GetPixel32(static_cast<int>(rect.x * 512), static_cast<int>(rect.y * 512));
  };
  EXPECT_EQ(at(r), Color32(255, 0, 0, 255));
  EXPECT_EQ(at(g), Color32(0, 255, 0, 255));
  // Red's second copy is elsewhere in the atlas: three red-or-green places in all.
  int redPixels = 0;
  // GetRect gives only one place for red, so the second copy is proved by counting: 2 * 64 * 32 =
  // 4096 red pixels, which also shows that nothing covers either copy.
  for (const Color32& c : packed->GetPixels32()) redPixels += c == Color32(255, 0, 0, 255);
  EXPECT_EQ(redPixels, 2 * 64 * 32);

  EXPECT_EQ(atlas.GetRect(never), Rect());
  EXPECT_EQ(atlas.GetRect(static_cast<Sprite*>(nullptr)), Rect());
  // Added after the generation: no rectangle yet.
  atlas.AddTexture(never);
  EXPECT_EQ(atlas.GetRect(never), Rect());

  // A new generation replaces the atlas; Destory empties the list and drops the texture.
  atlas.Generate();
  // The old pointer serves only as a handle for the liveness check. A texture taken from
  // GetMainTexture must not be kept across Generate or Destory.
  EXPECT_FALSE(engine::Object::IsAlive(packed));
  Texture2D* second = atlas.GetMainTexture();
  EXPECT_NE(atlas.GetRect(never), Rect());
  atlas.Destory();
  EXPECT_EQ(atlas.TextureCount(), 0u);
  EXPECT_EQ(atlas.GetMainTexture(), nullptr);
  EXPECT_FALSE(engine::Object::IsAlive(second));
  EXPECT_EQ(atlas.GetRect(red), Rect());  // no longer listed
}

// Generate with nothing listed still yields a texture, 512 x 512 and fully transparent, where an
// atlas never generated gives null.
TEST_F(AtlasTest, AnEmptyGenerationGivesABlankStartTexture) {
  DynamicAtlas atlas;
  atlas.Generate();
  ASSERT_NE(atlas.GetMainTexture(), nullptr);
  EXPECT_EQ(atlas.GetMainTexture()->GetWidth(), 512);
  EXPECT_EQ(atlas.GetMainTexture()->GetHeight(), 512);
  EXPECT_EQ(atlas.GetMainTexture()->GetPixel32(0, 0), Color32(0, 0, 0, 0));
}

TEST_F(AtlasTest, TheAtlasIsWrittenAsAPngForInspection) {
  DynamicAtlas atlas;
  atlas.AddTexture(Solid(16, 16, Color32(10, 20, 30, 255)));
  // Alpha 128 makes the round trip cover partly transparent pixels too, whose colour must come
  // back unchanged.
  atlas.AddTexture(Solid(8, 4, Color32(200, 100, 50, 128)));
  atlas.Generate();
  Texture2D* packed = atlas.GetMainTexture();
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "kx_atlas_png";
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "atlas.png";
  engine::ImageConversion::WriteAllBytes(file.string(), engine::EncodeToPNG(*packed));

  std::ifstream in(file, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int w = 0, h = 0, channels = 0;
  // The final 4 asks for four channels per pixel whatever the file holds, which the offsets below
  // rely on; channels receives the file's own count.
  stbi_uc* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(w, 512);
  EXPECT_EQ(h, 512);
  // The file is top row first; the texture bottom row first.
  bool same = true;
  for (int y = 0; y < h && same; ++y)
    for (int x = 0; x < w && same; ++x) {
      // Texture row y is file row h - 1 - y, so row 0 is compared with file row 511. Each pixel
      // takes four bytes.
      const stbi_uc* p = data + (static_cast<std::size_t>(h - 1 - y) * w + x) * 4;
      same = Color32(p[0], p[1], p[2], p[3]) == packed->GetPixel32(x, y);
    }
  // The decoder allocated this buffer, so it is released through the decoder's own function.
  stbi_image_free(data);
  EXPECT_TRUE(same);
  std::filesystem::remove_all(dir);
}

TEST_F(AtlasTest, ScriptsPackAndLookUp) {
  Texture2D* t = Solid(32, 32, Color32(5, 5, 5, 255));
  Sprite* sprite = Named("star", t);
  auto* asset = engine::DataAsset::CreateInstance<kx::Kestrix::Atlas>();
  asset->spriteList.emplace_back(sprite);
  kx::lua::LuaEnv env;
  env.SetGlobal("sprite", sprite);
  // Passed as a plain Object, yet the script below calls the atlas's own methods on it.
  env.SetGlobal("asset", static_cast<engine::Object*>(asset));
  // The script adds the same texture twice, once through the sprite, and leaves its results in
  // globals. A nil lookup gives an empty rectangle rather than an error, and the size is read
  // before Destory drops the texture.
  env.DoString(R"(
    local a = DynamicAtlas.New()
    a:AddTexture(sprite)
    a:AddTexture(sprite.texture)
    a:Generate()
    local r = a:GetRect(sprite)
    width = r.width
    size = a:GetMainTexture().width
    missing = a:GetRect(nil).width
    found = asset:get_Item('star') == sprite and asset:GetSprite('star') == sprite
    count = #asset.spriteList
    a:Destory()
    gone = a:GetMainTexture() == nil
  )");
  // An exact comparison works because 32 / 512 = 0.0625 is a power of two, which float and double
  // both hold without rounding.
  EXPECT_EQ(env.GetGlobal<double>("width"), 32.0 / 512);
  EXPECT_EQ(env.GetGlobal<int>("size"), 512);
  EXPECT_EQ(env.GetGlobal<double>("missing"), 0.0);
  EXPECT_TRUE(env.GetGlobal<bool>("found"));
  EXPECT_EQ(env.GetGlobal<int>("count"), 1);
  EXPECT_TRUE(env.GetGlobal<bool>("gone"));
}

}  // namespace
