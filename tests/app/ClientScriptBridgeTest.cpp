// What kxclient hands the scripts and what they hand back: the settings table, the steps, the
// outcome (first report wins, a code that is not a whole number is a failure), and functions that
// outlive their bridge doing nothing.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/ClientScriptBridge.h"
#include "script/binding/LuaEnv.h"
#include "support/TestSupport.h"

namespace {

using kxapp::ClientScriptBridge;

// Gives each test a fresh Lua environment with one bridge installed, which provides the
// ClientSettings and Client globals the scripts below use.
class ClientScriptBridgeTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    env = std::make_unique<kx::lua::LuaEnv>();
    bridge = std::make_unique<ClientScriptBridge>(kxapp::ServerAddress{"::1", 40123}, "astra", "pw-secret");
    bridge->Install(*env);
  }
  // Evaluates one Lua expression and returns its first result as text; at(0) throws if the
  // expression gave no result.
  std::string Text(const char* expression) {
    return env->DoString(std::string("return ") + expression).at(0).ToString();
  }

  // Members are destroyed in reverse order, so the bridge goes before the environment it was
  // installed in.
  std::unique_ptr<kx::lua::LuaEnv> env;
  std::unique_ptr<ClientScriptBridge> bridge;
};

TEST_F(ClientScriptBridgeTest, TheSettingsTableCarriesTheServerAndTheAccount) {
  // The full address brackets the IPv6 host so that the port stays distinct; the separate host
  // field below has no brackets.
  EXPECT_EQ(Text("ClientSettings.server"), "[::1]:40123");
  EXPECT_EQ(Text("ClientSettings.host"), "::1");
  // math.type tells Lua's integers from its floats, so a port passed as 40123.0 would fail here.
  EXPECT_EQ(Text("math.type(ClientSettings.port) .. ' ' .. ClientSettings.port"), "integer 40123");
  EXPECT_EQ(Text("ClientSettings.account"), "astra");
  EXPECT_EQ(Text("ClientSettings.password"), "pw-secret");
}

TEST_F(ClientScriptBridgeTest, StepsAndTheFirstOutcomeReachTheBridge) {
  EXPECT_EQ(bridge->Step(), "");
  const auto before = bridge->StepTime();
  env->DoString("Client.Step('log in')");
  EXPECT_EQ(bridge->Step(), "log in");
  // Not strictly greater: the clock may show the same time for two readings this close.
  EXPECT_GE(bridge->StepTime(), before);
  EXPECT_FALSE(bridge->Outcome().has_value());

  // Both calls run in one chunk. The second must change neither field, so code 3 stays paired with
  // "refused".
  env->DoString("Client.Finish(3, 'refused')  Client.Finish(0, 'too late')");
  ASSERT_TRUE(bridge->Outcome().has_value());
  EXPECT_EQ(bridge->Outcome()->code, 3);
  EXPECT_EQ(bridge->Outcome()->reason, "refused");
}

TEST_F(ClientScriptBridgeTest, AFinishWithoutAWholeNumberCodeIsAFailure) {
  // 0.5 has no whole-number form, so the expected reason is the fixed message and not the script's
  // "half". A missing reason is expected as empty text, not as a failure.
  const struct {
    const char* call;
    int code;
    const char* reason;
  } cases[] = {
      {"Client.Finish()", 1, "Client.Finish called without a whole-number code"},
      {"Client.Finish('0', 'text code')", 0, "text code"},  // Lua's own conversion of a numeric text
      {"Client.Finish(0.5, 'half')", 1, "Client.Finish called without a whole-number code"},
      {"Client.Finish(0)", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    bridge = std::make_unique<ClientScriptBridge>(kxapp::ServerAddress{"127.0.0.1", 1}, "demo", "");
    env->DoString(c.call);
    ASSERT_TRUE(bridge->Outcome().has_value());
    EXPECT_EQ(bridge->Outcome()->code, c.code);
    EXPECT_EQ(bridge->Outcome()->reason, c.reason);
  }
}

TEST_F(ClientScriptBridgeTest, FunctionsThatOutliveTheirBridgeDoNothing) {
  // The Lua environment still holds the Client functions after this, so they must notice that the
  // bridge is gone before touching it.
  bridge.reset();
  EXPECT_NO_THROW(env->DoString("Client.Step('late')  Client.Finish(0, 'late')"));
}

}  // namespace
