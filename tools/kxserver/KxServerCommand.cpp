/*
 * Turns the command line into server options, loads the scenario, runs the server until its one
 * session is over or the interrupt flag is set, and reports the outcome as an exit status.
 * Arguments, scenario and capture file are checked before the server is built, so a mistake in
 * them returns 2 without a port being opened. The callbacks handed to the server write to the
 * capture and the output stream, which therefore have to outlive it.
 */
#include "kxserver/KxServerCommand.h"

#include <charconv>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/core/Exceptions.h"
#include "kxserver/CaptureWriter.h"
#include "kxserver/KxServer.h"

namespace kxserver {

const char* KxServerCommand::Usage() {
  return "usage: kxserver [--port N] [--once] [--quiet] [--capture FILE] SCENARIO\n"
         "Plays the game-server side of SCENARIO (see docs/kxserver.md) with each client that connects to\n"
         "127.0.0.1:N, one connection at a time.\n"
         "  --port N        the port to listen on; 0 (the default) picks a free one\n"
         "  --once          serve one connection, then exit with its result\n"
         "  --quiet         print only the listening line and failures\n"
         "  --capture FILE  write every connection's bytes, both ways and timed, to FILE (read it with kxdump)\n"
         "The first line printed is \"kxserver listening on 127.0.0.1:PORT\".\n"
         "Exit status: 0 the scenario completed, 1 it failed (the line is printed) or the capture could not be\n"
         "written, 2 a usage, file or scenario error.\n";
}

int KxServerCommand::Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                         const std::atomic<bool>& interrupt) {
  ServerOptions options;
  bool quiet = false;
  std::optional<std::string> path;
  std::optional<std::string> capturePath;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      out << Usage();
      return 0;
    }
    if (arg == "--once") {
      options.once = true;
    } else if (arg == "--quiet") {
      quiet = true;
    } else if (arg == "--port") {
      unsigned value = 0;
      const std::string text = i + 1 < args.size() ? args[++i] : "";
      // A missing value leaves text empty, and from_chars into an unsigned takes no sign. The end
      // check refuses a tail, so "80x" and "-1" fail while "65535" passes.
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value > 65535) {
        err << "kxserver: --port needs a number from 0 to 65535\n" << Usage();
        return 2;
      }
      options.port = static_cast<std::uint16_t>(value);
    } else if (arg == "--capture") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        err << "kxserver: --capture needs a file\n" << Usage();
        return 2;
      }
      capturePath = args[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      err << "kxserver: unknown option " << arg << '\n' << Usage();
      return 2;
    } else if (path) {
      err << "kxserver: one scenario only\n" << Usage();
      return 2;
    } else {
      // A lone "-" is too short to count as an option and lands here as a path.
      path = arg;
    }
  }
  if (!path) {
    err << Usage();
    return 2;
  }

  std::optional<Scenario> scenario;
  try {
    scenario = Scenario::Load(*path);
  } catch (const std::exception& e) {
    err << "kxserver: " << e.what() << '\n';
    return 2;
  }

  // Opened before the server listens, so no byte of a session is missed.
  std::unique_ptr<CaptureWriter> capture;
  if (capturePath) {
    try {
      capture = std::make_unique<CaptureWriter>(*capturePath);
    } catch (const std::exception& e) {
      err << "kxserver: " << e.what() << '\n';
      return 2;
    }
    options.traffic = [writer = capture.get()](int connection, bool fromClient, std::span<const std::uint8_t> bytes) {
      writer->Write(connection, fromClient, bytes);
    };
  }

  std::mutex outputMutex;
  if (!quiet) {
    options.output = [&](const std::string& line) {
      std::lock_guard<std::mutex> lock(outputMutex);
      out << line << std::endl;
    };
  }
  // Declared after capture and outputMutex so that it is destroyed before them, on every way out,
  // while its callbacks may still use both.
  std::optional<KxServer> server;
  try {
    server.emplace(std::move(*scenario), options);
  } catch (const std::exception& e) {
    err << "kxserver: " << e.what() << '\n';
    return 2;
  }
  // With --quiet the server got no output callback, so the listening line is printed here.
  if (quiet) out << "kxserver listening on 127.0.0.1:" << server->Port() << std::endl;

  int status = 0;
  const auto take = [&](const SessionResult& result) {
    status = result.completed ? 0 : 1;
    if (!result.completed) err << "kxserver: " << result.message << std::endl;
  };
  while (!interrupt.load()) {
    // The 100 ms wait bounds how long a set interrupt flag goes unnoticed.
    if (const auto result = server->WaitForSessionEnd(std::chrono::milliseconds(100))) take(*result);
    if (options.once && server->Finished()) break;
  }
  // Stop comes first so that both threads have ended: the drain below then sees every remaining
  // result, and Ok judges a capture that gets no more bytes.
  server->Stop();
  while (const auto result = server->WaitForSessionEnd(std::chrono::milliseconds(0))) take(*result);
  if (capture && !capture->Ok()) {
    err << "kxserver: writing the capture " << capture->Path() << " failed; it stops where the failure came\n";
    status = 1;
  }
  return status;
}

}  // namespace kxserver
