// kxdump: see kxdump/KxDumpCommand.h for the command line.
#include <iostream>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "kxdump/KxDumpCommand.h"

int main(int argc, char** argv) {
  // What the decoder logs is shown on the frame it belongs to, not as stray lines.
  engine::Log::SetConsoleEnabled(false);
  std::ios::sync_with_stdio(false);
  return kxdump::KxDumpCommand::Run(std::vector<std::string>(argv + 1, argv + argc), std::cin, std::cout, std::cerr);
}
