/*
 * Loads a page's text over HTTP, runs scripts beside it and turns their navigations into messages,
 * further loads or recorded external opens. Control can circle: a finished load runs the added
 * scripts, their navigations go through ReceiveNavigation, and that may call handlers or start the
 * next load. Handlers may destroy the view, so code that calls them holds a weak copy of m_alive
 * and tests it before touching members again. m_loadSerial does the same for loads, marking
 * callbacks of a replaced or stopped one as stale.
 */
#include "native/webview/PageView.h"

#include <string_view>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Log.h"
#include "engine/http/WebRequest.h"
#include "native/webview/PageScript.h"

namespace native::webview {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" to its byte; a '%' not followed by two hex digits stays as it is.
std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so "%2" at the end is copied as it is. "%2F" gives 2 *
    // 16 + 15 = 47, a slash.
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string SchemePrefix() { return std::string(PageView::kScheme) + "://"; }

}  // namespace

// The bool's value is never read; only whether the object still exists counts.
PageView::PageView() : m_alive(std::make_shared<bool>(true)) {}

// Defined here because the header only declares WebRequest and PageScript, and their unique_ptrs
// need the full types to delete them.
PageView::~PageView() = default;

std::string PageView::MessageUrl(const std::string& message) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = SchemePrefix();
  for (const char c : message) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       byte == '-' || byte == '_' || byte == '.' || byte == '~';
    if (plain) {
      url.push_back(c);
    } else {
      url.push_back('%');
      url.push_back(kHex[byte >> 4]);
      url.push_back(kHex[byte & 15]);
    }
  }
  return url;
}

void PageView::Load(const std::string& url) {
  m_request.reset();
  m_url = url;
  const std::uint64_t serial = ++m_loadSerial;
  m_request = std::make_unique<engine::WebRequest>(url, "GET");
  m_request->SetDownloadHandler(std::make_shared<engine::DownloadHandlerBuffer>(kMaxPageBytes));
  const std::weak_ptr<bool> alive = m_alive;
  m_request->AddCompletedCallback([this, alive, serial](engine::AsyncOperation&) {
    // The alive test comes first because the other two read members of the view.
    if (alive.expired() || serial != m_loadSerial || m_request == nullptr) return;
    // Kept until the handlers have run: they may start another load, which must not free this one
    // under them.
    const std::unique_ptr<engine::WebRequest> request = std::move(m_request);
    if (request->GetResult() == engine::WebRequest::Result::Success) {
      m_loadedUrl = request->Url();
      m_loadedStatus = request->ResponseCode();
      const auto* buffer = dynamic_cast<const engine::DownloadHandlerBuffer*>(request->GetDownloadHandler());
      m_pageText = buffer != nullptr ? buffer->Text() : std::string();
      // A fresh machine for each loaded page, so globals of the page before don't leak into it. A
      // failed load leaves the old page, its text and its address in place.
      m_page = std::make_unique<PageScript>();
      const std::vector<std::string> added = m_addedScripts;  // a script's handlers may add more
      for (const std::string& script : added) {
        RunScript(script);
        if (alive.expired()) return;
      }
      Finish(true, std::string());
    } else {
      Finish(false, request->Error());
    }
  });
  // Sent last, with the handler and callback already attached.
  m_request->Send();
}

// Walks a copy of the list, so handlers may add or remove subscriptions without upsetting the
// loop; Has asks the live list.
void PageView::Finish(bool success, std::string error) {
  const std::weak_ptr<bool> alive = m_alive;
  for (const auto& [id, handler] : OnLoadComplete.Snapshot()) {
    if (alive.expired()) return;
    if (!OnLoadComplete.Has(id) || !handler) continue;
    handler(*this, success, error);
  }
}

bool PageView::EvaluateJavaScript(const std::string& script) {
  // Recorded before it runs, so failing scripts are kept too and no member is touched after a run
  // that may destroy the view.
  m_evaluatedScripts.push_back(script);
  return RunScript(script);
}

