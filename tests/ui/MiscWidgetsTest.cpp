// The cooldown display's window of repeated casts, its countdown text and fill; the model preview's
// drag and tap; the delayed showing of child objects.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/input/InputSource.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/ui/ExecuteEvents.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "script/binding/LuaEnv.h"
#include "support/TestSupport.h"
#include "ui/Delay.h"
#include "ui/ImageEntity.h"
#include "ui/ImageEntityEventTriggerListener.h"
#include "ui/RichCDControl.h"
#include "ui/UIImage.h"
#include "ui/UIText.h"

namespace {

using engine::Engine;
using engine::GameObject;
using engine::Vector2;

// A quarter-second step is exact in binary, so four frames add up to exactly one second and the
// tests can count time in frames without rounding drift.
void Frames(int n, float dt = 0.25f) {
  for (int i = 0; i < n; ++i) Engine::RunFrame(dt);
}

class RichCDControlTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    GameObject* go = GameObject::Create("cd");
    go->AddComponent<engine::RectTransform>();
    image = go->AddComponent<kx::UIImage>();
    cd = go->AddComponent<kx::RichCDControl>();
    GameObject* label = GameObject::Create("label");
    label->AddComponent<engine::RectTransform>();
    cd->text = label->AddComponent<kx::UIText>();
    effect = GameObject::Create("effect");
    // Starts hidden, so that finding it active later proves the control switched it on.
    effect->SetActive(false);
    cd->SetMultiEffectObject(effect);
    Frames(1);  // started: it has found its image
  }
  std::string Text() const { return cd->text->GetText(); }
  kx::UIImage* image = nullptr;
  kx::RichCDControl* cd = nullptr;
  GameObject* effect = nullptr;
};

// The casts are half a second apart, close enough for each to arrive while the window is open. The
// count reads one ahead of the casts made: 2 after the first, 3 after the second. The third cast
// uses up the run, so it hides the effect, starts the cooldown and puts the count back to 1.
TEST_F(RichCDControlTest, ThreeQuickCastsOpenTheWindowTwiceThenCool) {
  cd->SetCDTime(5);
  EXPECT_TRUE(effect->IsActiveSelf());
  EXPECT_EQ(cd->GetCurrentMulti(), 2);
  Frames(2);
  cd->SetCDTime(5);
  EXPECT_EQ(cd->GetCurrentMulti(), 3);
  EXPECT_TRUE(effect->IsActiveSelf());
  Frames(2);
  cd->SetCDTime(5);
  EXPECT_FALSE(effect->IsActiveSelf());
  EXPECT_TRUE(cd->GetIsCD());
  EXPECT_EQ(cd->GetCurrentMulti(), 1);

  // Casts during the cooldown change nothing, not even the stored length.
  cd->SetCDTime(9);
  EXPECT_FLOAT_EQ(cd->GetCDLength(), 5.0f);
}

// Without a second cast the cooldown does not begin at the cast but when the window runs out:
// still open after four frames (1 s), closed on the fifth (1.25 s).
TEST_F(RichCDControlTest, ASingleCastCoolsWhenTheWindowCloses) {
  cd->SetCDTime(5);
  Frames(4);  // 1 s: not yet past the window
  EXPECT_FALSE(cd->GetIsCD());
  Frames(1);
  EXPECT_TRUE(cd->GetIsCD());
  EXPECT_FALSE(effect->IsActiveSelf());
}

// The text rounds the remaining time up, while the fill is the exact fraction left. One frame into
// the cooldown 4.75 s remain, giving "5" and 4.75 / 5 = 0.95. Sampling every four frames after
// that reads 3.75, 2.75, 1.75 and 0.75 s, so each sample sits well inside its second and not on a
// boundary.
TEST_F(RichCDControlTest, TheCountdownShowsWholeSecondsAndTheFillRunsDown) {
  cd->SetCDTime(5);
  Frames(5);  // the window closed: cooling from here
  ASSERT_TRUE(cd->GetIsCD());
  std::vector<std::string> shown;
  Frames(1);
  EXPECT_FLOAT_EQ(image->GetFillAmount(), 0.95f);
  shown.push_back(Text());
  for (int second = 1; second < 5; ++second) {
    Frames(4);
    shown.push_back(Text());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"5", "4", "3", "2", "1"}));
  // One frame and four steps of four have run, 4.25 s in all; three more reach 5 s, where the text
  // empties instead of showing "0".
  Frames(3);  // 5 s
  EXPECT_FALSE(cd->GetIsCD());
  EXPECT_EQ(Text(), "");
  EXPECT_FLOAT_EQ(image->GetFillAmount(), 0.0f);
}

class ImageEntityTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    source = std::make_shared<engine::ScriptedInputSource>();
    engine::Input::SetSource(source);
    imageGo = GameObject::Create("preview");
    imageGo->AddComponent<engine::RectTransform>();
    auto* raw = imageGo->AddComponent<engine::RawImage>();
    texture = engine::Object::New<engine::RenderTexture>(64, 64);
    raw->SetTexture(texture);
    cameraGo = GameObject::Create("camera");
    cameraGo->AddComponent<engine::Camera>();
    model = GameObject::Create("model");
    // A start angle other than zero shows that the entity takes its rotation over from the model.
    model->GetTransform()->SetEulerAngles(engine::Vector3(0, 30, 0));
    entity = GameObject::Create("holder")->AddComponent<kx::ImageEntity>();
    entity->Init(imageGo, cameraGo, nullptr);
    entity->SetEntity(model);
    entity->AddEvent();
    entity->SetTouchCallBack([this] { ++taps; });
  }
  void TearDown() override {
    // The input source is set through static calls, so it has to be reset here or it would carry
    // over into the next test.
    engine::Input::Reset();
    EngineTest::TearDown();
  }
  // Replaces the whole touch list with one finger. The height stays at 100, so only horizontal
  // movement is ever tested.
  void Touch(float x) {
    engine::Touch t;
    t.position = Vector2(x, 100);
    source->SetTouches({t});
  }
  // Runs a frame with the finger already at x before raising the event, so input and event data
  // agree on the position. The handler is executed on the image directly, without a raycast. The
  // touch stays in the source after an up event, so a release here is only the event, not a lifted
  // finger.
  void Pointer(bool down, float x) {
    Touch(x);
    Frames(1);
    engine::PointerEventData data;
    data.position = Vector2(x, 100);
    if (down) engine::ExecuteEvents::Execute(imageGo, data, &engine::ExecuteEvents::pointerDownHandler);
    else engine::ExecuteEvents::Execute(imageGo, data, &engine::ExecuteEvents::pointerUpHandler);
  }
  std::shared_ptr<engine::ScriptedInputSource> source;
  GameObject* imageGo = nullptr;
  GameObject* cameraGo = nullptr;
  GameObject* model = nullptr;
  engine::RenderTexture* texture = nullptr;
  kx::ImageEntity* entity = nullptr;
  int taps = 0;
};

// The distance counts without its sign and the limit itself is excluded: 9 and -9.5 pixels are
// taps, 10 is not.
TEST_F(ImageEntityTest, ATapIsLessThanTenPixels) {
  for (const auto& [moved, tapped] : {std::pair{9.0f, 1}, std::pair{10.0f, 0}, std::pair{-9.5f, 1}}) {
    SCOPED_TRACE(moved);
    taps = 0;
    Pointer(true, 200);
    Pointer(false, 200 + moved);
    EXPECT_EQ(taps, tapped);
  }
}

TEST_F(ImageEntityTest, DraggingTurnsTheModelOneDegreePerPixel) {
  EXPECT_NEAR(entity->GetRotate(), 30.0f, 1e-3f);
  Pointer(true, 200);
  EXPECT_TRUE(entity->IsRotating());
  Touch(180);  // 20 pixels to the left: +20 degrees
  Frames(1);
  EXPECT_NEAR(entity->GetRotate(), 50.0f, 1e-3f);
  EXPECT_NEAR(model->GetTransform()->GetLocalEulerAngles().y, 50.0f, 1e-3f);
  // Back to the right by 10, so the angle falls from 50 to 40, which is also 30 plus the 10 pixels
  // still left of the start.
  Touch(190);
  Frames(1);
  EXPECT_NEAR(entity->GetRotate(), 40.0f, 1e-3f);
  Pointer(false, 190);
  // The release is 10 pixels from where the finger went down at 200, just enough not to be a tap.
  EXPECT_EQ(taps, 0);
  // Were the drag still on, these 90 pixels to the left would turn the model to 130 degrees.
  Touch(100);
  Frames(1);  // no drag: nothing turns
  EXPECT_NEAR(entity->GetRotate(), 40.0f, 1e-3f);
}

TEST_F(ImageEntityTest, EnablingMakesTheTextureAndTheCameraWork) {
  entity->SetEnabled(false);
  EXPECT_FALSE(texture->IsCreated());
  EXPECT_FALSE(cameraGo->GetComponent<engine::Camera>()->IsEnabled());
  entity->SetEnabled(true);
  EXPECT_TRUE(texture->IsCreated());
  EXPECT_TRUE(cameraGo->GetComponent<engine::Camera>()->IsEnabled());

  // Scripts set the callback and read the camera.
  kx::lua::LuaEnv env;
  env.SetGlobal("holder", entity->GetGameObject());
  env.DoString(R"(
    e = holder:GetComponent('ImageEntity')
    tapped = 0
    e.OnTouchCallBack = function() tapped = tapped + 1 end
    e:SetOrient(90)
    cam = e.PhotoCamera
  )");
  EXPECT_NEAR(model->GetTransform()->GetLocalEulerAngles().y, 90.0f, 1e-3f);
  EXPECT_TRUE(env.Load("return cam ~= nil", "cam").Call<bool>());
  Pointer(true, 50);
  Pointer(false, 50);
  EXPECT_EQ(env.GetGlobal<int>("tapped"), 1);
  // The function assigned by the script took the place of the callback from SetUp, so the C++
  // counter stays at zero.
  EXPECT_EQ(taps, 0);
}

class DelayTest : public kxtest::EngineTest {};

// Delays run from the moment of enabling and a child appears on the frame that reaches its delay:
// the first on frame two (0.5 s), the second on frame four (1 s). The children are not parented to
// the root; the component reaches them through its list alone.
TEST_F(DelayTest, ChildrenAppearAfterTheirDelaysAndHideWhenDisabled) {
  GameObject* root = GameObject::Create("root");
  GameObject* first = GameObject::Create("first");
  GameObject* second = GameObject::Create("second");
  first->SetActive(false);
  second->SetActive(false);
  auto* delay = root->AddComponent<kx::Delay>();
  delay->delayVariable = {{0.5f, first}, {1.0f, second}};
  // The list was filled after the component was added, so it is switched off and on to make
  // enabling happen with the entries in place.
  delay->SetEnabled(false);
  delay->SetEnabled(true);
  Frames(1);
  EXPECT_FALSE(first->IsActiveSelf());
  Frames(1);
  EXPECT_TRUE(first->IsActiveSelf());
  EXPECT_FALSE(second->IsActiveSelf());
  Frames(2);
  EXPECT_TRUE(second->IsActiveSelf());
  delay->SetEnabled(false);
  EXPECT_FALSE(first->IsActiveSelf());
  EXPECT_FALSE(second->IsActiveSelf());
}

}  // namespace
