#pragma once
// What the end-to-end tests share: a fresh engine and log capture, a folder of the test's own (the
// client's data root and whatever else the test writes), the delivery network on nginx, kxclient's
// options as scripts/demo gives them, one start of the client against a kxserver of its own, the
// restart a new process would make, and the filters that tell the client's frames apart.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DeliveryNetwork.h"
#include "app/ClientApp.h"
#include "app/ClientOptions.h"
#include "core/SingletonRegistry.h"
#include "engine/core/Engine.h"
#include "kxserver/KxServer.h"
#include "protocol/ProtocolMessages.h"
#include "support/TestSupport.h"

namespace kxtest {

// The client clock's custom command: its periodic queries run on a timer of their own, beside the road.
inline constexpr int kClockQuery = 4;

// The client custom message of a frame, or null.
inline std::shared_ptr<const KXEngineProtocol::ClientCustomMsg> Custom(const kxserver::ReceivedFrame& frame) {
  return frame.opcode == 6 ? std::dynamic_pointer_cast<const KXEngineProtocol::ClientCustomMsg>(frame.message)
                           : nullptr;
}

inline bool IsClockQuery(const kxserver::ReceivedFrame& frame) {
  const auto custom = Custom(frame);
  return custom && custom->customargs().args_size() > 0 && custom->customargs().args(0).intval() == kClockQuery;
}

// One start of the client and what the server saw of it.
struct ClientRun {
  int code = -1;       // the exit code
  std::string reason;  // the outcome's reason ("" without one)
  std::vector<kxserver::ReceivedFrame> frames;  // every client frame, in order of arrival
  std::optional<kxserver::SessionResult> session;  // how the server's session ended; none without one
};

class E2eTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(std::filesystem::is_regular_file(KX_DEMO_CONTENT_ZIP)) << KX_DEMO_CONTENT_ZIP;
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
  }
  void TearDown() override {
    std::filesystem::remove_all(work);
    EngineTest::TearDown();
  }

  // The build's delivery tree on the test's nginx: the client configuration with its delivery
  // nodes, the patch list, the main package and the patch, the server list. Without it the
  // configuration names no delivery nodes and the launch skips the update.
  void PublishContent() {
    std::filesystem::copy(KX_DEMO_DELIVERY_DIR, delivery.Nginx().Root(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  }

  // kxclient's options as scripts/demo gives them (the demo content, the data root, the game
  // server, the delivery network, quiet), fast, and with a stall guard the tests' limits allow.
  kxapp::ClientOptions Options(std::uint16_t port) const {
    kxapp::ClientOptions options;
    options.fast = true;
    options.quiet = true;
    options.root = DataRoot().string();
    options.content = KX_DEMO_CONTENT_ZIP;
    options.server = kxapp::ServerAddress{"127.0.0.1", port};
    options.delivery = delivery.Address();
    options.stallSeconds = 20;
    return options;
  }

  // One start against a new kxserver that plays the demo scenario for one connection, as
  // scripts/demo starts it; edit changes the options first.
  ClientRun Play(const std::function<void(kxapp::ClientOptions&)>& edit = {}) {
    ClientRun run;
    kxserver::ServerOptions serverOptions;
    serverOptions.once = true;
    kxserver::KxServer server(kxserver::Scenario::Load(KX_DEMO_SCENARIO), serverOptions);
    kxapp::ClientOptions options = Options(server.Port());
    if (edit) edit(options);
    {
      kxapp::ClientApp app(options);
      run.code = app.Run();
      if (app.Outcome()) run.reason = app.Outcome()->reason;
    }
    run.frames = server.ReceivedFrames();
    // A client that spoke to the server has closed its connection by now, so its session ends soon.
    if (!run.frames.empty()) run.session = server.WaitForSessionEnd(kWaitLimit);
    server.Stop();
    if (!run.session && !server.Results().empty()) run.session = server.Results().back();
    return run;
  }

  // The next start: a fresh engine, as a new process would have.
  void Restart() {
    engine::Engine::Reset();
    kx::SingletonRegistry::ResetAllForTests();
    log.Clear();
  }

  std::filesystem::path DataRoot() const { return work / "data"; }

  const std::filesystem::path work = std::filesystem::temp_directory_path() / ("kxrt-e2e-" + std::to_string(::getpid()));
  DeliveryNetwork delivery;
};

}  // namespace kxtest
