#pragma once
// Where a request's body goes. The HTTP layer hands every received chunk to ReceiveData on the main
// thread, in order; a false answer refuses the data and ends the request as failed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

class DownloadHandler {
 public:
  virtual ~DownloadHandler() = default;
  // Called once the final response's headers are in, before its first chunk, with the announced
  // body length (0 when the response announces none). A new response after a redirect calls it again.
  virtual void ReceiveContentLength(std::uint64_t length) { (void)length; }
  virtual bool ReceiveData(const std::uint8_t* data, std::size_t length) = 0;
  // Once, when the request ended (also when it failed or was aborted).
  virtual void CompleteContent() {}
};

// Keeps the whole body in memory, up to a limit (the server decides the size, so it is bounded: a
// longer body fails the request instead of filling memory).
class DownloadHandlerBuffer : public DownloadHandler {
 public:
  static constexpr std::size_t kDefaultLimit = std::size_t{512} << 20;

  explicit DownloadHandlerBuffer(std::size_t limit = kDefaultLimit) : m_limit(limit) {}

  bool ReceiveData(const std::uint8_t* data, std::size_t length) override;

  const std::vector<std::uint8_t>& Data() const { return m_data; }
  std::string Text() const { return std::string(m_data.begin(), m_data.end()); }
  std::size_t Limit() const { return m_limit; }

 private:
  std::size_t m_limit;
  std::vector<std::uint8_t> m_data;
};

// Streams the body chunk by chunk to a callback. Nothing is kept.
class DownloadHandlerScript : public DownloadHandler {
 public:
  using ReceiveDataCallback = std::function<bool(const std::uint8_t* data, std::size_t length)>;

  DownloadHandlerScript() = default;
  explicit DownloadHandlerScript(ReceiveDataCallback action) : ReceiveDataAction(std::move(action)) {}

  // No callback takes the data and drops it.
  bool ReceiveData(const std::uint8_t* data, std::size_t length) override {
    return !ReceiveDataAction || ReceiveDataAction(data, length);
  }

  ReceiveDataCallback ReceiveDataAction;
};

}  // namespace engine
