/*
 * Keeps the list of loaded scenes and the root objects of each, all in one process-wide state. A
 * load first resolves a name or index to a build function, then registers a new scene, runs the
 * function so that new objects land in that scene, and finally tells the callbacks. Scenes are
 * known outside by integer handles that are looked up on each use, so a handle of an unloaded
 * scene just stops being found. Build functions and callbacks can call back into this code, which
 * is why lists are copied and scenes looked up again around such calls. Asynchronous loads take
 * the same path, spread over later frames by StepAsyncLoads.
 */
#include "engine/assets/SceneManager.h"

#include <algorithm>
#include <exception>

#include "engine/core/Exceptions.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/ObjectTable.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace engine {
namespace {

constexpr const char* kDontDestroyOnLoadName = "DontDestroyOnLoad";

// `roots` does not own its objects and may hold destroyed ones, which is why GetRootGameObjects
// filters it.
struct SceneData {
  int handle = 0;
  std::string name;
  int buildIndex = -1;
  bool loaded = false;
  std::vector<GameObject*> roots;
};

struct BuiltInScene {
  std::string name;
  SceneManager::BuildFunction build;
};

struct AsyncLoad {
  // Owned here and allocated on its own, so the pointer given to the caller stays valid while the
  // list of loads grows.
  std::unique_ptr<AsyncOperation> operation;
  std::string name;
  int buildIndex = -1;
  SceneManager::BuildFunction build;
  LoadSceneMode mode = LoadSceneMode::Single;
  int stage = 0;      // 0 asked, 1 at 0.9, 2 done
  int lastFrame = 0;  // frame of the last stage change: one stage per frame
};

struct SceneState {
  std::vector<BuiltInScene> builtIns;
  std::vector<std::pair<int, SceneManager::SceneSource>> sources;
  std::vector<SceneData> scenes;  // loaded (or loading), in load order
  SceneData dontDestroyOnLoad;
  int activeHandle = 0;
  // A stack, because a build function may itself load a scene: objects go to the inner scene until
  // its build ends, then to the outer one again.
  std::vector<int> building;  // scenes whose build function is running, innermost last
  std::vector<std::pair<int, SceneManager::SceneLoadedCallback>> callbacks;
  std::vector<std::unique_ptr<AsyncLoad>> asyncLoads;
  int nextHandle = 1;
  // Shared by scene sources and callbacks, so an id belongs to one of the two lists only.
  int nextId = 1;
};

// Leaves one loaded, empty scene "main" at build index 0, plus the separate DontDestroyOnLoad
// scene. The counters are not reset: the first run gives handles 1 and 2, a later one goes on from
// there, so old handles stay invalid. Root lists are dropped without destroying their objects, and
// clearing asyncLoads frees the operations handed out by LoadSceneAsync.
void Initialise(SceneState& s) {
  s.builtIns.clear();
  s.builtIns.push_back({"main", {}});
  s.sources.clear();
  s.scenes.clear();
  s.callbacks.clear();
  s.asyncLoads.clear();
  s.building.clear();
  SceneData main;
  main.handle = s.nextHandle++;
  main.name = "main";
  main.buildIndex = 0;
  main.loaded = true;
  s.scenes.push_back(std::move(main));
  s.activeHandle = s.scenes.front().handle;
  s.dontDestroyOnLoad = SceneData{};
  s.dontDestroyOnLoad.handle = s.nextHandle++;
  s.dontDestroyOnLoad.name = kDontDestroyOnLoadName;
  s.dontDestroyOnLoad.loaded = true;
}

// Created on first use and never deleted, so it can still be used while other statics are
// destroyed. Initialise takes the state as a parameter because calling State() from inside this
// initialiser would re-enter it.
SceneState& State() {
  static SceneState* state = [] {
    auto* s = new SceneState;
    Initialise(*s);
    return s;
  }();
  return *state;
}

// Also finds the DontDestroyOnLoad scene. The pointer leads into the `scenes` vector, so loading
// or unloading a scene can make it dangle; look it up again after running foreign code. Handle 0,
// that of a default Scene, is never given out and finds nothing.
SceneData* FindScene(int handle) {
  SceneState& s = State();
  if (handle == s.dontDestroyOnLoad.handle) return &s.dontDestroyOnLoad;
  for (SceneData& d : s.scenes) {
    if (d.handle == handle) return &d;
  }
  return nullptr;
}

// False for the DontDestroyOnLoad scene and for a scene still being built, so neither can be
// unloaded, made active or chosen as the target of a move.
bool IsRegularLoaded(int handle) {
  for (const SceneData& d : State().scenes) {
    if (d.handle == handle) return d.loaded;
  }
  return false;
}

void DestroyRoots(int handle) {
  SceneData* data = FindScene(handle);
  if (data == nullptr) return;
  // Copied because destroying a root may change the scene's own list during the loop.
  const std::vector<GameObject*> roots = data->roots;
  for (GameObject* root : roots) Object::DestroyImmediate(root);
}

struct Resolved {
  std::string name;
  int buildIndex;
  SceneManager::BuildFunction build;
};

// Marked noreturn so that Resolve can end with this call and needs no return value.
[[noreturn]] void ThrowUnknown(std::string_view name) {
  throw ArgumentException("Scene '" + std::string(name) +
                          "' couldn't be loaded because it has not been added to the build settings "
                          "or the AssetBundle has not been loaded.",
                          "sceneName");
}

// Built-in scenes come first, so a source cannot replace one of the same name. After them the
// sources are asked in the order they were added, and the first to return a non-empty function
// wins; its scene gets build index -1.
Resolved Resolve(std::string_view name) {
  SceneState& s = State();
  for (std::size_t i = 0; i < s.builtIns.size(); ++i) {
    if (s.builtIns[i].name == name) return {s.builtIns[i].name, static_cast<int>(i), s.builtIns[i].build};
  }
  const auto sources = s.sources;  // a source may register another
  for (const auto& [id, source] : sources) {
    if (SceneManager::BuildFunction build = source(name)) return {std::string(name), -1, std::move(build)};
  }
  ThrowUnknown(name);
}

Resolved Resolve(int buildIndex) {
  SceneState& s = State();
  // Negative values are ruled out before the cast to size_t, which would turn -1 into a huge
  // index.
  if (buildIndex < 0 || buildIndex >= static_cast<int>(s.builtIns.size())) {
    throw ArgumentException("Cannot load scene: Invalid scene index (" + std::to_string(buildIndex) + ").",
                            "sceneBuildIndex");
  }
  const BuiltInScene& b = s.builtIns[static_cast<std::size_t>(buildIndex)];
  return {b.name, buildIndex, b.build};
}

Scene Load(Resolved what, LoadSceneMode mode);

}  // namespace

