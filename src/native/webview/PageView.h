#pragma once
// The page view: a headless web view that keeps everything a real one would show (its address,
// insets, visibility, toolbar, zoom, back button, background, the scripts handed to it) and loads
// its address through the engine's HTTP layer, so a load succeeds or fails for real. It renders
// nothing. Scripts handed to it run in a small page of their own (PageScript: window, document,
// elements that navigate), not in the loaded document, which is kept as text; the navigations
// they make are handled once each script has returned. What else a page would do is driven from
// outside: tests and tools call ReceiveNavigation (or SendFromPage) as the page would navigate, and
// BackPressed as the device's back action.
//
// Events, raised on the main thread: OnLoadComplete once per load that ends (a load replaced by
// another or stopped raises nothing), OnMessageReceived for each navigation to the custom scheme
// (kScheme + "://" + message, which the view cancels), OnShouldClose when the back action asks to
// close. Handlers are walked from a snapshot: one removed during the walk is not called, one added
// is called from the next raise; a handler may destroy the view.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/ScriptComponent.h"
#include "engine/math/Color.h"

namespace engine {
class WebRequest;
}

namespace native::webview {

class PageScript;

// Margins in pixels between the screen's edges and the page.
struct EdgeInsets {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

// The edge a show or hide slides from or to.
enum class EdgeAnimation { None, Top, Left, Bottom, Right };

// One show or hide as asked.
struct Transition {
  bool fade = false;
  EdgeAnimation edge = EdgeAnimation::None;
  float duration = 0.0f;
  friend bool operator==(const Transition&, const Transition&) = default;
};

// Handlers by subscription id.
template <class R, class... A>
class PageViewEvent {
 public:
  using Handler = std::function<R(A...)>;

  int Add(Handler handler) {
    const int id = ++m_lastId;
    m_handlers.emplace_back(id, std::move(handler));
    return id;
  }
  bool Remove(int id) {
    for (auto it = m_handlers.begin(); it != m_handlers.end(); ++it) {
      if (it->first == id) {
        m_handlers.erase(it);
        return true;
      }
    }
    return false;
  }
  bool Has(int id) const {
    for (const auto& entry : m_handlers) {
      if (entry.first == id) return true;
    }
    return false;
  }
  std::size_t Count() const { return m_handlers.size(); }
  void Clear() { m_handlers.clear(); }
  std::vector<std::pair<int, Handler>> Snapshot() const { return m_handlers; }

 private:
  int m_lastId = 0;
  std::vector<std::pair<int, Handler>> m_handlers;
};

class PageView : public engine::ScriptComponent {
  KX_COMPONENT(PageView)

 public:
  // The scheme a page sends its messages through.
  static constexpr const char* kScheme = "kxbridge";
  // The bridge script's first navigation; it marks the bridge as loaded and is no message.
  static constexpr const char* kBridgeLoaded = "__bridge_loaded__";
  // What a page may hand over: its body (a longer one fails the load) and one message (a longer
  // one is dropped with a warning).
  static constexpr std::size_t kMaxPageBytes = std::size_t{8} << 20;
  static constexpr std::size_t kMaxMessageBytes = std::size_t{1} << 20;

  PageView();
  ~PageView() override;

  PageViewEvent<void, PageView&, bool, const std::string&> OnLoadComplete;  // success, error text
  PageViewEvent<void, PageView&, const std::string&> OnMessageReceived;
  PageViewEvent<bool, PageView&> OnShouldClose;

  // Settings.
  void SetBackgroundColor(const engine::Color& color) { m_backgroundColor = color; }
  const engine::Color& BackgroundColor() const { return m_backgroundColor; }
  void SetOpenLinksInExternalBrowser(bool value) { m_openLinksInExternalBrowser = value; }
  bool OpenLinksInExternalBrowser() const { return m_openLinksInExternalBrowser; }
  void SetBackButtonEnabled(bool value) { m_backButtonEnabled = value; }
  bool BackButtonEnabled() const { return m_backButtonEnabled; }
  void SetZoomEnabled(bool value) { m_zoomEnabled = value; }
  bool ZoomEnabled() const { return m_zoomEnabled; }
  void SetToolbarShown(bool value) { m_toolbarShown = value; }
  bool ToolbarShown() const { return m_toolbarShown; }
  void SetEdgeInsets(const EdgeInsets& insets) { m_insets = insets; }
  const EdgeInsets& GetEdgeInsets() const { return m_insets; }

