#pragma once
// Writes server frames: the 4-byte little-endian length (1 + body size), the opcode byte and the
// body. Bodies of opcodes 201 and up go out as one QuickLZ block of level 1 or 3.

#include <cstdint>
#include <span>
#include <vector>

#include <google/protobuf/message.h>

namespace kxserver {

class FrameWriter {
 public:
  // The frame of an already encoded body. For a compressed opcode the body is compressed at level
  // (1 or 3); an empty body cannot be a block and is an ArgumentException, as is another level.
  static std::vector<std::uint8_t> Frame(int opcode, std::span<const std::uint8_t> body, int level = 1);
  static std::vector<std::uint8_t> Frame(int opcode, const google::protobuf::Message& message, int level = 1);

  // The frame header alone for a given length field, which may lie (raw sends for codec tests).
  static std::vector<std::uint8_t> Header(std::int64_t length, int opcode);

  static std::vector<std::uint8_t> Encode(const google::protobuf::Message& message);
};

}  // namespace kxserver
