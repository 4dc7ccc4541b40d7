// The HTTP layer against a server scripted by the test: drops, stalls, slow bodies, redirects,
// handlers that refuse or release their own request.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "engine/http/WebRequest.h"
#include "http/HttpTestSupport.h"
#include "support/HttpTestServer.h"

namespace {

using engine::DownloadHandlerScript;
using engine::WebRequest;
using kxtest::BufferOf;
using kxtest::RunToEnd;

// The slow body is 8 chunks of 4096 bytes, 32768 in all, each chunk filled with one letter from
// 'a' to 'h'.
constexpr int kChunks = 8;
constexpr std::size_t kChunkSize = 4096;

// Runs an in-process server whose handlers work on other threads than the test, while requests
// advance through frames or a blocking send on the test's thread. The routes are the script: each
// produces one kind of answer or failure.
class WebRequestScriptedTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    kxtest::EngineTest::SetUp();
    m_http.Server().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello", "text/plain");
    });
    // Sends a tenth of the announced body, then closes the connection.
    m_http.Server().Get("/drop", [](const httplib::Request&, httplib::Response& res) {
      // The provider is called again with the offset reached so far. The first call, at 0, writes
      // 1000 of the 10000 announced bytes; the second, at 1000, returns false, which makes httplib
      // give up on the response.
      res.set_content_provider(10000, "application/octet-stream", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        if (offset > 0) return false;
        const std::string part(1000, 'x');
        sink.write(part.data(), part.size());
        return true;
      });
    });
    // Answers nothing until the test ends.
    m_http.Server().Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      // Polls the release flag every 10 ms and gives up after 2000 rounds, about 20 s, so the
      // handler ends even if nobody sets it.
      for (int i = 0; i < 2000 && !m_release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      res.set_content("late", "text/plain");
    });
    // Chunks with pauses between them, each a run of its own index.
    m_http.Server().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [](std::size_t offset, httplib::DataSink& sink) {
        // The offset alone tells which chunk is due: 8192 gives index 2, a run of 'c'. At 32768
        // the index is 8 and the body is closed.
        const std::size_t index = offset / kChunkSize;
        if (index == kChunks) {
          sink.done();
          return true;
        }
        // The pause spreads the body over time, so that it does not reach the client in one piece.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string chunk(kChunkSize, static_cast<char>('a' + index));
        sink.write(chunk.data(), chunk.size());
        return true;
      });
    });
    // /hop/N redirects to /hop/N-1; /hop/0 is the final answer.
    m_http.Server().Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      const int n = std::stoi(req.matches[1]);
      if (n == 0) {
        res.set_header("X-Final", "yes");
        res.set_content("final", "text/plain");
        return;
      }
      // Marks the answers in between, so a test can tell whether headers from a redirect leak into
      // the final set.
      res.set_header("X-Hop", std::to_string(n));
      res.set_redirect("/hop/" + std::to_string(n - 1));
    });
    // The server starts after every route is in place, so no request can arrive before its handler
    // exists.
    ASSERT_TRUE(m_http.Start());
  }

  void TearDown() override {
    // Set before the server is stopped, so that a handler still waiting in /stall can return and
    // not hold up the shutdown.
    m_release = true;
    m_http.Stop();
    kxtest::EngineTest::TearDown();
  }

  std::string Url(const std::string& path) const { return m_http.Url(path); }

  kxtest::HttpTestServer m_http;
  // Atomic because the test's thread writes it while a server thread reads it.
  std::atomic<bool> m_release{false};
};

TEST_F(WebRequestScriptedTest, ADroppedConnectionIsANetworkErrorWithAStableText) {
  std::string first;
  // The second attempt repeats the failure to show that the text is the same each time.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto request = WebRequest::Get(Url("/drop"));
    ASSERT_TRUE(RunToEnd(*request));
    EXPECT_TRUE(request->IsNetworkError());
    EXPECT_FALSE(request->Error().empty());
    EXPECT_EQ(request->Error().find(std::to_string(m_http.Port())), std::string::npos);  // no address or port in it
    // An upper bound only: the connection may end before all of the 1000 bytes sent have been
    // handed over.
    EXPECT_LE(request->DownloadedBytes(), 1000u);
    if (attempt == 0) first = request->Error();
    else EXPECT_EQ(request->Error(), first);
  }
}

TEST_F(WebRequestScriptedTest, NoServerIsANetworkErrorWithCodeZero) {
  // A port held by a socket that never listens: every connection is refused.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port is still zero here, so the system picks a free one; getsockname then reads back
  // which. The descriptor stays open until the request has ended, so no other program can take the
  // port and answer.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  auto request = WebRequest::Get("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/hello");
  ASSERT_TRUE(RunToEnd(*request));
  EXPECT_TRUE(request->IsNetworkError());
  // No response arrived, so there is no status to report.
  EXPECT_EQ(request->ResponseCode(), 0);
  EXPECT_FALSE(request->Error().empty());
  ::close(fd);
}

