// The web view over the headless page view: its configuration, loads against a real nginx on
// 127.0.0.1, the insets, page messages, the back action, and the bridge script run in a page.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Util.h"
#include "engine/core/GameObject.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "native/webview/PageView.h"
#include "platform/WebView.h"
#include "support/NginxServer.h"
#include "support/TestSupport.h"

namespace {

using native::webview::EdgeAnimation;
using native::webview::EdgeInsets;
using native::webview::PageView;
using native::webview::Transition;

// Drives a kx::WebView and reads the effect off the PageView component on the same game object.
// Script callbacks set by the fixture collect load results and page messages in vectors, and the
// tests run frames until those vectors or the view change. ShowWebView has to come first, because
// the address, toolbar and inset calls throw while there is no page view. HideWebView drops the
// subscriptions but leaves the component in place, so a test may keep its PageView pointer across
// a hide and a later show.
class WebViewTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    web = engine::GameObject::Create("Bulletin")->AddComponent<kx::WebView>();
    web->Lua_OnLoadComplete = [this](std::string result) { loads.push_back(result); };
    web->Lua_OnReceivedMessage = [this](std::string message) { messages.push_back(message); };
  }
  void TearDown() override {
    // The scale is static state that outlives a test. Resetting it here also covers a test that a
    // failed ASSERT ended early.
    kx::Util::scaleWidth = 0;
    kx::Util::scaleHeight = 0;
    EngineTest::TearDown();
  }

  // Looked up afresh on each call: null before the first show, and still set after a hide, when
  // m_webView is already empty.
  PageView* View() const { return web->GetGameObject()->GetComponent<PageView>(); }

  // Returns on the next result, success or failure, so the caller must check which one came. It
  // relies on Lua_OnLoadComplete being set, since otherwise the vector never grows.
  void LoadAndWait(const std::string& url) {
    // Taken before the address is set, so that results of earlier loads do not end the wait.
    const std::size_t before = loads.size();
    web->SetUrl(url);
    ASSERT_TRUE(kxtest::FramesUntil([&] { return loads.size() > before; }));
  }

  // A plain pointer to a component held by its game object; it dangles once a test destroys the
  // component.
  kx::WebView* web = nullptr;
  std::vector<std::string> loads;
  std::vector<std::string> messages;
};

TEST_F(WebViewTest, ShowConfiguresThePageViewOnceAndHideLetsItGo) {
  EXPECT_EQ(View(), nullptr);
  web->ShowWebView();
  PageView* view = View();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(web->m_webView.Get(), view);
  EXPECT_EQ(view->BackgroundColor(), engine::Color::Clear());
  EXPECT_TRUE(view->OpenLinksInExternalBrowser());
  EXPECT_FALSE(view->BackButtonEnabled());
  EXPECT_FALSE(view->ZoomEnabled());
  EXPECT_FALSE(view->ToolbarShown());
  EXPECT_FALSE(view->IsShown());  // only a load that succeeds shows it
  EXPECT_EQ(view->OnLoadComplete.Count(), 1u);

  // A second show changes nothing, not even a setting changed since.
  web->SetToolBarShow(true);
  web->ShowWebView();
  EXPECT_TRUE(view->ToolbarShown());
  EXPECT_EQ(view->OnMessageReceived.Count(), 1u);

  web->HideWebView();
  EXPECT_EQ(web->m_webView.Get(), nullptr);
  EXPECT_EQ(view->CacheCleanCount(), 1);
  EXPECT_EQ(view->LastHide(), (Transition{false, EdgeAnimation::None, 0.4f}));
  // The counts are unsigned, so a sum of zero means that each of the three events has lost its
  // subscriber.
  EXPECT_EQ(view->OnLoadComplete.Count() + view->OnMessageReceived.Count() + view->OnShouldClose.Count(), 0u);
  // The page view stays on the object and is taken again.
  web->ShowWebView();
  EXPECT_EQ(View(), view);
  // View() returns one component even if there were two, so the number is checked separately.
  EXPECT_EQ(web->GetGameObject()->GetComponents<PageView>().size(), 1u);
}

