/*
 * Checks how objects are identified, destroyed, found, cloned and set up by name. A Ref follows
 * its target and reads as null from the moment the target is marked dead, even though teardown may
 * wait for the end of the frame. Cloning copies a whole hierarchy and redirects inner references
 * in two ways: through the fields known to the ComponentRegistry and through a component's own
 * RemapReferences. The fixture therefore registers Linker before each test, and it empties the
 * static journal that the RecordingComponent callbacks write to.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/assets/SceneManager.h"
#include "engine/core/Transform.h"
#include "support/TestSupport.h"
#include "RecordingComponent.h"

namespace {

using engine::Engine;
using engine::GameObject;
using engine::Object;
using engine::Ref;
using engine::Transform;
using kxtest::RecordingComponent;
using Lines = std::vector<std::string>;

// Points at another component; the registry knows m_registered, the class remaps m_manual itself.
class Linker : public engine::Component {
  KX_COMPONENT(Linker)

 public:
  // Called on the clone's side of an Instantiate, where it swaps a pointer into the original
  // hierarchy for its counterpart in the copy. The registry cannot do this for m_manual, which is
  // not registered as a field.
  void RemapReferences(const engine::ObjectRemap& remap) override { remap.Apply(m_manual); }

  int m_value = 0;
  Ref<RecordingComponent> m_manual;
  Ref<GameObject> m_registered;
  Ref<GameObject> m_unregistered;  // neither: keeps pointing at the original
};

// The unique_ptr member deletes the copy constructor, so this component can be added to an object
// but not cloned.
class NotCopyable : public engine::Component {
  KX_COMPONENT(NotCopyable)

 public:
  NotCopyable() = default;
  std::unique_ptr<int> m_owned;
};

// Destroys itself while being added, like a duplicate singleton.
class SelfDestroying : public engine::Component {
  KX_COMPONENT(SelfDestroying)

 public:
  // Awake runs inside AddComponent, so the component is already dead when that call returns.
  void Awake() override { Object::DestroyImmediate(this); }
};

class ObjectTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RecordingComponent::Journal().clear();
    // Leaves out m_manual and m_unregistered on purpose; the cloning test depends on the three
    // Refs being treated differently.
    engine::ComponentRegistry::Register<Linker>()
        .Field("m_value", &Linker::m_value)
        .Field("m_registered", &Linker::m_registered);
  }
  static Lines Take() {
    Lines out = RecordingComponent::Journal();
    RecordingComponent::Journal().clear();
    return out;
  }
};

TEST_F(ObjectTest, InstanceIdsAreUniqueAndNeverReused) {
  GameObject* a = GameObject::Create("a");
  // The id is copied out because the object must not be read once DestroyImmediate has run.
  const int idA = a->GetInstanceID();
  Object::DestroyImmediate(a);
  GameObject* b = GameObject::Create("b");
  EXPECT_NE(b->GetInstanceID(), idA);
  // A Transform is an object of its own, with its own id.
  EXPECT_NE(b->GetTransform()->GetInstanceID(), b->GetInstanceID());
}

TEST_F(ObjectTest, RefTurnsNullOnDeferredDestroyAndStaysNull) {
  GameObject* go = GameObject::Create("go");
  Ref<RecordingComponent> ref = go->AddComponent<RecordingComponent>("a");
  Ref<GameObject> goRef = go;
  ASSERT_TRUE(ref);
  // The callbacks have not run yet at this point: the journal still shows only Awake and OnEnable,
  // while both Refs already read as null.
  Object::Destroy(go);
  // Dead at once, torn down at the end of the frame.
  EXPECT_FALSE(ref);
  EXPECT_TRUE(ref == nullptr);
  EXPECT_FALSE(Object::IsAlive(go));
  EXPECT_TRUE(go->IsDestroyed());
  EXPECT_EQ(Take(), (Lines{"a:Awake", "a:OnEnable"}));
  Engine::RunFrame(0.1f);
  EXPECT_EQ(Take(), (Lines{"a:OnDisable", "a:OnDestroy"}));
  EXPECT_EQ(ref.Get(), nullptr);
  EXPECT_EQ(goRef.Get(), nullptr);
  // Get() reports a dead target as null, but going through -> or * throws, so a stale Ref never
  // gives access to the old object.
  EXPECT_THROW((void)ref->m_tag, engine::NullReferenceException);
  EXPECT_THROW((void)*goRef, engine::NullReferenceException);
  // A Ref whose target died equals one that never had a target.
  EXPECT_TRUE(ref == Ref<RecordingComponent>());
}

TEST_F(ObjectTest, DestroyImmediateRunsTheLifeCycleAtOnce) {
  GameObject* go = GameObject::Create("go");
  Ref<RecordingComponent> ref = go->AddComponent<RecordingComponent>("a");
  Take();
  // Only the component goes; its object stays alive and keeps the Transform.
  Object::DestroyImmediate(ref.Get());
  EXPECT_EQ(Take(), (Lines{"a:OnDisable", "a:OnDestroy"}));
  EXPECT_EQ(ref.Get(), nullptr);
  EXPECT_TRUE(Object::IsAlive(go));
  EXPECT_EQ(go->GetComponent<RecordingComponent>(), nullptr);
  EXPECT_EQ(go->GetAllComponents().size(), 1u);  // only the Transform
}

TEST_F(ObjectTest, ComponentDestroyedInItsAwakeIsHandedBackDead) {
  GameObject* go = GameObject::Create("go");
  SelfDestroying* c = go->AddComponent<SelfDestroying>();
  ASSERT_NE(c, nullptr);
  // The pointer is not null, so callers that need a working component have to ask IsAlive.
  // GetComponent no longer finds it.
  EXPECT_FALSE(Object::IsAlive(c));  // readable until the next reclaim point
  EXPECT_EQ(go->GetComponent<SelfDestroying>(), nullptr);
  Engine::RunFrame(0.1f);
}

TEST_F(ObjectTest, ReusedSlotDoesNotReviveOldRefs) {
  std::vector<Ref<GameObject>> old;
  for (int i = 0; i < 8; ++i) old.emplace_back(GameObject::Create("old"));
  for (auto& r : old) Object::DestroyImmediate(r.Get());  // reclaimed at once outside a frame
  std::vector<GameObject*> fresh;
  // Creates 32 objects after freeing 8, so freed slots have every chance of being used again. An
  // old Ref must stay null even if its slot now holds a new object, while a Ref to the new object
  // has to resolve.
  for (int i = 0; i < 32; ++i) fresh.push_back(GameObject::Create("new"));
  for (const auto& r : old) EXPECT_EQ(r.Get(), nullptr);
  for (GameObject* g : fresh) EXPECT_EQ(Ref<GameObject>(g).Get(), g);
}

TEST_F(ObjectTest, DelayedDestroyWaitsForScaledTime) {
  GameObject* go = GameObject::Create("go");
  Ref<GameObject> ref = go;
  // Quarter-second steps add up without rounding: after three frames 0.75 s have passed and the
  // object lives, and the fourth reaches exactly 1.0 s and destroys it.
  Object::Destroy(go, 1.0f);
  for (int i = 0; i < 3; ++i) {
    Engine::RunFrame(0.25f);
    EXPECT_TRUE(ref) << "frame " << i;
  }
  Engine::RunFrame(0.25f);
  EXPECT_FALSE(ref);
}

TEST_F(ObjectTest, DestroyingAnObjectDestroysItsChildrenFirst) {
  GameObject* parent = GameObject::Create("parent");
  GameObject* child = GameObject::Create("child");
  GameObject* grandchild = GameObject::Create("grandchild");
  child->GetTransform()->SetParent(parent->GetTransform());
  grandchild->GetTransform()->SetParent(child->GetTransform());
  parent->AddComponent<RecordingComponent>("p1");
  parent->AddComponent<RecordingComponent>("p2");
  child->AddComponent<RecordingComponent>("c");
  grandchild->AddComponent<RecordingComponent>("g");
  Ref<Transform> grandchildTransform = grandchild->GetTransform();
  Take();
  Object::Destroy(parent);
  EXPECT_FALSE(Object::IsAlive(grandchild));  // the whole subtree dies with the request
  Engine::RunFrame(0.1f);
  // Goes from the deepest object upwards, and within an object by the order in which components
  // were added. Each component gets OnDisable and OnDestroy as a pair before the next one is
  // touched.
  EXPECT_EQ(Take(), (Lines{"g:OnDisable", "g:OnDestroy", "c:OnDisable", "c:OnDestroy", "p1:OnDisable",
                           "p1:OnDestroy", "p2:OnDisable", "p2:OnDestroy"}));
  EXPECT_FALSE(grandchildTransform);
  // Destroyed objects also leave the scene's list of roots.
  EXPECT_TRUE(engine::SceneManager::GetActiveScene().GetRootGameObjects().empty());
}

TEST_F(ObjectTest, TransformCannotBeDestroyedAlone) {
  GameObject* go = GameObject::Create("go");
  // Both ways of destroying are refused with a log entry instead of an exception, hence the count
  // of 2 below.
  Object::Destroy(go->GetTransform());
  Object::DestroyImmediate(go->GetTransform());
  EXPECT_TRUE(Object::IsAlive(go->GetTransform()));
  EXPECT_EQ(log.Count(engine::LogType::Error, "Destroying the transform component is not permitted"), 2);
}

TEST_F(ObjectTest, DestroyedObjectCannotTakeComponents) {
  GameObject* go = GameObject::Create("go");
  Object::Destroy(go);
  // No frame has run since Destroy, so the memory behind go is still there and the call can detect
  // the dead object and throw.
  EXPECT_THROW(go->AddComponent<RecordingComponent>("x"), engine::NullReferenceException);
}

TEST_F(ObjectTest, FindByNameAndPathSeesActiveObjectsOnly) {
  GameObject* ui = GameObject::Create("ui");
  GameObject* panel = GameObject::Create("panel");
  GameObject* button = GameObject::Create("button");
  GameObject* hidden = GameObject::Create("hidden");
  panel->GetTransform()->SetParent(ui->GetTransform());
  button->GetTransform()->SetParent(panel->GetTransform());
  hidden->GetTransform()->SetParent(panel->GetTransform());
  hidden->SetActive(false);

  struct Case {
    const char* query;
    GameObject* expected;
  };
  // A plain name or path may match at any depth, as "panel/button" does below ui. A leading slash
  // ties it to a root, so "/panel" finds nothing. A path cannot skip levels, which rules out
  // "ui/button", and the empty query matches nothing.
  const Case cases[] = {
      {"ui", ui},           {"button", button},          {"panel/button", button}, {"ui/panel/button", button},
      {"/ui/panel", panel}, {"/panel", nullptr},         {"hidden", nullptr},      {"panel/hidden", nullptr},
      {"missing", nullptr}, {"ui/button", nullptr},      {"", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(GameObject::Find(c.query), c.expected) << c.query;

  // The button's own flag is still on, but an inactive ancestor is enough to hide it from the
  // search.
  panel->SetActive(false);
  EXPECT_EQ(GameObject::Find("button"), nullptr);
  // Transform::Find is a child lookup and does see inactive objects.
  EXPECT_EQ(ui->GetTransform()->Find("panel/hidden"), hidden->GetTransform());
  Object::Destroy(ui);
  EXPECT_EQ(GameObject::Find("ui"), nullptr);
}

TEST_F(ObjectTest, InstantiateClonesTheHierarchyAndRemapsInnerRefs) {
  GameObject* outside = GameObject::Create("outside");
  GameObject* root = GameObject::Create("enemy");
  GameObject* weapon = GameObject::Create("weapon");
  weapon->GetTransform()->SetParent(root->GetTransform());
  weapon->GetTransform()->SetLocalPosition({1, 2, 3});
  weapon->SetLayer(5);
  weapon->SetTag("Weapon");
  auto* gun = weapon->AddComponent<RecordingComponent>("gun");
  auto* linker = root->AddComponent<Linker>();
  linker->m_value = 42;
  // All three Refs point into the hierarchy to be cloned; they differ only in how the clone can
  // learn of them.
  linker->m_manual = gun;
  linker->m_registered = weapon;
  linker->m_unregistered = weapon;
  Ref<GameObject> external = outside;
  root->GetTransform()->SetPosition({10, 0, 0});
  Take();

  // Clones the entire object the component sits on, children included, and returns the copy of
  // that same component. Only the root gets "(Clone)" added to its name.
  Linker* cloneLinker = Object::Instantiate(linker);  // through a component: the matching clone
  ASSERT_NE(cloneLinker, nullptr);
  GameObject* clone = cloneLinker->GetGameObject();
  EXPECT_NE(clone, root);
  EXPECT_EQ(clone->GetName(), "enemy(Clone)");
  EXPECT_EQ(cloneLinker->m_value, 42);
  ASSERT_EQ(clone->GetTransform()->ChildCount(), 1);
  GameObject* cloneWeapon = clone->GetTransform()->GetChild(0)->GetGameObject();
  EXPECT_EQ(cloneWeapon->GetName(), "weapon");
  EXPECT_EQ(cloneWeapon->GetLayer(), 5);
  EXPECT_EQ(cloneWeapon->GetTag(), "Weapon");
  EXPECT_EQ(cloneWeapon->GetTransform()->GetLocalPosition(), engine::Vector3(1, 2, 3));
  EXPECT_EQ(clone->GetTransform()->GetPosition(), engine::Vector3(10, 0, 0));
  // Redirected by Linker::RemapReferences, the next one through the registered field. The third is
  // known to neither, so the clone still points at the original weapon.
  EXPECT_EQ(cloneLinker->m_manual.Get(), cloneWeapon->GetComponent<RecordingComponent>());
  EXPECT_EQ(cloneLinker->m_registered.Get(), cloneWeapon);
  EXPECT_EQ(cloneLinker->m_unregistered.Get(), weapon);
  EXPECT_EQ(linker->m_manual.Get(), gun);  // the original is untouched
  EXPECT_EQ(clone->GetScene(), root->GetScene());
  // The lines of the original were taken before cloning, so this single pair belongs to the copy.
  EXPECT_EQ(Take(), (Lines{"gun:Awake", "gun:OnEnable"}));  // the clone's, like a new object
  EXPECT_TRUE(external);
}

TEST_F(ObjectTest, InstantiateUnderAParentKeepsLocalValuesAndActiveState) {
  GameObject* templ = GameObject::Create("item");
  templ->GetTransform()->SetLocalPosition({1, 0, 0});
  templ->AddComponent<RecordingComponent>("item");
  // The original has awoken by now, but the clone starts afresh: it stays silent while inactive
  // and gets its own Awake on activation.
  templ->SetActive(false);
  GameObject* holder = GameObject::Create("holder");
  holder->GetTransform()->SetPosition({0, 5, 0});
  Take();
  GameObject* clone = Object::Instantiate(templ, holder->GetTransform());
  EXPECT_EQ(clone->GetTransform()->GetParent(), holder->GetTransform());
  // The local position (1, 0, 0) is kept and now counts from the holder at (0, 5, 0), which gives
  // (1, 5, 0) in the world.
  EXPECT_EQ(clone->GetTransform()->GetPosition(), engine::Vector3(1, 5, 0));
  EXPECT_FALSE(clone->IsActiveSelf());
  EXPECT_TRUE(Take().empty());
  clone->SetActive(true);
  EXPECT_EQ(Take(), (Lines{"item:Awake", "item:OnEnable"}));
}

TEST_F(ObjectTest, InstantiateRejectsNullAndUncopyableComponents) {
  EXPECT_THROW(Object::Instantiate<GameObject>(nullptr), engine::ArgumentException);
  GameObject* go = GameObject::Create("go");
  go->AddComponent<NotCopyable>();
  // Counted before the attempt, because a clone that fails halfway could leave a partly built root
  // in the scene.
  const auto rootsBefore = engine::SceneManager::GetActiveScene().RootCount();
  EXPECT_THROW(Object::Instantiate(go), engine::NotSupportedException);
  EXPECT_EQ(engine::SceneManager::GetActiveScene().RootCount(), rootsBefore);  // nothing half-made
}

TEST_F(ObjectTest, RegistryCreatesComponentsAndSetsFieldsByName) {
  GameObject* go = GameObject::Create("go");
  // Adding by name gives back a base pointer, so the cast is needed to reach Linker's fields. An
  // unknown class name yields null and no exception.
  auto* linker = dynamic_cast<Linker*>(go->AddComponent("Linker"));
  ASSERT_NE(linker, nullptr);
  EXPECT_EQ(go->GetComponent("Linker"), linker);
  EXPECT_EQ(go->AddComponent("NoSuchClass"), nullptr);

  using engine::ComponentRegistry;
  using engine::FieldValue;
  // Values are converted to the field's type: the double 7.0 becomes the int 7, and the string
  // "12" is parsed. Text that is no number, such as "x", throws.
  EXPECT_TRUE(ComponentRegistry::SetField(*linker, "m_value", FieldValue(7.0)));
  EXPECT_EQ(linker->m_value, 7);
  EXPECT_TRUE(ComponentRegistry::SetField(*linker, "m_value", FieldValue(std::string("12"))));
  EXPECT_EQ(linker->m_value, 12);
  EXPECT_THROW(ComponentRegistry::SetField(*linker, "m_value", FieldValue(std::string("x"))),
               engine::ArgumentException);
  // The cast to Object* picks the form of value that carries an object. The field still checks the
  // actual type, so a Transform is refused for a Ref<GameObject>.
  EXPECT_TRUE(ComponentRegistry::SetField(*linker, "m_registered", FieldValue(static_cast<Object*>(go))));
  EXPECT_EQ(linker->m_registered.Get(), go);
  // An object of the wrong type is refused.
  EXPECT_THROW(ComponentRegistry::SetField(*linker, "m_registered",
                                           FieldValue(static_cast<Object*>(go->GetTransform()))),
               engine::ArgumentException);
  // An unknown field name is answered with false, while a known field given an unusable value
  // throws.
  EXPECT_FALSE(ComponentRegistry::SetField(*linker, "m_nothing", FieldValue(true)));
  // The int field comes back as a double, so std::get has to ask for that type.
  EXPECT_EQ(std::get<double>(ComponentRegistry::GetField(*linker, "m_value")), 12.0);

  Transform* t = go->GetTransform();
  EXPECT_TRUE(ComponentRegistry::SetField(*t, "localPosition", FieldValue(std::vector<float>{1, 2, 3})));
  EXPECT_TRUE(ComponentRegistry::SetField(*t, "localEulerAngles", FieldValue(std::vector<float>{0, 90, 0})));
  EXPECT_EQ(t->GetLocalPosition(), engine::Vector3(1, 2, 3));
  EXPECT_NEAR(t->GetLocalEulerAngles().y, 90.0f, 1e-3f);
  // A vector field needs all its components; two floats for three axes are refused rather than
  // filled up.
  EXPECT_THROW(ComponentRegistry::SetField(*t, "localScale", FieldValue(std::vector<float>{1, 2})),
               engine::ArgumentException);
  EXPECT_EQ(go->AddComponent("Transform"), nullptr);  // one Transform per object
}

}  // namespace
