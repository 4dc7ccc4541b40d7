/*
 * Turns captured bytes into a printed list of frames, or one compressed block into its plain
 * bytes. Frames tells the form of the capture by its magic: a bare stream is walked in place,
 * while DumpRecords first appends each record to the Stream of its connection and direction and
 * walks that. Both walks ask NextFrame where a frame ends, pass the frame to PrintFrame and then
 * advance by the size found, so the position depends on the length field and not on whether the
 * body parses. PrintFrame decompresses where the opcode calls for it, picks the class with ClassOf
 * and leaves the text to PrintMessage.
 */
#include "kxdump/CaptureDump.h"

#include <fmt/format.h>

#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "engine/core/Log.h"
#include "kxdump/CaptureFile.h"
#include "kxdump/MaskedText.h"
#include "net/QuickLZ.h"
#include "protocol/MessageCodec.h"
#include "protocol/OpcodeTable.h"

namespace kxdump {

namespace {

constexpr std::size_t HEADER_SIZE = 5;  // length and opcode

// Sixteen bytes go on a line, each line indented: 18 bytes give one line of 16 and one of 2. No
// bytes give an empty string, without even a newline.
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

// The class a frame of this opcode carries: a server message (the receive table) or a client
// request; with a known direction, only that side's.
const google::protobuf::Message* ClassOf(int opcode, std::optional<Direction> direction) {
  // With no known direction both tables are tried, the receive table first, so an opcode present
  // in both is read as a server message.
  if (direction != Direction::ToServer) {
    if (const kx::ReceiveRoute* route = kx::OpcodeTable::FindReceiveRoute(opcode)) return route->prototype;
  }
  if (direction == Direction::ToClient) return nullptr;
  return kx::OpcodeTable::RequestPrototype(opcode);
}

void PrintMessage(const google::protobuf::Message& prototype, std::span<const std::uint8_t> body,
                  const DumpOptions& options, std::ostream& out) {
  // Taken from the message type and not from a parsed message, so the bytes of a body that fails
  // to parse are withheld too.
  const bool secret = MaskedText::CarriesSecrets(prototype.GetDescriptor());
  engine::LogCapture capture;  // the parser's error line and the runtime's detail, shown on the frame
  const kx::MessagePtr message = kx::MessageCodec::Parse(prototype, body);
  if (message == nullptr) {
    out << "  error: not a valid " << prototype.GetTypeName() << " (malformed, or invalid UTF-8 in a string field)\n";
    // Error entries are left out because the line above already reports the failure; what else was
    // logged while parsing is printed as its detail.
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
  // The buffer gets its full size first, since Decompress writes into it. Callers may pass the
  // same vector again; its earlier content is replaced.
  bytes.resize(static_cast<std::size_t>(kx::QuickLZ::DecompressedSize(block, 0)));
  kx::QuickLZ::Decompress(block, 0, bytes);
}

enum class Scan { Frame, NeedMore, Bad };

// Reads a little-endian number: 05 01 00 00 gives 5 + 256 = 261. Each byte is widened to unsigned
// before its shift, as a byte of 0x80 or more shifted by 24 would overflow a signed int.
std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Looks for the frame that starts at offset of a byte stream. NeedMore: it does not end inside the
// stream (problem says how it is cut short); Bad: its length is impossible (problem says why).
Scan NextFrame(std::span<const std::uint8_t> stream, std::size_t offset, std::size_t& frameSize, std::string& problem) {
  // offset must not be past the end of the stream, or this subtraction wraps around.
  const std::size_t remain = stream.size() - offset;
  if (remain < HEADER_SIZE) {
    problem = fmt::format("truncated: the frame header needs 5 bytes, {0} remain", remain);
    return Scan::NeedMore;
  }
  // Read as signed, so a length with its top bit set turns negative and is refused by the same
  // test as 0.
  const std::int32_t length = static_cast<std::int32_t>(Get32(stream.data() + offset));
  if (length < 1) {
    problem = fmt::format("length {0} is below 1 (a frame holds at least its opcode byte)", length);
    return Scan::Bad;
  }
  // The length counts the opcode, which HEADER_SIZE counts as well, so one is taken off: a length
  // of 9 means 8 body bytes and a frame of 13 bytes in all.
  const std::size_t bodySize = static_cast<std::size_t>(length) - 1;
  // Compared with what is left after the header, which cannot wrap because at least 5 bytes remain
  // here. With 12 bytes remaining and a length of 9, 8 body bytes exceed the 7 left, so the frame
  // is incomplete.
  if (bodySize > remain - HEADER_SIZE) {
    problem = fmt::format("truncated: length {0} needs {1} body bytes, {2} remain", length, bodySize, remain - HEADER_SIZE);
    return Scan::NeedMore;
  }
  frameSize = HEADER_SIZE + bodySize;
  return Scan::Frame;
}

// Prints one whole frame under its heading; false (with the error on err) for a bad QuickLZ block.
bool PrintFrame(const std::string& where, std::span<const std::uint8_t> frame, std::optional<Direction> direction,
                const DumpOptions& options, std::vector<std::uint8_t>& decompressed, std::ostream& out, std::ostream& err) {
  // The opcode follows the four length bytes. NextFrame has already made sure that a frame holds
  // at least these five.
  const int opcode = frame[4];
  const std::size_t bodySize = frame.size() - HEADER_SIZE;
  std::span<const std::uint8_t> body = frame.subspan(HEADER_SIZE);
  out << where << ": length " << bodySize + 1 << ", opcode " << OpcodeText(opcode);
  if (kx::OpcodeTable::IsCompressed(opcode)) {
    try {
      Decompress(body, decompressed);
    } catch (const kx::Exception& e) {
      // The heading was begun before decompression was tried, so its line is ended here before the
      // error goes out.
      out << '\n';
      err << "error: " << where << ": opcode " << OpcodeText(opcode) << ": bad QuickLZ block: " << e.what() << '\n';
      return false;
    }
    out << ", compressed, " << bodySize << " -> " << decompressed.size() << " bytes\n";
    // From here body views the caller's buffer, which must stay unchanged until the message and
    // its bytes are printed.
    body = decompressed;
  } else {
    out << ", " << bodySize << " bytes\n";
  }
  if (const google::protobuf::Message* prototype = ClassOf(opcode, direction)) {
    PrintMessage(*prototype, body, options, out);
  } else {
    out << "  no message class for this opcode\n";
    if (options.hex) out << Hex(body, 2);
  }
  return true;
}

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "2026-12-27 06:40:01.123456 UTC"
std::string UtcText(std::uint64_t unixMicros) {
  const std::time_t seconds = static_cast<std::time_t>(unixMicros / 1000000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  // The remainder is padded to six digits, so 1500 microseconds past the second print as .001500.
  return fmt::format("{0}.{1:06d} UTC", text, unixMicros % 1000000);
}

// One connection's bytes in one direction, put together from its records.
struct Stream {
  std::uint32_t connection = 0;
  Direction direction = Direction::ToServer;
  // Kept from the first byte on, with printed frames left in place, so consumed is both the next
  // read position and the offset that Where reports.
  std::vector<std::uint8_t> bytes;
  std::size_t consumed = 0;  // bytes of whole frames printed
  int frames = 0;
  std::uint64_t lastMicros = 0;

  std::string Where() const {
    return fmt::format("client {0} {1} frame {2} at offset {3}", connection,
                       direction == Direction::ToServer ? "<-" : "->", frames, consumed);
  }
};

int DumpRecords(std::span<const std::uint8_t> capture, const DumpOptions& options, std::ostream& out, std::ostream& err) {
  std::optional<std::string> damage;
  const Capture parsed = CaptureFile::Read(capture, damage);
  // Read fills in the start time only when the whole header is there; a shorter capture would show
  // the Unix epoch instead.
  if (capture.size() >= CaptureFile::kHeaderSize) out << "capture started " << UtcText(parsed.startUnixMicros) << '\n';
  std::map<std::pair<std::uint32_t, Direction>, Stream> streams;
  std::vector<std::uint8_t> decompressed;
  std::size_t toServer = 0;
  std::size_t toClient = 0;
  for (const CaptureRecord& record : parsed.records) {
    Stream& stream = streams[{record.connection, record.direction}];
    stream.connection = record.connection;
    stream.direction = record.direction;
    // One record may complete several frames or none, so the bytes are appended first and the loop
    // below then takes out every frame that is now whole.
    stream.bytes.insert(stream.bytes.end(), record.bytes.begin(), record.bytes.end());
    stream.lastMicros = record.micros;
    // A frame is shown at the time of the record that brought its last byte.
    for (;;) {
      std::size_t frameSize = 0;
      std::string problem;
      const Scan scan = NextFrame(stream.bytes, stream.consumed, frameSize, problem);
      // Not an error yet: the rest of the frame may come with a later record of the same stream.
      // What is still cut short at the end is reported after all records.
      if (scan == Scan::NeedMore) break;
      const std::string where = fmt::format("{0} (+{1}.{2:06d} s)", stream.Where(), record.micros / 1000000, record.micros % 1000000);
      if (scan == Scan::Bad) {
        err << "error: " << where << ": " << problem << '\n';
        return 1;
      }
      // This view stays valid because the stream's bytes only grow between records, never while
      // its frames are being printed.
      const auto frame = std::span<const std::uint8_t>(stream.bytes).subspan(stream.consumed, frameSize);
      if (!PrintFrame(where, frame, record.direction, options, decompressed, out, err)) return 1;
      stream.consumed += frameSize;
      ++stream.frames;
      if (record.direction == Direction::ToServer) {
        ++toServer;
      } else {
        ++toClient;
      }
    }
  }
  // Checked after the intact records have been printed, and before the unfinished streams, since
  // damage that ends the records early can itself leave a frame cut short.
  if (damage) {
    err << "error: " << *damage << '\n';
    return 1;
  }
  for (const auto& [key, stream] : streams) {
    if (stream.consumed == stream.bytes.size()) continue;
    std::size_t frameSize = 0;
    std::string problem;
    // The loop above left this stream at a frame that needs more bytes; the call is repeated only
    // to get the text of the problem. Streams are visited by connection, then to the server before
    // to the client, and the first unfinished one ends the dump.
    NextFrame(stream.bytes, stream.consumed, frameSize, problem);
    err << "error: " << stream.Where() << ": " << problem << " when the capture ends\n";
    return 1;
  }
  out << Plural(toServer + toClient, "frame", "frames") << " (" << toServer << " from clients, " << toClient
      << " to them) in " << Plural(parsed.records.size(), "record", "records") << ", " << capture.size() << " bytes\n";
  return 0;
}

}  // namespace

int CaptureDump::Frames(std::span<const std::uint8_t> capture, const DumpOptions& options, std::ostream& out,
                        std::ostream& err) {
  if (CaptureFile::IsCapture(capture)) return DumpRecords(capture, options, out, err);
  std::size_t offset = 0;
  int index = 0;
  std::vector<std::uint8_t> decompressed;
  for (; offset < capture.size(); ++index) {
    const std::string where = fmt::format("frame {0} at offset {1}", index, offset);
    std::size_t frameSize = 0;
    std::string problem;
    // Nothing can follow in a bare stream, so a frame that needs more bytes is as final an error
    // here as an impossible length. An empty capture never enters the loop and reports 0 frames
    // with status 0.
    if (NextFrame(capture, offset, frameSize, problem) != Scan::Frame) {
      err << "error: " << where << ": " << problem << '\n';
      return 1;
    }
    if (!PrintFrame(where, capture.subspan(offset, frameSize), std::nullopt, options, decompressed, out, err)) return 1;
    offset += frameSize;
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
  // Written only once the whole block is decompressed, so a bad block leaves no partial output. A
  // failed write also gives status 1.
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}

}  // namespace kxdump