// Scene's members live here, beside the data they read.

bool Scene::IsValid() const { return FindScene(m_handle) != nullptr; }

bool Scene::IsLoaded() const {
  const SceneData* d = FindScene(m_handle);
  return d != nullptr && d->loaded;
}

const std::string& Scene::GetName() const {
  // Static so that a reference can be returned for an invalid scene too.
  static const std::string empty;
  const SceneData* d = FindScene(m_handle);
  return d != nullptr ? d->name : empty;
}

int Scene::GetBuildIndex() const {
  const SceneData* d = FindScene(m_handle);
  return d != nullptr ? d->buildIndex : -1;
}

// Counts live roots only, by building the filtered list, so it costs time in proportion to the
// roots.
int Scene::RootCount() const { return static_cast<int>(GetRootGameObjects().size()); }

std::vector<GameObject*> Scene::GetRootGameObjects() const {
  std::vector<GameObject*> out;
  if (const SceneData* d = FindScene(m_handle)) {
    for (GameObject* go : d->roots) {
      if (Object::IsAlive(go)) out.push_back(go);
    }
  }
  return out;
}

namespace {

Scene Load(Resolved what, LoadSceneMode mode) {
  SceneState& s = State();
  ObjectTable::BusyGuard guard;
  if (mode == LoadSceneMode::Single) {
    // Only scenes present at the start are removed. Destroying objects may run code that loads
    // another scene, and that one is kept. The DontDestroyOnLoad scene is not in this list, so its
    // objects survive.
    std::vector<int> old;
    for (const SceneData& d : s.scenes) old.push_back(d.handle);
    for (int handle : old) DestroyRoots(handle);
    std::erase_if(s.scenes, [&](const SceneData& d) {
      return std::find(old.begin(), old.end(), d.handle) != old.end();
    });
  }
  SceneData data;
  data.handle = s.nextHandle++;
  data.name = what.name;
  data.buildIndex = what.buildIndex;
  const int handle = data.handle;
  // Listed before the build runs, so that AddRoot can find the scene when the first object is
  // created.
  s.scenes.push_back(std::move(data));
  // An additive load leaves the active scene as it was.
  if (mode == LoadSceneMode::Single) s.activeHandle = handle;

  s.building.push_back(handle);
  try {
    if (what.build) what.build();
  } catch (const std::exception& e) {
    Log::Exception(e);
  }
  s.building.pop_back();
  // Looked up again because the build may have loaded or removed scenes. A single-mode load inside
  // it removes this very scene, and the handle returned below is then invalid.
  if (SceneData* d = FindScene(handle)) d->loaded = true;

  const Scene scene = Scene::FromHandle(handle);
  // A copy, so callbacks may add or remove callbacks. One removed during this loop is still called
  // this time, and one added waits for the next load.
  const auto callbacks = s.callbacks;
  for (const auto& [id, callback] : callbacks) {
    try {
      callback(scene, mode);
    } catch (const std::exception& e) {
      Log::Exception(e);
    }
  }
  return scene;
}

AsyncOperation* LoadAsync(Resolved what, LoadSceneMode mode) {
  auto load = std::make_unique<AsyncLoad>();
  load->operation = std::make_unique<AsyncOperation>();
  load->name = std::move(what.name);
  load->buildIndex = what.buildIndex;
  load->build = std::move(what.build);
  load->mode = mode;
  // Counts the request itself as a step, so nothing happens before the next frame.
  load->lastFrame = Time::FrameCount();
  // The caller gets a pointer it does not own. Finished loads stay in the list, so it remains
  // valid until ResetState.
  AsyncOperation* op = load->operation.get();
  State().asyncLoads.push_back(std::move(load));
  return op;
}

}  // namespace

