/*
 * Packs panel templates written as JSON into one bundle, builds a small canvas hierarchy and then
 * brings up the UI manager, so that a test can create panels by name and inspect where they land.
 * SetUp fixes the order: the bundle is added before Start, and UIRoot stands before the manager is
 * first asked for. Tests then call Create and compare the result with the canvases kept in the
 * fixture's fields.
 */
#pragma once
// The panel tests' fixture: a package with a bundle of panel templates, the interface root the
// launcher scene holds, and the manager created on it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "resources/ResourceTestSupport.h"
#include "ui/LuaUIBehaviour.h"
#include "ui/UIManager.h"

namespace paneltest {

inline constexpr const char* kBundle = "ui/panels.bundle";

// Battle panels carry no canvas; the others do. Layers tell the copies apart where it matters.
inline constexpr const char* kBattle = R"({"name": "Battle", "components": [{"class": "RectTransform"}]})";
inline constexpr const char* kFunc = R"({"name": "Func", "layer": 5,
  "components": [{"class": "RectTransform"}, {"class": "Canvas"}],
  "children": [{"name": "Ok", "components": [{"class": "RectTransform"}, {"class": "Image"}, {"class": "Button"}]},
               {"name": "Label", "components": [{"class": "RectTransform"}]}]})";
inline constexpr const char* kFuncB = R"({"name": "FuncB", "layer": 8,
  "components": [{"class": "RectTransform"}, {"class": "Canvas"}]})";
// Inactive in the template itself, so a copy is hidden unless something activates it.
inline constexpr const char* kHidden = R"({"name": "Hidden", "active": false,
  "components": [{"class": "RectTransform"}, {"class": "Canvas"}]})";
// The two cutouts mirror each other at x = 30 and x = -30. The name __Frame occurs twice, once
// directly under the panel and once below Deep, so a lookup by name shows how far down it goes.
inline constexpr const char* kFramed = R"({"name": "Framed", "components": [{"class": "RectTransform"}, {"class": "Canvas"}],
  "children": [
    {"name": "__Cutout", "components": [{"class": "RectTransform", "fields": {"anchoredPosition": [30, 40]}}]},
    {"name": "__CutoutR", "components": [{"class": "RectTransform", "fields": {"anchoredPosition": [-30, 40]}}]},
    {"name": "__Frame", "components": [{"class": "RectTransform"}]},
    {"name": "Deep", "children": [{"name": "__Frame", "components": [{"class": "RectTransform"}]}]}]})";

class PanelTest : public kxtest::ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    engine::AssetBundleBuilder b(kBundle);
    b.AddTemplate("panels/Battle.prefab", kBattle)
        .AddTemplate("panels/Func.prefab", kFunc)
        .AddTemplate("panels/FuncB.prefab", kFuncB)
        .AddTemplate("panels/Hidden.prefab", kHidden)
        .AddTemplate("panels/Framed.prefab", kFramed)
        .AddText("panels/notes.txt", "not a panel");
    AddBundle(b);
    Start();
    BuildUiRoot();
    kx::UIManager::Instance();
  }

  // The mask sits under FunctionCanvas but has a canvas of its own, kept in maskCanvas so that
  // tests can read it apart from its parent's.
  void BuildUiRoot() {
    root = engine::GameObject::Create("UIRoot");
    battle = Child(root, "BattleCanvas");
    function = Child(root, "FunctionCanvas");
    top = Child(root, "TopCanvas");
    for (engine::GameObject* canvas : {battle, function, top}) canvas->AddComponent<engine::Canvas>();
    mask = Child(function, "img_mask");
    maskCanvas = mask->AddComponent<engine::Canvas>();
  }

  static engine::GameObject* Child(engine::GameObject* parent, const std::string& name) {
    engine::GameObject* go = engine::GameObject::Create(name);
    // Passing false keeps the local values instead of the world position when the parent changes.
    go->AddComponent<engine::RectTransform>()->SetParent(parent->GetTransform(), false);
    return go;
  }

  // Both stay null unless CreateUI fills them. The behaviour is shared, so holding a Made keeps it
  // alive.
  struct Made {
    engine::GameObject* panel = nullptr;
    std::shared_ptr<kx::LuaUIBehaviour> behaviour;
  };
  // The panel and its behaviour come back through the last two arguments of CreateUI. The 11 and
  // 12 are the same for every panel made here, so tests vary only the other arguments.
  static Made Create(int id, const std::string& name, int type, int order, bool withMask = false) {
    Made m;
    kx::UIManager::CreateUI(id, kBundle, name, type, 11, 12, order, withMask, m.panel, m.behaviour);
    return m;
  }

  engine::GameObject* root = nullptr;
  engine::GameObject* battle = nullptr;
  engine::GameObject* function = nullptr;
  engine::GameObject* top = nullptr;
  engine::GameObject* mask = nullptr;
  engine::Canvas* maskCanvas = nullptr;
};

}  // namespace paneltest
