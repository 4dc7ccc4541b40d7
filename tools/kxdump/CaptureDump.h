#pragma once
// Reading a capture of a game-server connection: frames of a 4-byte little-endian length (the
// opcode byte and the body), one opcode byte and the body; bodies of opcodes 201 and up are QuickLZ
// blocks. Each frame is printed as it is read: its offset, length, opcode and name, whether it was
// compressed, and its message as text with login secrets masked. A truncated frame, a length below 1
// or a bad QuickLZ block stops the dump with an error after everything before it has been printed. A
// body that does not parse is reported on its frame and the dump goes on (the frame's length keeps
// the stream in step).
//
// Two forms of capture are read (kxdump/CaptureFile.h): a bare byte stream of one direction, whose
// frames are classed as server messages first; and a capture file of kxserver --capture, whose
// records are put back together per connection and direction, each frame printed with its side
// ("client 1 <-": sent by the client, "client 1 ->": sent to it), its offset in that stream and
// the time of the record that completed it. A stream that ends inside a frame is an error.

#include <cstdint>
#include <ostream>
#include <span>

namespace kxdump {

struct DumpOptions {
  bool hex = false;  // also print each body's bytes (after decompression); withheld for login secrets
};

class CaptureDump {
 public:
  // Returns 0 when the whole capture was read, 1 when it stopped at a bad frame.
  static int Frames(std::span<const std::uint8_t> capture, const DumpOptions& options, std::ostream& out,
                    std::ostream& err);

  // Writes the decompressed bytes of the one QuickLZ block at the start of block to out. Returns 0,
  // or 1 with an error line on err for a bad block (out then receives nothing).
  static int Block(std::span<const std::uint8_t> block, std::ostream& out, std::ostream& err);
};

}  // namespace kxdump
