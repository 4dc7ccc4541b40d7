// kxserver: see kxserver/KxServerCommand.h for the command line.
#include <atomic>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "kxserver/KxServerCommand.h"

namespace {

std::atomic<bool> g_interrupted{false};

// Does nothing but a store to the atomic, since little else is allowed inside a signal handler;
// Run receives the flag by reference.
extern "C" void OnSignal(int) { g_interrupted.store(true); }

}  // namespace

int main(int argc, char** argv) {
  // Installed before Run, so an early Ctrl+C sets the flag instead of killing the process.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  return kxserver::KxServerCommand::Run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr, g_interrupted);
}
