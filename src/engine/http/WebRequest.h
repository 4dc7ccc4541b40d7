#pragma once
// HTTP requests over libcurl's multi interface. The layer is pumped once per frame on the main thread
// (the EarlyUpdate phase), so every callback (download handlers, completed callbacks, awaiting
// tasks) runs on the main thread and nothing takes a lock.
//
//   auto request = engine::WebRequest::Get(url);
//   request->SetRequestHeader("Range", "bytes=100-");
//   co_await request->Send();
//   if (request->GetResult() != engine::WebRequest::Result::Success) Log(request->Error());
//
// A request is an AsyncOperation: done once the transfer ended, whatever the outcome. Destroying it
// releases it at any time (a transfer in flight is dropped; inside one of the layer's own callbacks
// the drop waits until libcurl has returned). Abort() ends it as failed, with the same care.
// Redirects are followed up to the limit, never from HTTPS to HTTP; TLS always verifies the peer.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/AsyncOperation.h"
#include "engine/http/DownloadHandler.h"

namespace engine {

namespace detail {
struct HttpTransfer;
}

class WebRequest : public AsyncOperation {
 public:
  enum class Result {
    InProgress,           // not sent or not ended yet
    Success,              // an answer below 400
    ConnectionError,      // no usable answer: connection, TLS, time-out, redirects, abort
    ProtocolError,        // the server answered with status 400 or above
    DataProcessingError,  // the download handler refused the data
  };

  // The stable error texts (HTTP statuses read "HTTP/1.1 " + code + " " + reason).
  static constexpr const char* kTimeoutError = "Request timeout";
  static constexpr const char* kAbortedError = "Request aborted";
  static constexpr const char* kRefusedError = "Download handler refused the data";
  static constexpr const char* kInsecureRedirectError = "Redirect from HTTPS to HTTP refused";
  static constexpr const char* kHeadersTooLargeError = "Response headers too large";

  static constexpr int kDefaultRedirectLimit = 32;
  // What one response may send as headers, in total.
  static constexpr std::size_t kMaxResponseHeaderBytes = std::size_t{256} << 10;
  static constexpr std::size_t kMaxResponseHeaders = 512;

  // A GET with a DownloadHandlerBuffer, and a HEAD without a handler.
  static std::unique_ptr<WebRequest> Get(std::string url);
  static std::unique_ptr<WebRequest> Head(std::string url);

  // method is "GET" or "HEAD" (ArgumentException otherwise).
  WebRequest(std::string url, std::string method);
  ~WebRequest() override;

  const std::string& Url() const;
  const std::string& Method() const;

  // Before Send (InvalidOperationException after). An empty value is sent as an empty header
  // ("Name:"). ArgumentException for an empty name, a name with ':' or white space, and a line
  // break in either. Setting a name again replaces its value.
  void SetRequestHeader(std::string_view name, std::string_view value);
  std::optional<std::string> GetRequestHeader(std::string_view name) const;

  // Whole seconds on the engine's real-time clock from Send; 0 (the default) waits for ever.
  void SetTimeout(int seconds);
  int Timeout() const;
  // 0 follows no redirect (a redirect answer then fails the request). Negative: ArgumentException.
  void SetRedirectLimit(int limit);
  int RedirectLimit() const;
  // The CA bundle that verifies the server; empty takes WebRequest::DefaultCaFile(), and when that
  // is empty too, the system's store.
  void SetCaFile(std::string path);
  const std::string& CaFile() const;

  void SetDownloadHandler(std::shared_ptr<DownloadHandler> handler);
  DownloadHandler* GetDownloadHandler() const;

  // Starts the transfer; once only (InvalidOperationException). The answer is the request itself, to
  // co_await. A request that cannot start (a bad address) completes at the next pump.
  WebRequest& Send();
  // The blocking form: performs the whole transfer now on the main thread, with no other request's
  // callback running meanwhile (the time-out then counts on the engine's stopwatch), and completes
  // before returning. True on Success. Not from inside a request's callback.
  bool SendBlocking();
  // Ends a request in flight as failed (kAbortedError); nothing once it is done.
  void Abort();

  bool IsSent() const;
  Result GetResult() const;
  bool IsNetworkError() const { return GetResult() == Result::ConnectionError; }
  bool IsHttpError() const { return GetResult() == Result::ProtocolError; }
  // Empty unless the request failed.
  const std::string& Error() const;
  // The final response's status (0 before one arrived).
  long ResponseCode() const;
  // The final response's headers (those of redirect answers are dropped), names as sent; lookup
  // ignores case and gives the last value of a repeated name.
  std::optional<std::string> GetResponseHeader(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& GetResponseHeaders() const;
  // Body bytes the download handler accepted.
  std::uint64_t DownloadedBytes() const;
  // DownloadedBytes over the announced length, 0..1 (0 while the length is unknown); 1 once done.
  float DownloadProgress() const;

  static void SetDefaultCaFile(std::string path);
  static const std::string& DefaultCaFile();

  // Moves every transfer on and completes those that ended. The EarlyUpdate phase calls it once per
  // frame; a loop that cannot run frames (a benchmark) may call it directly. Main thread only.
  static void Pump();
  // Transfers in flight.
  static int ActiveCount();

 private:
  friend struct detail::HttpTransfer;
  std::shared_ptr<detail::HttpTransfer> m_transfer;
};

}  // namespace engine
