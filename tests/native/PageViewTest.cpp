// The headless page view: message addresses, handlers walked from a snapshot, the bounds on what a
// page hands over, and loads through the HTTP layer against nginx on 127.0.0.1.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "native/webview/PageView.h"
#include "support/NginxServer.h"
#include "support/TestSupport.h"

namespace {

using native::webview::PageView;

class PageViewTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    view = engine::GameObject::Create("Page")->AddComponent<PageView>();
  }
  PageView* view = nullptr;
};

TEST_F(PageViewTest, SchemeAddressesBecomeMessagesAndOthersNavigate) {
  std::vector<std::string> got;
  view->OnMessageReceived.Add([&](PageView&, const std::string& m) { got.push_back(m); });
  struct Case {
    std::string url;
    std::vector<std::string> messages;
  };
  const std::string scheme = std::string(PageView::kScheme) + "://";
  const Case cases[] = {
      {scheme + "hello", {"hello"}},
      {scheme + "a%20b%2Fc%7b%7D", {"a b/c{}"}},
      {scheme + "100%", {"100%"}},  // a '%' without two hex digits stays
      {scheme + "%zz%4", {"%zz%4"}},
      {scheme, {""}},
      {PageView::MessageUrl("x=1&y=\xC3\xBC"), {"x=1&y=\xC3\xBC"}},
      {scheme + PageView::kBridgeLoaded, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    got.clear();
    view->ReceiveNavigation(c.url);
    EXPECT_EQ(got, c.messages);
  }
  EXPECT_TRUE(view->BridgeLoaded());
  EXPECT_FALSE(view->IsLoading());

  // Without external links, another address loads in the view.
  view->ReceiveNavigation("http://127.0.0.1:1/next");
  EXPECT_TRUE(view->IsLoading());
  EXPECT_EQ(view->Url(), "http://127.0.0.1:1/next");
  EXPECT_TRUE(view->ExternalOpens().empty());
}

TEST_F(PageViewTest, AnOversizedMessageIsDroppedWithAWarning) {
  int calls = 0;
  view->OnMessageReceived.Add([&](PageView&, const std::string&) { ++calls; });
  view->SendFromPage(std::string(PageView::kMaxMessageBytes, 'a'));
  EXPECT_EQ(calls, 1);
  view->SendFromPage(std::string(PageView::kMaxMessageBytes + 1, 'a'));
  view->ReceiveNavigation(std::string(PageView::kScheme) + "://" + std::string(3 * PageView::kMaxMessageBytes + 1, '%'));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(log.Count(engine::LogType::Warning, "page message longer than"), 2);
}

TEST_F(PageViewTest, HandlersAreWalkedFromASnapshot) {
  std::vector<std::string> order;
  int second = 0;
  view->OnMessageReceived.Add([&](PageView& v, const std::string&) {
    order.push_back("first");
    v.OnMessageReceived.Remove(second);  // removed during the walk: not called
    v.OnMessageReceived.Add([&](PageView&, const std::string&) { order.push_back("added"); });
  });
  second = view->OnMessageReceived.Add([&](PageView&, const std::string&) { order.push_back("second"); });
  view->SendFromPage("m");
  EXPECT_EQ(order, std::vector<std::string>{"first"});
  order.clear();
  view->SendFromPage("m");
  EXPECT_EQ(order, (std::vector<std::string>{"first", "added"}));
}

TEST_F(PageViewTest, AHandlerMayDestroyTheView) {
  int after = 0;
  view->OnMessageReceived.Add([&](PageView& v, const std::string&) { engine::Object::DestroyImmediate(v.GetGameObject()); });
  view->OnMessageReceived.Add([&](PageView&, const std::string&) { ++after; });
  view->SendFromPage("bye");
  EXPECT_EQ(after, 0);
  EXPECT_EQ(engine::GameObject::Find("Page"), nullptr);
}

TEST_F(PageViewTest, BackActionClosesOnlyWhenEveryHandlerAgrees) {
  view->Show(true, native::webview::EdgeAnimation::Top, 0.3f);
  view->OnShouldClose.Add([](PageView&) { return true; });
  const int no = view->OnShouldClose.Add([](PageView&) { return false; });
  EXPECT_FALSE(view->BackPressed());
  EXPECT_TRUE(view->IsShown());
  view->OnShouldClose.Remove(no);
  EXPECT_TRUE(view->BackPressed());
  EXPECT_FALSE(view->IsShown());
}

TEST_F(PageViewTest, LoadsReportOnceEachAndABodyTooLargeFails) {
  kxtest::NginxServer server;
  server.WriteFile("page.html", "<p>ok</p>");
  server.WriteFile("big.html", std::string(PageView::kMaxPageBytes + 1, 'x'));
  std::vector<std::string> results;
  view->OnLoadComplete.Add([&](PageView& v, bool success, const std::string& error) {
    results.push_back(success ? "ok " + v.PageText() : "fail " + error);
  });
  view->Load(server.Url("/page.html"));
  ASSERT_TRUE(kxtest::FramesUntil([&] { return results.size() == 1; }));
  EXPECT_EQ(results[0], "ok <p>ok</p>");
  EXPECT_EQ(view->LoadedStatus(), 200);
  EXPECT_EQ(view->LoadedUrl(), server.Url("/page.html"));

  view->Load(server.Url("/big.html"));
  ASSERT_TRUE(kxtest::FramesUntil([&] { return results.size() == 2; }));
  EXPECT_EQ(results[1].rfind("fail ", 0), 0u);
  view->Load(server.Url("/nothing.html"));
  ASSERT_TRUE(kxtest::FramesUntil([&] { return results.size() == 3; }));
  EXPECT_EQ(results[2], "fail HTTP/1.1 404 Not Found");
  // The last good page is kept until the cache is cleaned.
  EXPECT_EQ(view->PageText(), "<p>ok</p>");
  view->CleanCache();
  EXPECT_EQ(view->PageText(), "");

  // A load stopped, or one whose view is gone, raises nothing.
  view->Load(server.Url("/page.html"));
  view->Stop();
  view->Load(server.Url("/page.html"));
  engine::Object::DestroyImmediate(view->GetGameObject());
  kxtest::Settle();
  EXPECT_EQ(results.size(), 3u);
}

}  // namespace
