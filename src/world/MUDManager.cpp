/*
 * Add requests, removals and the frame steps meet in static lists: a used list for each mesh holds
 * the records now shown, and a free list holds those waiting for reuse. A request passes
 * CheckFollow, then either updates the record already following that transform or takes a mesh
 * slot and a record for it. FrameStep must run before LateStep in a frame, because it decides
 * whether the camera moved and the late pass uses that answer to skip projections. LateStep writes
 * changed values and positions into each mesh and then submits it.
 */
#include "world/MUDManager.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/SingletonRegistry.h"
#include "core/UtilManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "resources/ResourceManager.h"

namespace kx {

using engine::Vector3;

namespace {

// Exact comparison: any move of the camera re-projects the bars.
bool Differs(const Vector3& a, const Vector3& b) { return a.x != b.x || a.y != b.y || a.z != b.z; }

}  // namespace

void MUDManager::InitManager() {
  SingletonRegistry::Register(&MUDManager::ResetStatics);
  m_mainCamera = UtilManager::GetMainCamera();
  // The transform is kept on its own for FrameStep, which returns early while it is null.
  m_mainCameraTrans = m_mainCamera ? m_mainCamera->GetTransform() : nullptr;
  m_uiCamera = UtilManager::GetUICamera();
}

void MUDManager::ResetStatics() {
  m_uiCamera.Reset();
  m_mainCamera.Reset();
  m_mainCameraTrans.Reset();
  m_buildingMudMesh.reset();
  m_monsterMudMesh.reset();
  m_usedMonsterList.clear();
  m_freeMonsterList.clear();
  m_usedBuildingList.clear();
  m_freeBuildingList.clear();
  m_mudAsset.Reset();
  m_RemoveUpdate = false;
  m_showMonsterBlood = false;
  m_cameraChange = false;
  m_cameraPos = Vector3::Zero();
}

// Every add request comes through here. A failed load is not remembered, so the next request tries
// again and logs again; once asset and meshes exist the call only tests them.
bool MUDManager::CheckFollow() {
  SingletonRegistry::Register(&MUDManager::ResetStatics);
  if (!m_mudAsset) {
    engine::GameObject* asset = ResourceManager::LoadAsset<engine::GameObject>(BundleName, AssetName);
    MUDAsset* component = asset != nullptr ? asset->GetComponent<MUDAsset>() : nullptr;
    if (component == nullptr) {
      engine::Log::Error(fmt::format("MUDManager: no {0} in {1}", AssetName, BundleName));
      return false;
    }
    m_mudAsset = component;
  }
  MUDAsset* asset = m_mudAsset.Get();
  if (!m_monsterMudMesh || !m_buildingMudMesh) {
    MUDManager* manager = Instance();
    engine::Transform* parent = manager != nullptr ? manager->GetTransform() : nullptr;
    // The parent is null when no manager instance exists; the static calls get this far without
    // one.
    m_monsterMudMesh = std::make_unique<MonsterMUDMesh>(parent, asset, "MonsterMUD", asset->GetMaxMonsterMUDCount());
    // With m_showMonsterBlood on, monsters go into this mesh too, so it is sized by the monster
    // limit: with limits of 200 monsters and 50 buildings it is made for 200 instead of 50. The
    // size is read only here, so a change of the flag needs new meshes.
    m_buildingMudMesh = std::make_unique<BuildingMUDMesh>(
        parent, asset, "BuildingMUD",
        m_showMonsterBlood ? asset->GetMaxMonsterMUDCount() : asset->GetMaxBuildingCount());
  }
  return true;
}

// The record handed out is in neither list; the caller has to put it into the used list.
MUDManager::Record MUDManager::GetMUDMonsterObject() {
  if (m_freeMonsterList.empty()) return std::make_shared<MUDDataObject>();
  Record record = std::move(m_freeMonsterList.front());
  m_freeMonsterList.erase(m_freeMonsterList.begin());
  return record;
}

MUDManager::Record MUDManager::GetMUDBuildObject() {
  if (m_freeBuildingList.empty()) return std::make_shared<MUDDataObject>();
  Record record = std::move(m_freeBuildingList.front());
  m_freeBuildingList.erase(m_freeBuildingList.begin());
  return record;
}

void MUDManager::AddFollowMonster(engine::Transform* followFransform, float yOffset, int direction, float hpScale,
                                  float sbScale, float scaleAdd, int level, int number, int health_type) {
  if (m_showMonsterBlood) {
    AddFollowBuilding(followFransform, yOffset, direction, hpScale, sbScale, scaleAdd, level, number, health_type);
    return;
  }
  AddFollow(false, followFransform, yOffset, direction, hpScale, sbScale, scaleAdd, level, number, health_type);
}

void MUDManager::AddFollowBuilding(engine::Transform* followFransform, float yOffset, int direction, float hpScale,
                                   float sbScale, float scaleAdd, int level, int number, int hp_type) {
  AddFollow(true, followFransform, yOffset, direction, hpScale, sbScale, scaleAdd, level, number, hp_type);
}

void MUDManager::AddFollow(bool building, engine::Transform* followFransform, float yOffset, int direction,
                           float hpScale, float sbScale, float scaleAdd, int level, int number, int health_type) {
  if (!CheckFollow()) return;
  MonsterMUDMesh& mesh = building ? static_cast<MonsterMUDMesh&>(*m_buildingMudMesh) : *m_monsterMudMesh;
  std::vector<Record>& used = building ? m_usedBuildingList : m_usedMonsterList;
  Record found;
  const std::size_t count = used.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (used[i]->followTransform.Get() == followFransform) {
      found = used[i];
      break;
    }
  }
  if (!found) {
    // The slot is asked for before a record is taken, so a full mesh (-1) drops the request and
    // leaves the free list untouched.
    const int slot = mesh.GetMUDIndex();
    if (slot == -1) return;
    Record record = building ? GetMUDBuildObject() : GetMUDMonsterObject();
    record->followTransform = followFransform;
    record->yOffset = yOffset;
    record->keyIndex = slot;
    record->SetHpScale(hpScale);
    record->SetSbScale(sbScale);
    record->scaleAdd = scaleAdd;
    record->level = level;
    record->health_type = health_type;
    record->direction = direction;
    // Buildings overwrite the bar type stored just above, so the value passed in has no effect on
    // them.
    if (building) {
      record->SetNumber(number);
      record->health_type = 99;
    }
    // Must come before the push, which moves the pointer out and leaves record null.
    mesh.UpdateMUD(*record);
    used.push_back(std::move(record));
    return;
  }
  // A found record keeps its level and bar type: only its placement, fractions, look and number
  // follow the request.
  MUDDataObject& record = *found;
  record.yOffset = yOffset;
  record.SetHpScale(hpScale);
  bool rebuild = false;
  if (record.direction != direction) {
    record.direction = direction;
    rebuild = true;
  } else if (record.scaleAdd != scaleAdd) {
    record.scaleAdd = scaleAdd;
    rebuild = true;
  }
  if (rebuild) {
    mesh.UpdateMUD(record);
    mesh.UpdateHp(record);
    return;
  }
  // The old fraction is read before SetSbScale replaces it. -1 is a state of its own, apart from
  // an empty 0: going from -1 to 0, or from 0.5 to -1, updates the mesh at once with the flag set,
  // while 0.5 to 0.3 is only stored and left to the late pass.
  const float old = record.GetSbScale();
  if ((sbScale == 0.0f && old == -1.0f) || (sbScale == -1.0f && old != -1.0f)) {
    record.SetSbScale(sbScale);
    mesh.UpdateSb(record, true);
    return;
  }
  record.SetSbScale(sbScale);
  if (building) record.SetNumber(number);
}

