// Event delegates: methods reached by name only through the registry, their binding errors, the
// parameters read from other objects, the walk of a list whose callbacks change it, and a tween's
// finish list as a template gives it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/ObjectTreeLoader.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "support/TestSupport.h"
#include "ui/EventDelegate.h"
#include "ui/TweenBase.h"

namespace {

using engine::GameObject;
using engine::LogType;
using kx::EventDelegate;
using kx::EventDelegateList;
using kx::EventDelegateRegistry;

// The callbacks in these tests append a line to one shared vector, and each test compares that
// vector with the calls it expects, so both the order and the number of calls are checked. The
// fixture registers the callable names first, then creates two receivers, a and b, whose object
// names show up in the lines. Most tests build delegates or lists by hand and execute them
// directly. The last one loads a list from JSON, copies the object that holds it and lets engine
// frames trigger the calls.
std::vector<std::string> g_got;

class Receiver : public engine::Component {
  KX_COMPONENT(Receiver)
  void Ping() { g_got.push_back(GetGameObject()->GetName() + ".Ping"); }
  // The float is cut to an int to keep the text short: 7.0f gives "Take 7 src". The object is
  // dereferenced, so a test has to pass a real one.
  void Take(float v, GameObject* go) { g_got.push_back("Take " + std::to_string(static_cast<int>(v)) + " " + go->GetName()); }
  // The return value is there to be refused at binding. If it were called after all, "Count" would
  // appear in g_got and fail the comparison.
  std::int32_t Count() {
    g_got.push_back("Count");
    return 1;
  }
  void Hidden() { g_got.push_back("Hidden"); }  // not registered: never reachable
};

// Adds no methods, so whatever a delegate finds on it must come from Receiver, while errors still
// have to name Special.
class Special : public Receiver {
  KX_COMPONENT(Special)
};

// Supplies parameter values by name: speed fits the float that Take wants, and label is a string
// that does not.
class Source : public engine::Component {
  KX_COMPONENT(Source)
  float speed = 7.0f;
  std::string label = "seven";
  std::string Label() { return label; }
};

class EventDelegateTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The vector is global and outlives each fixture; without this a test would also see the calls
    // of the one before it.
    g_got.clear();
    EventDelegateRegistry::Type<Receiver>("")
        .Method("Ping", &Receiver::Ping)
        .Method("Take", &Receiver::Take)
        .Method("Count", &Receiver::Count);
    // The base is given by its registered name, and this link is what lets a delegate on a Special
    // find Ping.
    EventDelegateRegistry::Type<Special>("Receiver");
    // The two names are read in different ways: speed through a member pointer, label through a
    // getter that calls Label().
    EventDelegateRegistry::Type<Source>("").Field("speed", &Source::speed).Property<std::string>("label", [](Source& s) {
      return s.Label();
    });
    a = Make<Receiver>("a");
    b = Make<Receiver>("b");
  }
  template <class T>
  static T* Make(const std::string& name) {
    return GameObject::Create(name)->AddComponent<T>();
  }
  // The list holds shared pointers, and the flag is set afterwards because this constructor call
  // takes only target and name.
  static std::shared_ptr<EventDelegate> Entry(engine::Component* target, const std::string& method, bool oneShot = false) {
    auto del = std::make_shared<EventDelegate>(target, method);
    del->oneShot = oneShot;
    return del;
  }
  // Plain pointers set in SetUp. After a test destroys one of these objects it must not use the
  // pointer again.
  Receiver* a = nullptr;
  Receiver* b = nullptr;
};

TEST_F(EventDelegateTest, OneShotEntriesLeaveTheListAsTheyRun) {
  EventDelegateList list{Entry(a, "Ping", true), Entry(b, "Ping")};
  // When a's entry leaves, b's moves from index 0 + 1 to index 0; b.Ping in the result shows that
  // the walk does not step over it.
  EventDelegate::Execute(&list);
  EXPECT_EQ(g_got, (std::vector<std::string>{"a.Ping", "b.Ping"}));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->target(), b);
  EventDelegate::Execute(nullptr);  // no list: nothing
}

