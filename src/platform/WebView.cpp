/*
 * Drives a page view component on the same game object and passes its events on to script
 * callbacks. ShowWebView must come first: it finds or adds the page view and subscribes three
 * handlers. SetUrl then starts a load, and OnLoadComplete shows the page if it succeeds.
 * HideWebView and OnDestroy remove the handlers. m_webView is the state these steps share, and
 * operations that cannot do without it fetch it through Required, which throws while it is null.
 */
#include "platform/WebView.h"

#include <cmath>

#include "core/Exceptions.h"
#include "core/Util.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "native/webview/PageView.h"

namespace kx {

using native::webview::EdgeAnimation;
using native::webview::EdgeInsets;
using native::webview::PageView;

void WebView::ShowWebView() {
  // Returning here keeps a second call from subscribing the handlers twice and overwriting the ids
  // needed to remove the first ones.
  if (m_webView.Get() != nullptr) return;
  PageView* view = GetGameObject()->GetComponent<PageView>();
  if (view == nullptr) view = GetGameObject()->AddComponent<PageView>();
  view->SetBackgroundColor(engine::Color::Clear());
  view->SetOpenLinksInExternalBrowser(true);
  view->SetBackButtonEnabled(false);
  view->SetZoomEnabled(false);
  view->SetToolbarShown(false);
  view->SetBackButtonEnabled(false);
  m_webView = view;
  // The handlers capture a Ref and test it on each event, so an event that arrives once the
  // component is gone is ignored.
  const engine::Ref<WebView> self(this);
  m_loadHandler = view->OnLoadComplete.Add([self](PageView& page, bool success, const std::string& error) {
    if (WebView* web = self.Get()) web->OnLoadComplete(page, success, error);
  });
  m_messageHandler = view->OnMessageReceived.Add([self](PageView& page, const std::string& message) {
    if (WebView* web = self.Get()) web->OnReceivedMessage(page, message);
  });
  m_closeHandler = view->OnShouldClose.Add([self](PageView& page) {
    WebView* web = self.Get();
    // With the component gone there is nothing left to refuse the close, so it is allowed.
    return web != nullptr ? web->OnWebViewShouldClose(page) : true;
  });
}

void WebView::HideWebView() {
  PageView* view = m_webView.Get();
  if (view == nullptr) {
    m_webView = nullptr;
    return;
  }
  view->CleanCache();
  view->Stop();
  view->Hide(false, EdgeAnimation::None, kShowHideDuration);
  // Unsubscribe reaches the page view through m_webView, so it has to run before that reference is
  // dropped.
  Unsubscribe();
  m_webView = nullptr;
}

void WebView::Unsubscribe() {
  if (PageView* view = m_webView.Get()) {
    view->OnLoadComplete.Remove(m_loadHandler);
    view->OnMessageReceived.Remove(m_messageHandler);
    view->OnShouldClose.Remove(m_closeHandler);
  }
  m_loadHandler = m_messageHandler = m_closeHandler = 0;
}

PageView& WebView::Required(const char* operation) const {
  PageView* view = m_webView.Get();
  if (view == nullptr) {
    throw InvalidOperationException(std::string("WebView.") + operation + " needs a page view: call ShowWebView first");
  }
  return *view;
}

void WebView::SetUrl(const std::string& url) {
  // Stored before Required can throw, so GetUrl returns the new address even when nothing was
  // loaded.
  m_url = url;
  Required("Url").Load(url);
}

void WebView::SetToolBarShow(bool show) { Required("ToolBarShow").SetToolbarShown(show); }

bool WebView::GetToolBarShow() const {
  const PageView* view = m_webView.Get();
  return view != nullptr && view->ToolbarShown();
}

void WebView::UpdateEdgeInsets(engine::GameObject* obj, int width, int height, int _top, int _left, int _bottom,
                               int _right) {
  PageView& view = Required("UpdateEdgeInsets");
  // One nonzero value is enough for all four to be used as given: a _bottom of 50 with three zeros
  // sets just a bottom inset, and obj, width and height are not looked at.
  if (_top != 0 || _left != 0 || _bottom != 0 || _right != 0) {
    view.SetEdgeInsets(EdgeInsets{_top, _left, _bottom, _right});
    return;
  }
  auto* rect = obj != nullptr ? dynamic_cast<engine::RectTransform*>(obj->GetTransform()) : nullptr;
  if (rect == nullptr) throw ArgumentException("the object to fit the page to has no rect transform", "obj");
  engine::Vector3 corners[4];
  rect->GetWorldCorners(corners);  // bottom-left, top-left, top-right, bottom-right
  // UIPosition answers in the canvas's local coordinates. Adding half the design size moves the
  // origin from the canvas centre to its bottom-left corner, which relies on the canvas having its
  // origin at the centre.
  const float halfWidth = static_cast<float>(Util::scaleWidth) / 2.0f;
  const float halfHeight = static_cast<float>(Util::scaleHeight) / 2.0f;
  const engine::Vector2 bottomLeft = UIPosition(corners[0]);
  const engine::Vector2 topRight = UIPosition(corners[2]);
  const float x0 = bottomLeft.x + halfWidth;
  const float y0 = bottomLeft.y + halfHeight;
  const float x2 = topRight.x + halfWidth;
  const float y2 = topRight.y + halfHeight;
  // A design size of zero (not measured yet) divides to infinity; the products are kept in range.
  const double sx = static_cast<double>(width) / static_cast<double>(Util::scaleWidth);
  const double sy = static_cast<double>(height) / static_cast<double>(Util::scaleHeight);
  // Scales a margin from design units to pixels, cutting the fraction first. With a design width
  // of 1280 and a screen width of 2560 the scale is 2; a left edge at -600.5 gives x0 = 39.5, cut
  // to 39, so the left inset is 78. Infinity and NaN become 0, and large values are clamped, since
  // casting an out-of-range double to int is undefined.
  const auto inset = [](double scale, float value) {
    const double product = scale * std::trunc(static_cast<double>(value));
    if (!std::isfinite(product)) return 0;
    if (product >= 2147483647.0) return 2147483647;
    if (product <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(product);
  };
  // Insets are distances from the screen's edges and y grows upward, so top and right are measured
  // back from the full design size.
  view.SetEdgeInsets(EdgeInsets{inset(sy, static_cast<float>(Util::scaleHeight) - y2), inset(sx, x0),
                                inset(sy, y0), inset(sx, static_cast<float>(Util::scaleWidth) - x2)});
}

engine::Vector2 WebView::UIPosition(const engine::Vector3& vect) {
  engine::Camera* camera = UICamera();
  // Both conversions use the same camera, because a screen point has to be read back through the
  // camera that projected it.
  const engine::Vector2 screen = engine::RectTransformUtility::WorldToScreenPoint(camera, vect);
  engine::Vector2 local;
  if (!engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(UICanvas(), screen, camera, local)) {
    return engine::Vector2();
  }
  return local;
}

engine::Camera* WebView::UICamera() {
  if (_uiCamera.Get() == nullptr) {
    engine::GameObject* go = engine::GameObject::Find("TopCamera");
    _uiCamera = go != nullptr ? go->GetComponent<engine::Camera>() : nullptr;
  }
  return _uiCamera.Get();
}

engine::RectTransform* WebView::UICanvas() {
  if (_uiCanvas.Get() == nullptr) {
    engine::GameObject* go = engine::GameObject::Find("TopCanvas");
    _uiCanvas = go != nullptr ? dynamic_cast<engine::RectTransform*>(go->GetTransform()) : nullptr;
  }
  return _uiCanvas.Get();
}

// Cuts toward zero, so 12.9 gives 12 and -12.9 gives -12. NaN and the infinities give 0, and
// values outside the int range are clamped before the cast.
int WebView::ConvertPixelToPoint(float pixel, int width) {
  (void)width;
  if (!std::isfinite(pixel)) return 0;
  if (pixel >= 2147483647.0f) return 2147483647;
  if (pixel <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(pixel);
}

void WebView::OnLoadComplete(PageView& webView, bool success, const std::string& errorMessage) {
  (void)errorMessage;
  if (success) {
    engine::Log::Info("~~~~~~~~~~~~~~~~~~ OnLoadComplete");
    if (Lua_OnLoadComplete) {
      const auto callback = Lua_OnLoadComplete;  // the callback may replace itself
      callback(kLoadSuccess);
    }
    webView.Show(false, EdgeAnimation::None, kShowHideDuration);
  } else {
    engine::Log::Info("~~~~~~~~~~~~~~~~~~ OnLoadLoadFail");
    if (Lua_OnLoadComplete) {
      const auto callback = Lua_OnLoadComplete;
      callback(kLoadFail);
    }
  }
}

void WebView::OnReceivedMessage(PageView& webView, const std::string& message) {
  (void)webView;
  if (!Lua_OnReceivedMessage) return;
  // Called through a copy, so a script that assigns a new callback meanwhile does not destroy the
  // function being run.
  const auto callback = Lua_OnReceivedMessage;
  callback(message);
}

bool WebView::OnWebViewShouldClose(PageView& webView) {
  (void)webView;
  // A refused close skips the script callback too.
  if (!m_backClose) return false;
  if (Lua_CloseWebView) {
    const auto callback = Lua_CloseWebView;
    callback();
  }
  return true;
}

void WebView::OnDestroy() {
  // Removing the handlers first means no page event arrives with the callbacks already cleared.
  Unsubscribe();
  Lua_OnLoadComplete = nullptr;
  Lua_OnReceivedMessage = nullptr;
  Lua_CloseWebView = nullptr;
}

void WebView::Register() {
  engine::ComponentRegistry::Register<WebView>().Field("m_backClose", &WebView::m_backClose);
  native::webview::PageView::Register();
}

std::string KestrixWebViewBridge::getKestrixWebViewBridge_JS() {
  const std::string scheme = native::webview::PageView::kScheme;
  // A page that already has the bridge is left alone, so running the script twice adds one frame.
  // The frame is attached before onKestrixBridgeReady runs, so the page can call send from there.
  // Its first address, ending in __bridge_loaded__, is requested without any call to send.
  return "(function () {\n"
         "  if (window.KestrixJavaScriptBridge) { return; }\n"
         "  if (!window.onerror) { window.onerror = function () { return true; }; }\n"
         "  var frame;\n"
         "  window.KestrixJavaScriptBridge = {\n"
         "    send: function (message) { frame.src = '" +
         scheme +
         "://' + message; }\n"
         "  };\n"
         "  frame = document.createElement('iframe');\n"
         "  frame.style.display = 'none';\n"
         "  frame.src = '" +
         scheme +
         "://__bridge_loaded__';\n"
         "  document.documentElement.appendChild(frame);\n"
         "  if (window.onKestrixBridgeReady) { window.onKestrixBridgeReady(window.KestrixJavaScriptBridge); }\n"
         "})();\n";
}

}  // namespace kx
