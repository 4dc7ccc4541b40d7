/*
 * Turns the command line into a ClientOptions value, and refuses bad input by throwing
 * std::invalid_argument with a message fit to show the user. ParseClientOptions walks the
 * arguments once and hands number and address texts to small parsers that accept a text only as a
 * whole. ReadPasswordFile stands apart: parsing stores just the file's path, and the file is
 * opened only when that function is called. No state is kept between calls.
 */
#include "app/ClientOptions.h"

#include <charconv>
#include <filesystem>
#include <limits>
#include <fstream>
#include <stdexcept>

namespace kxapp {
namespace {

// A whole number in [min, max]; the message names the option and its range, so a value that
// overflows reads as out of range rather than as something else.
long ParseCount(const std::string& flag, const std::string& text, long min, long max) {
  long value = 0;
  // from_chars skips no leading space and takes no plus sign, and it stops at the first character
  // that does not fit. Comparing end with the text's end is therefore what refuses "12x", which
  // would otherwise pass as 12. On overflow ec is set and value stays 0, so ec has to be tested
  // too: 0 may lie within the range.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) {
    throw std::invalid_argument(flag + " expects a whole number from " + std::to_string(min) + " to " +
                                std::to_string(max) + ", got '" + text + "'");
  }
  return value;
}

// The colon is allowed for IPv6 hosts only: ParseServerAddress has already refused a colon outside
// brackets by the time it checks characters.
bool IsHostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == '_' || c == ':';
}

// A name of the launcher scene's objects: letters only, as its dialogs and buttons are named.
bool IsObjectName(const std::string& text) {
  // An empty name has no character for the loop to refuse, so it is turned away here; --answer
  // relies on this when its text has no '=' or nothing after it.
  if (text.empty()) return false;
  for (char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

}  // namespace

std::string ServerAddress::ToString() const {
  // A colon in the host can only mean IPv6, whose brackets were removed in parsing. They are put
  // back so that the text parses again: host "::1" with port 7000 gives "[::1]:7000".
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

ServerAddress ParseServerAddress(const std::string& text) {
  auto bad = [&](const std::string& why) {
    return std::invalid_argument("--server expects HOST:PORT, got '" + text + "': " + why);
  };
  // The last colon is the one before the port, since an IPv6 host has colons of its own:
  // "[::1]:7000" splits into "[::1]" and "7000".
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) throw bad("no port");
  ServerAddress address;
  address.host = text.substr(0, colon);
  // The size test comes first because front() and back() must not be called on an empty string,
  // which is what ":7000" leaves as host. "[]" becomes empty here and is refused below.
  if (address.host.size() >= 2 && address.host.front() == '[' && address.host.back() == ']') {
    address.host = address.host.substr(1, address.host.size() - 2);
  } else if (address.host.find(':') != std::string::npos) {
    throw bad("an IPv6 host goes in brackets");
  }
  if (address.host.empty()) throw bad("no host");
  for (char c : address.host) {
    if (!IsHostCharacter(c)) throw bad("the host holds '" + std::string(1, c) + "'");
  }
  const std::string port = text.substr(colon + 1);
  long value = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  // The range is checked on the long, before the cast to int, so 70000 is refused rather than
  // altered.
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535) {
    throw bad("the port is not 1 to 65535");
  }
  address.port = static_cast<int>(value);
  return address;
}

