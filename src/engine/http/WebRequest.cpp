#include "engine/http/WebRequest.h"

#include <curl/curl.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "engine/core/Engine.h"
#include "engine/core/Exceptions.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Stopwatch.h"
#include "engine/core/Time.h"

namespace engine {

namespace detail {

// One transfer's state. Shared between its WebRequest and the layer's list of transfers in flight,
// and handed to libcurl's callbacks as their user pointer, so a request destroyed from inside one of
// them leaves the state alive until libcurl has returned.
struct HttpTransfer {
  WebRequest* owner = nullptr;  // null once released
  std::string url;
  std::string method;
  std::vector<std::pair<std::string, std::string>> requestHeaders;
  int timeout = 0;
  int redirectLimit = WebRequest::kDefaultRedirectLimit;
  std::string caFile;
  std::shared_ptr<DownloadHandler> handler;

  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  bool sent = false;
  bool active = false;        // in the multi handle (or being performed by SendBlocking)
  bool blocking = false;
  bool abortWanted = false;   // Abort() while libcurl was running a callback
  bool refused = false;
  bool insecureRedirect = false;
  bool headersTooLarge = false;
  bool startFailed = false;
  bool lengthAnnounced = false;
  bool ending = false;        // collected by the pump for finishing
  double startTime = 0.0;     // engine real time at Send
  Stopwatch blockingClock;

  std::vector<std::pair<std::string, std::string>> responseHeaders;
  std::size_t responseHeaderBytes = 0;
  long responseCode = 0;
  std::uint64_t downloaded = 0;
  std::uint64_t contentLength = 0;
  WebRequest::Result result = WebRequest::Result::InProgress;
  std::string error;

  ~HttpTransfer() {
    if (easy) curl_easy_cleanup(easy);
    if (headerList) curl_slist_free_all(headerList);
  }
};

}  // namespace detail

namespace {

using detail::HttpTransfer;

// The multi handle is driven by socket events: libcurl names the sockets it waits on (kept in an
// epoll set) and when it wants to run again (a deadline), and the pump moves on only the transfers
// whose sockets are ready or whose deadline came, instead of visiting every connection each frame.
struct HttpState {
  CURLM* multi = nullptr;
  int poll = -1;
  // libcurl's next wake-up on the steady clock, in nanoseconds; -1 when it wants none.
  std::int64_t deadline = -1;
  std::vector<std::shared_ptr<HttpTransfer>> active;
  int inCurl = 0;  // > 0 while libcurl runs (its callbacks may come): releases and aborts wait
  std::string defaultCaFile;
  int handlerId = 0;
  // Dies with every other engine object at Engine::Reset, which also forgets the phase handlers.
  Ref<Object> sentinel;
};

// The multi handle's callbacks. Conventions: both return 0 (-1 would fail every transfer).
//   socket: what libcurl waits for on one socket (CURL_POLL_REMOVE: nothing more). The epoll set is
//     the only record of which sockets are in it: libcurl refuses curl_multi_assign from inside its
//     callbacks, so a socket is modified when it is in the set and added when it is not.
//   timer: the milliseconds until libcurl wants to run (0: at once, -1: no timer).
struct MultiCallbacks {
  static int Socket(CURL*, curl_socket_t socket, int what, void* user, void*) {
    auto& s = *static_cast<HttpState*>(user);
    if (what == CURL_POLL_REMOVE) {
      ::epoll_ctl(s.poll, EPOLL_CTL_DEL, socket, nullptr);  // a socket closed already left the set
      return 0;
    }
    epoll_event event{};
    event.events = (what & CURL_POLL_IN ? EPOLLIN : 0u) | (what & CURL_POLL_OUT ? EPOLLOUT : 0u);
    event.data.fd = socket;
    if (::epoll_ctl(s.poll, EPOLL_CTL_MOD, socket, &event) != 0 && errno == ENOENT) {
      ::epoll_ctl(s.poll, EPOLL_CTL_ADD, socket, &event);
    }
    return 0;
  }

