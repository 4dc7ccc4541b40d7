// Priority assets and the helpers on UI images: placeholders, the three passes of a load, and
// images filled when their priority asset arrives.

#include "resources/PriorityAssetBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ResourceTestSupport.h"
#include "engine/math/Color32.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "resources/LoadPriorityHelper.h"
#include "resources/ResourceManager.h"
#include "engine/ui/Image.h"
#include "ui/UIImage.h"

namespace {

using engine::AssetType;
using engine::GameObject;
using engine::Sprite;
using kx::LoadPriorityHelper;
using kx::PriorityAssetBase;
using kx::ResourceManager;
using kxtest::TestImage;

// A child carrying an image and a helper naming the priority asset; or, with image false, a
// helper pointed at the child's transform.
std::string Node(const std::string& name, const std::string& componentId, bool image = true) {
  // The reference picks the component by class name, so this must match what the node carries.
  // Transform is not in the components list, yet the reference can still name it.
  const std::string target = image ? "TestImage" : "Transform";
  // The JSON is pasted together without escaping, so name and componentId must hold no quotes or
  // backslashes. The reference points back at the node by its own name, so children of one
  // template need different names.
  return R"({"name": ")" + name + R"(", "components": [)" + (image ? R"({"class": "TestImage"}, )" : "") +
         R"({"class": "LoadPriorityHelper", "fields": {"component": {"$ref": ")" + name + R"(", "component": ")" +
         target + R"("}, "priority": 0, "componentId": ")" + componentId + R"("}}]})";
}

std::string Ref(const std::string& path, const std::string& type) {
  // The type given here decides what the tests expect later: a Sprite fills an image, while a
  // TextAsset leaves the image as it was.
  return R"({"asset": {"$asset": ")" + path + R"(", "type": ")" + type + R"("}})";
}

class PriorityAssetTest : public kxtest::ResourceTest {
 protected:
  // TestImage is registered and the image access installed before Start, so templates can name the
  // class and helpers can reach its sprite. Both bundles hold a coin_p.asset in different folders;
  // AssetMap is keyed by the bare file name, so the two compete for the entry "coin_p".
  void SetUp() override {
    ResourceTest::SetUp();
    TestImage::Register();
    // The functions tell whether a component is an image, read its sprite and write it. The last
    // two use static_cast, so they are valid only for a component the first one accepts; a
    // Transform passed to them would be undefined behaviour.
    PriorityAssetBase::SetImageAccess(
        {[](const engine::Component* c) { return dynamic_cast<const TestImage*>(c) != nullptr; },
         [](const engine::Component* c) { return static_cast<const TestImage*>(c)->sprite.Get(); },
         [](engine::Component* c, Sprite* s) {
           auto* image = static_cast<TestImage*>(c);
           image->sprite = s;
           // Counts writes rather than changes: an image that went through the placeholder ends at
           // 2, one filled directly at 1.
           ++image->setCount;
         }});

    // Four pixels fill a 2 by 2 texture. The textures may share their colours because the tests
    // compare sprites by pointer, not by content.
    const std::vector<engine::Color32> red(4, engine::Color32(255, 0, 0, 255));
    engine::AssetBundleBuilder panel("ui/panel.bundle");
    // The class of a priority asset decides its pass: coin_p is a Priority1Asset and arrives
    // first, gem_p second, note_p third. note_p refers to a text, which covers a priority asset
    // with no sprite to give.
    panel.AddTexture("ui/coin.png", 2, 2, red)
        .AddSprite("ui/coin_sprite.asset", "ui/coin.png", {0, 0, 2, 2})
        .AddTexture("ui/gem.png", 2, 2, red)
        .AddSprite("ui/gem_sprite.asset", "ui/gem.png", {0, 0, 1, 1})
        .AddText("ui/note.txt", "not a sprite")
        .AddData("ui/coin_p.asset", Ref("ui/coin_sprite.asset", "Sprite"), "Priority1Asset")
        .AddData("ui/gem_p.asset", Ref("ui/gem_sprite.asset", "Sprite"), "Priority2Asset")
        .AddData("ui/note_p.asset", Ref("ui/note.txt", "TextAsset"), "Priority3Asset")
        .AddTemplate("ui/panel.prefab", R"({"name": "Panel", "children": [)" + Node("Icon", "coin_p") + ", " +
                                            Node("Icon2", "coin_p") + ", " + Node("Gem", "gem_p") + ", " +
                                            Node("Note", "note_p") + ", " + Node("Plain", "coin_p", false) + "]}");
    AddBundle(panel);

    engine::AssetBundleBuilder alt("ui/alt.bundle");
    alt.AddTexture("alt/coin.png", 2, 2, red)
        .AddSprite("alt/coin_sprite.asset", "alt/coin.png", {1, 1, 1, 1})
        .AddData("alt/coin_p.asset", Ref("alt/coin_sprite.asset", "Sprite"), "Priority1Asset");
    AddBundle(alt);
    Start();
  }

