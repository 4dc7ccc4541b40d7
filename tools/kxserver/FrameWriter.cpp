/*
 * Builds whole frames ready for the socket: a message is serialized, compressed if its opcode
 * calls for it, and put behind a five-byte header. The length in the header counts the opcode and
 * the body as sent, thus after compression.
 */
#include "kxserver/FrameWriter.h"

#include <fmt/format.h>

#include "engine/core/Exceptions.h"
#include "native/quicklz/Encoder.h"
#include "protocol/OpcodeTable.h"

namespace kxserver {

std::vector<std::uint8_t> FrameWriter::Header(std::int64_t length, int opcode) {
  // Only the low 32 bits are kept: 300 goes out as 2C 01 00 00, and -1 as FF FF FF FF.
  const auto bits = static_cast<std::uint32_t>(length);
  return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits >> 16),
          static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(opcode)};
}

std::vector<std::uint8_t> FrameWriter::Frame(int opcode, std::span<const std::uint8_t> body, int level) {
  if (opcode < 0 || opcode > 255) throw engine::ArgumentOutOfRangeException(fmt::format("opcode {} is not a byte", opcode), "opcode");
  std::vector<std::uint8_t> payload;
  if (kx::OpcodeTable::IsCompressed(opcode)) {
    // The level is checked for compressed opcodes only; for the others it has no effect.
    if (level != 1 && level != 3) throw engine::ArgumentException(fmt::format("compression level {} (1 or 3)", level), "level");
    if (body.empty()) throw engine::ArgumentException("an empty body cannot be sent compressed", "body");
    // Sized for the worst case, then cut to what was written, because the length field is taken
    // from payload.size().
    payload.resize(native::quicklz::MaxCompressedSize(body.size()));
    std::size_t written = 0;
    const auto result = native::quicklz::Compress(body, level, payload, written);
    if (result != native::quicklz::Result::Ok) {
      throw engine::ArgumentException(fmt::format("cannot compress the body: {}", native::quicklz::ResultText(result)), "body");
    }
    payload.resize(written);
  } else {
    payload.assign(body.begin(), body.end());
  }
  std::vector<std::uint8_t> frame = Header(static_cast<std::int64_t>(payload.size()) + 1, opcode);
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

std::vector<std::uint8_t> FrameWriter::Encode(const google::protobuf::Message& message) {
  // A message with no field set serializes to nothing, which Frame refuses for a compressed
  // opcode.
  const std::string bytes = message.SerializeAsString();
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> FrameWriter::Frame(int opcode, const google::protobuf::Message& message, int level) {
  return Frame(opcode, Encode(message), level);
}

}  // namespace kxserver
