// The headless page view: message addresses, handlers walked from a snapshot, the bounds on what a
// page hands over, loads through the HTTP layer against nginx on 127.0.0.1, and the page scripts
// handed to it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "native/webview/PageScript.h"
#include "native/webview/PageView.h"
#include "support/NginxServer.h"
#include "support/TestSupport.h"

namespace {

using native::webview::PageView;

// Fixture that gives a test one PageView on a GameObject named "Page", on top of what EngineTest
// prepares; the captured log the tests count warnings in comes from there too. The pointer doesn't
// own the view: once a test destroys the game object, view dangles and must not be used again.
class PageViewTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, so the game object is created in the engine state it prepares.
    EngineTest::SetUp();
    view = engine::GameObject::Create("Page")->AddComponent<PageView>();
  }
  PageView* view = nullptr;
};

// Feeds addresses to ReceiveNavigation as if the page had navigated there, and checks which turn
// into messages and which start a load.
TEST_F(PageViewTest, SchemeAddressesBecomeMessagesAndOthersNavigate) {
  std::vector<std::string> got;
  view->OnMessageReceived.Add([&](PageView&, const std::string& m) { got.push_back(m); });
  struct Case {
    std::string url;
    std::vector<std::string> messages;
  };
  const std::string scheme = std::string(PageView::kScheme) + "://";
  // Escapes decode with hex digits of either case, and malformed ones stay as text: in "%zz%4" the
  // first has no hex digits and the last has one. The bare scheme is one empty message, not none.
  // The bridge's own announcement reaches no handler and shows up in BridgeLoaded instead.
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
    // The handler stays registered for the whole loop, so the list is emptied to hold one case's
    // messages.
    got.clear();
    view->ReceiveNavigation(c.url);
    EXPECT_EQ(got, c.messages);
  }
  EXPECT_TRUE(view->BridgeLoaded());
  // None of the message addresses may have started a load.
  EXPECT_FALSE(view->IsLoading());

  // Without external links, another address loads in the view.
  view->ReceiveNavigation("http://127.0.0.1:1/next");
  // No frame runs between the navigation and these checks, so they see the load as pending, before
  // port 1 can fail it.
  EXPECT_TRUE(view->IsLoading());
  EXPECT_EQ(view->Url(), "http://127.0.0.1:1/next");
  EXPECT_TRUE(view->ExternalOpens().empty());
}

// The limit is inclusive: a message of kMaxMessageBytes is delivered and one byte more is dropped
// before any handler sees it.
TEST_F(PageViewTest, AnOversizedMessageIsDroppedWithAWarning) {
  int calls = 0;
  view->OnMessageReceived.Add([&](PageView&, const std::string&) { ++calls; });
  view->SendFromPage(std::string(PageView::kMaxMessageBytes, 'a'));
  EXPECT_EQ(calls, 1);
  view->SendFromPage(std::string(PageView::kMaxMessageBytes + 1, 'a'));
  // An escape spends three characters on one byte, so a message at the limit may need 3 *
  // kMaxMessageBytes characters in an address. This address has one more, and as its '%' signs
  // carry no hex digits, they would also be too many once decoded.
  view->ReceiveNavigation(std::string(PageView::kScheme) + "://" + std::string(3 * PageView::kMaxMessageBytes + 1, '%'));
  EXPECT_EQ(calls, 1);
  // One warning for the direct send and one for the navigation.
  EXPECT_EQ(log.Count(engine::LogType::Warning, "page message longer than"), 2);
}

TEST_F(PageViewTest, HandlersAreWalkedFromASnapshot) {
  std::vector<std::string> order;
  // Declared ahead of the first handler, which captures it by reference; the real id is assigned
  // when the second handler is added, before any message is sent.
  int second = 0;
  view->OnMessageReceived.Add([&](PageView& v, const std::string&) {
    order.push_back("first");
    v.OnMessageReceived.Remove(second);  // removed during the walk: not called
    v.OnMessageReceived.Add([&](PageView&, const std::string&) { order.push_back("added"); });
  });
  second = view->OnMessageReceived.Add([&](PageView&, const std::string&) { order.push_back("second"); });
  view->SendFromPage("m");
  // The walk goes over the handlers present when it began, so "added" has to wait, yet a handler
  // removed meanwhile is skipped.
  EXPECT_EQ(order, std::vector<std::string>{"first"});
  order.clear();
  view->SendFromPage("m");
  // The second message reaches the "added" handler from the first one. The first handler has by
  // now added another, which this walk leaves out again, and removing the same id a second time
  // does no harm.
  EXPECT_EQ(order, (std::vector<std::string>{"first", "added"}));
}

