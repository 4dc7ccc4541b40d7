// Scripts building and driving interface elements through the default binder.

#include <gtest/gtest.h>

#include "ScriptTestSupport.h"

#include <memory>
#include <string>

#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ExecuteEvents.h"
#include "engine/ui/PointerEventData.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/render/Screen.h"
#include "engine/ui/Text.h"
#include "script/binding/LuaEnv.h"
#include "support/TestSupport.h"

namespace {

// Runs Lua chunks against the system's binder, then checks the outcome from both sides: through
// engine objects found by name in C++, and through Lua expressions read back with Eval. Chunks
// assign globals without local, which is what lets a later Run or Eval in the same test reach rt,
// btn or scroll. Layout must be forced, or a frame run, before computed rectangles, raycasts or
// scroll events are read. The expected positions rest on a 1136 by 640 screen.
class UiEngineBindingsTest : public scripttest::SystemScriptTest {};

TEST_F(UiEngineBindingsTest, ScriptsLayOutRectTransformsAsTransforms) {
  Run(R"(
    canvasGo = GameObject.New('canvas')
    canvas = canvasGo:AddComponent('Canvas')
    panel = GameObject.New('panel')
    rt = panel:AddComponent('RectTransform')
    rt:SetParent(canvasGo.transform, false)
    rt.anchorMin = Vector2(1, 1)
    rt.anchorMax = Vector2(1, 1)
    rt.pivot = Vector2(1, 1)
    rt.sizeDelta = Vector2(200, 100)
    rt.anchoredPosition = Vector2(-10, -10)
  )");
  engine::Canvas::ForceUpdateCanvases();
  // Finding the panel by path proves the parenting, and the cast proves that adding a
  // RectTransform made it the object's transform.
  auto* rt = dynamic_cast<engine::RectTransform*>(engine::GameObject::Find("canvas/panel")->GetTransform());
  ASSERT_NE(rt, nullptr);
  EXPECT_FLOAT_EQ(rt->GetSizeDelta().x, 200.0f);
  // rawequal skips any __eq metamethod, so both routes must yield the very same Lua value and not
  // just two equal wrappers.
  EXPECT_TRUE(Eval<bool>("rawequal(panel.transform, rt)"));
  EXPECT_FLOAT_EQ(Eval<float>("rt.rect.width"), 200.0f);
  // The pivot is the top-right corner, so the left edge lies a full width from it: -10 - 200 =
  // -210.
  EXPECT_FLOAT_EQ(Eval<float>("rt.offsetMin.x"), -210.0f);
  EXPECT_EQ(Eval<int>("#rt:GetWorldCorners()"), 4);
  // The top-right corner of a screen-sized overlay canvas is the screen's.
  EXPECT_FLOAT_EQ(Eval<float>("rt:GetWorldCorners()[3].x"), 1126.0f);
  EXPECT_FLOAT_EQ(Eval<float>("rt.position.y"), 630.0f);  // a Transform property
  EXPECT_TRUE(Eval<bool>("canvas.isRootCanvas"));
  Run("canvas.sortingOrder = 12 canvas.renderMode = RenderMode.WorldSpace");
  EXPECT_EQ(engine::GameObject::Find("canvas")->GetComponent<engine::Canvas>()->GetSortingOrder(), 12);
  EXPECT_EQ(ErrorOf("canvas.scaleFactor = 0"), "The canvas scale factor must be above 0.");

  // The pivot sits at (1126, 630) on screen, so the point (1026, 580) is (-100, -50) in the
  // rectangle's own space. The rectangle covers x 926 to 1126 and y 530 to 630, which holds (1000,
  // 600) and not (10, 10).
  Run("ok, p = RectTransformUtility.ScreenPointToLocalPointInRectangle(rt, Vector2(1026, 580), nil)");
  EXPECT_TRUE(Eval<bool>("ok"));
  EXPECT_FLOAT_EQ(Eval<float>("p.x"), -100.0f);
  EXPECT_FLOAT_EQ(Eval<float>("p.y"), -50.0f);
  EXPECT_TRUE(Eval<bool>("RectTransformUtility.RectangleContainsScreenPoint(rt, Vector2(1000, 600))"));
  EXPECT_FALSE(Eval<bool>("RectTransformUtility.RectangleContainsScreenPoint(rt, Vector2(10, 10), nil)"));
}

TEST_F(UiEngineBindingsTest, ScriptsSetGraphicsAndClickButtons) {
  Run(R"(
    go = GameObject.New('button')
    img = go:AddComponent('Image')
    img.color = Color(1, 0, 0, 1)
    img.type = ImageType.Filled
    img.fillAmount = 2
    btn = go:AddComponent('Button')
    clicks = 0
    btn.onClick:AddListener(function() clicks = clicks + 1 end)
    btn:Press()
    label = GameObject.New('label'):AddComponent('Text')
    label.text = 'hi'
  )");
  auto* image = engine::GameObject::Find("button")->GetComponent<engine::Image>();
  EXPECT_EQ(image->GetColor(), engine::Color::Red());
  EXPECT_EQ(image->GetType(), engine::ImageType::Filled);
  // The script asked for 2, so this pins the clamp to the upper bound of 1.
  EXPECT_FLOAT_EQ(image->GetFillAmount(), 1.0f);
  EXPECT_EQ(Eval<int>("clicks"), 1);
  // The script set no target graphic; the button took the Image on its own object.
  EXPECT_TRUE(Eval<bool>("rawequal(btn.targetGraphic, img)"));
  // A button that is not interactable ignores Press but keeps its listener, so the click count
  // stays at 1 and so does the listener count.
  Run("btn.interactable = false btn:Press()");
  EXPECT_EQ(Eval<int>("clicks"), 1);
  EXPECT_EQ(Eval<int>("btn.onClick.listenerCount"), 1);
  // The event handle held by a script outlives its button without dangling.
  Run("ev = btn.onClick");
  // The script's ev still refers to the destroyed button's event, and using it must give a
  // catchable Lua error with the null reference text.
  engine::Object::DestroyImmediate(engine::GameObject::Find("button"));
  EXPECT_EQ(ErrorOf("ev:Invoke()"), engine::NullReferenceException().what());

  EXPECT_FLOAT_EQ(Eval<float>("label.preferredWidth"), 14.0f);  // two ASCII glyphs at size 14
  EXPECT_EQ(engine::GameObject::Find("label")->GetComponent<engine::Text>()->GetText(), "hi");
  EXPECT_EQ(ErrorOf("label.fontSize = -1"), "The font size cannot be negative.");

  Run("ok, c = ColorUtility.TryParseHtmlString('#ff8000')");
  EXPECT_TRUE(Eval<bool>("ok"));
  // Hex 80 is 128, hence 128 / 255 for green.
  EXPECT_NEAR(Eval<float>("c.g"), 128.0f / 255.0f, 1e-6f);
  EXPECT_FALSE(Eval<bool>("ColorUtility.TryParseHtmlString('#ff80zz')"));
  EXPECT_EQ(Eval<std::string>("ColorUtility.ToHtmlStringRGBA(Color(1, 0, 0, 1))"), "FF0000FF");
}

}  // namespace

