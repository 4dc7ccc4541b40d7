#include "kxdump/KxDumpCommand.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>

#include "kxdump/CaptureDump.h"

namespace kxdump {

namespace {

std::optional<std::vector<std::uint8_t>> ReadAll(const std::string& path, std::istream& in) {
  if (path == "-") return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

const char* KxDumpCommand::Usage() {
  return "usage: kxdump [--hex] FILE   print the frames of a capture of a game-server connection\n"
         "       kxdump --qlz FILE     write the decompressed bytes of one QuickLZ block to standard output\n"
         "FILE - reads standard input. Login passwords and tokens are printed as \"***\".\n";
}

int KxDumpCommand::Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  DumpOptions options;
  bool qlz = false;
  std::optional<std::string> path;
  for (const std::string& arg : args) {
    if (arg == "-h" || arg == "--help") {
      out << Usage();
      return 0;
    }
    if (arg == "--hex") {
      options.hex = true;
    } else if (arg == "--qlz") {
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
  if (qlz && options.hex) {
    err << "kxdump: --hex does not go with --qlz\n" << Usage();
    return 2;
  }
  const auto bytes = ReadAll(*path, in);
  if (!bytes) {
    err << "kxdump: cannot read " << *path << '\n';
    return 2;
  }
  return qlz ? CaptureDump::Block(*bytes, out, err) : CaptureDump::Frames(*bytes, options, out, err);
}

}  // namespace kxdump