std::string ReadPasswordFile(const std::string& path) {
  // A folder opens as a stream that reads nothing, which would pass for an empty password.
  std::error_code error;
  // With the error_code overload a missing path gives false instead of a filesystem exception, and
  // the failed open below then reports it.
  if (std::filesystem::is_directory(path, error)) {
    throw std::invalid_argument("--password-file: '" + path + "' is a folder, not a file");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::invalid_argument("--password-file: cannot read '" + path + "'");
  std::string line;
  std::getline(in, line);
  // getline drops only the '\n', and binary mode may leave the '\r' of a Windows line end, which
  // would become part of the password. Other spaces are kept, and an empty file gives an empty
  // password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

ClientOptions ParseClientOptions(const std::vector<std::string>& args) {
  ClientOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Moves i onto the option's value, so the loop's own ++i then steps past it. The next argument
    // is taken whatever it looks like: "--root --fast" sets the root to "--fast". arg stays bound
    // to the option itself, so messages still name it after the move.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw std::invalid_argument(arg + " expects a value");
      return args[++i];
    };
    if (arg == "--frames") {
      options.frames = ParseCount(arg, value(), 0, std::numeric_limits<long>::max());
    } else if (arg == "--fps") {
      // The lower bound of 1 keeps the frame time of 1/frameRate defined, and the upper bound
      // makes the cast to int lossless.
      options.frameRate = static_cast<int>(ParseCount(arg, value(), 1, kMaxFrameRate));
    } else if (arg == "--fast") {
      options.fast = true;
    } else if (arg == "--root") {
      options.root = value();
      if (options.root.empty()) throw std::invalid_argument("--root expects a folder");
    } else if (arg == "--content") {
      options.content = value();
      if (options.content->empty()) throw std::invalid_argument("--content expects a package file");
    } else if (arg == "--server") {
      options.server = ParseServerAddress(value());
    } else if (arg == "--account") {
      options.account = value();
      if (options.account.empty()) throw std::invalid_argument("--account expects a name");
    } else if (arg == "--password-file") {
      options.passwordFile = value();
      if (options.passwordFile->empty()) throw std::invalid_argument("--password-file expects a file");
    } else if (arg == "--stall-seconds") {
      options.stallSeconds = ParseCount(arg, value(), 1, kMaxStallSeconds);
    } else if (arg == "--delivery") {
      const std::string& text = value();
      ServerAddress address;
      try {
        address = ParseServerAddress(text);
      } catch (const std::invalid_argument&) {
        // ParseServerAddress words its errors for --server, so they are replaced by one that names
        // this option.
        throw std::invalid_argument("--delivery expects 127.0.0.1:PORT, got '" + text + "'");
      }
      // The launch trusts what the delivery network serves: only a local one may replace the
      // configured addresses.
      if (address.host != "127.0.0.1") {
        throw std::invalid_argument("--delivery expects 127.0.0.1:PORT, got '" + text + "': only a delivery network on this machine may replace the configured one");
      }
      options.delivery = address;
    } else if (arg == "--answer") {
      const std::string& text = value();
      // Without an '=' the whole text becomes the dialog and the button stays empty, which the
      // name check refuses. A second '=' lands in the button and is refused as a non-letter.
      const std::size_t equals = text.find('=');
      const std::string dialog = text.substr(0, equals);
      const std::string button = equals == std::string::npos ? std::string() : text.substr(equals + 1);
      if (!IsObjectName(dialog) || !IsObjectName(button)) {
        throw std::invalid_argument("--answer expects DIALOG=BUTTON (names of the launcher's objects), got '" + text + "'");
      }
      // A dialog named twice keeps the last button given.
      options.answers[dialog] = button;
    } else if (arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else {
      throw std::invalid_argument("unknown argument '" + arg + "'");
    }
  }
  // Checked after the loop so that --server may come before --content. Help is exempt, but it does
  // not end parsing: a bad argument after --help still throws.
  if (options.server && !options.content && !options.help) {
    throw std::invalid_argument("--server needs --content: the road is played by the content's scripts");
  }
  return options;
}

// The limits, defaults and exit codes in this text are typed by hand, so they must be changed
// along with ClientOptions, its kMax constants (604800 is 7 * 24 * 3600) and ExitCode.
const char* ClientUsage() {
  return "usage: kxclient [--frames N] [--fast] [--fps N] [--root DIR] [--content FILE] [--quiet]\n"
         "                [--server HOST:PORT [--account NAME] [--password-file FILE] [--stall-seconds N]]\n"
         "                [--delivery 127.0.0.1:PORT] [--answer DIALOG=BUTTON ...]\n"
         "  --frames N  stop after N frames (default: run until a quit request)\n"
         "  --fast      run a frame each millisecond; the engine clock still advances 1/fps s per frame\n"
         "  --fps N     frame rate, 1 to 1000 (default 30)\n"
         "  --root DIR  application data root, made when missing and written to (default ./kxrt-data)\n"
         "  --content FILE  the base content package (main.zip) to mount; its tables load at start\n"
         "  --quiet     no status line each second\n"
         "  --server HOST:PORT  play the content's game scripts against this game server; the exit\n"
         "              code is 0 only when the scripts report the road completed\n"
         "  --account NAME  the account the scripts log in with (default demo)\n"
         "  --password-file FILE  its password is the file's first line (default: empty)\n"
         "  --stall-seconds N  end the run when the scripts reach no new step for N s, 1 to 604800\n"
         "              (default 30)\n"
         "  --account, --password-file and --stall-seconds apply only with --server\n"
         "  --delivery 127.0.0.1:PORT  the launch reads its configuration and downloads its content\n"
         "              from this local delivery network instead of the configured one\n"
         "  --answer DIALOG=BUTTON  answer the launcher's dialog with that button (default: its\n"
         "              first); e.g. --answer updateErrorDialog=Exit\n"
         "exit codes: 0 completed (or no server), 1 the scripts reported a failure or a script error\n"
         "            ended them, 2 bad arguments or content that cannot start, 3 a stalled step,\n"
         "            4 the scripts never finished (frame limit, Ctrl-C or SIGTERM)\n";
}

}  // namespace kxapp