TEST_F(WebRequestScriptedTest, AStalledServerTimesOutOnTheEngineClock) {
  auto request = WebRequest::Get(Url("/stall"));
  request->SetTimeout(2);
  request->Send();
  // Real time passes but the engine clock does not: no time-out yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Pumps the transfers directly and not through a frame, which would advance the engine clock
  // along with them.
  WebRequest::Pump();
  EXPECT_FALSE(request->IsDone());
  int frames = 0;
  ASSERT_TRUE(kxtest::FramesUntil([&] {
    ++frames;
    return request->IsDone();
  }));
  // The slack on both sides of 60 allows for where the clock stands at the send and when the
  // condition is first checked.
  EXPECT_GE(frames, 59);  // 2 s at 30 frames per second
  EXPECT_LE(frames, 62);
  EXPECT_EQ(request->GetResult(), WebRequest::Result::ConnectionError);
  EXPECT_EQ(request->Error(), WebRequest::kTimeoutError);
  EXPECT_EQ(WebRequest::ActiveCount(), 0);
}

TEST_F(WebRequestScriptedTest, TheBlockingFormTimesOutToo) {
  auto request = WebRequest::Get(Url("/stall"));
  request->SetTimeout(1);
  // The test runs no frames here, so the blocking call has to notice the time-out by itself.
  EXPECT_FALSE(request->SendBlocking());
  EXPECT_EQ(request->Error(), WebRequest::kTimeoutError);
  EXPECT_TRUE(request->IsNetworkError());
}

TEST_F(WebRequestScriptedTest, ASlowBodyArrivesChunkByChunkInOrder) {
  std::string received;
  int calls = 0;
  auto request = std::make_unique<WebRequest>(Url("/slow"), "GET");
  request->SetDownloadHandler(std::make_shared<DownloadHandlerScript>([&](const std::uint8_t* data, std::size_t n) {
    ++calls;
    received.append(reinterpret_cast<const char*>(data), n);
    // True asks for more data; false, as in the next test, ends the transfer.
    return true;
  }));
  ASSERT_TRUE(RunToEnd(*request));
  EXPECT_EQ(request->GetResult(), WebRequest::Result::Success);
  std::string expected;
  for (int i = 0; i < kChunks; ++i) expected.append(kChunkSize, static_cast<char>('a' + i));
  // Compared inside EXPECT_TRUE so that a failure prints a byte count and not two strings of 32768
  // characters.
  EXPECT_TRUE(received == expected) << received.size() << " bytes";
  // Not 8, because the transport may join or split chunks on the way; two calls are enough to show
  // that data is passed on before the body is complete.
  EXPECT_GE(calls, 2);
  EXPECT_EQ(request->DownloadedBytes(), expected.size());
}

TEST_F(WebRequestScriptedTest, AHandlerThatRefusesEndsTheRequestAsFailed) {
  int calls = 0;
  auto request = std::make_unique<WebRequest>(Url("/slow"), "GET");
  request->SetDownloadHandler(std::make_shared<DownloadHandlerScript>([&](const std::uint8_t*, std::size_t) {
    ++calls;
    return false;
  }));
  ASSERT_TRUE(RunToEnd(*request));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(request->GetResult(), WebRequest::Result::DataProcessingError);
  EXPECT_EQ(request->Error(), WebRequest::kRefusedError);
  // Refused bytes do not count as downloaded, even though the handler was shown them.
  EXPECT_EQ(request->DownloadedBytes(), 0u);
  EXPECT_EQ(WebRequest::ActiveCount(), 0);
}

TEST_F(WebRequestScriptedTest, ABoundedBufferFailsALongerBody) {
  auto request = std::make_unique<WebRequest>(Url("/slow"), "GET");
  // Room for two of the eight chunks. The request must fail once the body outgrows it, and the
  // buffer must not have grown past the limit.
  request->SetDownloadHandler(std::make_shared<engine::DownloadHandlerBuffer>(kChunkSize * 2));
  ASSERT_TRUE(RunToEnd(*request));
  EXPECT_EQ(request->GetResult(), WebRequest::Result::DataProcessingError);
  EXPECT_LE(BufferOf(*request).size(), kChunkSize * 2);
}