TEST_F(WebViewTest, SettingsThatNeedAPageViewRefuseWithoutOne) {
  EXPECT_THROW(web->SetUrl("https://example.invalid/"), engine::InvalidOperationException);
  EXPECT_THROW(web->SetToolBarShow(true), engine::InvalidOperationException);
  // The top inset of 1 selects the given values, for which the object is not consulted. The
  // exception therefore comes from the missing page view and not from the null panel.
  EXPECT_THROW(web->UpdateEdgeInsets(nullptr, 100, 100, 1, 0, 0, 0), engine::InvalidOperationException);
  web->HideWebView();  // nothing to let go
  EXPECT_EQ(View(), nullptr);
}

TEST_F(WebViewTest, LoadsReportSuccessAndShowOrFailAndStayHidden) {
  kxtest::NginxServer server;
  server.WriteFile("bulletin.html", "<html><body>news</body></html>");
  web->ShowWebView();
  PageView* view = View();

  LoadAndWait(server.Url("/bulletin.html"));
  EXPECT_EQ(loads, std::vector<std::string>{"LoadSuccess"});
  EXPECT_EQ(web->m_url, server.Url("/bulletin.html"));
  EXPECT_TRUE(view->IsShown());
  EXPECT_EQ(view->LastShow(), (Transition{false, EdgeAnimation::None, 0.4f}));
  EXPECT_EQ(view->PageText(), "<html><body>news</body></html>");
  EXPECT_EQ(log.Count(engine::LogType::Info, "~~~~~~~~~~~~~~~~~~ OnLoadComplete"), 1);

  // The successful load left the view shown. Hiding it first makes the later IsShown check prove
  // that a failed load does not show the page.
  web->HideWebView();
  web->ShowWebView();
  LoadAndWait(server.Url("/missing.html"));  // 404
  LoadAndWait("http://127.0.0.1:1/");         // nobody listens
  EXPECT_EQ(loads, (std::vector<std::string>{"LoadSuccess", "LoadFail", "LoadFail"}));
  EXPECT_FALSE(view->IsShown());
  EXPECT_EQ(log.Count(engine::LogType::Info, "~~~~~~~~~~~~~~~~~~ OnLoadLoadFail"), 2);

  // A callback that is not set is skipped; the page still shows.
  web->Lua_OnLoadComplete = nullptr;
  web->SetUrl(server.Url("/bulletin.html"));
  // LoadAndWait cannot be used without the callback, so the wait is on the view itself, which was
  // hidden up to here.
  ASSERT_TRUE(kxtest::FramesUntil([&] { return view->IsShown(); }));
  EXPECT_EQ(loads.size(), 3u);
}

TEST_F(WebViewTest, ANewAddressReplacesTheLoadInFlightAndHideStopsIt) {
  kxtest::NginxServer server;
  server.WriteFile("a.html", "a");
  server.WriteFile("b.html", "b");
  web->ShowWebView();
  web->SetUrl(server.Url("/a.html"));
  // No frame runs between the two calls, so the first load has had no chance to report.
  web->SetUrl(server.Url("/b.html"));
  ASSERT_TRUE(kxtest::FramesUntil([&] { return !loads.empty(); }));
  // Gives a late result of the replaced load time to turn up; checking at once could miss a second
  // entry.
  kxtest::Settle();
  EXPECT_EQ(loads, std::vector<std::string>{"LoadSuccess"});
  EXPECT_EQ(View()->PageText(), "b");

  web->SetUrl(server.Url("/a.html"));
  web->HideWebView();
  kxtest::Settle();
  EXPECT_EQ(loads.size(), 1u);
  // The unchanged count alone could come from the dropped subscription; this shows that the load
  // itself has stopped.
  EXPECT_FALSE(View()->IsLoading());
}

