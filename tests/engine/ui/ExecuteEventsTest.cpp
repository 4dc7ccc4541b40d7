/*
 * Drives event dispatch from outside: each test builds a few objects, sends an event through
 * ExecuteEvents or EventSystem, and checks who received it. Handlers append a string to one shared
 * list, UiEvents(), and the tests compare that list whole, so a missing, extra or misplaced call
 * fails alike. Return values and logged lines are checked beside it, because an event can count as
 * taken even when a handler failed. As the list keeps growing, a test with several phases clears
 * it between them.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/ScriptComponent.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/ExecuteEvents.h"
#include "support/TestSupport.h"
#include "UiEventTestSupport.h"

namespace {

using engine::BaseEventData;
using engine::EventTrigger;
using engine::EventTriggerType;
using engine::ExecuteEvents;
using engine::GameObject;
using engine::IPointerClickHandler;
using engine::IPointerDownHandler;
using engine::PointerEventData;
using kxtest::UiEvents;
using kxtest::UiRecorder;

// A click handler that throws, as a faulty widget would.
class ThrowingClick : public engine::ScriptComponent, public IPointerClickHandler {
  KX_COMPONENT(ThrowingClick)
  void OnPointerClick(PointerEventData&) override {
    // Recorded before the throw, so the list shows that the handler was entered although it never
    // returns normally.
    UiEvents().push_back("throwing:Click");
    throw std::runtime_error("click handler fault");
  }
};

// Destroys another component of its object when it gets the click.
class DestroyingClick : public engine::ScriptComponent, public IPointerClickHandler {
  KX_COMPONENT(DestroyingClick)
  engine::Ref<engine::Component> victim;
  void OnPointerClick(PointerEventData&) override {
    UiEvents().push_back("destroying:Click");
    // The destruction has to be immediate: the victim must be gone while the same dispatch is
    // still working through the object's handlers.
    engine::Object::DestroyImmediate(victim.Get());
  }
};

// Runs its own reaction to the pointer-down instead of the entries, as a listener derived from the
// trigger does.
class DownOverride : public EventTrigger {
  KX_COMPONENT(DownOverride)
  void OnPointerDown(PointerEventData&) override { UiEvents().push_back("override:Down"); }
};

class ExecuteEventsTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    kxtest::EngineTest::SetUp();
    // The list lives outside the fixture, so entries left by an earlier test would spoil the first
    // comparison of the next one.
    UiEvents().clear();
  }
  static GameObject* Child(const char* name, GameObject* parent) {
    GameObject* go = GameObject::Create(name);
    go->GetTransform()->SetParent(parent->GetTransform(), false);
    return go;
  }
};

TEST_F(ExecuteEventsTest, EveryEnabledHandlerOfTheObjectInComponentOrderAndAThrowingOneIsLogged) {
  GameObject* go = GameObject::Create("btn");
  go->AddComponent<UiRecorder>();
  go->AddComponent<ThrowingClick>();
  // Recorders on one object write the same name, so they are told apart by count and position:
  // three are added, one is disabled, and "btn:Click" must appear twice, once on each side of the
  // throwing handler. The second one proves that the exception does not end the dispatch.
  auto* disabled = go->AddComponent<UiRecorder>();
  disabled->SetEnabled(false);
  go->AddComponent<UiRecorder>();

  PointerEventData data;
  EXPECT_TRUE(ExecuteEvents::Execute<IPointerClickHandler>(go, data, ExecuteEvents::pointerClickHandler));
  EXPECT_EQ(UiEvents(), (std::vector<std::string>{"btn:Click", "throwing:Click", "btn:Click"}));
  EXPECT_EQ(log.Count(engine::LogType::Exception, "click handler fault"), 1);

  // No handler of the kind, an inactive object, no object: nothing taken.
  UiEvents().clear();
  GameObject* plain = GameObject::Create("plain");
  EXPECT_FALSE(ExecuteEvents::Execute<IPointerClickHandler>(plain, data, ExecuteEvents::pointerClickHandler));
  // The enabled handlers are still attached, so the false result below comes from the inactive
  // object alone.
  go->SetActive(false);
  EXPECT_FALSE(ExecuteEvents::Execute<IPointerClickHandler>(go, data, ExecuteEvents::pointerClickHandler));
  EXPECT_FALSE(ExecuteEvents::Execute<IPointerClickHandler>(nullptr, data, ExecuteEvents::pointerClickHandler));
  EXPECT_TRUE(UiEvents().empty());
}

TEST_F(ExecuteEventsTest, AHandlerDestroyedByAnEarlierOneIsSkipped) {
  GameObject* go = GameObject::Create("btn");
  auto* destroying = go->AddComponent<DestroyingClick>();
  // Added after the destroying component, so its turn comes later. In the opposite order it would
  // record its click before being destroyed.
  destroying->victim = go->AddComponent<UiRecorder>();
  PointerEventData data;
  EXPECT_TRUE(ExecuteEvents::Execute<IPointerClickHandler>(go, data, ExecuteEvents::pointerClickHandler));
  EXPECT_EQ(UiEvents(), (std::vector<std::string>{"destroying:Click"}));
}

TEST_F(ExecuteEventsTest, PointerKindsRefusePlainEventDataWithALoggedError) {
  GameObject* go = GameObject::Create("btn");
  go->AddComponent<UiRecorder>();
  BaseEventData plain;
  // The call compiles with plain data, so the mismatch shows only at run time. The result is still
  // true although the recorder never ran: true means that a handler was found, not that it
  // succeeded.
  EXPECT_TRUE(ExecuteEvents::Execute<IPointerClickHandler>(go, plain, ExecuteEvents::pointerClickHandler));
  EXPECT_TRUE(UiEvents().empty());
  EXPECT_EQ(log.Count(engine::LogType::Exception, "expecting PointerEventData"), 1);
}

TEST_F(ExecuteEventsTest, HierarchyDispatchStopsAtTheNearestHandlingAncestor) {
  GameObject* root = GameObject::Create("root");
  root->AddComponent<UiRecorder>();
  GameObject* panel = Child("panel", root);
  panel->AddComponent<UiRecorder>();
  GameObject* label = Child("label", panel);

  PointerEventData data;
  // The label has no handler, so the search climbs to the panel and returns it. The root could
  // handle the event too, but its absence from the list shows that the climb ended there.
  EXPECT_EQ(ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(label, data, ExecuteEvents::pointerDownHandler), panel);
  EXPECT_EQ(UiEvents(), (std::vector<std::string>{"panel:Down"}));
  EXPECT_EQ(ExecuteEvents::GetEventHandler<IPointerDownHandler>(label), panel);
  EXPECT_EQ(ExecuteEvents::GetEventHandler<IPointerDownHandler>(root), root);
  EXPECT_TRUE(ExecuteEvents::CanHandleEvent<IPointerDownHandler>(panel));
  // Unlike GetEventHandler, this looks at the given object only: the label fails although its
  // parent handles the event.
  EXPECT_FALSE(ExecuteEvents::CanHandleEvent<IPointerDownHandler>(label));

  // A disabled handler does not count: the search goes on to the root.
  panel->GetComponent<UiRecorder>()->SetEnabled(false);
  EXPECT_EQ(ExecuteEvents::GetEventHandler<IPointerDownHandler>(label), root);
  root->GetComponent<UiRecorder>()->SetEnabled(false);
  EXPECT_EQ(ExecuteEvents::GetEventHandler<IPointerDownHandler>(label), nullptr);
  UiEvents().clear();
  EXPECT_EQ(ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(label, data, ExecuteEvents::pointerDownHandler), nullptr);
  EXPECT_TRUE(UiEvents().empty());
}

TEST_F(ExecuteEventsTest, TriggerEntriesRunByKindAndAnOverrideReplacesThemForItsKind) {
  GameObject* go = GameObject::Create("trigger");
  auto* trigger = go->AddComponent<EventTrigger>();
  trigger->AddListener(EventTriggerType::PointerDown, [](BaseEventData&) { UiEvents().push_back("down 1"); });
  trigger->AddListener(EventTriggerType::PointerUp, [](BaseEventData&) { UiEvents().push_back("up"); });
  trigger->AddListener(EventTriggerType::PointerDown, [](BaseEventData& d) {
    UiEvents().push_back("down 2");
    d.Use();
  });
  // Three listeners make two entries, since both PointerDown listeners share one and run in the
  // order they were added.
  ASSERT_EQ(trigger->GetTriggers().size(), 2u);

  PointerEventData data;
  ExecuteEvents::Execute<IPointerDownHandler>(go, data, ExecuteEvents::pointerDownHandler);
  EXPECT_EQ(UiEvents(), (std::vector<std::string>{"down 1", "down 2"}));
  // The listener's Use() shows on the caller's object, so listeners work on the dispatched data
  // itself and not on a copy.
  EXPECT_TRUE(data.IsUsed());

  GameObject* other = GameObject::Create("listener");
  auto* derived = other->AddComponent<DownOverride>();
  derived->AddListener(EventTriggerType::PointerDown, [](BaseEventData&) { UiEvents().push_back("entry down"); });
  derived->AddListener(EventTriggerType::PointerClick, [](BaseEventData&) { UiEvents().push_back("entry click"); });
  UiEvents().clear();
  // The data arrives already marked as used by the earlier dispatch, and both calls still reach
  // their handlers.
  ExecuteEvents::Execute<IPointerDownHandler>(other, data, ExecuteEvents::pointerDownHandler);
  ExecuteEvents::Execute<IPointerClickHandler>(other, data, ExecuteEvents::pointerClickHandler);
  // "entry down" is missing because the override does not call the base method, which is what runs
  // the entries. The click is not overridden, so its entry runs.
  EXPECT_EQ(UiEvents(), (std::vector<std::string>{"override:Down", "entry click"}));

  // Registered by name, as templates add it.
  EXPECT_NE(GameObject::Create("by name")->AddComponent("EventTrigger"), nullptr);
}

TEST_F(ExecuteEventsTest, SelectionSendsDeselectThenSelectAndRefusesReentry) {
  GameObject* systemObject = GameObject::Create("EventSystem");
  auto* system = systemObject->AddComponent<engine::EventSystem>();
  EXPECT_EQ(engine::EventSystem::GetCurrent(), system);
  GameObject* a = GameObject::Create("a");
  a->AddComponent<UiRecorder>();
  GameObject* b = GameObject::Create("b");
  b->AddComponent<UiRecorder>();

  // Four calls give four events: selecting a again sends nothing, going from a to b sends one
  // event to each, and null only deselects b.
  system->SetSelectedGameObject(a);
  system->SetSelectedGameObject(a);
  system->SetSelectedGameObject(b);
  system->SetSelectedGameObject(nullptr);
  EXPECT_EQ(UiEvents(), (std::vector<std::string>{"a:Select", "a:Deselect", "b:Select", "b:Deselect"}));
  EXPECT_EQ(system->GetCurrentSelectedGameObject(), nullptr);

  // A select handler that selects again is refused with an error line.
  auto* trigger = a->AddComponent<EventTrigger>();
  // The lambda refers to locals of this test body, so it must not fire after the body has
  // returned.
  trigger->AddListener(EventTriggerType::Select, [&](BaseEventData&) { system->SetSelectedGameObject(b); });
  UiEvents().clear();
  // The nested request for b arrives while a is still being selected. It changes nothing: a stays
  // selected without a Deselect, and b hears nothing.
  system->SetSelectedGameObject(a);
  EXPECT_EQ(system->GetCurrentSelectedGameObject(), a);
  EXPECT_EQ(UiEvents(), (std::vector<std::string>{"a:Select"}));
  EXPECT_EQ(log.Count(engine::LogType::Error, "Attempting to select b while already selecting an object."), 1);
}

}  // namespace
