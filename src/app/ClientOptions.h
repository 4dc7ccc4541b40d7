#pragma once
// kxclient's command line. Only the app reads the command line or the environment: the system
// itself gets everything through its settings.

#include <optional>
#include <string>
#include <vector>

namespace kxapp {

struct ClientOptions {
  int frameRate = 30;                  // frames per second, and 1/frameRate s of engine time per frame
  std::optional<long> frames;          // stop after this many frames
  bool fast = false;                   // frames back to back, the engine clock still steps 1/frameRate
  std::string root = "kxrt-data";      // the application's data root (data, persistent, cache)
  std::optional<std::string> content;  // the base content package (main.zip); none: no content
  bool quiet = false;                  // no per-second status lines
  bool help = false;
};

// Throws std::invalid_argument with a message naming the bad argument.
ClientOptions ParseClientOptions(const std::vector<std::string>& args);

const char* ClientUsage();

}  // namespace kxapp