TEST_F(EventDelegateTest, CallbacksThatChangeTheListDuringTheWalk) {
  // Removing itself does not make the walk skip the next entry.
  EventDelegateList list;
  // The lambda holds the list by reference and removes entry 0, which is the entry being run. The
  // list shrinks from two to one in the middle of the walk.
  auto self = EventDelegate::Add(&list, EventDelegate::Callback([&] {
    g_got.push_back("self");
    EventDelegate::Remove(&list, *list[0]);
  }));
  list.push_back(Entry(b, "Ping"));
  EventDelegate::Execute(&list);
  EXPECT_EQ(g_got, (std::vector<std::string>{"self", "b.Ping"}));
  ASSERT_EQ(list.size(), 1u);

  // An entry inserted before the running one is run at the same index, and the walk then meets the
  // entry that inserted it again.
  g_got.clear();
  // Lets only the first run insert. The inserter is met again after each insertion, so without the
  // flag it would keep putting entries in front of itself and the walk would not end.
  bool inserted = false;
  EventDelegateList growing;
  EventDelegate::Add(&growing, EventDelegate::Callback([&] {
    g_got.push_back("inserter");
    if (!inserted) {
      inserted = true;
      growing.insert(growing.begin(), Entry(a, "Ping"));
    }
  }));
  EventDelegate::Execute(&growing);
  EXPECT_EQ(g_got, (std::vector<std::string>{"inserter", "a.Ping", "inserter"}));
}

TEST_F(EventDelegateTest, AddSkipsEqualEntriesAndCopiesOthers) {
  EventDelegateList list;
  EventDelegate ping(a, "Ping");
  EventDelegate::Add(&list, ping);
  // The second add neither appends an entry nor turns the stored one into a one-shot, as the flag
  // check below confirms.
  EventDelegate::Add(&list, ping, true);  // equal whatever its one-shot flag
  EventDelegate::Add(&list, EventDelegate(a, "Ping"));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_FALSE(list[0]->oneShot);
  EXPECT_NE(list[0].get(), &ping);  // a copy

  EventDelegate::Add(&list, EventDelegate(b, "Ping"), true);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(list[1]->oneShot);

  // Plain callbacks are told apart by the callback, not by their empty target and name.
  EventDelegate::Callback one([] { g_got.push_back("one"); });
  EventDelegate::Add(&list, one);
  EventDelegate::Add(&list, one);
  EventDelegate::Add(&list, EventDelegate::Callback([] { g_got.push_back("two"); }));
  // Two named entries plus "one" and "two" make four, since the second add of the same callback
  // was skipped. The removals below take out "one" and a.Ping, leaving two.
  EXPECT_EQ(list.size(), 4u);
  EXPECT_TRUE(EventDelegate::Remove(&list, one));
  EXPECT_FALSE(EventDelegate::Remove(&list, one));
  // A newly built delegate is enough to remove the stored copy, because entries are matched by
  // equality and not by address.
  EXPECT_TRUE(EventDelegate::Remove(&list, EventDelegate(a, "Ping")));
  EXPECT_EQ(list.size(), 2u);

  EventDelegate::Add(nullptr, ping);
  EXPECT_EQ(log.Count(LogType::Warning, "Attempting to add a callback to a list that's null"), 1);
}