TEST_F(WebRequestScriptedTest, AHandlerMayReleaseOrAbortItsOwnRequest) {
  // Released from inside the chunk callback: dropped once libcurl has returned, nothing completes.
  std::unique_ptr<WebRequest> released = std::make_unique<WebRequest>(Url("/slow"), "GET");
  int releasedCalls = 0;
  released->SetDownloadHandler(std::make_shared<DownloadHandlerScript>([&](const std::uint8_t*, std::size_t) {
    ++releasedCalls;
    // Destroys the request while its own callback is still on the stack. The handler's captures
    // are out of reach from here on, so the lambda just returns.
    released.reset();
    return true;
  }));
  released->Send();
  // Aborted from inside: ends as aborted at the pump that ran the callback.
  auto aborted = std::make_unique<WebRequest>(Url("/slow"), "GET");
  int abortedCalls = 0;
  aborted->SetDownloadHandler(std::make_shared<DownloadHandlerScript>([&](const std::uint8_t*, std::size_t) {
    ++abortedCalls;
    // The abort decides the outcome even though the callback goes on to return true.
    aborted->Abort();
    return true;
  }));
  aborted->Send();
  // Waits on the shared count, since the released request no longer exists to be asked whether it
  // is done.
  ASSERT_TRUE(kxtest::FramesUntil([&] { return WebRequest::ActiveCount() == 0; }));
  EXPECT_EQ(released, nullptr);
  EXPECT_EQ(releasedCalls, 1);
  EXPECT_EQ(abortedCalls, 1);
  EXPECT_TRUE(aborted->IsDone());
  EXPECT_EQ(aborted->Error(), WebRequest::kAbortedError);
  EXPECT_TRUE(aborted->IsNetworkError());
}

TEST_F(WebRequestScriptedTest, ReleaseAndAbortFromOutsideEndAtOnce) {
  auto aborted = WebRequest::Get(Url("/stall"));
  int completions = 0;
  aborted->AddCompletedCallback([&](engine::AsyncOperation&) { ++completions; });
  aborted->Send();
  // Gives the transfer a frame to get under way, so the abort meets a running request and not one
  // that was just sent.
  kxtest::Frame();
  aborted->Abort();
  // No frame runs between the abort and this check: completion, callback included, happens inside
  // Abort.
  EXPECT_TRUE(aborted->IsDone());
  EXPECT_EQ(aborted->Error(), WebRequest::kAbortedError);
  aborted->Abort();  // once done, nothing more
  EXPECT_EQ(completions, 1);

  auto released = WebRequest::Get(Url("/stall"));
  released->Send();
  kxtest::Frame();
  released.reset();
  // Outside a callback, release takes effect at once. The frame after it pumps again, to show that
  // nothing still refers to the destroyed request.
  EXPECT_EQ(WebRequest::ActiveCount(), 0);
  kxtest::Frame();
}

TEST_F(WebRequestScriptedTest, RedirectsAreFollowedUpToTheLimitKeepingOnlyTheFinalHeaders) {
  auto followed = WebRequest::Get(Url("/hop/3"));
  ASSERT_TRUE(RunToEnd(*followed));
  EXPECT_EQ(followed->GetResult(), WebRequest::Result::Success);
  EXPECT_EQ(followed->ResponseCode(), 200);
  EXPECT_EQ(followed->GetResponseHeader("X-Final"), "yes");
  EXPECT_EQ(followed->GetResponseHeader("X-Hop"), std::nullopt);
  // Each redirect carried a Location and an X-Hop; both are gone because a new response replaces
  // the headers of the one before.
  EXPECT_EQ(followed->GetResponseHeader("Location"), std::nullopt);
  EXPECT_EQ(static_cast<engine::DownloadHandlerBuffer*>(followed->GetDownloadHandler())->Text(), "final");

  struct Case {
    int limit;
    int hops;
    bool ok;
  };
  // The limit counts redirects, not requests: 3 allows /hop/3, which takes four requests, while 2
  // stops at the third redirect. A limit of 0 refuses any redirect but leaves a direct answer
  // alone.
  for (const Case c : {Case{3, 3, true}, Case{2, 3, false}, Case{0, 1, false}, Case{0, 0, true}}) {
    SCOPED_TRACE(testing::Message() << "limit " << c.limit << " hops " << c.hops);
    auto request = WebRequest::Get(Url("/hop/" + std::to_string(c.hops)));
    request->SetRedirectLimit(c.limit);
    ASSERT_TRUE(RunToEnd(*request));
    EXPECT_EQ(request->GetResult() == WebRequest::Result::Success, c.ok) << request->Error();
    if (!c.ok) {
      // Running out of redirects is reported as a network error, although the server did answer.
      EXPECT_TRUE(request->IsNetworkError());
    }
  }
}

}  // namespace