namespace {

TEST_F(UiEngineBindingsTest, ScriptsReadTheEventSystemInputAndScrollViews) {
  // The key and mouse state go in before the frame so that the frame picks them up; the script
  // then asks for GetKeyDown while Escape still counts as newly pressed.
  auto source = std::make_shared<engine::ScriptedInputSource>();
  engine::Input::SetSource(source);
  source->SetKey(engine::KeyCode::Escape, true);
  source->SetMouse({120, 130});
  kxtest::Frame();
  Run(R"(
    es = GameObject.New('EventSystem'):AddComponent('EventSystem')
    canvasGo = GameObject.New('canvas')
    canvasGo:AddComponent('Canvas')
    canvasGo:AddComponent('GraphicRaycaster')
    view = GameObject.New('view')
    rt = view:AddComponent('RectTransform')
    rt:SetParent(canvasGo.transform, false)
    rt.sizeDelta = Vector2(200, 200)
    view:AddComponent('Image')
    trigger = view:AddComponent('EventTrigger')
    downs = {}
    trigger:AddListener(EventTriggerType.PointerDown, function(data) downs[#downs + 1] = data.position.x end)
    scroll = view:AddComponent('ScrollRect')
    escape = Input.GetKeyDown(KeyCode.Escape)
    mouseX = Input.mousePosition.x
  )");
  EXPECT_TRUE(Eval<bool>("escape"));
  EXPECT_FLOAT_EQ(Eval<float>("mouseX"), 120.0f);
  EXPECT_TRUE(Eval<bool>("rawequal(EventSystem.current, es)"));
  // The raycast below needs the view's rectangle laid out. The view is 200 by 200 in the middle of
  // the screen, so it covers the point (568, 320), and it holds the one graphic on the canvas.
  engine::Canvas::ForceUpdateCanvases();
  Run(R"(
    data = PointerEventData()
    data.position = Vector2(568, 320)
    hits = es:RaycastAll(data)
  )");
  EXPECT_EQ(Eval<int>("#hits"), 1);
  EXPECT_TRUE(Eval<bool>("rawequal(hits[1].gameObject, view)"));

  // A pointer-down through the trigger reaches the script with a copy of the data.
  engine::GameObject* view = engine::GameObject::Find("canvas/view");
  // This event data is built in C++ and sent straight to the view, so no raycast or mouse state
  // takes part; 42 can only come from here.
  engine::PointerEventData data;
  data.position = {42, 0};
  engine::ExecuteEvents::Execute<engine::IPointerDownHandler>(view, data, engine::ExecuteEvents::pointerDownHandler);
  EXPECT_FLOAT_EQ(Eval<float>("downs[1]"), 42.0f);
  EXPECT_EQ(Eval<int>("trigger.triggerCount"), 1);

  // The scroll view's event: script listeners run with the normalised position.
  Run(R"(
    content = GameObject.New('content'):AddComponent('RectTransform')
    content:SetParent(view.transform, false)
    content.sizeDelta = Vector2(200, 1000)
    scroll.content = content
    scroll.horizontal = false
    seen = nil
    scroll.onValueChanged:AddListener(function(v) seen = v.y end)
    scroll.verticalNormalizedPosition = 0.25
  )");
  // The content is 1000 tall in a view of 200, which leaves 800 to scroll; without such an
  // overflow a normalised position of 0.25 would have no distance to stand for.
  kxtest::Frame();
  EXPECT_NEAR(Eval<float>("seen"), 0.25f, 1e-4f);
  EXPECT_NEAR(Eval<float>("scroll.verticalNormalizedPosition"), 0.25f, 1e-4f);
  // The input source was installed through a static call, so it is taken out again instead of
  // being left for the next test.
  engine::Input::Reset();
}

}  // namespace
