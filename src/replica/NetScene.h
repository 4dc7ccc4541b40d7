#pragma once
// A server scene: a replicated object of its own (its attributes are the scene's), in one of the
// object manager's scene slots. The table of scene objects is class-level: one table shared by all
// scenes, keyed by object id. Main thread only.

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "replica/NetObject.h"

namespace kx {

class NetScene : public NetObject {
 public:
  using SceneObjectTable = std::unordered_map<std::int64_t, std::shared_ptr<NetObject>>;

  // Id 0, in slot sceneIndex.
  explicit NetScene(std::int32_t sceneIndex) : NetObject(std::int64_t{0}), m_sceneIndex(sceneIndex) {}

  std::int32_t SceneIndex() const { return m_sceneIndex; }

  // Stores the object under its id (replacing one with the same id), then raises AddSceneObject
  // with (scene index, id).
  void AddSceneObject(std::shared_ptr<NetObject> netObj);
  // Raises RemoveSceneObject with (scene index, id), also when no object has the id, then removes it.
  void RemoveSceneObject(std::int64_t objID);
  std::shared_ptr<NetObject> GetSceneObject(std::int64_t objID) const;
  // Empties the shared table, raising nothing.
  static void ClearSceneObjects();
  static const SceneObjectTable& SceneObjects() { return Table(); }

 private:
  static SceneObjectTable& Table();
  std::int32_t m_sceneIndex;
};

}  // namespace kx