  static int Timer(CURLM*, long timeoutMs, void* user) {
    auto& s = *static_cast<HttpState*>(user);
    s.deadline = timeoutMs < 0 ? -1 : Stopwatch::NowNanoseconds() + std::int64_t{timeoutMs} * 1'000'000;
    return 0;
  }
};

HttpState& State() {
  static HttpState* state = [] {
    // Once per process, before any other libcurl call.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    auto* s = new HttpState;
    s->multi = curl_multi_init();
    s->poll = ::epoll_create1(EPOLL_CLOEXEC);
    curl_multi_setopt(s->multi, CURLMOPT_SOCKETFUNCTION, &MultiCallbacks::Socket);
    curl_multi_setopt(s->multi, CURLMOPT_SOCKETDATA, s);
    curl_multi_setopt(s->multi, CURLMOPT_TIMERFUNCTION, &MultiCallbacks::Timer);
    curl_multi_setopt(s->multi, CURLMOPT_TIMERDATA, s);
    return s;
  }();
  return *state;
}

void EnsurePumped() {
  HttpState& s = State();
  if (s.sentinel) return;
  Engine::RemovePhaseHandler(s.handlerId);
  s.handlerId = Engine::AddPhaseHandler(FramePhase::EarlyUpdate, [] { WebRequest::Pump(); });
  s.sentinel = Object::New<Object>("HTTP requests");
}

struct CurlScope {
  explicit CurlScope(HttpState& s) : state(s) { ++state.inCurl; }
  ~CurlScope() { --state.inCurl; }
  HttpState& state;
};

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

const char* ReasonPhrase(long code) {
  switch (code) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return code < 500 ? "Client Error" : "Server Error";
  }
}

// libcurl's callbacks, adapted once. The user pointer is the HttpTransfer, kept alive by the list of
// transfers in flight (or by SendBlocking) for as long as libcurl may call. Conventions:
//   header and write: the bytes taken; any other count makes libcurl end the transfer as failed.
//   progress: 0 goes on, non-zero ends the transfer (CURLE_ABORTED_BY_CALLBACK).
struct CurlCallbacks {
  static bool Stopped(const HttpTransfer& t) { return t.owner == nullptr || t.abortWanted; }

  static std::size_t Header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<HttpTransfer*>(user);
    const std::size_t n = size * count;
    if (Stopped(t)) return 0;
    std::string_view line(data, n);
    if (StartsWithIgnoreCase(line, "HTTP/")) {
      // A new response (after a redirect or an interim answer): only the final one's headers count.
      t.responseHeaders.clear();
      t.responseHeaderBytes = 0;
      t.lengthAnnounced = false;
      return n;
    }
    t.responseHeaderBytes += n;
    if (t.responseHeaderBytes > WebRequest::kMaxResponseHeaderBytes ||
        t.responseHeaders.size() >= WebRequest::kMaxResponseHeaders) {
      t.headersTooLarge = true;
      return 0;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return n;  // the blank line closing the headers
    std::string name(Trim(line.substr(0, colon)));
    std::string value(Trim(line.substr(colon + 1)));
    if (EqualsIgnoreCase(name, "Location") && StartsWithIgnoreCase(value, "http:")) {
      char* current = nullptr;
      curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &current);
      if (current && StartsWithIgnoreCase(current, "https:")) {
        t.insecureRedirect = true;
        return 0;
      }
    }
    t.responseHeaders.emplace_back(std::move(name), std::move(value));
    return n;
  }

  static std::size_t Write(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<HttpTransfer*>(user);
    const std::size_t n = size * count;
    if (Stopped(t)) return 0;
    // The handler may release the request (and with it the handler): hold both for the call.
    std::shared_ptr<DownloadHandler> handler = t.handler;
    if (!handler) {
      t.downloaded += n;
      return n;
    }
    if (!t.lengthAnnounced) {
      t.lengthAnnounced = true;
      curl_off_t length = -1;
      curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      t.contentLength = length > 0 ? static_cast<std::uint64_t>(length) : 0;
      handler->ReceiveContentLength(t.contentLength);
      if (Stopped(t)) return 0;
    }
    bool accepted = false;
    try {
      accepted = handler->ReceiveData(reinterpret_cast<const std::uint8_t*>(data), n);
    } catch (const std::exception& e) {
      Log::Exception(e);
    }
    if (!accepted) {
      t.refused = true;
      return 0;
    }
    t.downloaded += n;
    if (Stopped(t)) return 0;
    if (t.contentLength > 0) {
      t.owner->SetProgress(static_cast<float>(static_cast<double>(t.downloaded) / static_cast<double>(t.contentLength)));
    }
    return n;
  }