  // Loads without the priority flag, so fetching the template brings in no priority assets. Tests
  // rely on this to show a panel whose helpers still have to wait.
  GameObject* PanelTemplate() {
    return ResourceManager::LoadAsset<GameObject>("ui/panel.bundle", "ui/panel.prefab");
  }
  // Runs the three passes of a synchronous load with priority assets; returns how often the
  // callback ran and whether it received none each time.
  int LoadWithPriorityAssets(const std::string& bundle) {
    int calls = 0;
    // The callback holds a reference to the local counter, so the frames that complete the load
    // must run before this function returns. With fewer than three frames the callback would still
    // be pending and could later write to a dead variable.
    ResourceManager::LoadAsset(bundle, "ui/panel.prefab", AssetType::Of<GameObject>(), true,
                               [&calls](engine::Object* asset) {
                                 ++calls;
                                 EXPECT_EQ(asset, nullptr);
                               });
    Frames(3);
    return calls;
  }
  static TestImage* ImageOf(GameObject* panel, const std::string& child) {
    // Nothing in this chain is checked, so child must name a direct child of the panel. For
    // "Plain", which has no TestImage, the result is null.
    return panel->GetTransform()->Find(child)->GetGameObject()->GetComponent<TestImage>();
  }
  static Sprite* LoadedSprite(const std::string& path) {
    return ResourceManager::LoadAsset<Sprite>("ui/panel.bundle", path);
  }
  static bool IsPlaceholder(const Sprite* s) {
    // The null test comes first because DefaultSprite may itself be empty; an image without a
    // sprite would otherwise pass as one showing the placeholder.
    return s != nullptr && s == PriorityAssetBase::DefaultSprite.Get();
  }
};

// One frame runs one pass, so looking at AssetMap between frames shows which class of priority
// asset has arrived. The prefab is returned at once, while the load counts as one loading
// operation until the third pass has ended.
TEST_F(PriorityAssetTest, ASyncLoadRunsThreePassesAndThenTheCallbackOnce) {
  int calls = 0;
  engine::Object* prefab = ResourceManager::LoadAsset("ui/panel.bundle", "ui/panel.prefab",
                                                      AssetType::Of<GameObject>(), true,
                                                      [&calls](engine::Object*) { ++calls; });
  EXPECT_NE(prefab, nullptr);
  EXPECT_EQ(ResourceManager::LoadingOperationCount(), 1u);
  EXPECT_EQ(ResourceManager::ActiveOperationCount(), 0u);  // a count protects the bundle, not the passes
  Frames();
  // The first pass brings coin_p but not gem_p, although both sit in the same bundle: the passes
  // go by class, not by bundle.
  EXPECT_EQ(PriorityAssetBase::AssetMap.count("coin_p"), 1u);
  EXPECT_EQ(PriorityAssetBase::AssetMap.count("gem_p"), 0u);
  Frames();
  EXPECT_EQ(PriorityAssetBase::AssetMap.count("gem_p"), 1u);
  EXPECT_EQ(PriorityAssetBase::AssetMap.count("note_p"), 0u);
  EXPECT_EQ(calls, 0);
  Frames();
  EXPECT_EQ(PriorityAssetBase::AssetMap.count("note_p"), 1u);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ResourceManager::LoadingOperationCount(), 0u);
  // Two further frames would reveal a finished load that stayed queued and called back again.
  Frames(2);
  EXPECT_EQ(calls, 1);

  // Without the flag the callback is not used.
  ResourceManager::LoadAsset("ui/panel.bundle", "ui/panel.prefab", AssetType::Of<GameObject>(), false,
                             [&calls](engine::Object*) { ++calls; });
  Frames(4);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ResourceManager::LoadingOperationCount(), 0u);
}

