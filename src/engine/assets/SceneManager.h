#pragma once
// The scenes: a registry of built-in scenes (build index 0 is "main", empty unless replaced), scene
// sources for scenes that come from elsewhere (bundles), loading by index or name, single or
// additive, synchronously or over a few frames, and the active scene (where new objects go).
// Objects marked DontDestroyOnLoad live in a scene of their own, "DontDestroyOnLoad", which is not
// counted among the loaded scenes. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/AsyncOperation.h"
#include "engine/assets/Scene.h"

namespace engine {

class GameObject;

class SceneManager {
 public:
  using BuildFunction = std::function<void()>;  // creates the scene's objects (in the scene)
  using SceneLoadedCallback = std::function<void(Scene, LoadSceneMode)>;
  // Asked for a scene name the built-in registry does not know; returns an empty function when the
  // source has no such scene. Bundles register one.
  using SceneSource = std::function<BuildFunction(std::string_view name)>;

  // The file extension of scene assets, without the dot: a scene packed from "arena.scene.json" is
  // the asset "arena.scene", and a bundle of one scene is named by that path.
  static constexpr const char* SceneFileExtension = "scene";

  // Returns the new build index. Registering an existing name replaces its build function and
  // returns its index (so "main" can be given content).
  static int RegisterBuiltInScene(std::string name, BuildFunction build);
  static int BuiltInSceneCount();
  static int AddSceneSource(SceneSource source);  // returns an id for RemoveSceneSource
  static void RemoveSceneSource(int id);

  // Single destroys every root object not marked DontDestroyOnLoad, unloads the other scenes, then
  // builds the new scene, which becomes active. Additive builds it beside the others. Unknown names
  // and indices throw ArgumentException. The loaded callbacks run after the build.
  static Scene LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
  static Scene LoadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);

  // Completes on a later frame, deterministically: progress 0 when asked, 0.9 in the next frame, and
  // in the frame after that the load (as LoadScene) and done, both before that frame's start calls.
  // The engine owns the operation; it stays valid until Engine::Reset. Unknown scenes throw at once.
  static AsyncOperation* LoadSceneAsync(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
  static AsyncOperation* LoadSceneAsync(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);

  // Destroys the scene's roots at once and unloads it. The last loaded scene cannot be unloaded
  // (false). A new active scene is picked (the first loaded) when the active one goes.
  static bool UnloadScene(Scene scene);

  static Scene GetActiveScene();
  static bool SetActiveScene(Scene scene);  // false for an invalid or unloaded scene
  static Scene GetSceneByName(std::string_view name);  // first loaded; invalid when none
  static Scene GetSceneAt(int index);                  // loaded scenes in load order
  static int SceneCount();
  static Scene GetDontDestroyOnLoadScene();

  static int AddSceneLoadedCallback(SceneLoadedCallback callback);  // returns an id
  static void RemoveSceneLoadedCallback(int id);

  // Moves a root object to another loaded scene.
  static void MoveGameObjectToScene(GameObject* go, Scene scene);

 private:
  friend class Scene;
  friend class GameObject;
  friend class Transform;
  friend class Object;
  friend class Engine;

  static int CreationSceneHandle();  // the scene being built, else the active scene
  static int DontDestroyOnLoadHandle();
  // Roots of a scene, in sibling order. Index -1 appends.
  static void AddRoot(int sceneHandle, GameObject* go, int index = -1);
  static void RemoveRoot(GameObject* go);
  static const std::vector<GameObject*>* Roots(int sceneHandle);  // null for an unknown scene
  static std::vector<int> AllSceneHandles();  // loaded scenes in load order, then DontDestroyOnLoad
  static void StepAsyncLoads();                // once per frame, from RunFrame
  static void ResetState();                    // Engine::Reset
};

}  // namespace engine
