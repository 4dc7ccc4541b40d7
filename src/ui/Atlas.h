#pragma once
// Sprite atlases for the scripts. Kestrix.Atlas is a content asset holding a list of sprites found
// by name (the first of equal names wins); in a bundle its record lists the reference keys of its
// sprites in order: {"spriteList": ["a", "b"], "a": {"$asset": "..."}, "b": {"$asset": "..."}}.
// DynamicAtlas collects textures at run time, packs them into one RGBA8 texture (2 pixels apart, at
// most 2048 on a side) and tells where each landed, as fractions of the atlas.

#include <string_view>
#include <vector>

#include "engine/assets/DataAsset.h"
#include "engine/core/Ref.h"
#include "engine/math/Rect.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"

namespace kx {

namespace Kestrix {

class Atlas : public engine::DataAsset {
 public:
  using DataAssetBase = engine::DataAsset;
  static constexpr std::string_view StaticClassName = "Kestrix.Atlas";
  std::string_view GetClassName() const override { return StaticClassName; }

  // Exact, case-sensitive; null when no sprite has the name.
  engine::Sprite* GetSprite(std::string_view name) const;

  std::vector<engine::Ref<engine::Sprite>> spriteList;

 protected:
  void Awake() override;
};

}  // namespace Kestrix

// The atlas textures it made belong to it: the engine frees nothing by itself, so each one is
// destroyed when a new generation replaces it, at Destory and with the atlas object.
class DynamicAtlas {
 public:
  DynamicAtlas() = default;
  DynamicAtlas(const DynamicAtlas&) = delete;
  DynamicAtlas& operator=(const DynamicAtlas&) = delete;
  ~DynamicAtlas();

  static constexpr int kStartSize = 512;
  static constexpr int kPadding = 2;
  static constexpr int kMaxSize = 2048;

  // Appends the sprite's texture (nothing for no sprite), or the texture itself; a texture may be
  // listed more than once.
  void AddTexture(engine::Sprite* sprite);
  void AddTexture(engine::Texture2D* texture);
  // Packs the listed textures, in list order, into a new atlas that replaces (and destroys) the
  // last one.
  void Generate();
  // Null before the first generation and after Destory.
  engine::Texture2D* GetMainTexture() const { return m_atlas.Get(); }
  // The rectangle of the first list entry that is this very texture, from the last generation;
  // the zero rectangle for no sprite, a texture not listed, or one listed after that generation.
  engine::Rect GetRect(engine::Sprite* sprite) const;
  engine::Rect GetRect(engine::Texture2D* texture) const;
  // Empties the list and destroys the atlas; the rectangles of the last generation stay.
  void Destory();

  std::size_t TextureCount() const { return m_textureList.size(); }

 private:
  void DropAtlas();
  engine::Texture2D* GenerateAtlas(const std::vector<engine::Ref<engine::Texture2D>>& sourceTextures,
                                   std::vector<engine::Rect>& rects);

  std::vector<engine::Ref<engine::Texture2D>> m_textureList;
  std::vector<engine::Rect> m_textureRects;
  engine::Ref<engine::Texture2D> m_atlas;
};

}  // namespace kx
