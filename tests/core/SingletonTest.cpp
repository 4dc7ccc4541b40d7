/*
 * Follows a component singleton through its life: creation on first access, reuse, duplicates,
 * scene loads and destruction. The kept instance and the quitting flag belong to the manager type
 * and not to an object, so what one call does decides what the next returns. Destroying the live
 * instance raises the flag and Instance then gives null, until ResetAllForTests clears that state.
 * CounterManager counts its initialisations, which shows whether a second copy was ever set up.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/ComponentSingleton.h"
#include "core/ManagerTemplate.h"
#include "core/SingletonRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/assets/SceneManager.h"
#include "support/TestSupport.h"

namespace {

// inits counts for one component and totalInits across all of them, so a duplicate that was
// initialised would show in totalInits even after it is gone.
class CounterManager : public kx::ManagerTemplate<CounterManager> {
  KX_COMPONENT(CounterManager)

 public:
  int inits = 0;
  bool seenAsInstanceDuringInit = false;
  static inline int totalInits = 0;

 protected:
  void InitManager() override {
    ++inits;
    ++totalInits;
    // The kept instance is already in place while it initialises.
    seenAsInstanceDuringInit = (instance.Get() == this);
  }
};

// Keeps its instance and flag when destroyed, as some managers do.
class KeepingManager : public kx::ManagerTemplate<KeepingManager> {
  KX_COMPONENT(KeepingManager)

 protected:
  void InitManager() override {}
  void OnDestroy() override {}
};

class SingletonTest : public kxtest::EngineTest {
 protected:
  // totalInits is static and carries over from test to test, so it has to be zeroed here for the
  // exact counts below to hold.
  void SetUp() override {
    EngineTest::SetUp();
    CounterManager::totalInits = 0;
  }
};

TEST_F(SingletonTest, InstanceCreatesOneNamedObjectAndInitialisesItBeforeReturning) {
  // The object's name is the class name after an underscore, and it must not exist before the
  // first access.
  EXPECT_EQ(engine::GameObject::Find("_CounterManager"), nullptr);
  CounterManager* manager = CounterManager::Instance();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->inits, 1);
  EXPECT_TRUE(manager->seenAsInstanceDuringInit);
  EXPECT_EQ(engine::GameObject::Find("_CounterManager"), manager->GetGameObject());

  EXPECT_EQ(CounterManager::Instance(), manager);
  // CreateInstance returns false when a live instance is already there, and it makes no second
  // one.
  EXPECT_FALSE(CounterManager::CreateInstance());
  EXPECT_EQ(CounterManager::totalInits, 1);
}

TEST_F(SingletonTest, TheManagerObjectSurvivesASceneLoad) {
  CounterManager* manager = CounterManager::Instance();
  engine::SceneManager::LoadScene(0, engine::LoadSceneMode::Single);
  // A frame is run after the load, so the manager has to outlive both the load and the update that
  // follows it.
  engine::Engine::RunFrame(1.0f / 30);
  EXPECT_EQ(CounterManager::Instance(), manager);
  EXPECT_TRUE(engine::Object::IsAlive(manager));
}

TEST_F(SingletonTest, ASecondCopyIsDestroyedWithItsLogLine) {
  CounterManager* manager = CounterManager::Instance();
  engine::GameObject* other = engine::GameObject::Create("Other");
  // The copy is destroyed while it is being added, so it is held in a Ref, which then tests false;
  // a raw pointer could be left dangling.
  engine::Ref<CounterManager> copy = other->AddComponent<CounterManager>();

  EXPECT_FALSE(copy);
  EXPECT_TRUE(engine::Object::IsAlive(other));  // only the component goes
  EXPECT_EQ(log.Count(engine::LogType::Info, "Duplicated singlton(CounterManager) in scene"), 1);
  EXPECT_EQ(CounterManager::Instance(), manager);
  EXPECT_EQ(CounterManager::totalInits, 1);
  EXPECT_FALSE(CounterManager::IsApplicationQuiting());
}

// A component added by hand takes the role if it is free: it is initialised on being added, and
// Instance then returns it without creating the underscore object.
TEST_F(SingletonTest, AManagerPlacedInASceneBecomesTheInstance) {
  engine::GameObject* holder = engine::GameObject::Create("Holder");
  CounterManager* placed = holder->AddComponent<CounterManager>();
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(placed->inits, 1);
  EXPECT_EQ(CounterManager::Instance(), placed);
  EXPECT_EQ(engine::GameObject::Find("_CounterManager"), nullptr);
}

TEST_F(SingletonTest, NoInstanceAfterTheLiveOneIsDestroyed) {
  CounterManager* manager = CounterManager::Instance();
  engine::Object::DestroyImmediate(manager->GetGameObject());
  // The raised flag stops Instance and CreateInstance from making a replacement; without it, a
  // late call during shutdown would bring up a new object.
  EXPECT_TRUE(CounterManager::IsApplicationQuiting());
  EXPECT_EQ(CounterManager::Instance(), nullptr);
  EXPECT_FALSE(CounterManager::CreateInstance());
  EXPECT_EQ(engine::GameObject::Find("_CounterManager"), nullptr);
  EXPECT_EQ(CounterManager::totalInits, 1);
}

// Only the end of the kept instance may raise the flag, so a copy that comes and goes with its
// object must change nothing.
TEST_F(SingletonTest, DestroyingACopyLeavesTheInstanceAlone) {
  CounterManager* manager = CounterManager::Instance();
  engine::GameObject* other = engine::GameObject::Create("Other");
  other->AddComponent<CounterManager>();
  engine::Object::DestroyImmediate(other);
  EXPECT_FALSE(CounterManager::IsApplicationQuiting());
  EXPECT_EQ(CounterManager::Instance(), manager);
}

TEST_F(SingletonTest, AReplacedDestructionStepKeepsTheFlagDown) {
  KeepingManager* first = KeepingManager::Instance();
  ASSERT_NE(first, nullptr);
  // The id is read while the component is alive and compared later in place of the pointer,
  // because the second component could be allocated at the same address.
  const int firstId = first->GetInstanceID();
  engine::Object::DestroyImmediate(first->GetGameObject());
  EXPECT_FALSE(KeepingManager::IsApplicationQuiting());
  // The flag is down and the first component is no longer alive, so this call creates another one.
  KeepingManager* second = KeepingManager::Instance();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->GetInstanceID(), firstId);
}

TEST_F(SingletonTest, ResetForTestsAllowsANewInstanceAfterDestruction) {
  engine::Object::DestroyImmediate(CounterManager::Instance()->GetGameObject());
  // Null is asserted before the reset so that the new instance below can only be due to the reset.
  ASSERT_EQ(CounterManager::Instance(), nullptr);
  kx::SingletonRegistry::ResetAllForTests();
  CounterManager* fresh = CounterManager::Instance();
  ASSERT_NE(fresh, nullptr);
  // The new component has a counter of its own, so it shows 1 although this is the second
  // initialisation in the test.
  EXPECT_EQ(fresh->inits, 1);
}

}  // namespace