// Both lists are searched, since a monster may be shown as a building bar. A transform that is in
// neither is ignored.
void MUDManager::RemoveFollow(engine::Transform* followFransform) {
  for (bool building : {false, true}) {
    // Makes the late pass submit a mesh whose list has become empty; otherwise the last removed
    // bar would stay drawn.
    m_RemoveUpdate = true;
    std::vector<Record>& used = building ? m_usedBuildingList : m_usedMonsterList;
    std::vector<Record>& free = building ? m_freeBuildingList : m_freeMonsterList;
    MonsterMUDMesh* mesh = building ? static_cast<MonsterMUDMesh*>(m_buildingMudMesh.get()) : m_monsterMudMesh.get();
    auto it = std::find_if(used.begin(), used.end(),
                           [followFransform](const Record& r) { return r->followTransform.Get() == followFransform; });
    if (it == used.end()) continue;
    // Moved out first, so the record survives the erase and can be recycled.
    Record record = std::move(*it);
    used.erase(it);
    // The slot goes back while the record still carries its keyIndex; Reset follows.
    if (mesh != nullptr) mesh->OnComplete(record->keyIndex);
    record->Reset();
    free.push_back(std::move(record));
  }
}

// The lists are dropped with the meshes, so what was followed has to be added again. The next
// request builds meshes sized for the new flag.
void MUDManager::ShowMonsterBlood(bool bo) {
  m_showMonsterBlood = bo;
  Destory();
}

// Empties the lists only. The meshes are not told; slots are given back one at a time in
// RemoveFollow, and Destory drops the meshes themselves.
void MUDManager::ClearAll() {
  m_usedMonsterList.clear();
  m_freeMonsterList.clear();
  m_usedBuildingList.clear();
  m_freeBuildingList.clear();
}

