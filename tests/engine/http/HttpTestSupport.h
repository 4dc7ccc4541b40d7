#pragma once
// Shared by the HTTP layer's tests: run a request to its end with frames.

#include <cstdint>
#include <vector>

#include "engine/http/WebRequest.h"
#include "support/TestSupport.h"

namespace kxtest {

// Sends the request (unless sent) and runs frames until it is done; false on the bounded wait.
inline bool RunToEnd(engine::WebRequest& request) {
  if (!request.IsSent()) request.Send();
  return FramesUntil([&] { return request.IsDone(); });
}

inline std::vector<std::uint8_t> PatternBytes(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>((i * 131 + i / 251) & 0xFF);
  return bytes;
}

inline const std::vector<std::uint8_t>& BufferOf(const engine::WebRequest& request) {
  return static_cast<engine::DownloadHandlerBuffer*>(request.GetDownloadHandler())->Data();
}

}  // namespace kxtest