// The walk must notice that the view died inside a handler and stop there, without touching the
// handler list that went with it.
TEST_F(PageViewTest, AHandlerMayDestroyTheView) {
  int after = 0;
  view->OnMessageReceived.Add([&](PageView& v, const std::string&) { engine::Object::DestroyImmediate(v.GetGameObject()); });
  view->OnMessageReceived.Add([&](PageView&, const std::string&) { ++after; });
  // From here on view dangles, so the checks use the local counter and a lookup by name.
  view->SendFromPage("bye");
  EXPECT_EQ(after, 0);
  EXPECT_EQ(engine::GameObject::Find("Page"), nullptr);
}

TEST_F(PageViewTest, BackActionClosesOnlyWhenEveryHandlerAgrees) {
  view->Show(true, native::webview::EdgeAnimation::Top, 0.3f);
  view->OnShouldClose.Add([](PageView&) { return true; });
  const int no = view->OnShouldClose.Add([](PageView&) { return false; });
  // A single false keeps the view open, even though the handler before it agreed.
  EXPECT_FALSE(view->BackPressed());
  EXPECT_TRUE(view->IsShown());
  view->OnShouldClose.Remove(no);
  // With the objecting handler gone the view is hidden at once, without a frame being run.
  EXPECT_TRUE(view->BackPressed());
  EXPECT_FALSE(view->IsShown());
}

TEST_F(PageViewTest, LoadsReportOnceEachAndABodyTooLargeFails) {
  kxtest::NginxServer server;
  server.WriteFile("page.html", "<p>ok</p>");
  // One byte over the largest body a page may have.
  server.WriteFile("big.html", std::string(PageView::kMaxPageBytes + 1, 'x'));
  std::vector<std::string> results;
  // Reading PageText inside the handler proves that the new text is already in place when the load
  // reports.
  view->OnLoadComplete.Add([&](PageView& v, bool success, const std::string& error) {
    results.push_back(success ? "ok " + v.PageText() : "fail " + error);
  });
  view->Load(server.Url("/page.html"));
  // An assertion, not an expectation, because the next line indexes results.
  ASSERT_TRUE(kxtest::FramesUntil([&] { return results.size() == 1; }));
  EXPECT_EQ(results[0], "ok <p>ok</p>");
  EXPECT_EQ(view->LoadedStatus(), 200);
  EXPECT_EQ(view->LoadedUrl(), server.Url("/page.html"));

  view->Load(server.Url("/big.html"));
  ASSERT_TRUE(kxtest::FramesUntil([&] { return results.size() == 2; }));
  // Just the prefix is compared, so the wording of the size error is free to change. For the 404
  // below the status line itself is the error text.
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
  // Stopping comes before the request has had a frame to finish in, so the stopped load must stay
  // silent although the server could answer it.
  view->Stop();
  view->Load(server.Url("/page.html"));
  // Destroys the view with a load in flight; a late answer must find no view to report to. view is
  // not used after this.
  engine::Object::DestroyImmediate(view->GetGameObject());
  // Gives late completions a chance to arrive before the count is checked; it must still be the
  // three from above.
  kxtest::Settle();
  EXPECT_EQ(results.size(), 3u);
}

