/*
 * Lays out overhead bars in fixed slots of a shared quad mesh. GetMUDIndex hands out a slot, and a
 * record's keyIndex selects the quads that an update writes. UpdateMUD picks the sprites and lays
 * out full-width parts, UpdateHp and UpdateSb shorten them, UpdatePosition turns the offsets in
 * m_pos into m_vertices, and Submit uploads. The order matters: offsets written to m_pos are not
 * displayed until UpdatePosition runs. OnComplete gives the slot back.
 */
#include "world/MonsterMUDMesh.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/core/Log.h"

namespace kx {

using engine::Vector2;
using engine::Vector3;

namespace {

int ClampSlots(int count) {
  if (count >= 0 && count <= MonsterMUDMesh::kMaxSlots) return count;
  const int clamped = std::clamp(count, 0, MonsterMUDMesh::kMaxSlots);
  engine::Log::Warning(fmt::format("MUD mesh of {0} slots: made with {1}", count, clamped));
  return clamped;
}

}  // namespace

MonsterMUDMesh::MonsterMUDMesh(engine::Transform* parent, MUDAsset* mudAsset, const std::string& name, int mudCount)
    : MonsterMUDMesh(parent, mudAsset, name, mudCount, m_rectCount) {}

MonsterMUDMesh::MonsterMUDMesh(engine::Transform* parent, MUDAsset* mudAsset, const std::string& name, int mudCount,
                               int rectsPerSlot)
    : m_mudAsset(mudAsset), m_rectsPerSlot(rectsPerSlot) {
  // A sprite index of -1 means no sprite. Its size is seeded as zero, so a bar with no level
  // background measures 0 without a lookup in the asset.
  cache_data = {{-1, 0.0f}};
  m_mudCount = ClampSlots(mudCount);
  m_cacheStates.assign(static_cast<std::size_t>(m_mudCount), 0);
  MakeMeshObject(name, static_cast<std::size_t>(m_mudCount) * static_cast<std::size_t>(m_rectsPerSlot),
                 mudAsset != nullptr ? mudAsset->GetMainTexture() : nullptr,
                 mudAsset != nullptr ? mudAsset->GetSortingOrder() : 0, parent);
}

void MonsterMUDMesh::AllocateBuffer(int count) {
  AllocateQuads(static_cast<std::size_t>(std::max(count, 0)) * static_cast<std::size_t>(m_rectsPerSlot));
}

int MonsterMUDMesh::GetMUDIndex() {
  for (std::size_t i = 0; i < m_cacheStates.size(); ++i) {
    if (m_cacheStates[i] == 0) {
      m_cacheStates[i] = 1;
      return static_cast<int>(i);
    }
  }
  return -1;
}

void MonsterMUDMesh::OnComplete(int keyIndex) {
  if (!SlotInRange(keyIndex)) return;
  m_cacheStates[static_cast<std::size_t>(keyIndex)] = 0;
  ClearQuads(static_cast<std::size_t>(GetStartIndex(keyIndex)), static_cast<std::size_t>(GetRectCount()));
}

int MonsterMUDMesh::Rect(const MUDDataObject& mud_obj, int rect) const {
  // Slot 2 of a plain mesh starts at quad 16, so its level background (4) is quad 20. The -1 for a
  // bad slot makes UpdateUVAndVertices and ClearUVAndVertices return at once.
  return SlotInRange(mud_obj.keyIndex) ? GetStartIndex(mud_obj.keyIndex) + rect : -1;
}

float MonsterMUDMesh::SpriteWidth(int spr_idx) const {
  const MUDAsset* asset = m_mudAsset.Get();
  const engine::Sprite* sprite = asset != nullptr ? asset->GetSprite(spr_idx) : nullptr;
  return sprite != nullptr ? sprite->GetRect().width : 0.0f;
}

float MonsterMUDMesh::SpriteHeight(int spr_idx) const {
  const MUDAsset* asset = m_mudAsset.Get();
  const engine::Sprite* sprite = asset != nullptr ? asset->GetSprite(spr_idx) : nullptr;
  return sprite != nullptr ? sprite->GetRect().height : 0.0f;
}

float MonsterMUDMesh::CachedSize(int key, float (*measure)(const MonsterMUDMesh&, const MUDDataObject&),
                                 const MUDDataObject& o) {
  // measure runs only on the first request for a key. Where it applies m_uiScale, the stored
  // height keeps the scale in force at that call.
  if (auto it = cache_data.find(key); it != cache_data.end()) return it->second;
  const float size = measure(*this, o);
  cache_data[key] = size;
  return size;
}

// The sizes share one cache by key, for the life of the mesh, as the atlas never changes under it.
float MonsterMUDMesh::GetHpWidth(const MUDDataObject& o) {
  return CachedSize(o.hp_idx, [](const MonsterMUDMesh& m, const MUDDataObject& r) { return m.SpriteWidth(r.hp_idx); },
                    o);
}

float MonsterMUDMesh::GetLvBgWidth(const MUDDataObject& o) {
  return CachedSize(
      o.lv_bg_idx, [](const MonsterMUDMesh& m, const MUDDataObject& r) { return m.SpriteWidth(r.lv_bg_idx); }, o);
}

float MonsterMUDMesh::GetHpHeight(const MUDDataObject& o) {
  return CachedSize(
      o.hp_bg_idx,
      [](const MonsterMUDMesh& m, const MUDDataObject& r) { return m.SpriteHeight(r.hp_bg_idx) * m.m_uiScale.y * 0.5f; },
      o);
}

float MonsterMUDMesh::GetSbHeight(const MUDDataObject& o) {
  return CachedSize(
      o.sb_bg_idx,
      [](const MonsterMUDMesh& m, const MUDDataObject& r) { return m.SpriteHeight(r.sb_bg_idx) * m.m_uiScale.y * 0.5f; },
      o);
}

float MonsterMUDMesh::GetHpAndSbHeight(const MUDDataObject& o) {
  // The product serves as key for the pair: 10 * 19 = 190 and 13 * 19 = 247, both clear of the
  // sprite numbers up to 21 that the other sizes use as keys. A new sprite number must keep these
  // keys apart.
  return CachedSize(
      o.hp_bg_idx * o.sb_bg_idx,
      [](const MonsterMUDMesh& m, const MUDDataObject& r) {
        const float shield = r.sb_bg_idx != -1 ? m.SpriteHeight(r.sb_bg_idx) : 0.0f;
        return (m.SpriteHeight(r.hp_bg_idx) + shield) * m.m_uiScale.y * 0.5f;
      },
      o);
}

void MonsterMUDMesh::ClearUVAndVertices(int index) {
  if (index < 0 || static_cast<std::size_t>(index) * 4 + 4 > m_vertices.size()) return;
  const std::size_t v = static_cast<std::size_t>(index) * 4;
  for (std::size_t i = 0; i < 4; ++i) {
    m_uv[v + i] = Vector2();
    m_vertices[v + i] = Vector3();
  }
}

// The quad extends left from -xOffset by the scaled width, and d lowers it by half the combined
// height of the health and shield backgrounds. With scale 1, heights 20 and 10 give d = 15:
// health, at yOffset 5, runs from -20 to 0 and the shield, at yOffset -10, from -30 to -20, so the
// two touch and the top of the stack is at 0.
void MonsterMUDMesh::UpdateUVAndVertices(int spr_idx, int index, float width, MUDDataObject& mud_obj, float xOffset,
                                         float yOffset) {
  if (index < 0 || static_cast<std::size_t>(index) * 4 + 4 > m_vertices.size()) return;
  const MUDAsset* asset = m_mudAsset.Get();
  const engine::Sprite* sprite = spr_idx == -1 || asset == nullptr ? nullptr : asset->GetSprite(spr_idx);
  if (sprite == nullptr) {
    ClearUVAndVertices(index);
    return;
  }
  const std::size_t v = static_cast<std::size_t>(index) * 4;
  // The sprite's own corners are top left, top right, bottom left, bottom right; the quad's run
  // bottom right, bottom left, top left, top right.
  const engine::Vector4 o = sprite->GetOuterUV();
  m_uv[v + 0] = {o.z, o.y};
  m_uv[v + 1] = {o.x, o.y};
  m_uv[v + 2] = {o.x, o.w};
  m_uv[v + 3] = {o.z, o.w};
  const float sx = m_uiScale.x;
  const float sy = m_uiScale.y;
  const float h = sprite->GetRect().height;
  const float d = GetHpAndSbHeight(mud_obj);
  const float bottom = yOffset - sy * h / 2 - d;
  const float top = yOffset + sy * h / 2 - d;
  m_pos[v + 0] = {-xOffset, bottom, 0};
  m_pos[v + 1] = {-(sx * width + xOffset), bottom, 0};
  m_pos[v + 2] = {-(sx * width + xOffset), top, 0};
  m_pos[v + 3] = {-xOffset, top, 0};
}

void MonsterMUDMesh::UpdateMUD(MUDDataObject& o) {
  // Sprite numbers come first, because the part methods and the cached sizes read them from the
  // record. health_type 0 and 1 hide the level; a negative type does not, as CheckLvNeedHide
  // compares it as unsigned.
  if (CheckLvNeedHide(o.health_type)) {
    o.hp_bg_idx = m_res_hpbg_type_2;
    o.effect_idx = m_res_hp_effect_2;
    o.lv_bg_idx = -1;
    o.hp_idx = o.direction == 1 ? m_res_hp_direction_1_2 : m_res_hp_direction_2_2;
  } else {
    o.hp_bg_idx = m_res_hpbg_type_1;
    o.effect_idx = m_res_hp_effect_1;
    o.hp_idx = o.direction == 1 ? m_res_hp_direction_1_1 : m_res_hp_direction_2_1;
    o.lv_bg_idx = o.direction == 1 ? m_res_lvbg_direction_1 : m_res_lvbg_direction_2;
  }
  o.sb_bg_idx = m_res_sbbg;
  o.sb_idx = m_res_sb;
  UpdateMudHp(o);
  UpdateHpBg(o);
  UpdateMudSb(o);
  UpdateLv(o);
  UpdateHpEffect(o);
}

void MonsterMUDMesh::UpdateMudHp(MUDDataObject& o) {
  // The shield height counts even when no shield is drawn, so the health bar does not jump when
  // one appears.
  UpdateUVAndVertices(o.hp_idx, Rect(o, m_rect_hp), BarWidth(o), o, 0, SpriteHeight(o.sb_bg_idx) * m_uiScale.y / 2);
}

void MonsterMUDMesh::UpdateHpBg(MUDDataObject& o) {
  UpdateUVAndVertices(o.hp_bg_idx, Rect(o, m_rect_hpBG), BarWidth(o), o, 0,
                      SpriteHeight(o.sb_bg_idx) * m_uiScale.y / 2);
}

void MonsterMUDMesh::UpdateMudSb(MUDDataObject& o) {
  // A scale of exactly -1 stands for no shield.
  if (o.GetSbScale() == -1.0f) {
    ClearUVAndVertices(Rect(o, m_rect_sbBG));
    ClearUVAndVertices(Rect(o, m_rect_sb));
    return;
  }
  const float W = BarWidth(o);
  const float y = -(SpriteHeight(o.hp_bg_idx) * m_uiScale.y / 2);
  UpdateUVAndVertices(o.sb_bg_idx, Rect(o, m_rect_sbBG), W, o, 0, y);
  UpdateUVAndVertices(o.sb_idx, Rect(o, m_rect_sb), W, o, 0, y);
}

void MonsterMUDMesh::UpdateLv(MUDDataObject& o) {
  if (o.lv_bg_idx == -1) {
    for (int r = m_rect_lvBG; r <= m_rect_lv + 1; ++r) ClearUVAndVertices(Rect(o, r));
    return;
  }
  const float sx = m_uiScale.x;
  const float sy = m_uiScale.y;
  const float W = BarWidth(o);
  const float L = GetLvBgWidth(o);
  UpdateUVAndVertices(o.lv_bg_idx, Rect(o, m_rect_lvBG), L, o, W * sx, 0);
  int n = o.level;
  if (n < 0 || n > kMaxLevel) {
    // The digit sprites hold two digits of 0-9; anything else would read past them.
    const int shown = std::clamp(n, 0, kMaxLevel);
    engine::Log::Warning(fmt::format("MUD level {0} is outside 0..{1}: shown as {2}", n, kMaxLevel, shown));
    n = shown;
  }
  if (n <= 9) {
    // Sprite numbers 0 to 9 are the digits themselves. The digit is centred on the background:
    // with scale 1, W = 100, L = 30 and dw = 10 the offset is 110, so it covers -120 to -110
    // within -130 to -100.
    const float dw = SpriteWidth(n);
    UpdateUVAndVertices(n, Rect(o, m_rect_lv), dw, o, W * sx + sx * (L - dw) / 2, 2 * sy);
    return;
  }
  const int tens = n / 10;
  const int units = n % 10;
  const float tw = SpriteWidth(tens);
  UpdateUVAndVertices(tens, Rect(o, m_rect_lv), tw, o, W * sx + sx * (L - tw) / 2 + 0.2f, 2 * sy);
  const float uw = SpriteWidth(units);
  UpdateUVAndVertices(units, Rect(o, m_rect_lv + 1), uw, o, W * sx + sx * (L - uw) / 2, 2 * sy);
}

void MonsterMUDMesh::UpdateHpEffect(MUDDataObject& o) {
  UpdateUVAndVertices(o.effect_idx, Rect(o, m_rect_hpEffect), BarWidth(o), o, 0,
                      SpriteHeight(o.sb_bg_idx) * m_uiScale.y / 2);
  // Leaves the flash transparent until a caller raises its alpha.
  UpdateHpEffect(o.keyIndex, 0.0f);
}

void MonsterMUDMesh::UpdateHp(MUDDataObject& o) {
  // f is the part taken away. Vertices 0 and 3 form the right edge: with a scaled width of 100 and
  // f = 0.25 that edge moves to -25 while the left stays at -100, leaving 75. The background quad
  // keeps its full width behind the gap.
  const float f = o.GetHpScale();
  const float x = -(f * BarWidth(o) * m_uiScale.x);
  for (int part : {m_rect_hp, m_rect_hpEffect}) {
    const int r = Rect(o, part);
    if (r < 0) continue;
    const std::size_t v = static_cast<std::size_t>(r) * 4;
    m_pos[v + 0].x = x;
    m_pos[v + 3].x = x;
  }
}

void MonsterMUDMesh::UpdateSb(MUDDataObject& o, bool isShowOrHide) {
  const float f = o.GetSbScale();
  if (isShowOrHide) {
    UpdateMudSb(o);
    return;
  }
  const int r = Rect(o, m_rect_sb);
  if (r < 0) return;
  const std::size_t v = static_cast<std::size_t>(r) * 4;
  const float x = -(f * BarWidth(o) * m_uiScale.x);
  m_pos[v + 0].x = x;
  m_pos[v + 3].x = x;
}

void MonsterMUDMesh::UpdateHpEffect(int keyIndex, float a) {
  if (!SlotInRange(keyIndex)) return;
  const std::size_t v = static_cast<std::size_t>(GetStartIndex(keyIndex) + m_rect_hpEffect) * 4;
  for (std::size_t i = 0; i < 4; ++i) m_colors[v + i].a = a;
}

void MonsterMUDMesh::UpdatePosition(MUDDataObject& o, const Vector3& pos) {
  if (!SlotInRange(o.keyIndex)) return;
  const float sx = m_uiScale.x;
  // Offsets run left from 0, so half the total width centres bar and level together: with scale 1,
  // 100 + 30 gives 65 and a span from -65 to 65. A hidden level has width 0, which centres the bar
  // alone.
  const float half = (BarWidth(o) * sx + GetLvBgWidth(o) * sx) / 2;
  const std::size_t first = static_cast<std::size_t>(GetStartIndex(o.keyIndex)) * 4;
  const std::size_t count = static_cast<std::size_t>(GetRectCount()) * 4;
  for (std::size_t i = first; i < first + count; ++i) {
    // z is not written, so pos.z has no effect.
    m_vertices[i].x = pos.x + half + m_pos[i].x;
    m_vertices[i].y = pos.y + m_pos[i].y;
  }
}

void MonsterMUDMesh::Submit() {
  if (m_mesh.Get() == nullptr) return;
  Upload();
  ++m_submits;
}

void MonsterMUDMesh::Destory() {
  // With no slots left, GetMUDIndex returns -1 and SlotInRange rejects each index, so later
  // updates by slot do nothing.
  m_cacheStates.clear();
  m_mudCount = 0;
  Release();
}

BuildingMUDMesh::BuildingMUDMesh(engine::Transform* parent, MUDAsset* mudAsset, const std::string& name, int mudCount)
    : MonsterMUDMesh(parent, mudAsset, name, mudCount, m_rectCount + m_rectNumberCount) {}

int BuildingMUDMesh::GetNumberCount(int number) {
  int count = 0;
  // Widened before the sign is removed, since the lowest int has no positive counterpart. Zero
  // counts as no digits.
  for (long long n = number < 0 ? -static_cast<long long>(number) : number; n > 0; n /= 10) ++count;
  return count;
}

void BuildingMUDMesh::UpdateNumber(MUDDataObject& o) {
  int n = o.GetNumber();
  if (n == 0) return;
  if (n < 0) {
    // No sprite for a sign: the digits shown stay.
    engine::Log::Warning(fmt::format("MUD number {0} is outside 1..{1}: not shown", n, kMaxNumber));
    return;
  }
  if (n > kMaxNumber) {
    // Six number rectangles per slot: a seventh digit would land in the next slot.
    engine::Log::Warning(fmt::format("MUD number {0} is outside 1..{1}: shown as {1}", n, kMaxNumber));
    n = kMaxNumber;
  }
  const int k = GetNumberCount(n);
  const float sx = m_uiScale.x;
  const float sy = m_uiScale.y;
  float x = BarWidth(o) * sx;
  // r becomes the power of ten of the first digit. For 305 it is 100, and the loop takes 3, 0 and
  // 5.
  int r = 1;
  for (int p = 1; p < k; ++p) r *= 10;
  for (int i = 0; i < k; ++i, r /= 10) {
    const int digit = n / r;
    const float w = SpriteWidth(digit);
    const float h = SpriteHeight(digit);
    // Each digit's right edge moves right by its own width: from a bar of 100, digits 10 wide span
    // -100 to -90, then -90 to -80.
    x -= w * sx;
    UpdateUVAndVertices(digit, Rect(o, m_rectCount + i), w, o, x, h * sy);
    n %= r;
  }
  for (int i = k; i < m_rectNumberCount; ++i) ClearUVAndVertices(Rect(o, m_rectCount + i));
}

}  // namespace kx
