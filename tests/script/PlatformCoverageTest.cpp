// What the SDK door, the image picker, the web view and the device rating expose to scripts.

#include <gtest/gtest.h>

#include "BindingCoverage.h"

namespace {

using namespace kxtest::coverage;

// Pins down which platform members scripts can reach and in what form, with one test checking the
// whole table. The kind tells how a script uses a member: onMsgFromSDKProxy is an event that takes
// Add and Remove, whereas ImagePicker.onResult and the Lua_ callbacks are fields that a function
// is assigned to. Several of these members are also run for real in the platform bindings test;
// others, such as the FQPerf scores and the emulator checks, appear here by name and kind only.
const kxtest::Exposed kRows[] = {
    {"SDKProxyManager", "Initialize", kStatic},
    {"SDKProxyManager", "Deinitialize", kStatic},
    {"SDKProxyManager", "Send", kStatic},
    {"SDKProxyManager", "FinalizeHandler", kStatic},
    {"SDKProxyManager", "Get", kStatic},
    {"SDKProxyManager", "Set", kStatic},
    {"SDKProxyManager", "go", kStaticProp},
    {"SDKProxyManager", "onMsgFromSDKProxy", kEvent},
    {"ImagePicker", "onResult", kField},
    {"ImagePicker", "Open", kMethod},
    {"ImagePicker", "OnImagePickerResult", kMethod},
    {"WebView", "UpdateEdgeInsets", kMethod},
    {"WebView", "ShowWebView", kMethod},
    {"WebView", "HideWebView", kMethod},
    {"WebView", "Url", kProp},
    {"WebView", "Lua_OnLoadComplete", kField},
    {"WebView", "Lua_OnReceivedMessage", kField},
    {"WebView", "Lua_CloseWebView", kField},
    {"WebView", "ToolBarShow", kProp},
    {"KestrixWebViewBridge", "getKestrixWebViewBridge_JS", kStatic},
    {"PageView", "Load", kMethod},
    {"PageView", "Stop", kMethod},
    {"PageView", "AddJavaScript", kMethod},
    {"PageView", "EvaluateJavaScript", kMethod},
    {"PageView", "Url", kProp},
    {"PageView", "IsShown", kProp},
    {"FQPerf", "New", kCtor},
    {"FQPerf", "CalcScore", kMethod},
    {"FQPerf", "CalcScoreA", kMethod},
    {"FQPerf", "CalcScoreI", kMethod},
    {"FQPerf", "CalcCpuScore", kMethod},
    {"FQPerf", "CalcGpuScore", kMethod},
    {"FQPerf", "CalcMemoryScore", kMethod},
    {"FQPerf", "CalcScreenScore", kMethod},
    {"DeviceDetector", "IsEmulator", kStatic},
    {"GetCpuJni", "Get", kStatic},
    {"Tester", "ShowCpuScore", kMethod},
    {"Tester", "CheckIfEmulator", kMethod},
};

// Passing this test says nothing about results such as a score's value; a change in behaviour
// needs a test of its own beside the row.
TEST(PlatformCoverage, MembersAreExposed) { kxtest::ExpectExposed(kRows); }

}  // namespace