  // Only the blocking form counts its time-out here; the pump counts the others per frame.
  static int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<HttpTransfer*>(user);
    if (Stopped(t)) return 1;
    if (t.blocking && t.timeout > 0 && t.blockingClock.ElapsedSeconds() >= t.timeout) {
      t.abortWanted = true;
      t.error = WebRequest::kTimeoutError;
      return 1;
    }
    return 0;
  }
};

// Builds the easy handle from the request's settings; false (with the error set) when it cannot.
bool Prepare(HttpTransfer& t) {
  t.easy = curl_easy_init();
  if (!t.easy) {
    t.error = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
    return false;
  }
  CURL* e = t.easy;
  curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  if (curl_easy_setopt(e, CURLOPT_URL, t.url.c_str()) != CURLE_OK) {
    t.error = curl_easy_strerror(CURLE_URL_MALFORMAT);
    return false;
  }
  if (t.method == "HEAD") curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  // With a limit of 0 libcurl refuses any redirect (CURLE_TOO_MANY_REDIRECTS) instead of handing it back.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(t.redirectLimit));
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string& ca = t.caFile.empty() ? State().defaultCaFile : t.caFile;
  if (!ca.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, ca.c_str());
  // Large reads keep the per-chunk work small next to the bytes moved.
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 512L * 1024L);
  for (const auto& [name, value] : t.requestHeaders) {
    // libcurl sends "Name;" as a header with an empty value ("Name:" alone would remove it).
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* list = curl_slist_append(t.headerList, line.c_str());
    if (!list) {
      t.error = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
      return false;
    }
    t.headerList = list;
  }
  if (t.headerList) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &CurlCallbacks::Header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlCallbacks::Write);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &CurlCallbacks::Progress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  return true;
}

// Sets the outcome from libcurl's code and the flags the callbacks left.
void SetOutcome(HttpTransfer& t, CURLcode code) {
  if (t.easy) curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &t.responseCode);
  using R = WebRequest::Result;
  if (!t.error.empty()) {
    t.result = R::ConnectionError;  // already named: time-out, abort, a request that could not start
  } else if (t.refused) {
    t.result = R::DataProcessingError;
    t.error = WebRequest::kRefusedError;
  } else if (t.insecureRedirect) {
    t.result = R::ConnectionError;
    t.error = WebRequest::kInsecureRedirectError;
  } else if (t.headersTooLarge) {
    t.result = R::ConnectionError;
    t.error = WebRequest::kHeadersTooLargeError;
  } else if (t.abortWanted) {
    t.result = R::ConnectionError;
    t.error = WebRequest::kAbortedError;
  } else if (code != CURLE_OK) {
    t.result = R::ConnectionError;
    t.error = curl_easy_strerror(code);
  } else if (t.responseCode >= 400) {
    t.result = R::ProtocolError;
    t.error = "HTTP/1.1 " + std::to_string(t.responseCode) + " " + ReasonPhrase(t.responseCode);
  } else {
    t.result = R::Success;
  }
}

// Out of the multi handle, outcome set, handler told, owner completed. Never from inside libcurl.
void Finish(const std::shared_ptr<HttpTransfer>& transfer, CURLcode code) {
  HttpState& s = State();
  HttpTransfer& t = *transfer;
  if (!t.active) return;
  t.active = false;
  if (t.easy && !t.blocking) curl_multi_remove_handle(s.multi, t.easy);
  s.active.erase(std::remove(s.active.begin(), s.active.end(), transfer), s.active.end());
  if (!t.owner) return;  // released: nobody to tell
  SetOutcome(t, code);
  if (std::shared_ptr<DownloadHandler> handler = t.handler) {
    try {
      handler->CompleteContent();
    } catch (const std::exception& e) {
      Log::Exception(e);
    }
  }
  if (t.owner) t.owner->Complete();
}

}  // namespace

std::unique_ptr<WebRequest> WebRequest::Get(std::string url) {
  auto request = std::make_unique<WebRequest>(std::move(url), "GET");
  request->SetDownloadHandler(std::make_shared<DownloadHandlerBuffer>());
  return request;
}

std::unique_ptr<WebRequest> WebRequest::Head(std::string url) {
  return std::make_unique<WebRequest>(std::move(url), "HEAD");
}

WebRequest::WebRequest(std::string url, std::string method) : m_transfer(std::make_shared<detail::HttpTransfer>()) {
  if (method != "GET" && method != "HEAD") throw ArgumentException("Unsupported HTTP method: " + method, "method");
  m_transfer->owner = this;
  m_transfer->url = std::move(url);
  m_transfer->method = std::move(method);
}