int SceneManager::RegisterBuiltInScene(std::string name, BuildFunction build) {
  SceneState& s = State();
  for (std::size_t i = 0; i < s.builtIns.size(); ++i) {
    // Registering a known name replaces its build function and keeps its index; registering "main"
    // therefore sets scene 0. Scenes already loaded are not rebuilt.
    if (s.builtIns[i].name == name) {
      s.builtIns[i].build = std::move(build);
      return static_cast<int>(i);
    }
  }
  s.builtIns.push_back({std::move(name), std::move(build)});
  return static_cast<int>(s.builtIns.size()) - 1;
}

int SceneManager::BuiltInSceneCount() { return static_cast<int>(State().builtIns.size()); }

int SceneManager::AddSceneSource(SceneSource source) {
  SceneState& s = State();
  const int id = s.nextId++;
  s.sources.emplace_back(id, std::move(source));
  return id;
}

void SceneManager::RemoveSceneSource(int id) {
  std::erase_if(State().sources, [id](const auto& p) { return p.first == id; });
}

// Resolving comes first, so an unknown scene throws while the current scenes are still untouched.
Scene SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) { return Load(Resolve(name), mode); }

Scene SceneManager::LoadScene(int buildIndex, LoadSceneMode mode) { return Load(Resolve(buildIndex), mode); }

AsyncOperation* SceneManager::LoadSceneAsync(std::string_view name, LoadSceneMode mode) {
  return LoadAsync(Resolve(name), mode);
}

AsyncOperation* SceneManager::LoadSceneAsync(int buildIndex, LoadSceneMode mode) {
  return LoadAsync(Resolve(buildIndex), mode);
}

// Moves each load on by at most one stage per frame, even if called twice. A load asked for in
// frame 10 reports 0.9 in frame 11, then builds its scene and completes in frame 12.
void SceneManager::StepAsyncLoads() {
  SceneState& s = State();
  const int frame = Time::FrameCount();
  // By index: a scene's build may ask for another load, which waits for the next frame.
  for (std::size_t i = 0; i < s.asyncLoads.size(); ++i) {
    AsyncLoad* load = s.asyncLoads[i].get();
    if (load->stage >= 2 || load->lastFrame >= frame) continue;
    load->lastFrame = frame;
    if (load->stage == 0) {
      load->stage = 1;
      load->operation->SetProgress(0.9f);
    } else {
      // Set before Load, so that a nested call of this method from the build does not start the
      // same load again.
      load->stage = 2;
      Load({load->name, load->buildIndex, load->build}, load->mode);
      // Comes after Load, so whoever sees the operation completed finds the scene already built
      // and its callbacks called.
      load->operation->Complete();
    }
  }
}

bool SceneManager::UnloadScene(Scene scene) {
  SceneState& s = State();
  // The last scene cannot be unloaded, which leaves a scene for the active handle to fall back on
  // below.
  if (!IsRegularLoaded(scene.GetHandle()) || s.scenes.size() < 2) return false;
  DestroyRoots(scene.GetHandle());
  std::erase_if(s.scenes, [&](const SceneData& d) { return d.handle == scene.GetHandle(); });
  // The fallback is the scene loaded earliest among those left.
  if (s.activeHandle == scene.GetHandle()) s.activeHandle = s.scenes.front().handle;
  return true;
}

