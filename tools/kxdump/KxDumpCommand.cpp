/*
 * Turns the command line into one call of CaptureDump and its result into the exit status. Run
 * settles all arguments before it opens anything, then has ReadAll load the whole input into
 * memory. Usage and file errors return 2 from here, while 0 and 1 are passed on from the dump.
 */
#include "kxdump/KxDumpCommand.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "kxdump/CaptureDump.h"

namespace kxdump {

namespace {

// The whole file; none, with the reason in why when there is more to say than the path.
std::optional<std::vector<std::uint8_t>> ReadAll(const std::string& path, std::istream& in, std::string& why) {
  // Stream buffer iterators take the bytes as they are, whitespace included.
  if (path == "-") return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::error_code error;
  // A folder opens as a stream on Linux, and reading it then throws.
  if (std::filesystem::is_directory(path, error)) {
    why = ": it is a directory";
    return std::nullopt;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  try {
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A read that went bad and one that threw both end at the common failure below, so a partly
    // read file is never dumped.
    if (!file.bad()) return bytes;
  } catch (const std::exception&) {
  }
  why = ": a read failed";
  return std::nullopt;
}

}  // namespace

const char* KxDumpCommand::Usage() {
  return "usage: kxdump [--hex] FILE   print the frames of a capture of a game-server connection: the file\n"
         "                             of kxserver --capture (both directions, timed) or a bare byte stream\n"
         "       kxdump --qlz FILE     write the decompressed bytes of one QuickLZ block to standard output\n"
         "FILE - reads standard input. Login passwords and tokens are printed as \"***\".\n"
         "Exit status: 0 done, 1 a bad frame, block or record (after what came before it), 2 a usage or file error.\n";
}

int KxDumpCommand::Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  DumpOptions options;
  bool qlz = false;
  std::optional<std::string> path;
  for (const std::string& arg : args) {
    // Arguments are taken in order, so an unknown option before --help still ends with status 2.
    if (arg == "-h" || arg == "--help") {
      out << Usage();
      return 0;
    }
    if (arg == "--hex") {
      options.hex = true;
    } else if (arg == "--qlz") {
      // A lone "-" is too short to count as an option and becomes the path.
      qlz = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      err << "kxdump: unknown option " << arg << '\n' << Usage();
      return 2;
    } else if (path) {
      err << "kxdump: one file only\n" << Usage();
      return 2;
    } else {
      path = arg;
    }
  }
  if (!path) {
    err << Usage();
    return 2;
  }
  // Checked after the loop so that the order of the two options does not matter.
  if (qlz && options.hex) {
    err << "kxdump: --hex does not go with --qlz\n" << Usage();
    return 2;
  }
  std::string why;
  const auto bytes = ReadAll(*path, in, why);
  if (!bytes) {
    err << "kxdump: cannot read " << *path << why << '\n';
    return 2;
  }
  return qlz ? CaptureDump::Block(*bytes, out, err) : CaptureDump::Frames(*bytes, options, out, err);
}

}  // namespace kxdump