bool PageView::RunScript(const std::string& script) {
  if (m_page == nullptr) m_page = std::make_unique<PageScript>();
  PageScript::Outcome outcome = m_page->Run(script);
  if (!outcome.ok && !outcome.quiet) engine::Log::Warning("PageView: page script error: " + outcome.error);
  if (outcome.droppedNavigations > 0) {
    engine::Log::Warning("PageView: a page script navigated more than " + std::to_string(PageScript::kMaxNavigations) +
                         " times; " + std::to_string(outcome.droppedNavigations) + " dropped");
  }
  const std::weak_ptr<bool> alive = m_alive;
  // The list is local, so it outlives a view destroyed by a handler. When links load here, each
  // Load replaces the one before: of two page addresses in one run, only the second goes on
  // loading.
  for (const std::string& url : outcome.navigations) {
    if (alive.expired()) break;
    ReceiveNavigation(url);
  }
  return outcome.ok;
}

void PageView::Stop() {
  // The new serial makes a callback of the dropped load return without raising anything.
  ++m_loadSerial;
  m_request.reset();
}

void PageView::CleanCache() {
  m_pageText.clear();
  ++m_cacheCleanCount;
}

bool PageView::Show(bool fade, EdgeAnimation edge, float duration) {
  // The transition is noted even when the view is already shown and the answer is false; Hide does
  // likewise.
  m_lastShow = Transition{fade, edge, duration};
  if (m_shown) return false;
  m_shown = true;
  return true;
}

bool PageView::Hide(bool fade, EdgeAnimation edge, float duration) {
  m_lastHide = Transition{fade, edge, duration};
  if (!m_shown) return false;
  m_shown = false;
  return true;
}

void PageView::ReceiveNavigation(const std::string& url) {
  const std::string prefix = SchemePrefix();
  if (url.compare(0, prefix.size(), prefix) != 0) {
    if (m_openLinksInExternalBrowser) {
      m_externalOpens.push_back(url);
    } else {
      Load(url);
    }
    return;
  }
  // A text over three times the limit decodes to more than the limit even if fully encoded, so it
  // is refused without decoding. Plain text of twice the limit passes here and is caught after
  // decoding.
  if (url.size() - prefix.size() > kMaxMessageBytes * 3) {
    engine::Log::Warning("PageView: a page message longer than " + std::to_string(kMaxMessageBytes) +
                         " bytes was dropped");
    return;
  }
  const std::string message = PercentDecode(std::string_view(url).substr(prefix.size()));
  if (message.size() > kMaxMessageBytes) {
    engine::Log::Warning("PageView: a page message longer than " + std::to_string(kMaxMessageBytes) +
                         " bytes was dropped");
    return;
  }
  if (message == kBridgeLoaded) {
    m_bridgeLoaded = true;
    return;
  }
  const std::weak_ptr<bool> alive = m_alive;
  for (const auto& [id, handler] : OnMessageReceived.Snapshot()) {
    if (alive.expired()) return;
    if (!OnMessageReceived.Has(id) || !handler) continue;
    handler(*this, message);
  }
}

void PageView::SendFromPage(const std::string& message) { ReceiveNavigation(MessageUrl(message)); }

bool PageView::BackPressed() {
  const std::weak_ptr<bool> alive = m_alive;
  bool close = true;
  for (const auto& [id, handler] : OnShouldClose.Snapshot()) {
    if (alive.expired()) return false;
    if (!OnShouldClose.Has(id) || !handler) continue;
    // A refusal doesn't end the walk; the remaining handlers are still asked.
    if (!handler(*this)) close = false;
  }
  // The last handler may have destroyed the view, which the test inside the loop can't notice.
  if (alive.expired() || !close) return false;
  Stop();
  Hide(false, EdgeAnimation::None, 0.0f);
  return true;
}

void PageView::Register() { engine::ComponentRegistry::Register<PageView>(); }

void PageView::OnDestroy() {
  // Goes first, so a walk already under way stops at its next test.
  m_alive.reset();
  Stop();
  OnLoadComplete.Clear();
  OnMessageReceived.Clear();
  OnShouldClose.Clear();
}

}  // namespace native::webview
