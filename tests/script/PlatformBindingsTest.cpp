// The SDK door as scripts use it: start it, subscribe to its answers, send, read values, end it.

#include <gtest/gtest.h>

#include "ApiTestSupport.h"
#include "platform/SDKProxyManager.h"

namespace {

class PlatformBindingsTest : public apitest::ApiScriptTest {};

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
  EXPECT_EQ(Eval<std::string>("SDKProxyManager.Get('IsSimpleSDK') .. SDKProxyManager.Get('ServerID')"), "112");
  EXPECT_EQ(Eval<int>("#got"), 1);
  EXPECT_EQ(Eval<std::string>("got[1]"), R"({"eventName":"doLogout","eventData":{"code":"100","msg":"","obj":{)"
                                          R"("totalSize":"","currentSize":"","speed":"","percent":"","msg":"",)"
                                          R"("status":"","code":"","neverNotify":""}}})");
  EXPECT_TRUE(Eval<bool>("SDKProxyManager.onMsgFromSDKProxy:Remove(handler)"));
  Run("SDKProxyManager.Send('{\"eventName\":\"doLogout\"}') SDKProxyManager.Deinitialize()");
  EXPECT_EQ(Eval<int>("#got"), 1);
  EXPECT_TRUE(Eval<bool>("SDKProxyManager.go == nil"));
}

}  // namespace
