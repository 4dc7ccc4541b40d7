/*
 * Keeps the scene objects in one static table and announces changes as events. Adding stores first
 * and then raises, removing raises first and then erases, so handlers find the object in both
 * cases.
 */
#include "replica/NetScene.h"

#include "core/GameEventManager.h"
#include "core/SingletonRegistry.h"

namespace kx {

namespace {

NetScene::SceneObjectTable* s_table = nullptr;

void ResetForTests() { NetScene::ClearSceneObjects(); }

}  // namespace

NetScene::SceneObjectTable& NetScene::Table() {
  static NetScene::SceneObjectTable table;
  // The pointer doubles as a first-use flag, so the test reset is registered once.
  if (s_table == nullptr) {
    s_table = &table;
    SingletonRegistry::Register(&ResetForTests);
  }
  return table;
}

void NetScene::AddSceneObject(std::shared_ptr<NetObject> netObj) {
  if (!netObj) throw ArgumentNullException("Value cannot be null.", "netObj");
  const std::int64_t id = netObj->ID();
  Table()[id] = std::move(netObj);
  // Uses the saved id because netObj was moved into the table.
  GameEventManager::RaiseEvent(GameEventTypes::AddSceneObject, {Value(m_sceneIndex), Value(id)});
}

void NetScene::RemoveSceneObject(std::int64_t objID) {
  GameEventManager::RaiseEvent(GameEventTypes::RemoveSceneObject, {Value(m_sceneIndex), Value(objID)});
  Table().erase(objID);
}

std::shared_ptr<NetObject> NetScene::GetSceneObject(std::int64_t objID) const {
  const auto& table = Table();
  auto it = table.find(objID);
  return it == table.end() ? nullptr : it->second;
}

void NetScene::ClearSceneObjects() { Table().clear(); }

}  // namespace kx
