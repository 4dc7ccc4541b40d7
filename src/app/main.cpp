// kxclient: the kxrt client. Boots the engine and the system and runs frames; with --server the
// content's scripts play a session against that game server.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/ClientApp.h"
#include "app/ClientOptions.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  kxapp::ClientOptions options;
  try {
    options = kxapp::ParseClientOptions(args);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "kxclient: %s\n%s", e.what(), kxapp::ClientUsage());
    return kxapp::kExitUsage;
  }
  if (options.help) {
    std::fputs(kxapp::ClientUsage(), stdout);
    return 0;
  }
  kxapp::ClientApp app(std::move(options));
  kxapp::ClientApp::InstallStopSignals();
  return app.Run();
}