  // Loading. Load drops a load in flight (which then raises nothing) and starts a GET of url;
  // OnLoadComplete follows when it ends: success with an answer below 400, else the HTTP layer's
  // error text. Stop drops a load in flight.
  void Load(const std::string& url);
  void Stop();
  bool IsLoading() const { return m_request != nullptr; }
  const std::string& Url() const { return m_url; }  // the address last asked for
  // The last page that loaded: its address, HTTP status and body (empty before one).
  const std::string& LoadedUrl() const { return m_loadedUrl; }
  long LoadedStatus() const { return m_loadedStatus; }
  const std::string& PageText() const { return m_pageText; }
  // Forgets the loaded page's body.
  void CleanCache();
  int CacheCleanCount() const { return m_cacheCleanCount; }

  // Visibility; each answers whether it changed it.
  bool Show(bool fade, EdgeAnimation edge, float duration);
  bool Hide(bool fade, EdgeAnimation edge, float duration);
  bool IsShown() const { return m_shown; }
  const Transition& LastShow() const { return m_lastShow; }
  const Transition& LastHide() const { return m_lastHide; }

  // Page scripts, kept in order. An added one runs in each page that loads from then on (before
  // OnLoadComplete); an evaluated one runs now in the current page (a blank one before any load).
  // An uncaught error is logged as a warning unless the page's window.onerror takes it; false then.
  void AddJavaScript(const std::string& script) { m_addedScripts.push_back(script); }
  bool EvaluateJavaScript(const std::string& script);
  const std::vector<std::string>& AddedScripts() const { return m_addedScripts; }
  const std::vector<std::string>& EvaluatedScripts() const { return m_evaluatedScripts; }

  // What the page does. A navigation to kScheme is cancelled and raised as a message (the text after
  // "://", percent-decoded); any other address opens in the external browser when links go there
  // (kept in ExternalOpens), else loads here. SendFromPage(text) navigates to kScheme://text.
  void ReceiveNavigation(const std::string& url);
  void SendFromPage(const std::string& message);
  bool BridgeLoaded() const { return m_bridgeLoaded; }
  const std::vector<std::string>& ExternalOpens() const { return m_externalOpens; }

  // The device's back action: asks OnShouldClose (every handler must agree; none agrees by
  // default) and, when it may close, stops loading and hides without animation. True when closed.
  bool BackPressed();

  // The address a message text travels as ("kxbridge://" + percent-encoded text).
  static std::string MessageUrl(const std::string& message);

  void OnDestroy() override;

  static void Register();

 private:
  void Finish(bool success, std::string error);
  bool RunScript(const std::string& script);

  engine::Color m_backgroundColor{1.0f, 1.0f, 1.0f, 1.0f};
  bool m_openLinksInExternalBrowser = false;
  bool m_backButtonEnabled = true;
  bool m_zoomEnabled = false;
  bool m_toolbarShown = false;
  EdgeInsets m_insets;
  bool m_shown = false;
  Transition m_lastShow;
  Transition m_lastHide;
  std::string m_url;
  std::string m_loadedUrl;
  long m_loadedStatus = 0;
  std::string m_pageText;
  int m_cacheCleanCount = 0;
  std::vector<std::string> m_addedScripts;
  std::vector<std::string> m_evaluatedScripts;
  std::vector<std::string> m_externalOpens;
  bool m_bridgeLoaded = false;
  std::unique_ptr<engine::WebRequest> m_request;
  std::unique_ptr<PageScript> m_page;  // made on first use; a new one for each loaded page
  std::uint64_t m_loadSerial = 0;
  // Dropped with the view: a handler that destroyed it stops the walk.
  std::shared_ptr<bool> m_alive;
};

}  // namespace native::webview
