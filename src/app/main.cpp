// kxclient: the kxrt client. Boots the engine and the system and runs frames.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/ClientOptions.h"
#include "engine/Log.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  kxapp::ClientOptions options;
  try {
    options = kxapp::ParseClientOptions(args);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "kxclient: %s\n%s", e.what(), kxapp::ClientUsage());
    return 2;
  }
  if (options.help) {
    std::fputs(kxapp::ClientUsage(), stdout);
    return 0;
  }
  engine::Log::Info("kxclient: starting");
  engine::Log::Info("kxclient: stopped");
  return 0;
}