TEST_F(EventDelegateTest, BindingErrorsAreLoggedAndNothingIsCalled) {
  // One delegate and its expected outcome; calls is what g_got must hold after the first run,
  // empty for the failing cases.
  struct Case {
    engine::Component* target;
    const char* method;
    const char* error;  // nullptr: binds and runs
    std::vector<std::string> calls;
  };
  Special* special = Make<Special>("s");
  const Case cases[] = {
      {a, "Nope", "Could not find method 'Nope' on Receiver", {}},
      {a, "Hidden", "Could not find method 'Hidden' on Receiver", {}},
      {a, "Count", "Receiver.Count must have a 'void' return type.", {}},
      {special, "Ping", nullptr, {"s.Ping"}},  // found on the base type
      {special, "Nope", "Could not find method 'Nope' on Special", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    // Both records grow across cases, and the checks below count errors from zero and read entry
    // 0.
    g_got.clear();
    log.Clear();
    EventDelegate del(c.target, c.method);
    const bool ran = del.Execute();
    EXPECT_EQ(g_got, c.calls);
    if (c.error != nullptr) {
      EXPECT_FALSE(ran);
      // An assertion and not an expectation, because the next lines index the first log entry.
      ASSERT_EQ(log.Count(LogType::Error), 1);
      EXPECT_EQ(log.Entries()[0].message, c.error);
      EXPECT_EQ(log.Entries()[0].context, c.target);
      // The failed binding is remembered: a second run still returns false but adds no second
      // error.
      EXPECT_FALSE(del.Execute());
      EXPECT_EQ(log.Count(LogType::Error), 1);  // bound once
    } else {
      EXPECT_TRUE(ran);
      EXPECT_EQ(log.Count(LogType::Error), 0);
    }
  }
}

TEST_F(EventDelegateTest, ParametersAreReadFromOtherObjectsWhenTheEntryRuns) {
  Source* source = Make<Source>("src");
  EventDelegate del(a, "Take");
  // This is a reference to the delegate's own array, so what is written through it below is what
  // Execute passes on.
  auto& params = del.parameters();  // binding sizes the parameter array
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(params[0]->expectedType, "float");
  EXPECT_EQ(params[1]->expectedType, "GameObject");
  params[0]->obj = source;
  params[0]->field = "speed";
  // No field is named here, so the object itself becomes the argument.
  params[1]->obj = source->GetGameObject();
  EXPECT_TRUE(del.Execute());
  source->speed = 9.0f;  // read again on each run
  EXPECT_TRUE(del.Execute());
  EXPECT_EQ(g_got, (std::vector<std::string>{"Take 7 src", "Take 9 src"}));
  EXPECT_EQ(params[0]->type(), "Source");

  // A value that does not fit is reported with both type lists; the entry counts as run.
  g_got.clear();
  EventDelegate wrong(a, "Take");
  // label has type string where Take expects a float. Calling parameters() first has already sized
  // the array, so indexing it is valid.
  wrong.parameters()[0] = std::make_shared<EventDelegate::Parameter>(source, "label");
  wrong.parameters()[1] = std::make_shared<EventDelegate::Parameter>(source->GetGameObject());
  EXPECT_TRUE(wrong.Execute());
  EXPECT_TRUE(g_got.empty());
  ASSERT_EQ(log.Count(LogType::Error), 1);
  EXPECT_EQ(log.Entries().back().message,
            "Error calling Receiver.Take: Object of type 'string' cannot be converted to type 'float'.\n"
            "  Expected: float, GameObject\n  Received: string, GameObject\n");
}

TEST_F(EventDelegateTest, StateTextAndEquality) {
  EventDelegate empty;
  EXPECT_FALSE(empty.isValid());
  // The cast selects the pointer overload. An empty delegate counts as equal to null, while a
  // named one does not.
  EXPECT_TRUE(empty.Equals(static_cast<const EventDelegate*>(nullptr)));
  EXPECT_EQ(empty.ToString(), "");
  EXPECT_FALSE(empty.Execute());

  EventDelegate named(a, "Ping");
  EXPECT_TRUE(named.isValid());
  EXPECT_FALSE(named.Equals(static_cast<const EventDelegate*>(nullptr)));
  EXPECT_EQ(named.ToString(), "Receiver/Ping");
  EXPECT_EQ(EventDelegate(a, "").ToString(), "Receiver/[delegate]");
  EXPECT_EQ(EventDelegate(EventDelegate::Callback([] {})).ToString(), "[delegate]");
  // A named and an empty delegate share one hash code, so the hash cannot tell delegates apart;
  // only Equals can.
  EXPECT_EQ(named.GetHashCode(), empty.GetHashCode());

  a->SetEnabled(false);
  EXPECT_FALSE(named.isEnabled());
  // A method callback on a component becomes a named entry.
  EventDelegate fromCallback(EventDelegate::Callback(b, "Ping", [] {}));
  EXPECT_EQ(fromCallback.target(), b);
  EXPECT_EQ(fromCallback.methodName(), "Ping");

  EventDelegateList list{Entry(a, "Nope")};
  EXPECT_TRUE(EventDelegate::IsValid(&list));  // valid means named, not found
}

TEST_F(EventDelegateTest, ADestroyedTargetIsNoLongerCalled) {
  // The run before the destruction binds the method, so the second run shows that an already bound
  // delegate still notices that its target is gone.
  EventDelegate del(a, "Ping");
  EXPECT_TRUE(del.Execute());
  engine::Object::DestroyImmediate(a->GetGameObject());
  EXPECT_FALSE(del.Execute());
  EXPECT_FALSE(del.isValid());
  EXPECT_EQ(g_got, std::vector<std::string>{"a.Ping"});
}

// The finish list of a template: its entries reach their targets and parameters by reference, and
// each copy of the template calls its own objects.
TEST_F(EventDelegateTest, AFinishListFromATemplateCallsTheCopysOwnObjects) {
  // The JSON names component classes, which are looked up in this registry; the delegate
  // registrations made in SetUp do not cover that.
  engine::ComponentRegistry::Register<Receiver>();
  engine::ComponentRegistry::Register<Source>().Field("speed", &Source::speed);
  kx::TweenBase::Register();
  // The list refers to "r" and "s" before the children are described. A reference with a component
  // yields that component, and obj1, without one, yields the object itself.
  const char* json = R"({
    "components": [{"class": "TweenBase", "fields": {"_duration": 0.5, "onFinished": [
      {"target": {"$ref": "r", "component": "Receiver"}, "methodName": "Ping", "oneShot": true},
      {"target": {"$ref": "r", "component": "Receiver"}, "methodName": "Take",
       "obj0": {"$ref": "s", "component": "Source"}, "field0": "speed", "obj1": {"$ref": "s"}}]}}],
    "children": [
      {"name": "r", "components": [{"class": "Receiver"}]},
      {"name": "s", "components": [{"class": "Source"}]}]})";
  GameObject* holder = GameObject::Create("holder");
  // The template sits under an inactive parent, so its own tween does not play during the frames
  // below and its list keeps both entries.
  holder->SetActive(false);
  // The JSON refers to no assets, so a resolver that returns null is enough.
  GameObject* templ = engine::ObjectTreeLoader::BuildTemplate(
      json, holder->GetTransform(), [](std::string_view, const engine::AssetType&) { return nullptr; }, "tween");
  ASSERT_NE(templ, nullptr);
  EXPECT_EQ(log.Count(LogType::Warning), 0);
  ASSERT_EQ(templ->GetComponent<kx::TweenBase>()->onFinished.size(), 2u);

  GameObject* one = engine::Object::Instantiate(templ);
  GameObject* two = engine::Object::Instantiate(templ);
  // The new names make the copies distinguishable in g_got: "r2.Ping" can come only from the
  // second copy's own child.
  two->GetTransform()->Find("r")->GetGameObject()->SetName("r2");
  two->GetTransform()->Find("s")->GetGameObject()->SetName("s2");
  // The child must be looked up as "s2", since it has just been renamed.
  two->GetTransform()->Find("s2")->GetGameObject()->GetComponent<Source>()->speed = 9.0f;
  auto* first = one->GetComponent<kx::TweenBase>();
  auto* second = two->GetComponent<kx::TweenBase>();
  second->_delay = 1.0f;  // ends a second later

  // Three frames make 0.75 s, past the first copy's 0.5 s duration but short of the second's 1.0 +
  // 0.5 = 1.5 s.
  for (int i = 0; i < 3; ++i) engine::Engine::RunFrame(0.25f);
  EXPECT_EQ(g_got, (std::vector<std::string>{"r.Ping", "Take 7 s"}));
  // Seven frames in all make 1.75 s, so the delayed copy has finished too. The first copy adds
  // nothing more.
  for (int i = 0; i < 4; ++i) engine::Engine::RunFrame(0.25f);
  EXPECT_EQ(g_got, (std::vector<std::string>{"r.Ping", "Take 7 s", "r2.Ping", "Take 9 s2"}));

  // The one-shot entry left each copy's list; the template's own list is untouched.
  ASSERT_EQ(first->onFinished.size(), 1u);
  EXPECT_EQ(first->onFinished[0]->methodName(), "Take");
  EXPECT_EQ(templ->GetComponent<kx::TweenBase>()->onFinished.size(), 2u);
  g_got.clear();
  // The tween plays again and finishes a second time, now without Ping, whose one-shot entry was
  // used up.
  first->Reset();
  for (int i = 0; i < 3; ++i) engine::Engine::RunFrame(0.25f);
  EXPECT_EQ(g_got, std::vector<std::string>{"Take 7 s"});
}

}  // namespace