WebRequest::~WebRequest() {
  HttpTransfer& t = *m_transfer;
  t.owner = nullptr;
  if (!t.active) return;
  HttpState& s = State();
  if (s.inCurl > 0) return;  // the pump drops it once libcurl has returned (its callbacks now refuse)
  Finish(m_transfer, CURLE_OK);
}

const std::string& WebRequest::Url() const { return m_transfer->url; }
const std::string& WebRequest::Method() const { return m_transfer->method; }

void WebRequest::SetRequestHeader(std::string_view name, std::string_view value) {
  if (m_transfer->sent) throw InvalidOperationException("Request headers cannot be set after Send");
  if (name.empty()) throw ArgumentException("Header name is empty", "name");
  for (char c : name) {
    if (c == ':' || c == ';' || std::isspace(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) < 0x20) {
      throw ArgumentException("Header name holds a character that is not allowed", "name");
    }
  }
  for (char c : value) {
    if (c == '\r' || c == '\n' || c == '\0') throw ArgumentException("Header value holds a line break", "value");
  }
  auto& headers = m_transfer->requestHeaders;
  for (auto& [n, v] : headers) {
    if (EqualsIgnoreCase(n, name)) {
      v = std::string(value);
      return;
    }
  }
  headers.emplace_back(std::string(name), std::string(value));
}

std::optional<std::string> WebRequest::GetRequestHeader(std::string_view name) const {
  for (const auto& [n, v] : m_transfer->requestHeaders) {
    if (EqualsIgnoreCase(n, name)) return v;
  }
  return std::nullopt;
}

void WebRequest::SetTimeout(int seconds) {
  if (seconds < 0) throw ArgumentException("Timeout must not be negative", "seconds");
  m_transfer->timeout = seconds;
}
int WebRequest::Timeout() const { return m_transfer->timeout; }

void WebRequest::SetRedirectLimit(int limit) {
  if (limit < 0) throw ArgumentException("Redirect limit must not be negative", "limit");
  if (m_transfer->sent) throw InvalidOperationException("The redirect limit cannot be set after Send");
  m_transfer->redirectLimit = limit;
}
int WebRequest::RedirectLimit() const { return m_transfer->redirectLimit; }

void WebRequest::SetCaFile(std::string path) {
  if (m_transfer->sent) throw InvalidOperationException("The CA file cannot be set after Send");
  m_transfer->caFile = std::move(path);
}
const std::string& WebRequest::CaFile() const { return m_transfer->caFile; }

void WebRequest::SetDownloadHandler(std::shared_ptr<DownloadHandler> handler) {
  if (m_transfer->sent) throw InvalidOperationException("The download handler cannot be set after Send");
  m_transfer->handler = std::move(handler);
}
DownloadHandler* WebRequest::GetDownloadHandler() const { return m_transfer->handler.get(); }

WebRequest& WebRequest::Send() {
  HttpTransfer& t = *m_transfer;
  if (t.sent) throw InvalidOperationException("The request was already sent");
  HttpState& s = State();
  t.sent = true;
  t.active = true;
  t.startTime = Time::RealtimeSinceStartup();
  s.active.push_back(m_transfer);
  EnsurePumped();
  if (!Prepare(t)) {
    t.startFailed = true;  // completes at the next pump, like any other end
  } else if (curl_multi_add_handle(s.multi, t.easy) != CURLM_OK) {
    t.startFailed = true;
    t.error = curl_easy_strerror(CURLE_FAILED_INIT);
  }
  return *this;
}

bool WebRequest::SendBlocking() {
  HttpTransfer& t = *m_transfer;
  if (t.sent) throw InvalidOperationException("The request was already sent");
  HttpState& s = State();
  if (s.inCurl > 0) throw InvalidOperationException("A blocking request cannot start inside a request's callback");
  t.sent = true;
  t.active = true;
  t.blocking = true;
  std::shared_ptr<HttpTransfer> keep = m_transfer;  // a handler may release the request
  s.active.push_back(keep);
  CURLcode code = CURLE_OK;
  if (Prepare(t)) {
    t.blockingClock.Restart();
    CurlScope scope(s);
    code = curl_easy_perform(t.easy);
  }
  Finish(keep, code);
  return keep->result == Result::Success;
}

