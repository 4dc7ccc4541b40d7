// Script behaviours wired by templates: a template's "bindVariables" (a list of records whose values
// refer to objects of the tree or to assets) reaches the script as its variables, in the clone as in
// the template, and what does not fit is reported against the template.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "HostTestSupport.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleBuilder.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "script/LuaBind.h"

namespace {

using engine::GameObject;
using engine::LogType;
using hosttest::HostTest;
using kx::LuaBehaviour;

constexpr const char* kDoor = R"({
  "name": "Door",
  "children": [{"name": "Hinge"}],
  "components": [
    {"class": "LuaBehaviour", "fields": {
      "bindScript": {"$asset": "scripts/door.txt", "type": "TextAsset"},
      "bindVariables": [
        {"name": "hinge", "value": {"$ref": "Hinge"}},
        {"name": "caption", "value": {"$asset": "ui/caption.txt", "type": "TextAsset"}}]}},
    {"class": "LuaBind", "fields": {
      "bindVariables": [{"name": "frame", "value": {"$ref": ""}, "objType": 3}]}}]})";

// Each record that does not fit is reported; the records that fit are kept.
constexpr const char* kBroken = R"({
  "name": "Broken",
  "components": [
    {"class": "LuaBehaviour", "fields": {
      "bindVariables": [
        {"name": "lost", "value": {"$ref": "Nowhere"}},
        {"name": "odd", "value": {"$ref": ""}, "nested": {"deep": 1}}]}},
    {"class": "LuaBehaviour", "fields": {"bindVariables": [{"value": {"$ref": ""}}]}}]})";

class BehaviourTemplateTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    StartHost();
    engine::AssetBundleBuilder b("doors.bundle");
    b.AddText("scripts/door.txt", "seen = hinge.name .. '|' .. caption.text .. '|' .. tostring(hinge == self.transform:GetChild(0).gameObject)")
        .AddText("ui/caption.txt", "Front door")
        .AddTemplate("doors/door.prefab", kDoor)
        .AddTemplate("doors/broken.prefab", kBroken);
    bundle = engine::AssetBundle::LoadFromMemory(b.Build());
    ASSERT_NE(bundle.Get(), nullptr);
  }

  engine::Ref<engine::AssetBundle> bundle;
};

TEST_F(BehaviourTemplateTest, ATemplateWiresTwoVariablesThatTheScriptSees) {
  GameObject* door = bundle->LoadAsset<GameObject>("door");
  ASSERT_NE(door, nullptr);
  auto* wired = door->GetComponent<LuaBehaviour>();
  ASSERT_NE(wired, nullptr);
  ASSERT_EQ(wired->bindVariables.size(), 2u);
  EXPECT_EQ(wired->bindVariables[0].name, "hinge");
  EXPECT_EQ(wired->bindVariables[0].value.Get(), door->GetTransform()->Find("Hinge")->GetGameObject());
  EXPECT_EQ(wired->bindVariables[1].name, "caption");
  EXPECT_EQ(wired->bindVariables[1].value.Get(), bundle->LoadAsset<engine::TextAsset>("caption"));

  auto* bind = door->GetComponent<kx::LuaBind>();
  ASSERT_NE(bind, nullptr);
  ASSERT_EQ(bind->bindVariables.size(), 1u);
  EXPECT_EQ(bind->bindVariables[0].name, "frame");
  EXPECT_EQ(bind->bindVariables[0].value.Get(), door);
  EXPECT_EQ(bind->bindVariables[0].objType, 3);

  // The clone's variables point into the clone, and its script sees them while its code runs.
  auto* clone = dynamic_cast<GameObject*>(engine::Object::Instantiate(door));
  ASSERT_NE(clone, nullptr);
  auto* behaviour = clone->GetComponent<LuaBehaviour>();
  ASSERT_NE(behaviour, nullptr);
  ASSERT_TRUE(behaviour->scriptData.IsAlive());
  EXPECT_EQ(behaviour->scriptData.Get<std::string>("seen"), "Hinge|Front door|true");
  EXPECT_EQ(behaviour->bindVariables[0].value.Get(), clone->GetTransform()->Find("Hinge")->GetGameObject());
  EXPECT_EQ(clone->GetComponent<kx::LuaBind>()->bindVariables[0].value.Get(), clone);
  EXPECT_EQ(log.Count(LogType::Warning), 0);

  // The registry reads the list back as records.
  const engine::FieldValue read = engine::ComponentRegistry::GetField(*behaviour, "bindVariables");
  const auto* records = std::get_if<engine::FieldRecords>(&read);
  ASSERT_NE(records, nullptr);
  ASSERT_EQ(records->size(), 2u);
  EXPECT_EQ(std::get<std::string>(*(*records)[1].Find("name")), "caption");
  EXPECT_EQ(std::get<engine::Object*>(*(*records)[0].Find("value")), behaviour->bindVariables[0].value.Get());
}