void MUDManager::Destory() {
  if (!m_mudAsset) return;
  ClearAll();
  m_mudAsset.Reset();
  if (m_monsterMudMesh) m_monsterMudMesh->Destory();
  if (m_buildingMudMesh) m_buildingMudMesh->Destory();
  m_monsterMudMesh.reset();
  m_buildingMudMesh.reset();
}

void MUDManager::FrameStep() {
  engine::Transform* camera = m_mainCameraTrans.Get();
  if (camera == nullptr) return;
  const Vector3 pos = camera->GetPosition();
  // Compared before the stored position is replaced. The result stands until the next frame step,
  // so both late passes see the same answer.
  m_cameraChange = Differs(pos, m_cameraPos);
  m_cameraPos = pos;
}

void MUDManager::LateUpdate() { LateStep(engine::Time::DeltaTime()); }

void MUDManager::LateStep(float deltaTime) {
  Pass(m_monsterMudMesh.get(), m_usedMonsterList, false, deltaTime);
  Pass(m_buildingMudMesh.get(), m_usedBuildingList, true, deltaTime);
  // Cleared after both passes, because one removal sets it for both meshes.
  m_RemoveUpdate = false;
}

void MUDManager::Pass(MonsterMUDMesh* mesh, std::vector<Record>& used, bool building, float deltaTime) {
  if (mesh == nullptr) return;
  if (used.empty()) {
    if (m_RemoveUpdate) mesh->Submit();
    return;
  }
  const std::size_t count = used.size();
  // Records added during the pass wait for the next frame, and the second test keeps the index
  // inside a list that has shrunk.
  for (std::size_t i = 0; i < count && i < used.size(); ++i) {
    MUDDataObject& record = *used[i];
    bool change = UpdateMUD(*mesh, record, deltaTime);
    if (building && record.changeNumber) {
      // The cast holds because LateStep sets building only together with the building mesh.
      static_cast<BuildingMUDMesh*>(mesh)->UpdateNumber(record);
      change = true;
    }
    // Comes after the value updates, so change can force the position to be written again for a
    // bar that did not move.
    UpdatePosition(*mesh, record, change);
  }
  mesh->Submit();
}

bool MUDManager::UpdateMUD(MonsterMUDMesh& mudMesh, MUDDataObject& mudObject, float deltaTime) {
  bool result = false;
  if (mudObject.changeHp) {
    mudMesh.UpdateHp(mudObject);
    result = true;
  }
  if (mudObject.changeSb) {
    mudMesh.UpdateSb(mudObject, false);
    result = true;
  }
  // aTime is the progress of the flash, and 1 or more means none is running. With a duration of
  // 0.5 and frames of 0.125 it goes 0.25, 0.5, 0.75, 1, so the fourth frame ends it.
  if (mudObject.aTime < 1.0f) {
    const MUDAsset* asset = m_mudAsset.Get();
    const float duration = asset != nullptr ? asset->GetHpEffectDuration() : 0.0f;
    // A flash of no length is over at once (and never divides 0 by 0).
    mudObject.aTime = duration > 0.0f ? mudObject.aTime + deltaTime / duration : 1.0f;
    // The closing step writes 0 instead of the curve's last value, so the flash ends switched off;
    // later frames skip the block.
    const float alpha =
        mudObject.aTime < 1.0f && asset != nullptr ? asset->GetHpEffectCurve().Evaluate(mudObject.aTime) : 0.0f;
    mudMesh.UpdateHpEffect(mudObject.keyIndex, alpha);
  }
  return result;
}

void MUDManager::UpdatePosition(MonsterMUDMesh& mudMesh, MUDDataObject& mudObject, bool change) {
  engine::Transform* follow = mudObject.followTransform.Get();
  if (follow == nullptr) {
    // The followed object is gone without its bar being removed: the bar stays where it was.
    if (change) mudMesh.UpdatePosition(mudObject, mudObject.uiPoint);
    return;
  }
  const Vector3 p = follow->GetPosition();
  const Vector3 followed(p.x, p.y + mudObject.yOffset, p.z);
  // position is the last followed point with the offset included, so a new yOffset counts as a
  // move: a transform at height 1 whose offset goes from 2 to 2.5 gives 3.5 against the stored 3
  // and is projected again.
  if (Differs(followed, mudObject.position) || m_cameraChange) {
    engine::Camera* main = m_mainCamera.Get();
    engine::Camera* ui = m_uiCamera.Get();
    // Without the two cameras the followed point is taken as it is.
    mudObject.uiPoint = main != nullptr && ui != nullptr ? ui->ScreenToWorldPoint(main->WorldToScreenPoint(followed))
                                                         : followed;
    mudObject.position = followed;
    mudMesh.UpdatePosition(mudObject, mudObject.uiPoint);
  } else if (change) {
    // Nothing moved, so the last projected point is reused and the two camera conversions are
    // saved.
    mudMesh.UpdatePosition(mudObject, mudObject.uiPoint);
  }
}

}  // namespace kx
