// The grey states of the interface image and text.

#include <gtest/gtest.h>

#include "engine/ui/Canvas.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "support/TestSupport.h"
#include "ui/UIImage.h"
#include "ui/UIText.h"

namespace {

using engine::Color;
using engine::Color32;
using engine::GameObject;

// Checks how the grey flag changes the colours of the image and text widgets, and that both can be
// created by name with their fields set. The image's colour is read back right after SetGray,
// while the text has to go through Rebuild first, because its grey appears only in the vertex
// colours of the mesh. Make gives each colour test a widget under a canvas of its own.
class UIWidgetGrayTest : public kxtest::EngineTest {
 protected:
  template <class T>
  T* Make() {
    GameObject* canvas = GameObject::Create("canvas");
    canvas->AddComponent<engine::Canvas>();
    GameObject* go = GameObject::Create("widget");
    go->AddComponent<engine::RectTransform>()->SetParent(canvas->GetTransform(), false);
    auto* widget = go->AddComponent<T>();
    engine::RectTransform::Require(go)->SetSizeDelta({100, 40});
    return widget;
  }
};

TEST_F(UIWidgetGrayTest, ImageGreyRewritesOnlyTheRedChannelOnChange) {
  kx::UIImage* image = Make<kx::UIImage>();
  image->SetColor(Color(0.3f, 0.6f, 0.9f, 0.5f));

  // Turning grey on writes 0 into red and keeps the rest, so (0.3, 0.6, 0.9, 0.5) becomes (0, 0.6,
  // 0.9, 0.5).
  image->SetGray(true);
  EXPECT_TRUE(image->GetGray());
  EXPECT_EQ(image->GetColor(), Color(0.0f, 0.6f, 0.9f, 0.5f));

  // The same state again changes nothing, not even a colour set in between.
  image->SetColor(Color(0.3f, 0.6f, 0.9f, 0.5f));
  image->SetGray(true);
  EXPECT_EQ(image->GetColor(), Color(0.3f, 0.6f, 0.9f, 0.5f));

  // Turning grey off writes 1 into red instead of bringing back the earlier 0.3, so a colour whose
  // red was not 1 does not survive a round trip.
  image->SetGray(false);
  EXPECT_EQ(image->GetColor(), Color(1.0f, 0.6f, 0.9f, 0.5f));
}

TEST_F(UIWidgetGrayTest, TextGreyColoursEveryRebuiltVertexAndOnlyChangesDirtyTheMesh) {
  kx::UIText* text = Make<kx::UIText>();
  text->SetColor(Color(1.0f, 0.0f, 0.0f, 1.0f));
  text->SetText("Hi 你");
  text->Rebuild();
  // An empty mesh must stop the test here, since front() needs at least one vertex.
  ASSERT_GT(text->GetMesh().VertexCount(), 0);
  EXPECT_EQ(text->GetMesh().Colors().front(), Color32(255, 0, 0, 255));

  text->SetGray(true);
  EXPECT_TRUE(text->IsVerticesDirty());
  text->Rebuild();
  const Color32 grey(Color(0.5f, 0.5f, 0.5f, 1.0f));
  for (const Color32& c : text->GetMesh().Colors()) EXPECT_EQ(c, grey);

  // Setting the state it has marks nothing.
  text->SetGray(true);
  EXPECT_FALSE(text->IsVerticesDirty());

  // Grey holds over later rebuilds (a new text), and leaves with the state.
  text->SetText("Again");
  text->Rebuild();
  for (const Color32& c : text->GetMesh().Colors()) EXPECT_EQ(c, grey);
  // The red set at the start returns without another SetColor, so grey replaces the text's colour
  // only in the mesh.
  text->SetGray(false);
  text->Rebuild();
  for (const Color32& c : text->GetMesh().Colors()) EXPECT_EQ(c, Color32(255, 0, 0, 255));
}

TEST_F(UIWidgetGrayTest, ScenesCreateTheWidgetsByNameWithTheirFields) {
  kx::UIImage::Register();
  kx::UIText::Register();
  GameObject* go = GameObject::Create("t");
  auto* text = dynamic_cast<kx::UIText*>(go->AddComponent("UIText"));
  ASSERT_NE(text, nullptr);
  // Fields are addressed by string and the result tells whether the value was taken; the getters
  // below show that it reached the widget.
  EXPECT_TRUE(engine::ComponentRegistry::SetField(*text, "m_TimeFormat", true));
  EXPECT_TRUE(engine::ComponentRegistry::SetField(*text, "m_Gray", true));
  EXPECT_TRUE(engine::ComponentRegistry::SetField(*text, "text", std::string("x")));
  EXPECT_TRUE(text->GetTimeFormat());
  EXPECT_TRUE(text->GetGray());
  EXPECT_EQ(text->GetText(), "x");
  EXPECT_NE(dynamic_cast<kx::UIImage*>(GameObject::Create("i")->AddComponent("UIImage")), nullptr);
}

}  // namespace
