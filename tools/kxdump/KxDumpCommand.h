#pragma once
// kxdump's command line:
//   kxdump [--hex] FILE    print every frame of a capture (kxserver --capture, or a bare byte stream)
//   kxdump --qlz FILE      write the decompressed bytes of one bare QuickLZ block to standard output
// FILE "-" is standard input. Exit status: 0 done, 1 a bad frame, block or capture record (after what
// came before it), 2 a usage or file error (a missing file, a directory).

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace kxdump {

class KxDumpCommand {
 public:
  // args excludes the program name; in is read for FILE "-".
  static int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
  static const char* Usage();
};

}  // namespace kxdump
