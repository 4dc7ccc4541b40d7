#pragma once
// A scene: a value handle onto a scene the SceneManager loaded. Handles of unloaded scenes turn
// invalid; a default-constructed Scene is invalid.

#include <string>
#include <vector>

namespace engine {

class GameObject;

enum class LoadSceneMode { Single, Additive };

class Scene {
 public:
  Scene() = default;

  bool IsValid() const;
  bool IsLoaded() const;             // its build has finished
  const std::string& GetName() const;  // empty when invalid
  int GetBuildIndex() const;         // -1 when not a built-in scene
  int GetHandle() const { return m_handle; }
  static Scene FromHandle(int handle) { return Scene(handle); }  // invalid unless the handle is known
  int RootCount() const;
  std::vector<GameObject*> GetRootGameObjects() const;  // live roots, in order

  bool operator==(const Scene&) const = default;

 private:
  explicit Scene(int handle) : m_handle(handle) {}

  int m_handle = 0;
};

}  // namespace engine
