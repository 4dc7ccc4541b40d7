/*
 * Finds sprites by name in a list filled from an asset's JSON, and packs textures gathered at run
 * time into one atlas texture. The two halves share no state. For the packed atlas, textures are
 * added first, Generate then packs them and stores the rectangles, and GetRect joins the two lists
 * by index: the rectangle at position i belongs to the texture at position i.
 */
#include "ui/Atlas.h"

#include <rapidjson/document.h>

namespace kx {

engine::Sprite* Kestrix::Atlas::GetSprite(std::string_view name) const {
  for (const auto& sprite : spriteList)
    if (sprite.Get() != nullptr && sprite->GetName() == name) return sprite.Get();
  return nullptr;
}

void Kestrix::Atlas::Awake() {
  rapidjson::Document doc;
  doc.Parse(GetJson().c_str(), GetJson().size());
  // HasMember has to be asked before the lookup, since RapidJSON's operator[] asserts on a missing
  // member. Any of these failures leaves spriteList as it was.
  if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("spriteList") || !doc["spriteList"].IsArray()) return;
  for (const auto& key : doc["spriteList"].GetArray()) {
    if (!key.IsString()) continue;
    // A key that names no sprite keeps its place empty, as a missing reference in the editor would.
    spriteList.emplace_back(dynamic_cast<engine::Sprite*>(GetReference(std::string_view(key.GetString(), key.GetStringLength()))));
  }
}

void DynamicAtlas::AddTexture(engine::Sprite* sprite) {
  if (sprite == nullptr) return;
  m_textureList.emplace_back(sprite->GetTexture());
}

void DynamicAtlas::AddTexture(engine::Texture2D* texture) { m_textureList.emplace_back(texture); }

void DynamicAtlas::Generate() {
  std::vector<engine::Rect> rects;
  engine::Texture2D* atlas = GenerateAtlas(m_textureList, rects);
  m_textureRects = std::move(rects);
  // Dropped only after packing: if GenerateAtlas throws, the old atlas and its rectangles are both
  // still in place.
  DropAtlas();
  m_atlas = atlas;
}

engine::Texture2D* DynamicAtlas::GenerateAtlas(const std::vector<engine::Ref<engine::Texture2D>>& sourceTextures,
                                               std::vector<engine::Rect>& rects) {
  auto* atlas = engine::Object::New<engine::Texture2D>(kStartSize, kStartSize);
  std::vector<engine::Texture2D*> textures;
  textures.reserve(sourceTextures.size());
  for (const auto& t : sourceTextures) textures.push_back(t.Get());
  rects = atlas->PackTextures(textures, kPadding, kMaxSize);
  return atlas;
}

engine::Rect DynamicAtlas::GetRect(engine::Sprite* sprite) const {
  if (sprite == nullptr) return {};
  return GetRect(sprite->GetTexture());
}

engine::Rect DynamicAtlas::GetRect(engine::Texture2D* texture) const {
  if (texture == nullptr) return {};
  for (std::size_t i = 0; i < m_textureList.size(); ++i) {
    if (m_textureList[i].Get() != texture) continue;
    // With 3 rectangles stored and a fourth texture added since, index 3 is not below 3 and the
    // zero rectangle is returned.
    return i < m_textureRects.size() ? m_textureRects[i] : engine::Rect();
  }
  return {};
}

void DynamicAtlas::Destory() {
  m_textureList.clear();
  DropAtlas();
}

void DynamicAtlas::DropAtlas() {
  if (engine::Texture2D* atlas = m_atlas.Get()) engine::Object::Destroy(atlas);
  m_atlas = nullptr;
}

DynamicAtlas::~DynamicAtlas() { DropAtlas(); }

}  // namespace kx