Scene SceneManager::GetActiveScene() { return Scene::FromHandle(State().activeHandle); }

bool SceneManager::SetActiveScene(Scene scene) {
  if (!IsRegularLoaded(scene.GetHandle())) return false;
  State().activeHandle = scene.GetHandle();
  return true;
}

// With several scenes of one name the one loaded first is returned, even while it is still being
// built. The DontDestroyOnLoad scene is not searched.
Scene SceneManager::GetSceneByName(std::string_view name) {
  for (const SceneData& d : State().scenes) {
    if (d.name == name) return Scene::FromHandle(d.handle);
  }
  return Scene();
}

// Indices follow load order, so unloading a scene shifts those after it.
Scene SceneManager::GetSceneAt(int index) {
  const auto& scenes = State().scenes;
  if (index < 0 || index >= static_cast<int>(scenes.size())) {
    throw ArgumentOutOfRangeException("Index out of range", "index");
  }
  return Scene::FromHandle(scenes[static_cast<std::size_t>(index)].handle);
}

int SceneManager::SceneCount() { return static_cast<int>(State().scenes.size()); }

Scene SceneManager::GetDontDestroyOnLoadScene() { return Scene::FromHandle(State().dontDestroyOnLoad.handle); }

int SceneManager::AddSceneLoadedCallback(SceneLoadedCallback callback) {
  SceneState& s = State();
  const int id = s.nextId++;
  s.callbacks.emplace_back(id, std::move(callback));
  return id;
}

void SceneManager::RemoveSceneLoadedCallback(int id) {
  std::erase_if(State().callbacks, [id](const auto& p) { return p.first == id; });
}

void SceneManager::MoveGameObjectToScene(GameObject* go, Scene scene) {
  if (!Object::IsAlive(go)) throw ArgumentNullException("The GameObject is null or destroyed.", "go");
  if (go->GetTransform()->GetParent() != nullptr) {
    throw ArgumentException("Gameobject is not a root in a scene", "go");
  }
  if (!IsRegularLoaded(scene.GetHandle())) throw ArgumentException("Scene is invalid or not loaded", "scene");
  if (go->m_sceneHandle == scene.GetHandle()) return;
  // Must come before AddRoot: RemoveRoot finds the old list through m_sceneHandle, which AddRoot
  // overwrites.
  RemoveRoot(go);
  AddRoot(scene.GetHandle(), go);
}

// New objects belong to the scene whose build is running, even if another scene is active; outside
// a build they go to the active one.
int SceneManager::CreationSceneHandle() {
  const SceneState& s = State();
  return s.building.empty() ? s.activeHandle : s.building.back();
}

int SceneManager::DontDestroyOnLoadHandle() { return State().dontDestroyOnLoad.handle; }

// A negative index, or one at or past the end, appends. Nothing checks for duplicates, so the
// object must have left its old list first.
void SceneManager::AddRoot(int sceneHandle, GameObject* go, int index) {
  SceneData* d = FindScene(sceneHandle);
  if (d == nullptr) d = FindScene(State().activeHandle);  // its scene went away meanwhile
  go->m_sceneHandle = d->handle;
  auto& roots = d->roots;
  if (index < 0 || index >= static_cast<int>(roots.size())) {
    roots.push_back(go);
  } else {
    roots.insert(roots.begin() + index, go);
  }
}

// The other roots keep their order. The object's m_sceneHandle is left as it was, and an unknown
// handle is ignored.
void SceneManager::RemoveRoot(GameObject* go) {
  if (SceneData* d = FindScene(go->m_sceneHandle)) {
    std::erase(d->roots, go);
  }
}

// Gives the list itself, not a copy, with destroyed objects not filtered out. It must not be kept
// across loads or unloads; null means an unknown handle.
const std::vector<GameObject*>* SceneManager::Roots(int sceneHandle) {
  const SceneData* d = FindScene(sceneHandle);
  return d != nullptr ? &d->roots : nullptr;
}

// Unlike SceneCount this includes the DontDestroyOnLoad scene, as the last entry.
std::vector<int> SceneManager::AllSceneHandles() {
  const SceneState& s = State();
  std::vector<int> out;
  for (const SceneData& d : s.scenes) out.push_back(d.handle);
  out.push_back(s.dontDestroyOnLoad.handle);
  return out;
}

void SceneManager::ResetState() { Initialise(State()); }

}  // namespace engine