TEST_F(WebViewTest, EdgeInsetsAreGivenOrFitTheInterfaceRectangle) {
  // The interface: an overlay canvas "TopCanvas" of the design size 1280 x 720 (no "TopCamera"), a
  // rectangle from (100, 50) to (1180, 670) in it; the screen is 2560 x 1440 pixels.
  engine::Screen::SetSize(1280, 720);
  kx::Util::scaleWidth = 1280;
  kx::Util::scaleHeight = 720;
  auto* canvas = engine::GameObject::Create("TopCanvas")->AddComponent<engine::Canvas>();
  engine::GameObject* panel = engine::GameObject::Create("Panel");
  auto* rect = engine::RectTransform::Require(panel);
  rect->SetParent(canvas->GetTransform(), false);
  rect->SetSizeDelta({1080, 620});
  kxtest::Frame();

  web->ShowWebView();
  struct Case {
    const char* name;
    // The order is top, left, bottom, right, the same as in EdgeInsets.
    int top, left, bottom, right;
    EdgeInsets want;
  };
  // Fitting happens only when all four values are zero; one nonzero value, even a negative one,
  // makes all four count as given. In the fitted case the margins are (1280 - 1080) / 2 = 100 at
  // the sides and (720 - 620) / 2 = 50 above and below. The factor 2560 / 1280 = 2 turns them into
  // 200 and 100 pixels.
  const Case cases[] = {
      {"fitted to the rectangle", 0, 0, 0, 0, EdgeInsets{100, 200, 100, 200}},
      {"given top", 7, 0, 0, 0, EdgeInsets{7, 0, 0, 0}},
      {"given all", 1, 2, 3, 4, EdgeInsets{1, 2, 3, 4}},
      {"given right only", 0, 0, 0, -5, EdgeInsets{0, 0, 0, -5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    web->UpdateEdgeInsets(panel, 2560, 1440, c.top, c.left, c.bottom, c.right);
    EXPECT_EQ(View()->GetEdgeInsets(), c.want);
  }
  // A given value ignores the object, even one that has no rectangle.
  engine::GameObject* plain = engine::GameObject::Create("Plain");
  web->UpdateEdgeInsets(plain, 2560, 1440, 9, 0, 0, 0);
  EXPECT_EQ(View()->GetEdgeInsets(), (EdgeInsets{9, 0, 0, 0}));
  // With four zeros the rectangle is needed, so the same object is now refused.
  EXPECT_THROW(web->UpdateEdgeInsets(plain, 2560, 1440, 0, 0, 0, 0), engine::ArgumentException);

  // The fraction is cut towards zero: -3.7 becomes -3, where rounding down would give -4. Neither
  // 999 nor 0 as the second argument alters the result.
  EXPECT_EQ(kx::WebView::ConvertPixelToPoint(12.9f, 999), 12);
  EXPECT_EQ(kx::WebView::ConvertPixelToPoint(-3.7f, 0), -3);
}

TEST_F(WebViewTest, PageMessagesReachTheScriptsOnlyWhileShown) {
  web->ShowWebView();
  PageView* view = View();
  // The quotes, space, slash and non-ASCII letter must come through the page's message path
  // unchanged.
  view->SendFromPage(R"({"action":"close","text":"a b/ü"})");
  // This address only marks the bridge as loaded and must not arrive as a message.
  view->ReceiveNavigation(std::string(PageView::kScheme) + "://" + PageView::kBridgeLoaded);
  view->ReceiveNavigation("https://example.invalid/event");  // a link: the external browser
  EXPECT_EQ(messages, std::vector<std::string>{R"({"action":"close","text":"a b/ü"})"});
  EXPECT_TRUE(view->BridgeLoaded());
  EXPECT_EQ(view->ExternalOpens(), std::vector<std::string>{"https://example.invalid/event"});
  EXPECT_FALSE(view->IsLoading());

  web->HideWebView();
  view->SendFromPage("late");
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(WebViewTest, BackActionClosesOnlyWhenTheSceneAllowsIt) {
  struct Case {
    const char* name;
    bool backClose;
    bool callback;
    bool closes;
    int callbackCalls;
  };
  const Case cases[] = {
      {"not allowed, callback set", false, true, false, 0},
      {"not allowed, no callback", false, false, false, 0},
      {"allowed, no callback", true, false, true, 0},
      {"allowed, callback set", true, true, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* go = engine::GameObject::Create("Event");
    auto* view = go->AddComponent<kx::WebView>();
    view->m_backClose = c.backClose;
    int calls = 0;
    if (c.callback) view->Lua_CloseWebView = [&] { ++calls; };
    view->ShowWebView();
    PageView* page = go->GetComponent<PageView>();
    // Shown directly, because no load runs here and the back action needs an open page to close.
    page->Show(false, EdgeAnimation::None, 0.0f);
    EXPECT_EQ(page->BackPressed(), c.closes);
    EXPECT_EQ(page->IsShown(), !c.closes);
    EXPECT_EQ(calls, c.callbackCalls);
  }
}

TEST_F(WebViewTest, DestroyingTheComponentDropsItsCallbacks) {
  // Serves as a lifetime probe: the callback's copy raises the use count to 2, and it falls back
  // to 1 only when the callback is destroyed.
  auto alive = std::make_shared<int>(0);
  web->Lua_CloseWebView = [alive] {};
  web->m_backClose = true;
  web->ShowWebView();
  PageView* view = View();
  // Only the component goes; the game object and its PageView remain, so the view can still be
  // used below.
  engine::Object::DestroyImmediate(web);
  EXPECT_EQ(alive.use_count(), 1);
  EXPECT_EQ(view->OnMessageReceived.Count(), 0u);
  view->SendFromPage("after");
  EXPECT_TRUE(messages.empty());
}

TEST_F(WebViewTest, BridgeScriptDefinesTheBridgeOnceAndCarriesThePageMessages) {
  web->ShowWebView();
  PageView* view = View();
  // The hook must exist before the script runs, because the script calls it while defining the
  // bridge. A second definition would send "ready 2".
  ASSERT_TRUE(view->EvaluateJavaScript(
      "var ready = 0; window.onKestrixBridgeReady = function (bridge) { ready += 1; bridge.send('ready ' + ready); };"));
  const std::string js = kx::KestrixWebViewBridge::getKestrixWebViewBridge_JS();
  ASSERT_TRUE(view->EvaluateJavaScript(js));
  ASSERT_TRUE(view->EvaluateJavaScript(js));  // the second run stops at once
  EXPECT_TRUE(view->BridgeLoaded());
  ASSERT_TRUE(view->EvaluateJavaScript(R"(KestrixJavaScriptBridge.send('{"buy":7}'))"));
  // The count is still 1 after the earlier messages, so sending does not pile up nodes in the
  // document.
  ASSERT_TRUE(view->EvaluateJavaScript(
      "KestrixJavaScriptBridge.send('frames ' + document.documentElement.childNodes.length)"));
  EXPECT_EQ(messages, (std::vector<std::string>{"ready 1", R"({"buy":7})", "frames 1"}));

  // The bridge's error handler keeps the page's errors quiet; a page's own handler is kept.
  EXPECT_FALSE(view->EvaluateJavaScript("notDefined()"));
  EXPECT_EQ(log.Count(engine::LogType::Warning, "page script error"), 0);
  // A fresh page is needed, since the first one already has the bridge's error handler. Returning
  // false from onerror leaves the error to be reported, hence the one warning.
  PageView* other = engine::GameObject::Create("Other")->AddComponent<PageView>();
  ASSERT_TRUE(other->EvaluateJavaScript("window.onerror = function () { return false; };"));
  ASSERT_TRUE(other->EvaluateJavaScript(js));
  EXPECT_FALSE(other->EvaluateJavaScript("notDefined()"));
  EXPECT_EQ(log.Count(engine::LogType::Warning, "page script error: ReferenceError"), 1);
}

}  // namespace
