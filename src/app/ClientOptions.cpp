#include "app/ClientOptions.h"

#include <charconv>
#include <stdexcept>

namespace kxapp {
namespace {

long ParseCount(const std::string& flag, const std::string& text, long min) {
  long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min) {
    throw std::invalid_argument(flag + " expects a whole number of at least " + std::to_string(min) + ", got '" +
                                text + "'");
  }
  return value;
}

}  // namespace

ClientOptions ParseClientOptions(const std::vector<std::string>& args) {
  ClientOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw std::invalid_argument(arg + " expects a value");
      return args[++i];
    };
    if (arg == "--frames") {
      options.frames = ParseCount(arg, value(), 0);
    } else if (arg == "--fps") {
      options.frameRate = static_cast<int>(ParseCount(arg, value(), 1));
    } else if (arg == "--fast") {
      options.fast = true;
    } else if (arg == "--root") {
      options.root = value();
      if (options.root.empty()) throw std::invalid_argument("--root expects a folder");
    } else if (arg == "--content") {
      options.content = value();
      if (options.content->empty()) throw std::invalid_argument("--content expects a package file");
    } else if (arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else {
      throw std::invalid_argument("unknown argument '" + arg + "'");
    }
  }
  return options;
}

const char* ClientUsage() {
  return "usage: kxclient [--frames N] [--fast] [--fps N] [--root DIR] [--content FILE] [--quiet]\n"
         "  --frames N  stop after N frames (default: run until a quit request)\n"
         "  --fast      run frames back to back; the engine clock still advances 1/fps s per frame\n"
         "  --fps N     frame rate (default 30)\n"
         "  --root DIR  application data root (default ./kxrt-data)\n"
         "  --content FILE  the base content package (main.zip) to mount; its tables load at start\n"
         "  --quiet     no status line each second\n";
}

}  // namespace kxapp
