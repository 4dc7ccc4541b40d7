// kxpack: see kxpack/KxPackCommand.h for the command line.
#include <iostream>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "kxpack/KxPackCommand.h"

int main(int argc, char** argv) {
  // Loader errors are reported once, as kxpack's own message, not as stray log lines.
  engine::Log::SetConsoleEnabled(false);
  std::ios::sync_with_stdio(false);
  return kxpack::KxPackCommand::Run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