TEST_F(BehaviourTemplateTest, RecordsThatDoNotFitAreReportedAgainstTheTemplate) {
  GameObject* broken = bundle->LoadAsset<GameObject>("broken");
  ASSERT_NE(broken, nullptr);
  const std::vector<LuaBehaviour*> behaviours = [&] {
    std::vector<LuaBehaviour*> found;
    for (engine::Component* c : broken->GetAllComponents()) {
      if (auto* b = dynamic_cast<LuaBehaviour*>(c)) found.push_back(b);
    }
    return found;
  }();
  ASSERT_EQ(behaviours.size(), 2u);

  // An unresolved reference stays a null variable; a member the records cannot hold is left out.
  ASSERT_EQ(behaviours[0]->bindVariables.size(), 2u);
  EXPECT_EQ(behaviours[0]->bindVariables[0].name, "lost");
  EXPECT_EQ(behaviours[0]->bindVariables[0].value.Get(), nullptr);
  EXPECT_EQ(behaviours[0]->bindVariables[1].value.Get(), broken);
  // A record without a name rejects the whole list.
  EXPECT_TRUE(behaviours[1]->bindVariables.empty());

  const std::string context = "template 'doors/broken.prefab' of the asset bundle 'doors.bundle': ";
  EXPECT_TRUE(log.Contains(context + "field 'bindVariables[0].value' of LuaBehaviour on 'Broken': no object 'Nowhere' in the tree"));
  EXPECT_TRUE(log.Contains(context + "field 'bindVariables[1].nested' of LuaBehaviour on 'Broken': unsupported JSON value"));
  EXPECT_TRUE(log.Contains(context + "field 'bindVariables' of LuaBehaviour on 'Broken': a wired variable needs a \"name\" string"));
  EXPECT_EQ(log.Count(LogType::Warning, context), 3);
}

// The other readers of the registry's values: an array of numbers is still a vector, and a list
// field refuses a plain value with the registry's usual message.
TEST_F(BehaviourTemplateTest, ListFieldsAndVectorFieldsKeepApart) {
  GameObject* go = GameObject::Create("plain");
  auto* behaviour = go->AddComponent<LuaBehaviour>();
  EXPECT_TRUE(engine::ComponentRegistry::SetField(*behaviour, "bindVariables", engine::FieldValue{std::vector<float>{}}));
  EXPECT_TRUE(behaviour->bindVariables.empty());
  try {
    engine::ComponentRegistry::SetField(*behaviour, "bindVariables", engine::FieldValue{2.0});
    ADD_FAILURE() << "a number is not a list of records";
  } catch (const engine::ArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find("Expected a list of records, got a number"), std::string::npos) << e.what();
  }
  try {
    engine::ComponentRegistry::SetField(*go->GetTransform(), "localPosition", engine::FieldValue{engine::FieldRecords{}});
    ADD_FAILURE() << "records are not a vector";
  } catch (const engine::ArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find("got a list of records"), std::string::npos) << e.what();
  }
}

}  // namespace