TEST_F(PriorityAssetTest, ATemplateShownAfterItsPriorityAssetsGetsTheSpritesAtOnce) {
  // This must come before Instantiate. With AssetMap already filled, the helpers find their asset
  // as the panel starts and have no reason to join WeakList.
  EXPECT_EQ(LoadWithPriorityAssets("ui/panel.bundle"), 1);
  GameObject* panel = engine::Object::Instantiate(PanelTemplate());
  TestImage* icon = ImageOf(panel, "Icon");
  EXPECT_EQ(icon->sprite.Get(), LoadedSprite("ui/coin_sprite.asset"));
  EXPECT_EQ(icon->setCount, 1);  // never the placeholder
  EXPECT_EQ(ImageOf(panel, "Gem")->sprite.Get(), LoadedSprite("ui/gem_sprite.asset"));
  // The note's priority asset carries no sprite: its image is left alone.
  EXPECT_EQ(ImageOf(panel, "Note")->sprite.Get(), nullptr);
  EXPECT_TRUE(LoadPriorityHelper::WeakList.empty());
}

TEST_F(PriorityAssetTest, ATemplateShownBeforeWaitsWithThePlaceholderUntilEachPass) {
  // No priority asset has arrived yet, so every helper in the panel joins WeakList and the images
  // get the placeholder in the meantime.
  GameObject* panel = engine::Object::Instantiate(PanelTemplate());
  for (const char* child : {"Icon", "Icon2", "Gem", "Note"}) {
    SCOPED_TRACE(child);
    EXPECT_TRUE(IsPlaceholder(ImageOf(panel, child)->sprite.Get()));
  }
  const Sprite* placeholder = PriorityAssetBase::DefaultSprite.Get();
  // The placeholder is a single, fully transparent pixel, so a waiting image shows nothing. The
  // assertion stops the test here if there is none, before the pointer is used.
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->GetRect().width, 1.0f);
  EXPECT_EQ(placeholder->GetNormalizedPivot().x, 0.0f);
  EXPECT_EQ(placeholder->GetNormalizedPivot().y, 0.0f);
  EXPECT_EQ(placeholder->GetTexture()->GetWidth(), 1);
  EXPECT_EQ(placeholder->GetTexture()->GetPixel32(0, 0), engine::Color32(0, 0, 0, 0));
  EXPECT_EQ(LoadPriorityHelper::WeakList.size(), 5u);  // the plain helper waits too

  // The list shrinks from 5 to 2 to 1 to 0: Icon, Icon2 and Plain all wait for coin_p, then Gem
  // leaves, then Note. An entry goes when its asset arrives, whether or not there was an image to
  // fill.
  ResourceManager::LoadAsset("ui/panel.bundle", "ui/panel.prefab", AssetType::Of<GameObject>(), true);
  Frames();  // pass 1: both coin images, and the plain helper leaves the list
  EXPECT_EQ(ImageOf(panel, "Icon")->sprite.Get(), LoadedSprite("ui/coin_sprite.asset"));
  EXPECT_EQ(ImageOf(panel, "Icon2")->sprite.Get(), LoadedSprite("ui/coin_sprite.asset"));
  EXPECT_TRUE(IsPlaceholder(ImageOf(panel, "Gem")->sprite.Get()));
  EXPECT_EQ(LoadPriorityHelper::WeakList.size(), 2u);
  Frames();  // pass 2
  EXPECT_EQ(ImageOf(panel, "Gem")->sprite.Get(), LoadedSprite("ui/gem_sprite.asset"));
  EXPECT_EQ(LoadPriorityHelper::WeakList.size(), 1u);
  Frames();  // pass 3: not a sprite, the placeholder stays but the entry goes
  EXPECT_TRUE(IsPlaceholder(ImageOf(panel, "Note")->sprite.Get()));
  EXPECT_TRUE(LoadPriorityHelper::WeakList.empty());
  // One write for the placeholder and one for the sprite; passes 2 and 3 do not write to this
  // image again.
  EXPECT_EQ(ImageOf(panel, "Icon")->setCount, 2);
}

TEST_F(PriorityAssetTest, AHelperDestroyedWhileWaitingIsDroppedWithoutEffect) {
  GameObject* panel = engine::Object::Instantiate(PanelTemplate());
  TestImage* icon = ImageOf(panel, "Icon");
  engine::Object::DestroyImmediate(panel->GetTransform()->Find("Icon2")->GetGameObject());
  // Destroying Icon2 does not take its entry out at once, so the count is still 5. The entry is
  // dead, and the load that follows must skip it while still filling Icon, which waits for the
  // same asset.
  EXPECT_EQ(LoadPriorityHelper::WeakList.size(), 5u);
  LoadWithPriorityAssets("ui/panel.bundle");
  EXPECT_EQ(icon->sprite.Get(), LoadedSprite("ui/coin_sprite.asset"));
  EXPECT_TRUE(LoadPriorityHelper::WeakList.empty());
}

