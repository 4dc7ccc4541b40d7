#pragma once
// kxclient's command line. Only the app reads the command line or the environment: the system
// itself gets everything through its settings.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kxapp {

// A game server's address as given on the command line: "HOST:PORT" ("[::1]:PORT" for an IPv6 host).
struct ServerAddress {
  std::string host;
  int port = 0;
  std::string ToString() const;
};

// The largest accepted values: a frame each millisecond is the fastest the loop paces, and the
// stall guard is compared in the steady clock's nanoseconds, where a week is far from overflowing.
inline constexpr long kMaxFrameRate = 1000;
inline constexpr long kMaxStallSeconds = 7 * 24 * 3600;

struct ClientOptions {
  int frameRate = 30;                  // frames per second, and 1/frameRate s of engine time per frame
  std::optional<long> frames;          // stop after this many frames
  bool fast = false;                   // a frame each millisecond, the engine clock still steps 1/frameRate
  std::string root = "kxrt-data";      // the application's data root (data, persistent, cache)
  std::optional<std::string> content;  // the base content package (main.zip); none: no content
  bool quiet = false;                  // no per-second status lines
  bool help = false;
  // The session: with a server the content's scripts play the road against it (content required).
  std::optional<ServerAddress> server;
  std::string account = "demo";
  // The first line of this file is the password; none: an empty password. Never logged.
  std::optional<std::string> passwordFile;
  // Wall-clock seconds the scripts may go without reaching a new step before the run ends.
  long stallSeconds = 30;
  // The launch: a delivery network on this machine that takes the place of the configured
  // configuration domains and delivery nodes (127.0.0.1 only; shipped configurations keep theirs).
  std::optional<ServerAddress> delivery;
  // The launcher's dialogs answered by button, by dialog name; a dialog not named here is answered
  // with its first button.
  std::map<std::string, std::string> answers;
};

// Throws std::invalid_argument with a message naming the bad argument.
ClientOptions ParseClientOptions(const std::vector<std::string>& args);
// "HOST:PORT" with a port of 1 to 65535; std::invalid_argument otherwise.
ServerAddress ParseServerAddress(const std::string& text);
// The first line of the file, without its line end; std::invalid_argument naming the file when it
// cannot be read (the contents are never part of a message).
std::string ReadPasswordFile(const std::string& path);

const char* ClientUsage();

}  // namespace kxapp
