#pragma once
// Web pages inside the game (the bulletin, event pages): a thin layer over the page view
// (native/webview) on the same scene object. ShowWebView configures the page view and listens to
// it; setting Url loads the address; a successful load shows the page; HideWebView lets the page
// view go. Load results, page messages and the back action reach the script callbacks.
//
// Page messages are handed to the scripts as the page sends them; nothing checks where a page came
// from, so the shipped configurations load pages over HTTPS only.

#include <functional>
#include <string>

#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {
class Camera;
class GameObject;
class RectTransform;
}  // namespace engine

namespace native::webview {
class PageView;
}

namespace kx {

class WebView : public engine::ScriptComponent {
  KX_COMPONENT(WebView)

 public:
  using Lua_OnReceivedMessageCallback = std::function<void(std::string)>;

  static constexpr const char* kLoadSuccess = "LoadSuccess";
  static constexpr const char* kLoadFail = "LoadFail";
  static constexpr float kShowHideDuration = 0.4f;

  // Told "LoadSuccess" or "LoadFail" after each load.
  std::function<void(std::string)> Lua_OnLoadComplete;
  // Told each message the page sends.
  Lua_OnReceivedMessageCallback Lua_OnReceivedMessage;
  // Told when the back action closes the page.
  std::function<void()> Lua_CloseWebView;
  // Whether the device's back action may close the page: a setting of the scene's component.
  bool m_backClose = false;
  // The page view while shown; null before ShowWebView and after HideWebView.
  engine::Ref<native::webview::PageView> m_webView;
  std::string m_url;

  // Nothing while a page view is held. Otherwise takes (or adds) the page view on this object,
  // configures it and subscribes the three handlers; the page shows once a load succeeds.
  void ShowWebView();
  // Cleans the cache, stops loading, hides (no fade, no edge, 0.4 s), unsubscribes and drops the
  // page view; the component stays on the object for the next ShowWebView. Nothing without one.
  void HideWebView();

  const std::string& GetUrl() const { return m_url; }
  // Stores the address and loads it: InvalidOperationException without a page view (ShowWebView
  // comes first).
  void SetUrl(const std::string& url);
  // InvalidOperationException without a page view.
  void SetToolBarShow(bool show);
  bool GetToolBarShow() const;

  // The page view's insets: the four values when any is not zero, else the margins around the
  // interface object `obj` on a screen of width x height pixels. InvalidOperationException without
  // a page view; ArgumentException when obj is needed but has no rect transform.
  void UpdateEdgeInsets(engine::GameObject* obj, int width, int height, int _top, int _left, int _bottom,
                        int _right);

  // A world point in the top canvas's local coordinates through the interface camera; zero when the
  // conversion fails.
  engine::Vector2 UIPosition(const engine::Vector3& vect);
  // The camera on "TopCamera" and the rect transform of "TopCanvas", each found on first use (and
  // looked for again while not found).
  engine::Camera* UICamera();
  engine::RectTransform* UICanvas();
  static int ConvertPixelToPoint(float pixel, int width);

  // The page view's handlers.
  void OnLoadComplete(native::webview::PageView& webView, bool success, const std::string& errorMessage);
  void OnReceivedMessage(native::webview::PageView& webView, const std::string& message);
  bool OnWebViewShouldClose(native::webview::PageView& webView);

  void OnDestroy() override;

  static void Register();

 private:
  void Unsubscribe();
  native::webview::PageView& Required(const char* operation) const;

  engine::Ref<engine::Camera> _uiCamera;
  engine::Ref<engine::RectTransform> _uiCanvas;
  int m_loadHandler = 0;
  int m_messageHandler = 0;
  int m_closeHandler = 0;
};

// The page script that gives a page window.KestrixJavaScriptBridge, whose send(message) navigates
// a hidden frame to the page view's message scheme. Offered to the scripts, never injected.
class KestrixWebViewBridge {
 public:
  static std::string getKestrixWebViewBridge_JS();
};

}  // namespace kx
