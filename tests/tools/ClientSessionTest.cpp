// The client's session layer (socket, frame codec, network manager, custom messages) against the
// scripted server on 127.0.0.1: the login road, frames cut and joined every way, compressed bodies,
// frames nobody parses and frames that lie.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/GameEventManager.h"
#include "core/Value.h"
#include "kxserver/KxServer.h"
#include "net/NetworkManager.h"
#include "protocol/ProtocolMessages.h"
#include "replica/VarListUtil.h"
#include "support/TestSupport.h"

namespace {

namespace pb = KXEngineProtocol;
using kx::CLIENT_CUSTOM_MESSAGE_ENUM;
using kx::CustomMessageImplicitCallbackEx;
using kx::GameEventArgs;
using kx::GameEventCallback;
using kx::GameEventManager;
using kx::GameEventTypes;
using kx::NetworkManager;
using kx::Value;
using kxtest::FramesUntil;

struct Events {
  int connected = 0;
  int lost = 0;
  void On(GameEventTypes type, const GameEventArgs&) {
    if (type == GameEventTypes::ConnectedToServer) ++connected;
    if (type == GameEventTypes::DisconnectedFromServer) ++lost;
  }
};

class ClientSessionTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_NE(GameEventManager::Instance(), nullptr);
    GameEventManager::RegisterEvent(GameEventTypes::ConnectedToServer, GameEventCallback(&events, &Events::On));
    GameEventManager::RegisterEvent(GameEventTypes::DisconnectedFromServer, GameEventCallback(&events, &Events::On));
    ASSERT_NE(NetworkManager::Instance(), nullptr);
  }

  // Every custom message of the id, its arguments behind the command id boxed.
  void Collect(int id) {
    NetworkManager::RegisterServerCustom(
        id, CustomMessageImplicitCallbackEx::FromShared(std::make_shared<std::function<void(int, const pb::ServerCustomMsg&)>>(
                [this](int, const pb::ServerCustomMsg& msg) {
                  std::vector<Value> args;
                  for (int i = 1; i < msg.customargs().args_size(); ++i) {
                    args.push_back(kx::VarListUtil::ToObject(msg.customargs().args(i)));
                  }
                  received.push_back(std::move(args));
                })));
  }

  void ConnectTo(const kxserver::KxServer& server) {
    const int before = events.connected;
    NetworkManager::Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(FramesUntil([&] { return events.connected > before; }));
  }

  // The first argument of every message received, in order.
  std::vector<std::int32_t> FirstArguments() const {
    std::vector<std::int32_t> out;
    for (const auto& args : received) out.push_back(args.empty() ? -1 : static_cast<std::int32_t>(args[0].ToDouble()));
    return out;
  }

  Events events;
  std::vector<std::vector<Value>> received;
};

TEST_F(ClientSessionTest, LogsInChoosesARoleAndExchangesCustomMessages) {
  kxserver::KxServer server(R"(timeout 10
login account=demo roles=10001:Astra token=tok-1
role choose guid=10001
custom 2001 byte:1 word:2 dword:3 qword:4000000000 float:1.5 double:2.25 string:"welcome" object:10001
expect-custom 1001 string:"hi" dword:7
close
)");
  Collect(2001);
  ConnectTo(server);
  NetworkManager::SendDefaultLoginRequest("demo", "pw-secret");
  ASSERT_TRUE(FramesUntil([] { return NetworkManager::LoginString() == std::optional<std::string>("tok-1"); }));
  NetworkManager::ChooseRole(10001);
  ASSERT_TRUE(FramesUntil([&] { return received.size() == 1; }));
  const std::vector<Value> expected{Value(std::uint8_t{1}), Value(std::int16_t{2}), Value(std::int32_t{3}),
                                    Value(std::int64_t{4000000000}), Value(1.5f), Value(2.25),
                                    Value("welcome"), Value(std::int64_t{10001})};
  ASSERT_EQ(received[0].size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(received[0][i].Kind(), expected[i].Kind()) << i;
    EXPECT_EQ(received[0][i], expected[i]) << i;
  }

  NetworkManager::SendCustom(static_cast<CLIENT_CUSTOM_MESSAGE_ENUM>(1001), {Value("hi"), Value(std::int32_t{7})});
  ASSERT_TRUE(FramesUntil([&] { return events.lost == 1; }));  // the scenario closes once it has it
  const auto result = server.WaitForSessionEnd(std::chrono::seconds(10));
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->completed) << result->message;
  EXPECT_FALSE(NetworkManager::Connected());

  // The password went to the server and nowhere else.
  const auto login = server.WaitForFrame(1, std::chrono::seconds(1));
  ASSERT_TRUE(login.has_value());
  EXPECT_NE(std::string(login->body.begin(), login->body.end()).find("pw-secret"), std::string::npos);
  for (const auto& entry : log.Entries()) EXPECT_EQ(entry.message.find("pw-secret"), std::string::npos) << entry.message;
}

// Frames plain and compressed at both levels, joined in one write and cut one byte at a time, an
// opcode without a parser in between, then a frame whose QuickLZ header lies about its size: every
// good frame arrives in order, the liar ends the connection once, and a new connection starts clean.
TEST_F(ClientSessionTest, EveryCutOfTheStreamDecodesAndALyingHeaderEndsOnlyItsConnection) {
  kxserver::KxServer server(R"(timeout 10
custom 3001 dword:1
custom 3001 dword:2 level=1
custom 3001 dword:3 level=3
group
custom 3001 dword:4
custom 3001 dword:5 level=3
custom 3001 dword:6
end
group
custom 3001 dword:7 level=1
custom 3001 dword:8
end split=each
rawframe 250 01 02 03
custom 3001 dword:9
rawframe 204 45 20 10 00 00
hold
)");
  Collect(3001);
  ConnectTo(server);
  ASSERT_TRUE(FramesUntil([&] { return events.lost == 1; }));
  kxtest::FramesUntil([&] { return received.size() >= 9; });
  EXPECT_EQ(FirstArguments(), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_GE(log.Count(engine::LogType::Error), 1);  // the protocol error is logged

  received.clear();
  ConnectTo(server);  // the next session replays the stream from its start
  ASSERT_TRUE(FramesUntil([&] { return events.lost == 2; }));
  kxtest::FramesUntil([&] { return received.size() >= 9; });
  EXPECT_EQ(FirstArguments(), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(ClientSessionTest, ABadFrameLengthEndsTheConnectionBeforeAnythingIsRead) {
  struct Case {
    const char* name;
    const char* bytes;
  };
  const Case cases[] = {
      {"zero length", "raw 00 00 00 00 7c"},
      {"beyond 16 MiB", "raw 01 00 00 01 7c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    received.clear();
    const int lostBefore = events.lost;
    kxserver::KxServer server(std::string("timeout 10\ncustom 3001 dword:1\n") + c.bytes + "\nhold\n");
    Collect(3001);
    ConnectTo(server);
    ASSERT_TRUE(FramesUntil([&] { return events.lost == lostBefore + 1; }));
    EXPECT_EQ(FirstArguments(), (std::vector<std::int32_t>{1}));
    NetworkManager::ClearServerCustom();
  }
}

}  // namespace