void WebRequest::Abort() {
  HttpTransfer& t = *m_transfer;
  if (!t.active) return;
  if (State().inCurl > 0) {
    t.abortWanted = true;  // the callbacks now refuse; the pump ends it
    return;
  }
  t.abortWanted = true;
  t.error = kAbortedError;
  Finish(m_transfer, CURLE_OK);
}

bool WebRequest::IsSent() const { return m_transfer->sent; }
WebRequest::Result WebRequest::GetResult() const { return m_transfer->result; }
const std::string& WebRequest::Error() const { return m_transfer->error; }

long WebRequest::ResponseCode() const {
  const HttpTransfer& t = *m_transfer;
  if (t.active && t.easy) {
    long code = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
    return code;
  }
  return t.responseCode;
}

std::optional<std::string> WebRequest::GetResponseHeader(std::string_view name) const {
  const auto& headers = m_transfer->responseHeaders;
  for (auto it = headers.rbegin(); it != headers.rend(); ++it) {
    if (EqualsIgnoreCase(it->first, name)) return it->second;
  }
  return std::nullopt;
}

const std::vector<std::pair<std::string, std::string>>& WebRequest::GetResponseHeaders() const {
  return m_transfer->responseHeaders;
}

std::uint64_t WebRequest::DownloadedBytes() const { return m_transfer->downloaded; }

float WebRequest::DownloadProgress() const {
  const HttpTransfer& t = *m_transfer;
  if (t.sent && !t.active) return 1.0f;
  if (t.contentLength == 0) return 0.0f;
  return std::min(1.0f, static_cast<float>(static_cast<double>(t.downloaded) / static_cast<double>(t.contentLength)));
}

void WebRequest::SetDefaultCaFile(std::string path) { State().defaultCaFile = std::move(path); }
const std::string& WebRequest::DefaultCaFile() { return State().defaultCaFile; }

int WebRequest::ActiveCount() { return static_cast<int>(State().active.size()); }

void WebRequest::Pump() {
  HttpState& s = State();
  if (s.active.empty() || s.inCurl > 0) return;
  {
    CurlScope scope(s);
    int running = 0;
    // Everything ready now, without waiting; a socket that stays ready is drained by libcurl's own
    // read loop within its action.
    epoll_event events[64];
    int ready = 0;
    do {
      ready = ::epoll_wait(s.poll, events, 64, 0);
    } while (ready < 0 && errno == EINTR);
    for (int i = 0; i < ready; ++i) {
      const std::uint32_t e = events[i].events;
      const int flags = (e & (EPOLLIN | EPOLLHUP) ? CURL_CSELECT_IN : 0) | (e & EPOLLOUT ? CURL_CSELECT_OUT : 0) |
                        (e & EPOLLERR ? CURL_CSELECT_ERR : 0);
      curl_multi_socket_action(s.multi, events[i].data.fd, flags, &running);
    }
    if (s.deadline >= 0 && Stopwatch::NowNanoseconds() >= s.deadline) {
      curl_multi_socket_action(s.multi, CURL_SOCKET_TIMEOUT, 0, &running);
      // Asked again rather than left to the timer callback: libcurl calls it only when its next
      // wake-up changed, and a deadline reached a little before libcurl's own (it rounds down to
      // milliseconds) runs nothing and changes nothing.
      long timeoutMs = -1;
      curl_multi_timeout(s.multi, &timeoutMs);
      MultiCallbacks::Timer(s.multi, timeoutMs, &s);
    }
  }
  // Collect the ends first: finishing runs user callbacks, which may release or start requests.
  std::vector<std::pair<std::shared_ptr<HttpTransfer>, CURLcode>> ended;
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(s.multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    HttpTransfer* raw = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
    for (const auto& t : s.active) {
      if (t.get() == raw && !t->ending) {
        t->ending = true;
        ended.emplace_back(t, msg->data.result);
      }
    }
  }
  const double now = Time::RealtimeSinceStartup();
  for (const auto& t : s.active) {
    if (t->ending || t->blocking) continue;  // a transfer that ended in time is not timed out
    if (!t->owner || t->abortWanted || t->startFailed) {
      if (t->abortWanted && t->error.empty()) t->error = kAbortedError;
      ended.emplace_back(t, CURLE_OK);
    } else if (t->timeout > 0 && now - t->startTime >= t->timeout) {
      t->error = kTimeoutError;
      ended.emplace_back(t, CURLE_OPERATION_TIMEDOUT);
    }
  }
  for (const auto& [t, code] : ended) Finish(t, code);
}

}  // namespace engine