TEST_F(PageViewTest, PageScriptsNavigateThroughTheirElements) {
  std::vector<std::string> got;
  view->OnMessageReceived.Add([&](PageView&, const std::string& m) { got.push_back(m); });
  struct Case {
    const char* name;
    const char* script;
    std::vector<std::string> messages;
  };
  // The cases share one page and depend on their order: the last one uses the variable a and the
  // attached frame from the first. An attached frame navigates on each src assignment, one given
  // its src earlier navigates when attached, and one that is never attached sends nothing.
  const Case cases[] = {
      {"attached, then src", "var a = document.createElement('iframe'); document.documentElement.appendChild(a);"
                             "a.src = 'kxbridge://one'; a.src = 'kxbridge://two';",
       {"one", "two"}},
      {"src, then attached", "var b = document.createElement('iframe'); b.src = 'kxbridge://early';"
                             "document.documentElement.appendChild(b);",
       {"early"}},
      {"never attached", "var c = document.createElement('iframe'); c.src = 'kxbridge://lost';", {}},
      {"globals stay in the page", "a.src = 'kxbridge://' + typeof window.document + ' ' + (window === this);",
       {"object true"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    got.clear();
    EXPECT_TRUE(view->EvaluateJavaScript(c.script));
    // Compared without running a frame: the messages are delivered before EvaluateJavaScript
    // returns.
    EXPECT_EQ(got, c.messages);
  }
  // The script that sent no message is recorded as well.
  EXPECT_EQ(view->EvaluatedScripts().size(), 4u);
}

TEST_F(PageViewTest, PageScriptErrorsAreLoggedUnlessThePageTakesThem) {
  EXPECT_FALSE(view->EvaluateJavaScript("missing()"));
  EXPECT_EQ(log.Count(engine::LogType::Warning, "PageView: page script error: ReferenceError"), 1);
  EXPECT_FALSE(view->EvaluateJavaScript("var x = ;"));
  EXPECT_EQ(log.Count(engine::LogType::Warning, "PageView: page script error: SyntaxError"), 1);
  // An onerror that returns true marks the error as handled, which keeps it out of the log.
  ASSERT_TRUE(view->EvaluateJavaScript("var seen = ''; window.onerror = function (m) { seen = m; return true; };"));
  // The call still reports failure to its caller, even when the page has handled the error.
  EXPECT_FALSE(view->EvaluateJavaScript("throw new Error('quiet')"));
  EXPECT_EQ(log.Count(engine::LogType::Warning, "quiet"), 0);
}

TEST_F(PageViewTest, PageScriptsAreBoundedInMemoryAndNavigations) {
  // The string doubles on each pass, so the memory limit ends this endless loop after few passes.
  EXPECT_FALSE(view->EvaluateJavaScript("var s = 'x'; while (true) { s = s + s; }"));
  EXPECT_GE(log.Count(engine::LogType::Warning, "page script error"), 1);
  // The page goes on after it.
  int calls = 0;
  view->OnMessageReceived.Add([&](PageView&, const std::string&) { ++calls; });
  // Dropping the huge string first leaves the page memory to work with; globals survive a failed
  // script.
  ASSERT_TRUE(view->EvaluateJavaScript("s = null; var f = document.createElement('iframe');"
                                       "document.documentElement.appendChild(f);"
                                       "for (var i = 0; i < 1500; i++) { f.src = 'kxbridge://m' + i; }"));
  // Of 1500 navigations 1024 are delivered and the other 476 are dropped, summed up in a single
  // warning.
  EXPECT_EQ(calls, static_cast<int>(native::webview::PageScript::kMaxNavigations));
  EXPECT_EQ(log.Count(engine::LogType::Warning, "476 dropped"), 1);
}

TEST_F(PageViewTest, AddedScriptsRunInEachLoadedPageBeforeItReports) {
  kxtest::NginxServer server;
  server.WriteFile("page.html", "<p>ok</p>");
  std::vector<std::string> order;
  view->OnMessageReceived.Add([&](PageView&, const std::string& m) { order.push_back(m); });
  view->OnLoadComplete.Add([&](PageView&, bool success, const std::string&) { order.push_back(success ? "loaded" : "failed"); });
  ASSERT_TRUE(view->EvaluateJavaScript("var before = 1;"));
  // The message reports the types of two globals before count is set. Were a page's globals
  // carried over, before or count would read "number" instead of "undefined".
  view->AddJavaScript("var f = document.createElement('iframe'); document.documentElement.appendChild(f);"
                      "f.src = 'kxbridge://' + (typeof before) + ' ' + (typeof count);"
                      "var count = 1;");
  for (int i = 0; i < 2; ++i) {
    view->Load(server.Url("/page.html"));
    ASSERT_TRUE(kxtest::FramesUntil([&] { return !order.empty() && order.back() == "loaded"; }));
    // The separator also stops the next wait from ending at once on the "loaded" of the previous
    // round.
    order.push_back("-");
  }
  // Each page is new: neither the blank page's global nor the last page's is there.
  EXPECT_EQ(order, (std::vector<std::string>{"undefined undefined", "loaded", "-", "undefined undefined", "loaded", "-"}));
}

}  // namespace