// Panels shown and closed while no priority pass runs (their bundle loaded without one): the dead
// helpers are swept, so the list stays about the size of what still waits, in its order.
TEST_F(PriorityAssetTest, HelpersDestroyedWhileNothingArrivesDoNotPileUp) {
  // This panel is shown first and kept alive, so its five entries lie at the front of the list and
  // must survive the sweeps caused by the 400 panels after it.
  GameObject* kept = engine::Object::Instantiate(PanelTemplate());
  for (int i = 0; i < 400; ++i) engine::Object::DestroyImmediate(engine::Object::Instantiate(PanelTemplate()));
  EXPECT_LT(LoadPriorityHelper::WeakList.size(), 70u);  // 5 waiting; the dead ones swept at 64 (2005 unswept)
  GameObject* last = engine::Object::Instantiate(PanelTemplate());
  std::vector<GameObject*> waiting;
  for (const auto& helper : LoadPriorityHelper::WeakList) {
    // Dead entries may still lie in the list between sweeps, and Get gives null for them. The live
    // ones are counted instead of using the list's size: 5 from kept and 5 from last make the 10
    // expected below.
    if (const LoadPriorityHelper* live = helper.Get()) {
      // The helper sits on a child, so its transform's parent is the panel it belongs to.
      waiting.push_back(live->GetTransform()->GetParent()->GetGameObject());
    }
  }
  ASSERT_EQ(waiting.size(), 10u);
  EXPECT_EQ(waiting.front(), kept);  // the first shown still comes first
  EXPECT_EQ(waiting.back(), last);

  LoadWithPriorityAssets("ui/panel.bundle");
  EXPECT_EQ(ImageOf(kept, "Icon")->sprite.Get(), LoadedSprite("ui/coin_sprite.asset"));
  EXPECT_EQ(ImageOf(last, "Gem")->sprite.Get(), LoadedSprite("ui/gem_sprite.asset"));
  EXPECT_TRUE(LoadPriorityHelper::WeakList.empty());
}

TEST_F(PriorityAssetTest, AHelperWithoutAComponentIdDoesNothing) {
  GameObject* go = GameObject::Create("Lonely");
  // The object stays inactive while it is put together, so the helper does not start before its
  // component field is set. What is then tested is the missing componentId alone, not a missing
  // component as well.
  go->SetActive(false);
  auto* image = go->AddComponent<TestImage>();
  auto* helper = go->AddComponent<LoadPriorityHelper>();
  helper->component = image;
  go->SetActive(true);
  EXPECT_EQ(image->setCount, 0);
  EXPECT_TRUE(LoadPriorityHelper::WeakList.empty());
}

TEST_F(PriorityAssetTest, ALaterPriorityAssetOfTheSameNameReplacesTheEarlierOne) {
  LoadWithPriorityAssets("ui/panel.bundle");
  PriorityAssetBase* first = PriorityAssetBase::AssetMap.at("coin_p").Get();
  ASSERT_NE(first, nullptr);
  // Loading a priority asset directly, without the flag and without running a frame, is enough to
  // enter it in AssetMap.
  ResourceManager::LoadAsset("ui/alt.bundle", "alt/coin_p.asset", AssetType::Of<kx::Priority1Asset>());
  PriorityAssetBase* second = PriorityAssetBase::AssetMap.at("coin_p").Get();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  GameObject* panel = engine::Object::Instantiate(PanelTemplate());
  // The panel comes from ui/panel.bundle, yet its coin shows the sprite from ui/alt.bundle,
  // because helpers look up the name in AssetMap and not the bundle they came from.
  EXPECT_EQ(ImageOf(panel, "Icon")->sprite.Get(), dynamic_cast<Sprite*>(second->asset.Get()));
}

