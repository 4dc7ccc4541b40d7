#include "kxdump/CaptureDump.h"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "engine/core/Log.h"
#include "kxdump/MaskedText.h"
#include "net/QuickLZ.h"
#include "protocol/MessageCodec.h"
#include "protocol/OpcodeTable.h"

namespace kxdump {

namespace {

constexpr std::size_t HEADER_SIZE = 5;  // length and opcode

std::string Hex(std::span<const std::uint8_t> bytes, int indent) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) {
      if (i > 0) out += '\n';
      out.append(static_cast<std::size_t>(indent), ' ');
    } else {
      out += ' ';
    }
    out += fmt::format("{:02X}", bytes[i]);
  }
  if (!bytes.empty()) out += '\n';
  return out;
}

std::string OpcodeText(int opcode) {
  const std::string_view name = kx::OpcodeTable::Name(opcode);
  return name.empty() ? fmt::format("{0} (unnamed)", opcode) : fmt::format("{0} {1}", opcode, name);
}

// The class a frame of this opcode carries: a server message (the receive table) or a client request.
const google::protobuf::Message* ClassOf(int opcode) {
  if (const kx::ReceiveRoute* route = kx::OpcodeTable::FindReceiveRoute(opcode)) return route->prototype;
  return kx::OpcodeTable::RequestPrototype(opcode);
}

void PrintMessage(const google::protobuf::Message& prototype, std::span<const std::uint8_t> body,
                  const DumpOptions& options, std::ostream& out) {
  const bool secret = MaskedText::CarriesSecrets(prototype.GetDescriptor());
  engine::LogCapture capture;  // the parser's error line and the runtime's detail, shown on the frame
  const kx::MessagePtr message = kx::MessageCodec::Parse(prototype, body);
  if (message == nullptr) {
    out << "  error: not a valid " << prototype.GetTypeName() << " (malformed, or invalid UTF-8 in a string field)\n";
    for (const engine::LogEntry& entry : capture.Entries()) {
      if (entry.type != engine::LogType::Error) out << "    " << entry.message << '\n';
    }
  } else {
    const std::string text = MaskedText::Of(*message, 4);
    out << "  " << message->GetTypeName() << (text.empty() ? " (empty)\n" : "\n") << text;
  }
  if (options.hex) {
    if (secret) {
      out << "  bytes withheld: the message carries login secrets\n";
    } else {
      out << Hex(body, 2);
    }
  }
}

// Decompresses one block into bytes; a kx exception names what is wrong with it.
void Decompress(std::span<const std::uint8_t> block, std::vector<std::uint8_t>& bytes) {
  if (block.empty()) throw kx::FormatException("the block is empty");
  bytes.resize(static_cast<std::size_t>(kx::QuickLZ::DecompressedSize(block, 0)));
  kx::QuickLZ::Decompress(block, 0, bytes);
}

}  // namespace

int CaptureDump::Frames(std::span<const std::uint8_t> capture, const DumpOptions& options, std::ostream& out,
                        std::ostream& err) {
  std::size_t offset = 0;
  int index = 0;
  std::vector<std::uint8_t> decompressed;
  for (; offset < capture.size(); ++index) {
    const std::size_t remain = capture.size() - offset;
    const std::string where = fmt::format("frame {0} at offset {1}", index, offset);
    if (remain < HEADER_SIZE) {
      err << "error: " << where << ": truncated: the frame header needs 5 bytes, " << remain << " remain\n";
      return 1;
    }
    const std::uint8_t* p = capture.data() + offset;
    const std::int32_t length = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                                          (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
    if (length < 1) {
      err << "error: " << where << ": length " << length << " is below 1 (a frame holds at least its opcode byte)\n";
      return 1;
    }
    const std::size_t bodySize = static_cast<std::size_t>(length) - 1;
    if (bodySize > remain - HEADER_SIZE) {
      err << "error: " << where << ": truncated: length " << length << " needs " << bodySize << " body bytes, "
          << remain - HEADER_SIZE << " remain\n";
      return 1;
    }
    const int opcode = p[4];
    std::span<const std::uint8_t> body(p + HEADER_SIZE, bodySize);
    out << where << ": length " << length << ", opcode " << OpcodeText(opcode);
    if (kx::OpcodeTable::IsCompressed(opcode)) {
      try {
        Decompress(body, decompressed);
      } catch (const kx::Exception& e) {
        out << '\n';
        err << "error: " << where << ": opcode " << OpcodeText(opcode) << ": bad QuickLZ block: " << e.what() << '\n';
        return 1;
      }
      out << ", compressed, " << bodySize << " -> " << decompressed.size() << " bytes\n";
      body = decompressed;
    } else {
      out << ", " << bodySize << " bytes\n";
    }

    if (const google::protobuf::Message* prototype = ClassOf(opcode)) {
      PrintMessage(*prototype, body, options, out);
    } else {
      out << "  no message class for this opcode\n";
      if (options.hex) out << Hex(body, 2);
    }
    offset += HEADER_SIZE + bodySize;
  }
  out << index << (index == 1 ? " frame, " : " frames, ") << capture.size() << " bytes\n";
  return 0;
}

int CaptureDump::Block(std::span<const std::uint8_t> block, std::ostream& out, std::ostream& err) {
  std::vector<std::uint8_t> bytes;
  try {
    Decompress(block, bytes);
  } catch (const kx::Exception& e) {
    err << "error: bad QuickLZ block: " << e.what() << '\n';
    return 1;
  }
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}

}  // namespace kxdump
