// The platform pieces that scripts see: the SDK door, the image picker, the web view and the device
// rating.

#include "engine/core/GameObject.h"
#include "native/webview/PageView.h"
#include "platform/DeviceDetector.h"
#include "platform/FQPerf.h"
#include "platform/ImagePicker.h"
#include "platform/SDKProxyManager.h"
#include "platform/Tester.h"
#include "platform/WebView.h"
#include "script/binding/Bind.h"

namespace kx {

// Each string given to the binder is the name scripts use, so a C++ member can be renamed freely
// while changing a string breaks the scripts that use it. The components with a Register call get
// it ahead of their binding.
void RegisterPlatformBindings(lua::Binder& binder) {
  SDKProxyManager::Register();
  Tester::Register();
  // Send goes through a lambda that fixes the script signature to one string. The "go" property
  // also runs a lambda, so each read asks SDKProxyManager again instead of keeping an object taken
  // at binding time.
  binder.Class<SDKProxyManager>("SDKProxyManager")
      .Base<engine::Component>()
      .StaticMethod("Initialize", &SDKProxyManager::Initialize)
      .StaticMethod("Deinitialize", &SDKProxyManager::Deinitialize)
      .StaticMethod("Send", [](const std::string& strJson) { SDKProxyManager::Send(strJson); })
      .StaticMethod("FinalizeHandler", &SDKProxyManager::FinalizeHandler)
      .StaticMethod("Get", &SDKProxyManager::Get)
      .StaticMethod("Set", &SDKProxyManager::Set)
      .StaticProperty("go", [] { return SDKProxyManager::go(); })
      .StaticEvent("onMsgFromSDKProxy", &SDKProxyManager::onMsgFromSDKProxy);

  ImagePicker::Register();
  // Scripts assign their callback straight to onResult. OnImagePickerResult is bound as well, so a
  // script can deliver a result by hand along the same path that the Java message takes.
  binder.Class<ImagePicker>("ImagePicker")
      .Base<engine::Component>()
      .Field("onResult", &ImagePicker::onResult)
      .Method("Open", &ImagePicker::Open)
      .Method("OnImagePickerResult", &ImagePicker::OnImagePickerResult);

  WebView::Register();
  // Url and ToolBarShow are properties, so assigning them runs SetUrl and SetToolBarShow; the
  // three Lua_ members are plain fields and assigning them only stores the value.
  binder.Class<WebView>("WebView")
      .Base<engine::Component>()
      .Method("UpdateEdgeInsets", &WebView::UpdateEdgeInsets)
      .Method("ShowWebView", &WebView::ShowWebView)
      .Method("HideWebView", &WebView::HideWebView)
      .Property("Url", &WebView::GetUrl, &WebView::SetUrl)
      .Field("Lua_OnLoadComplete", &WebView::Lua_OnLoadComplete)
      .Field("Lua_OnReceivedMessage", &WebView::Lua_OnReceivedMessage)
      .Field("Lua_CloseWebView", &WebView::Lua_CloseWebView)
      .Property("ToolBarShow", &WebView::GetToolBarShow, &WebView::SetToolBarShow);
  binder.StaticClass("KestrixWebViewBridge")
      .StaticMethod("getKestrixWebViewBridge_JS", &KestrixWebViewBridge::getKestrixWebViewBridge_JS);

  // The page view itself, for the scripts that hand it page scripts.
  using native::webview::PageView;
  // Url and IsShown are bound with one accessor each, unlike WebView's Url above, which has a
  // getter and a setter.
  binder.Class<PageView>("PageView")
      .Base<engine::Component>()
      .Method("Load", &PageView::Load)
      .Method("Stop", &PageView::Stop)
      .Method("AddJavaScript", &PageView::AddJavaScript)
      .Method("EvaluateJavaScript", &PageView::EvaluateJavaScript)
      .Property("Url", &PageView::Url)
      .Property("IsShown", &PageView::IsShown);

  // The device rating: the score from the built-in tables and the main activity's two queries.
  binder.Class<FQPerf>("FQPerf")
      .Ctor<>()
      .Method("CalcScore", &FQPerf::CalcScore)
      .Method("CalcScoreA", &FQPerf::CalcScoreA)
      .Method("CalcScoreI", &FQPerf::CalcScoreI)
      .Method("CalcCpuScore", &FQPerf::CalcCpuScore)
      .Method("CalcGpuScore", &FQPerf::CalcGpuScore)
      .Method("CalcMemoryScore", &FQPerf::CalcMemoryScore)
      .Method("CalcScreenScore", &FQPerf::CalcScreenScore);
  // FQPerf's scores do not take the emulator answer into account; a script that needs it asks
  // here.
  binder.StaticClass("DeviceDetector")
      .StaticMethod("IsEmulator", &DeviceDetector::IsEmulator);
  // CalcCpuScore searches this same text for board names, so scripts can use it to see why a
  // processor did or did not match.
  binder.StaticClass("GetCpuJni")
      .StaticMethod("Get", &GetCpuJni::Get);
  binder.Class<Tester>("Tester")
      .Base<engine::Component>()
      .Method("ShowCpuScore", &Tester::ShowCpuScore)
      .Method("CheckIfEmulator", &Tester::CheckIfEmulator);
}

}  // namespace kx
