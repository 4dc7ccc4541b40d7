/*
 * Checks how scenes replace or join each other and what happens to their objects, using two
 * built-in scenes whose build functions each create one object. Loads go by name or build index,
 * in Single or Additive mode, at once or spread over frames. The tests then follow which scene is
 * active, which objects live on and which handles stay valid. The registry, the open scenes and
 * the objects are static engine state shared by all calls, so the fixture registers its scenes
 * anew for each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/assets/SceneManager.h"
#include "engine/core/Task.h"
#include "engine/core/Transform.h"
#include "support/TestSupport.h"
#include "RecordingComponent.h"

namespace {

using engine::Engine;
using engine::GameObject;
using engine::LoadSceneMode;
using engine::Object;
using engine::Ref;
using engine::Scene;
using engine::SceneManager;

class SceneTest : public kxtest::EngineTest {
 protected:
  // Registering only stores the function; the object appears when the scene is loaded.
  // Registration order gives the build indices: main already holds 0, battle gets 1 and hud 2.
  void SetUp() override {
    EngineTest::SetUp();
    battleIndex = SceneManager::RegisterBuiltInScene("battle", [] { GameObject::Create("arena"); });
    SceneManager::RegisterBuiltInScene("hud", [] { GameObject::Create("hud-root"); });
  }
  int battleIndex = 0;
};

TEST_F(SceneTest, StartsWithMainActive) {
  const Scene active = SceneManager::GetActiveScene();
  EXPECT_TRUE(active.IsValid());
  EXPECT_TRUE(active.IsLoaded());
  EXPECT_EQ(active.GetName(), "main");
  EXPECT_EQ(active.GetBuildIndex(), 0);
  EXPECT_EQ(SceneManager::SceneCount(), 1);
  EXPECT_EQ(battleIndex, 1);
  EXPECT_EQ(GameObject::Create("x")->GetScene(), active);
}

TEST_F(SceneTest, SingleLoadKeepsOnlyDontDestroyOnLoadObjects) {
  GameObject* keeper = GameObject::Create("keeper");
  GameObject* keeperChild = GameObject::Create("child");
  keeperChild->GetTransform()->SetParent(keeper->GetTransform());
  Ref<GameObject> doomed = GameObject::Create("doomed");
  // Passing a component of the child is enough: the whole tree up to the root moves to the
  // separate scene, so keeper is kept as well.
  Object::DontDestroyOnLoad(keeperChild->AddComponent<kxtest::RecordingComponent>("k"));  // via its root
  EXPECT_EQ(keeper->GetScene().GetName(), "DontDestroyOnLoad");

  const Scene battle = SceneManager::LoadScene("battle");
  EXPECT_FALSE(doomed);
  EXPECT_TRUE(Object::IsAlive(keeper));
  EXPECT_EQ(SceneManager::GetActiveScene(), battle);
  // The scene that holds the kept objects is not included in the count, so only battle is.
  EXPECT_EQ(SceneManager::SceneCount(), 1);
  EXPECT_EQ(battle.GetBuildIndex(), battleIndex);
  GameObject* arena = GameObject::Find("arena");
  ASSERT_NE(arena, nullptr);
  EXPECT_EQ(arena->GetScene(), battle);
  EXPECT_EQ(GameObject::Find("keeper/child"), keeperChild);  // Find searches DontDestroyOnLoad too
  // The replaced scene can no longer be found by name; the lookup gives an invalid handle and does
  // not throw.
  EXPECT_FALSE(SceneManager::GetSceneByName("main").IsValid());
}

TEST_F(SceneTest, AdditiveLoadKeepsBothAndTheActiveScene) {
  GameObject* menu = GameObject::Create("menu");
  const Scene main = SceneManager::GetActiveScene();
  const Scene hud = SceneManager::LoadScene("hud", LoadSceneMode::Additive);
  EXPECT_EQ(SceneManager::SceneCount(), 2);
  EXPECT_EQ(SceneManager::GetActiveScene(), main);
  EXPECT_TRUE(Object::IsAlive(menu));
  EXPECT_EQ(GameObject::Find("hud-root")->GetScene(), hud);  // built into the new scene
  // Scenes are indexed in load order, main at 0 and hud at 1.
  EXPECT_EQ(SceneManager::GetSceneAt(1), hud);

  // A root parented under another scene's object moves to that scene; unparented, it stays there.
  menu->GetTransform()->SetParent(GameObject::Find("hud-root")->GetTransform());
  EXPECT_EQ(menu->GetScene(), hud);
  EXPECT_TRUE(main.GetRootGameObjects().empty());
  menu->GetTransform()->SetParent(nullptr);
  EXPECT_EQ(menu->GetScene(), hud);

  EXPECT_TRUE(SceneManager::SetActiveScene(hud));
  // The hud is made active first, so that unloading main does not take away the active scene.
  // Afterwards one scene is left, and the next unload is refused.
  EXPECT_TRUE(SceneManager::UnloadScene(main));
  EXPECT_FALSE(main.IsValid());
  EXPECT_FALSE(SceneManager::UnloadScene(hud));  // the last scene stays
}

// Valid indices run from 0 to 2 here, so 99 and -1 miss on either side. The asynchronous variant
// throws at the call itself, not in a later frame.
TEST_F(SceneTest, UnknownScenesThrow) {
  EXPECT_THROW(SceneManager::LoadScene("nowhere"), engine::ArgumentException);
  EXPECT_THROW(SceneManager::LoadScene(99), engine::ArgumentException);
  EXPECT_THROW(SceneManager::LoadScene(-1), engine::ArgumentException);
  EXPECT_THROW(SceneManager::LoadSceneAsync("nowhere"), engine::ArgumentException);
  EXPECT_EQ(SceneManager::GetActiveScene().GetName(), "main");  // nothing happened
}

TEST_F(SceneTest, SceneSourcesServeNamesTheRegistryLacks) {
  // A source answers with an empty function for names it does not know. Scenes it does serve have
  // no place in the registry and so report build index -1.
  const int id = SceneManager::AddSceneSource([](std::string_view name) -> SceneManager::BuildFunction {
    if (name != "bundled") return {};
    return [] { GameObject::Create("from-bundle"); };
  });
  const Scene s = SceneManager::LoadScene("bundled", LoadSceneMode::Additive);
  EXPECT_EQ(s.GetBuildIndex(), -1);
  EXPECT_NE(GameObject::Find("from-bundle"), nullptr);
  SceneManager::RemoveSceneSource(id);
  EXPECT_THROW(SceneManager::LoadScene("bundled"), engine::ArgumentException);
}

TEST_F(SceneTest, LoadedCallbacksSeeSceneAndMode) {
  std::vector<std::string> seen;
  const int id = SceneManager::AddSceneLoadedCallback([&](Scene s, LoadSceneMode mode) {
    seen.push_back(s.GetName() + (mode == LoadSceneMode::Single ? ":single" : ":additive") +
                   (s.IsLoaded() ? ":loaded" : ""));
  });
  SceneManager::LoadScene("hud", LoadSceneMode::Additive);
  SceneManager::LoadScene(battleIndex);
  // Removed before the third load, which is why only two entries are expected. The callback also
  // holds a reference to the local vector.
  SceneManager::RemoveSceneLoadedCallback(id);
  SceneManager::LoadScene("hud");
  EXPECT_EQ(seen, (std::vector<std::string>{"hud:additive:loaded", "battle:single:loaded"}));
}

TEST_F(SceneTest, AsyncLoadCompletesOverTwoFrames) {
  GameObject* waiter = GameObject::Create("waiter");
  waiter->AddComponent<kxtest::RecordingComponent>("w");
  // The waiter must outlive the Single load, or its coroutine would be destroyed with the old
  // scene and never set the flag.
  Object::DontDestroyOnLoad(waiter);
  engine::AsyncOperation* op = SceneManager::LoadSceneAsync("battle");
  bool resumed = false;
  // The operation and the flag come in as parameters, which are copied into the coroutine frame;
  // captures would live in the lambda object instead.
  auto wait = [](engine::AsyncOperation* o, bool* flag) -> engine::Task {
    co_await o;
    *flag = true;
  };
  waiter->GetComponent<kxtest::RecordingComponent>()->StartCoroutine(wait(op, &resumed));

  EXPECT_FALSE(op->IsDone());
  EXPECT_EQ(op->Progress(), 0.0f);
  Engine::RunFrame(0.1f);
  EXPECT_FALSE(op->IsDone());
  EXPECT_FLOAT_EQ(op->Progress(), 0.9f);
  // At 0.9 the new scene has not been built yet; its objects appear in the second frame, together
  // with completion.
  EXPECT_EQ(GameObject::Find("arena"), nullptr);
  Engine::RunFrame(0.1f);
  EXPECT_TRUE(op->IsDone());
  EXPECT_EQ(op->Progress(), 1.0f);
  EXPECT_TRUE(resumed);  // awaiting tasks resume in the same frame's task phase
  EXPECT_EQ(SceneManager::GetActiveScene().GetName(), "battle");
  EXPECT_NE(GameObject::Find("arena"), nullptr);
}

// Reset also clears the registry: of main, battle and hud only main remains, so loading hud by
// name throws again.
TEST_F(SceneTest, ResetBringsBackASingleEmptyMain) {
  SceneManager::LoadScene("hud", LoadSceneMode::Additive);
  GameObject::Create("stray");
  Engine::Reset();
  EXPECT_EQ(SceneManager::SceneCount(), 1);
  EXPECT_EQ(SceneManager::GetActiveScene().GetName(), "main");
  EXPECT_TRUE(SceneManager::GetActiveScene().GetRootGameObjects().empty());
  EXPECT_EQ(SceneManager::BuiltInSceneCount(), 1);
  EXPECT_THROW(SceneManager::LoadScene("hud"), engine::ArgumentException);
}

}  // namespace
