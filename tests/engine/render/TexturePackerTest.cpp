// Texture packing: the packer's invariants on seeded random sizes (inside the atlas, padding kept
// between any two, input order, pixels copied), growth from the start size, scaling down when the
// largest atlas is full, and the cases with nothing to place.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/core/Object.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TexturePacker.h"
#include "support/TestSupport.h"

namespace {

using engine::Color32;
using engine::Rect;
using engine::Texture2D;

class TexturePackerTest : public kxtest::EngineTest {
 protected:
  // A texture of one colour that tells it apart (its index in the red and green bytes).
  static Texture2D* Solid(int w, int h, int index) {
    const Color32 c(static_cast<std::uint8_t>(index & 0xff), static_cast<std::uint8_t>(index >> 8), 200, 255);
    return engine::Object::New<Texture2D>(w, h, std::vector<Color32>(static_cast<std::size_t>(w) * h, c));
  }
  // The rectangles in atlas pixels.
  struct Px {
    int x, y, w, h;
  };
  static std::vector<Px> Pixels(const std::vector<Rect>& rects, const Texture2D& atlas) {
    std::vector<Px> out;
    for (const Rect& r : rects)
      out.push_back({static_cast<int>(r.x * atlas.GetWidth() + 0.5f), static_cast<int>(r.y * atlas.GetHeight() + 0.5f),
                     static_cast<int>(r.width * atlas.GetWidth() + 0.5f),
                     static_cast<int>(r.height * atlas.GetHeight() + 0.5f)});
    return out;
  }
  // Inside the atlas, and any two apart by at least the padding along one axis.
  static void ExpectLaidOut(const std::vector<Px>& px, const Texture2D& atlas, int padding) {
    for (std::size_t i = 0; i < px.size(); ++i) {
      const Px& a = px[i];
      EXPECT_GE(a.x, 0) << i;
      EXPECT_GE(a.y, 0) << i;
      EXPECT_LE(a.x + a.w, atlas.GetWidth()) << i;
      EXPECT_LE(a.y + a.h, atlas.GetHeight()) << i;
      for (std::size_t j = i + 1; j < px.size(); ++j) {
        const Px& b = px[j];
        const bool apart = a.x + a.w + padding <= b.x || b.x + b.w + padding <= a.x || a.y + a.h + padding <= b.y ||
                           b.y + b.h + padding <= a.y;
        EXPECT_TRUE(apart) << i << " and " << j;
      }
    }
  }
};

TEST_F(TexturePackerTest, RandomSizesArePlacedApartInsideTheAtlasInInputOrder) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> side(1, 160);
    std::vector<Texture2D*> textures;
    for (int i = 0; i < 80; ++i) textures.push_back(Solid(side(rng), side(rng), i));
    Texture2D atlas(512, 512);
    const std::vector<Rect> rects = atlas.PackTextures(textures, 2, 2048);
    ASSERT_EQ(rects.size(), textures.size());
    EXPECT_LE(atlas.GetWidth(), 2048);
    EXPECT_LE(atlas.GetHeight(), 2048);
    const std::vector<Px> px = Pixels(rects, atlas);
    ExpectLaidOut(px, atlas, 2);
    for (std::size_t i = 0; i < textures.size(); ++i) {
      // Each at its own size, in its place, with its own pixels at its corners.
      EXPECT_EQ(px[i].w, textures[i]->GetWidth()) << i;
      EXPECT_EQ(px[i].h, textures[i]->GetHeight()) << i;
      const Color32 c = textures[i]->GetPixel32(0, 0);
      EXPECT_EQ(atlas.GetPixel32(px[i].x, px[i].y), c) << i;
      EXPECT_EQ(atlas.GetPixel32(px[i].x + px[i].w - 1, px[i].y + px[i].h - 1), c) << i;
    }
  }
}

