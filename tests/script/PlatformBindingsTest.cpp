// The SDK door as scripts use it: start it, subscribe to its answers, send, read values, end it;
// the image picker's answer and the web view's messages reaching script callbacks.

#include <gtest/gtest.h>

#include "ApiTestSupport.h"
#include "engine/bridge/JavaBridge.h"
#include "engine/core/GameObject.h"
#include "native/webview/PageView.h"
#include "platform/ImagePicker.h"
#include "platform/SDKProxyManager.h"
#include "platform/WebView.h"

namespace {

// Drives the platform bindings from Lua and checks what comes back, with C++ standing in for the
// outside world. Lua callbacks append to a global table named got, and the assertions read its
// length and contents, so both the number and the order of callbacks count. One test sends through
// the SDK proxy and hears its reply; the other feeds a picker result and page messages in from the
// native side.
class PlatformBindingsTest : public apitest::ApiScriptTest {};

// The handler is kept in a global because Remove must be given the same function value that Add
// received; a second, identical function literal would be a different value in Lua. It is added
// before Send so that the reply finds a listener.
TEST_F(PlatformBindingsTest, ScriptsSendAndHearTheFallbackSdk) {
  Run(R"(
    got = {}
    handler = function(msg) got[#got + 1] = msg end
    SDKProxyManager.Initialize()
    SDKProxyManager.onMsgFromSDKProxy:Add(handler)
    SDKProxyManager.Set("ServerID", "12")
    SDKProxyManager.Send('{"eventName":"doLogout","eventData":{}}')
  )");
  EXPECT_EQ(Eval<std::string>("SDKProxyManager.go.name"), "SDKProxyManager");
  // Two values are checked at once: "1" for IsSimpleSDK followed by the "12" that the script
  // stored under ServerID gives "112".
  EXPECT_EQ(Eval<std::string>("SDKProxyManager.Get('IsSimpleSDK') .. SDKProxyManager.Get('ServerID')"), "112");
  // No frame is run between Send and this check, so the reply has to arrive during the script
  // itself.
  EXPECT_EQ(Eval<int>("#got"), 1);
  // The request carried an empty eventData, yet the reply has the full shape, with code "100" and
  // each obj field present as an empty string. The text is compared exactly, so field order
  // matters too.
  EXPECT_EQ(Eval<std::string>("got[1]"), R"({"eventName":"doLogout","eventData":{"code":"100","msg":"","obj":{)"
                                          R"("totalSize":"","currentSize":"","speed":"","percent":"","msg":"",)"
                                          R"("status":"","code":"","neverNotify":""}}})");
  EXPECT_TRUE(Eval<bool>("SDKProxyManager.onMsgFromSDKProxy:Remove(handler)"));
  // Sending again while the proxy is still initialized shows that the removed handler stays
  // silent; the count below must remain 1.
  Run("SDKProxyManager.Send('{\"eventName\":\"doLogout\"}') SDKProxyManager.Deinitialize()");
  EXPECT_EQ(Eval<int>("#got"), 1);
  EXPECT_TRUE(Eval<bool>("SDKProxyManager.go == nil"));
}

// The components are made in C++ and given to Lua as globals, so both sides act on the same
// objects: the script installs the callbacks, and the test triggers them through the native
// classes.
TEST_F(PlatformBindingsTest, ScriptCallbacksHearThePickerAndThePage) {
  auto* picker = engine::GameObject::Create("Picker")->AddComponent<kx::ImagePicker>();
  auto* web = engine::GameObject::Create("Bulletin")->AddComponent<kx::WebView>();
  env->SetGlobal("picker", picker);
  env->SetGlobal("web", web);
  Run(R"(
    got = {}
    picker.onResult = function(path) got[#got + 1] = 'picked ' .. path end
    web:ShowWebView()
    web.ToolBarShow = true
    web.Lua_OnReceivedMessage = function(m) got[#got + 1] = 'page ' .. m end
    web.Lua_OnLoadComplete = function(r) got[#got + 1] = r end
    bridge = KestrixWebViewBridge.getKestrixWebViewBridge_JS()
  )");
  EXPECT_TRUE(web->GetToolBarShow());
  EXPECT_NE(Eval<std::string>("bridge").find("KestrixJavaScriptBridge"), std::string::npos);

  // The result is addressed by the object's name, not by a pointer, so the name has to pick out
  // this one object.
  engine::JavaBridge::SendMessage(picker->GetGameObject()->GetName(), kx::ImagePicker::kResultMessage, "/a.png");
  kxtest::Frame();
  // The page component is looked up on the web view's own object after the script has called
  // ShowWebView. The assertion stops the test on null, because the pointer is used right after.
  auto* page = web->GetGameObject()->GetComponent<native::webview::PageView>();
  ASSERT_NE(page, nullptr);
  page->SendFromPage(R"({"go":"shop"})");
  // A page that cannot be reached reports through the script callback.
  Run("web.Url = 'http://127.0.0.1:1/'");
  EXPECT_EQ(Eval<std::string>("web.Url"), "http://127.0.0.1:1/");
  // The load failure arrives at no fixed frame, so frames are run until the third entry appears:
  // the picked path, the page message, then the load result. The address uses port 1 on the local
  // machine, so the test does not depend on an outside network.
  ASSERT_TRUE(kxtest::FramesUntil([&] { return Eval<int>("#got") == 3; }));
  EXPECT_EQ(Eval<std::string>("table.concat(got, ';')"), R"(picked /a.png;page {"go":"shop"};LoadFail)");
  Run("web:HideWebView()");
  // The page can still send after hiding, but the script must no longer hear it, so the count
  // stays at 3.
  page->SendFromPage("late");
  EXPECT_EQ(Eval<int>("#got"), 3);
}

}  // namespace