// RestoreAsset copies the asset's sprite into an image, TrackAsset copies the image's sprite into
// the asset, and BeforeLoad puts in the placeholder. Each is tried with a Transform first, which
// must change nothing.
TEST_F(PriorityAssetTest, RestoreAndTrackOnlyTouchImages) {
  LoadWithPriorityAssets("ui/panel.bundle");
  PriorityAssetBase* coin = PriorityAssetBase::AssetMap.at("coin_p").Get();
  GameObject* go = GameObject::Create("Image");
  auto* image = go->AddComponent<TestImage>();
  coin->RestoreAsset(go->GetTransform());  // not an image: nothing
  coin->RestoreAsset(image);
  EXPECT_EQ(image->sprite.Get(), coin->asset.Get());

  PriorityAssetBase* note = PriorityAssetBase::AssetMap.at("note_p").Get();
  note->TrackAsset(go->GetTransform());
  EXPECT_NE(note->asset.Get(), nullptr);  // unchanged
  // The image holds the coin's sprite from the restore above, so tracking it swaps the note's text
  // for that sprite. The order of these steps matters.
  note->TrackAsset(image);
  EXPECT_EQ(note->asset.Get(), coin->asset.Get());

  PriorityAssetBase::BeforeLoad(go->GetTransform());
  PriorityAssetBase::BeforeLoad(image);
  EXPECT_TRUE(IsPlaceholder(image->sprite.Get()));
}

// With no access installed, the engine's own images are the ones filled, the UI layer's grey-able
// images among them.
class EngineImagePriorityTest : public kxtest::ResourceTest {};

TEST_F(EngineImagePriorityTest, TheEnginesImagesWaitWithThePlaceholderThenGetTheirSprite) {
  kx::UIImage::Register();
  // Like Node, but with the image class as a parameter, so the same template can hold an Image and
  // a UIImage that both wait for coin_p.
  auto node = [](const std::string& name, const std::string& cls) {
    return R"({"name": ")" + name + R"(", "components": [{"class": ")" + cls +
           R"("}, {"class": "LoadPriorityHelper", "fields": {"component": {"$ref": ")" + name + R"(", "component": ")" +
           cls + R"("}, "priority": 0, "componentId": "coin_p"}}]})";
  };
  const std::vector<engine::Color32> red(4, engine::Color32(255, 0, 0, 255));
  engine::AssetBundleBuilder panel("ui/panel.bundle");
  panel.AddTexture("ui/coin.png", 2, 2, red)
      .AddSprite("ui/coin_sprite.asset", "ui/coin.png", {0, 0, 2, 2})
      .AddData("ui/coin_p.asset", Ref("ui/coin_sprite.asset", "Sprite"), "Priority1Asset")
      .AddTemplate("ui/panel.prefab",
                   R"({"name": "Panel", "children": [)" + node("Icon", "Image") + ", " + node("Grey", "UIImage") + "]}");
  AddBundle(panel);
  Start();

  // Shown before the priority load, so both images must start with the placeholder.
  GameObject* shown = engine::Object::Instantiate(
      ResourceManager::LoadAsset<GameObject>("ui/panel.bundle", "ui/panel.prefab"));
  auto imageOf = [&](const char* child) {
    // Asking for engine::Image also finds a UIImage, since that class derives from it; the
    // dynamic_cast below makes sure that Grey really is the derived class.
    return shown->GetTransform()->Find(child)->GetGameObject()->GetComponent<engine::Image>();
  };
  ASSERT_NE(imageOf("Icon"), nullptr);
  ASSERT_NE(dynamic_cast<kx::UIImage*>(imageOf("Grey")), nullptr);
  for (const char* child : {"Icon", "Grey"}) {
    SCOPED_TRACE(child);
    // Checked apart from the comparison below, which would also hold if both the sprite and the
    // placeholder were null.
    EXPECT_NE(imageOf(child)->GetSprite(), nullptr);
    EXPECT_EQ(imageOf(child)->GetSprite(), PriorityAssetBase::DefaultSprite.Get());
  }

  ResourceManager::LoadAsset("ui/panel.bundle", "ui/panel.prefab", AssetType::Of<GameObject>(), true, {});
  // All three passes are run although coin_p arrives in the first, so no load is left pending. The
  // callback is empty here, and the load must cope with that.
  Frames(3);
  Sprite* coin = ResourceManager::LoadAsset<Sprite>("ui/panel.bundle", "ui/coin_sprite.asset");
  ASSERT_NE(coin, nullptr);
  for (const char* child : {"Icon", "Grey"}) {
    SCOPED_TRACE(child);
    EXPECT_EQ(imageOf(child)->GetSprite(), coin);
  }
  EXPECT_TRUE(LoadPriorityHelper::WeakList.empty());
}

}  // namespace