TEST_F(TexturePackerTest, TheAtlasGrowsOneSideAtATimeFromItsStartSize) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> sizes;
    int width, height;
  };
  const Case cases[] = {
      {"fits the start size", {{256, 256}, {254, 256}}, 512, 512},
      {"one side doubled", {{500, 300}, {500, 300}}, 1024, 512},
      {"both sides doubled", {{1000, 1000}}, 1024, 1024},
      {"the largest size", {{2048, 2048}}, 2048, 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Texture2D*> textures;
    for (const auto& [w, h] : c.sizes) textures.push_back(Solid(w, h, static_cast<int>(textures.size())));
    Texture2D atlas(512, 512);
    const std::vector<Rect> rects = atlas.PackTextures(textures, 2, 2048);
    EXPECT_EQ(atlas.GetWidth(), c.width);
    EXPECT_EQ(atlas.GetHeight(), c.height);
    const std::vector<Px> px = Pixels(rects, atlas);
    ExpectLaidOut(px, atlas, 2);
    for (std::size_t i = 0; i < px.size(); ++i) EXPECT_EQ(px[i].w, c.sizes[i].first) << i;
  }
}

TEST_F(TexturePackerTest, AFullAtlasScalesTheTexturesDownByHalves) {
  // Five 1500 x 1500 textures cannot share 2048 x 2048 at full size, nor at half (750 + 2 pad, a
  // 2 x 2 grid holds four); at a quarter they fit.
  std::vector<Texture2D*> textures;
  for (int i = 0; i < 5; ++i) textures.push_back(Solid(1500, 1500, i));
  // A pattern in one texture: the nearest-pixel scaling keeps its quadrants.
  for (int y = 0; y < 1500; ++y)
    for (int x = 0; x < 1500; ++x) textures[0]->SetPixel32(x, y, x < 750 ? Color32(255, 0, 0, 255) : Color32(0, 0, 255, 255));
  Texture2D atlas(512, 512);
  const std::vector<Rect> rects = atlas.PackTextures(textures, 2, 2048);
  EXPECT_EQ(atlas.GetWidth(), 2048);
  EXPECT_EQ(atlas.GetHeight(), 2048);
  const std::vector<Px> px = Pixels(rects, atlas);
  ExpectLaidOut(px, atlas, 2);
  for (const Px& p : px) {
    EXPECT_EQ(p.w, 375);
    EXPECT_EQ(p.h, 375);
  }
  EXPECT_EQ(atlas.GetPixel32(px[0].x, px[0].y), Color32(255, 0, 0, 255));
  EXPECT_EQ(atlas.GetPixel32(px[0].x + 374, px[0].y), Color32(0, 0, 255, 255));
}

TEST_F(TexturePackerTest, NothingToPlace) {
  // No textures: the atlas keeps its start size and is cleared.
  Texture2D atlas(512, 512, std::vector<Color32>(512 * 512, Color32(9, 9, 9, 9)));
  EXPECT_TRUE(atlas.PackTextures({}, 2, 2048).empty());
  EXPECT_EQ(atlas.GetWidth(), 512);
  EXPECT_EQ(atlas.GetPixel32(3, 3), Color32(0, 0, 0, 0));

  // A null or destroyed texture keeps its place in the result with the zero rectangle.
  Texture2D* gone = Solid(4, 4, 1);
  engine::Object::Destroy(gone);  // dead at once, its memory kept until the frame ends
  std::vector<Texture2D*> textures = {nullptr, Solid(8, 8, 2), gone};
  const std::vector<Rect> rects = atlas.PackTextures(textures, 2, 2048);
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_EQ(rects[0], Rect());
  EXPECT_EQ(rects[1], Rect(0, 0, 8.0f / 512, 8.0f / 512));
  EXPECT_EQ(rects[2], Rect());

  // More textures than single pixels could hold: all zero, no endless scaling.
  std::vector<Texture2D*> many(5000, Solid(1, 1, 3));
  Texture2D small(4, 4);
  const std::vector<Rect> none = small.PackTextures(many, 2, 64);
  EXPECT_EQ(none.size(), many.size());
  EXPECT_EQ(none.front(), Rect());
  EXPECT_EQ(none.back(), Rect());
}

TEST(TexturePacker, PackFailsWhenARectangleCannotFit) {
  const engine::TexturePacker::Size sizes[] = {{10, 10}, {10, 10}};
  // 10 + 2 + 10 = 22: fits in 22 wide, not in 21.
  EXPECT_TRUE(engine::TexturePacker::Pack(sizes, 22, 10, 2).has_value());
  EXPECT_FALSE(engine::TexturePacker::Pack(sizes, 21, 10, 2).has_value());
  const engine::TexturePacker::Size zero[] = {{0, 4}};
  EXPECT_FALSE(engine::TexturePacker::Pack(zero, 64, 64, 2).has_value());
}

}  // namespace
