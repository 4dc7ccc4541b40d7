#pragma once
// kxserver's command line:
//   kxserver [--port N] [--once] [--quiet] [--capture FILE] SCENARIO
// Listens on 127.0.0.1:N (default 0: any free port) and plays SCENARIO (docs/kxserver.md) with
// every client that connects, one connection at a time. The first line of output is always
// "kxserver listening on 127.0.0.1:PORT". --once serves one connection and exits; --quiet prints
// nothing else but failures; --capture writes every connection's bytes, both ways and timed, to
// FILE in the format kxdump reads. Exit status: 0 the scenario completed (without --once: the last
// session completed, or none ran), 1 it failed (the failing line on standard error) or the capture
// could not be written in full, 2 a usage, file or scenario error (a directory as the scenario or
// the capture).

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

namespace kxserver {

class KxServerCommand {
 public:
  // args excludes the program name. Returns once the session ended (--once) or interrupt is set.
  static int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const std::atomic<bool>& interrupt);
  static const char* Usage();
};

}  // namespace kxserver
