#pragma once
// All overhead bars of one kind as one mesh: a fixed number of slots, each of 8 quads cut from the
// bar atlas (health background, health, shield background, shield, level background, two level
// digits, health flash); the building mesh adds 6 number digits per slot. Layout keeps per-vertex
// offsets from the bar's anchor (changed when the bar's look changes) apart from the displayed
// vertices (anchor plus offsets, recomputed when the bar moves); the buffers are made once and
// uploaded once a frame.
//
// Quad r of the mesh (slot x GetRectCount() + quad in the slot) owns vertices 4r .. 4r+3 (bottom
// right, bottom left, top left, top right) and indices 6r .. 6r+5 (4r, 4r+1, 4r+2, 4r+2, 4r+3, 4r).

#include <map>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "world/MUDAsset.h"
#include "world/MUDDataObject.h"
#include "world/QuadMesh.h"

namespace kx {

class MonsterMUDMesh : public QuadMesh {
 public:
  // Slots are bounded whatever the asset asks for, so content cannot make the buffers huge.
  static constexpr int kMaxSlots = 4096;
  static constexpr int kMaxLevel = 99;

  MonsterMUDMesh(engine::Transform* parent, MUDAsset* mudAsset, const std::string& name, int mudCount);
  ~MonsterMUDMesh() override = default;

  virtual int GetRectCount() const { return m_rectCount; }

  // The lowest free slot, now in use; -1 when all are.
  int GetMUDIndex();
  // Frees the slot and zeroes its displayed vertices and texture coordinates.
  void OnComplete(int keyIndex);
  int GetStartIndex(int keyIndex) const { return keyIndex * GetRectCount(); }

  // Layout of the whole bar, then of each part.
  void UpdateMUD(MUDDataObject& mud_obj);
  void UpdateMudHp(MUDDataObject& mud_obj);
  void UpdateHpBg(MUDDataObject& mud_obj);
  void UpdateMudSb(MUDDataObject& mud_obj);
  void UpdateLv(MUDDataObject& mud_obj);
  void UpdateHpEffect(MUDDataObject& mud_obj);

  // The fractions and the flash alpha.
  void UpdateHp(MUDDataObject& mud_obj);
  void UpdateSb(MUDDataObject& mud_obj, bool isShowOrHide);
  void UpdateHpEffect(int keyIndex, float a);

  // Displayed vertices of the slot = pos (centred with the level background) + offsets.
  void UpdatePosition(MUDDataObject& mud_obj, const engine::Vector3& pos);
  // Hands the displayed vertices, texture coordinates and colours to the mesh.
  void Submit();

  // Lays out rectangle `index` (of the whole mesh) with a sprite; -1 (or a sprite the atlas does
  // not have) clears it.
  void UpdateUVAndVertices(int spr_idx, int index, float width, MUDDataObject& mud_obj, float xOffset, float yOffset);
  void ClearUVAndVertices(int index);

  float GetHpWidth(const MUDDataObject& mud_obj);
  float GetLvBgWidth(const MUDDataObject& mud_obj);
  float GetHpHeight(const MUDDataObject& mud_obj);
  float GetSbHeight(const MUDDataObject& mud_obj);
  float GetHpAndSbHeight(const MUDDataObject& mud_obj);
  static bool CheckLvNeedHide(int hp_type) { return static_cast<unsigned>(hp_type) < 2u; }

  void AllocateBuffer(int count);
  void Destory();

  int GetMudCount() const { return m_mudCount; }
  const std::vector<int>& GetCacheStates() const { return m_cacheStates; }
  int GetSubmitCount() const { return m_submits; }

  // Sprite table.
  static constexpr int m_res_hpbg_type_1 = 10;
  static constexpr int m_res_hpbg_type_2 = 13;
  static constexpr int m_res_hp_direction_1_1 = 11;
  static constexpr int m_res_hp_direction_2_1 = 12;
  static constexpr int m_res_hp_direction_1_2 = 14;
  static constexpr int m_res_hp_direction_2_2 = 15;
  static constexpr int m_res_lvbg_direction_1 = 16;
  static constexpr int m_res_lvbg_direction_2 = 17;
  static constexpr int m_res_sb = 18;
  static constexpr int m_res_sbbg = 19;
  static constexpr int m_res_hp_effect_1 = 20;
  static constexpr int m_res_hp_effect_2 = 21;

  // Rectangles of a slot.
  static constexpr int m_rectCount = 8;
  static constexpr int m_rect_hpBG = 0;
  static constexpr int m_rect_hp = 1;
  static constexpr int m_rect_sbBG = 2;
  static constexpr int m_rect_sb = 3;
  static constexpr int m_rect_lvBG = 4;
  static constexpr int m_rect_lv = 5;
  static constexpr int m_rect_hpEffect = 7;

 protected:
  // rectsPerSlot is what GetRectCount() of the final class returns: a constructor cannot ask it.
  MonsterMUDMesh(engine::Transform* parent, MUDAsset* mudAsset, const std::string& name, int mudCount,
                 int rectsPerSlot);

  // The global rectangle of a slot's part; -1 for a slot outside the mesh.
  int Rect(const MUDDataObject& mud_obj, int rect) const;
  bool SlotInRange(int keyIndex) const { return keyIndex >= 0 && keyIndex < m_mudCount; }
  float CachedSize(int key, float (*measure)(const MonsterMUDMesh&, const MUDDataObject&), const MUDDataObject& o);
  float SpriteWidth(int spr_idx) const;
  float SpriteHeight(int spr_idx) const;
  // W, L and the factors used throughout the layout.
  float BarWidth(MUDDataObject& mud_obj) { return GetHpWidth(mud_obj) * mud_obj.scaleAdd; }

  engine::Ref<MUDAsset> m_mudAsset;
  int m_rectsPerSlot = m_rectCount;
  int m_mudCount = 0;
  std::vector<int> m_cacheStates;
  std::map<int, float> cache_data;
  int m_submits = 0;
};

class BuildingMUDMesh : public MonsterMUDMesh {
 public:
  static constexpr int m_rectNumberCount = 6;
  static constexpr int kMaxNumber = 999999;

  BuildingMUDMesh(engine::Transform* parent, MUDAsset* mudAsset, const std::string& name, int mudCount);

  int GetRectCount() const override { return m_rectCount + m_rectNumberCount; }

  // Draws the record's number (consuming its change) from the left end of the health bar, most
  // significant digit first; 0 leaves the digits shown.
  void UpdateNumber(MUDDataObject& mud_obj);
  static int GetNumberCount(int number);
};

}  // namespace kx
