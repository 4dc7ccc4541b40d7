// The HTTP layer against a real nginx on loopback.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/TaskScheduler.h"
#include "engine/http/WebRequest.h"
#include "http/HttpTestSupport.h"
#include "support/NginxServer.h"

namespace {

using engine::WebRequest;
using kxtest::BufferOf;
using kxtest::RunToEnd;
using ::testing::HasSubstr;

// One nginx serves the whole suite, started before the first test and deleted after the last. Its
// access log is therefore shared, and tests look at the last entry, which belongs to the request
// they have just finished.
class WebRequestNginxTest : public kxtest::EngineTest {
 protected:
  static void SetUpTestSuite() {
    kxtest::NginxServer::Options options;
    // A 404 with a body of its own, so the test can tell the body reached the handler.
    options.server = "error_page 404 /missing.txt;\nlocation = /missing.txt { internal; }\n";
    server = new kxtest::NginxServer(options);
    // The pattern shifts by one or two every 256 bytes, so a slice taken at a wrong offset does
    // not match by chance: byte 100 is 44, while byte 356 is 45.
    server->WriteFile("data.bin", kxtest::PatternBytes(kSize));
    server->WriteFile("missing.txt", "no such file here\n");
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  // The range tests spell this size out in their header strings, so a change here must be carried
  // over to them.
  static constexpr std::size_t kSize = 100000;
  static kxtest::NginxServer* server;
};

kxtest::NginxServer* WebRequestNginxTest::server = nullptr;

TEST_F(WebRequestNginxTest, GetKeepsTheWholeBodyAndTheFinalHeaders) {
  auto request = WebRequest::Get(server->Url("/data.bin"));
  // An assert and not an expect, since the checks below have a meaning only for a request that has
  // ended.
  ASSERT_TRUE(RunToEnd(*request));
  EXPECT_EQ(request->GetResult(), WebRequest::Result::Success);
  EXPECT_EQ(request->Error(), "");
  EXPECT_EQ(request->ResponseCode(), 200);
  EXPECT_EQ(BufferOf(*request), kxtest::PatternBytes(kSize));
  EXPECT_EQ(request->DownloadedBytes(), kSize);
  EXPECT_FLOAT_EQ(request->DownloadProgress(), 1.0f);
  // Asked for in lower case on purpose: header names match without regard to case.
  EXPECT_EQ(request->GetResponseHeader("content-length"), std::to_string(kSize));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // accepts a version after the name.
  EXPECT_EQ(request->GetResponseHeader("Server").value_or("").rfind("nginx", 0), 0u);
  // A header that was not received gives no value at all, which differs from one received empty.
  EXPECT_EQ(request->GetResponseHeader("X-Not-Sent"), std::nullopt);
  EXPECT_EQ(WebRequest::ActiveCount(), 0);
}

TEST_F(WebRequestNginxTest, HeadGivesTheLengthWithoutABody) {
  auto request = WebRequest::Head(server->Url("/data.bin"));
  ASSERT_TRUE(RunToEnd(*request));
  EXPECT_EQ(request->GetResult(), WebRequest::Result::Success);
  EXPECT_EQ(request->ResponseCode(), 200);
  // A HEAD answer announces the length a GET would deliver, so the header holds the full size
  // while the count of downloaded bytes stays at zero.
  EXPECT_EQ(request->GetResponseHeader("Content-Length"), std::to_string(kSize));
  EXPECT_EQ(request->DownloadedBytes(), 0u);
  EXPECT_THAT(server->AccessLog().back(), HasSubstr("HEAD /data.bin 200|"));
}

TEST_F(WebRequestNginxTest, RangesAnswer206WithTheirContentRange) {
  struct Case {
    const char* range;
    std::size_t first;
    std::size_t count;
    std::string contentRange;
  };
  // Both ends of a byte range are inclusive, so 100-199 is 100 bytes and 0-0 is one. An open end
  // runs to the last byte: from 99990 to 99999 is 10.
  const Case cases[] = {
      {"bytes=100-199", 100, 100, "bytes 100-199/100000"},
      {"bytes=99990-", 99990, 10, "bytes 99990-99999/100000"},
      {"bytes=0-0", 0, 1, "bytes 0-0/100000"},
  };
  const auto all = kxtest::PatternBytes(kSize);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    auto request = WebRequest::Get(server->Url("/data.bin"));
    request->SetRequestHeader("Range", c.range);
    ASSERT_TRUE(RunToEnd(*request));
    EXPECT_EQ(request->GetResult(), WebRequest::Result::Success);
    EXPECT_EQ(request->ResponseCode(), 206);
    EXPECT_EQ(request->GetResponseHeader("Content-Range"), c.contentRange);
    EXPECT_EQ(BufferOf(*request), std::vector<std::uint8_t>(all.begin() + c.first, all.begin() + c.first + c.count));
  }
}

TEST_F(WebRequestNginxTest, UnsatisfiableRangeIsAnHttpError) {
  auto request = WebRequest::Get(server->Url("/data.bin"));
  // The first byte asked for lies past the end of the 100000-byte file, so no part of the range
  // can be served.
  request->SetRequestHeader("Range", "bytes=200000-");
  ASSERT_TRUE(RunToEnd(*request));
  EXPECT_TRUE(request->IsHttpError());
  EXPECT_EQ(request->ResponseCode(), 416);
  EXPECT_EQ(request->Error(), "HTTP/1.1 416 Range Not Satisfiable");
}

TEST_F(WebRequestNginxTest, NotFoundIsAnHttpErrorThatStillHasItsBody) {
  auto request = WebRequest::Get(server->Url("/nothing/here.bin"));
  ASSERT_TRUE(RunToEnd(*request));
  EXPECT_EQ(request->GetResult(), WebRequest::Result::ProtocolError);
  EXPECT_TRUE(request->IsHttpError());
  EXPECT_FALSE(request->IsNetworkError());
  EXPECT_EQ(request->ResponseCode(), 404);
  EXPECT_EQ(request->Error(), "HTTP/1.1 404 Not Found");
  // An error status does not keep the body from the download handler; this text comes from the
  // page set up for 404 in SetUpTestSuite.
  EXPECT_EQ(static_cast<engine::DownloadHandlerBuffer*>(request->GetDownloadHandler())->Text(), "no such file here\n");
}

TEST_F(WebRequestNginxTest, HeadersReachTheServerAsSentAnEmptyValueIncluded) {
  auto request = WebRequest::Get(server->Url("/data.bin"));
  // libcurl reads a header line with nothing after the colon as an order to leave that header out,
  // so an empty value has to be handed to it in another form to reach the server.
  request->SetRequestHeader("Accept-Encoding", "");
  request->SetRequestHeader("X-Kx-Probe", "first");
  request->SetRequestHeader("x-kx-probe", "second");  // the same name: replaced, not repeated
  ASSERT_TRUE(RunToEnd(*request));
  ASSERT_EQ(request->GetResult(), WebRequest::Result::Success);
  const std::string line = server->AccessLog().back();
  EXPECT_THAT(line, HasSubstr("GET /data.bin 200|"));
  // nginx writes control bytes in its log as a backslash, x and two hex digits, hence the doubled
  // backslashes. The line breaks on both sides pin the match to one whole header line with nothing
  // after the colon.
  EXPECT_THAT(line, HasSubstr("\\x0D\\x0AAccept-Encoding:\\x0D\\x0A"));
  // The replacement takes the second value but keeps the spelling of the name from the first call.
  EXPECT_THAT(line, HasSubstr("\\x0D\\x0AX-Kx-Probe: second\\x0D\\x0A"));
  EXPECT_THAT(line, ::testing::Not(HasSubstr("first")));
}

TEST_F(WebRequestNginxTest, HeadersWithLineBreaksOrBadNamesAreRefused) {
  auto request = WebRequest::Get(server->Url("/data.bin"));
  // Sent as it stands, this value would end its own line and start a second header.
  EXPECT_THROW(request->SetRequestHeader("X-A", "1\r\nX-Injected: 1"), engine::ArgumentException);
  EXPECT_THROW(request->SetRequestHeader("X-A\nB", "1"), engine::ArgumentException);
  EXPECT_THROW(request->SetRequestHeader("X-A:", "1"), engine::ArgumentException);
  EXPECT_THROW(request->SetRequestHeader("", "1"), engine::ArgumentException);
  // The refused calls must leave the request usable, so it is sent now and has to finish.
  ASSERT_TRUE(RunToEnd(*request));
  EXPECT_THAT(server->AccessLog().back(), ::testing::Not(HasSubstr("Injected")));
  // Headers are fixed once the request has been sent, and a request can be sent just once.
  EXPECT_THROW(request->SetRequestHeader("X-Late", "1"), engine::InvalidOperationException);
  EXPECT_THROW(request->Send(), engine::InvalidOperationException);
}

TEST_F(WebRequestNginxTest, ATaskAwaitsARequest) {
  auto request = WebRequest::Get(server->Url("/data.bin"));
  long seen = -1;
  std::size_t bytes = 0;
  // The pointers are parameters and not captures: a coroutine copies its parameters into its own
  // frame, while captures stay in the lambda object and would tie the coroutine to that object's
  // lifetime.
  auto task = [](WebRequest* r, long* code, std::size_t* n) -> engine::Task {
    co_await r->Send();
    *code = r->ResponseCode();
    *n = BufferOf(*r).size();
  };
  engine::Coroutine c = engine::TaskScheduler::Start(nullptr, task(request.get(), &seen, &bytes));
  ASSERT_TRUE(kxtest::FramesUntil([&] { return c.IsFinished(); }));
  // Still -1 if the coroutine never got past its await, which a code of 0 from a failed connection
  // could not be mistaken for.
  EXPECT_EQ(seen, 200);
  EXPECT_EQ(bytes, kSize);
}

TEST_F(WebRequestNginxTest, TheBlockingFormEndsBeforeItReturns) {
  auto request = WebRequest::Get(server->Url("/data.bin"));
  bool completed = false;
  request->AddCompletedCallback([&](engine::AsyncOperation&) { completed = true; });
  EXPECT_TRUE(request->SendBlocking());
  EXPECT_TRUE(request->IsDone());
  // The callback has already run when the blocking call returns, with no frame run by the test.
  EXPECT_TRUE(completed);
  EXPECT_EQ(BufferOf(*request), kxtest::PatternBytes(kSize));

  auto missing = WebRequest::Get(server->Url("/nope"));
  // False means the request did not succeed, not that nothing came back: the status code can still
  // be read.
  EXPECT_FALSE(missing->SendBlocking());
  EXPECT_EQ(missing->ResponseCode(), 404);
  EXPECT_EQ(WebRequest::ActiveCount(), 0);
}

TEST_F(WebRequestNginxTest, ManyRequestsAtOnceEachGetTheirOwnAnswer) {
  std::vector<std::unique_ptr<WebRequest>> requests;
  for (int i = 0; i < 8; ++i) {
    requests.push_back(WebRequest::Get(server->Url("/data.bin")));
    // Each request asks for its own ten bytes, so an answer delivered to the wrong request shows
    // up; the fourth, with i = 3, gets 3000-3009.
    requests.back()->SetRequestHeader("Range", "bytes=" + std::to_string(i * 1000) + "-" + std::to_string(i * 1000 + 9));
    requests.back()->Send();
  }
  // A request counts as active from Send itself, before any frame has run.
  EXPECT_EQ(WebRequest::ActiveCount(), 8);
  ASSERT_TRUE(kxtest::FramesUntil([&] { return WebRequest::ActiveCount() == 0; }));
  const auto all = kxtest::PatternBytes(kSize);
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(requests[i]->IsDone());
    EXPECT_EQ(BufferOf(*requests[i]), std::vector<std::uint8_t>(all.begin() + i * 1000, all.begin() + i * 1000 + 10));
  }
}

}  // namespace
