#pragma once
// The capture file that kxserver --capture writes and kxdump reads: the bytes of every connection in
// both directions, each piece with the time it crossed the socket (docs/kxserver.md).
//
//   file   = magic "KXCAPT1\n" (8 bytes), start (u64: Unix time of the capture's start, microseconds),
//            then records up to the end of the file
//   record = direction (u8: 0 client to server, 1 server to client), connection (u32: 1 for the first
//            client served, 2 for the next ...), time (u64: microseconds since the start),
//            size (u32), then that many bytes as they were read or written
//
// Numbers are little-endian. A piece holds whatever one read or write moved, so frames may be cut
// across records or share one. A file without the magic is a bare byte stream of frames, the older
// form kxdump still reads: read as a frame length, the magic's first four bytes would announce more
// than 1 GiB, far beyond the 16 MiB that either peer accepts, so the two never mix up.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kxdump {

enum class Direction : std::uint8_t { ToServer = 0, ToClient = 1 };

struct CaptureRecord {
  Direction direction = Direction::ToServer;
  std::uint32_t connection = 0;
  std::uint64_t micros = 0;              // since the capture's start
  std::span<const std::uint8_t> bytes;   // a view into the capture it was read from
  std::size_t offset = 0;                // where the record starts in the capture
};

struct Capture {
  std::uint64_t startUnixMicros = 0;
  std::vector<CaptureRecord> records;
};

class CaptureFile {
 public:
  static constexpr std::array<std::uint8_t, 8> kMagic = {'K', 'X', 'C', 'A', 'P', 'T', '1', '\n'};
  static constexpr std::size_t kHeaderSize = 16;
  static constexpr std::size_t kRecordHeaderSize = 17;

  // True when the bytes begin with the magic.
  static bool IsCapture(std::span<const std::uint8_t> bytes);

  static void AppendHeader(std::vector<std::uint8_t>& out, std::uint64_t startUnixMicros);
  static void AppendRecord(std::vector<std::uint8_t>& out, Direction direction, std::uint32_t connection,
                           std::uint64_t micros, std::span<const std::uint8_t> bytes);

  // Reads a capture whose records view into bytes (which must outlive it). On a damaged capture
  // (cut short, or a direction other than 0 and 1) error gets the reason, naming the record and
  // its offset, and the records before it are kept.
  static Capture Read(std::span<const std::uint8_t> bytes, std::optional<std::string>& error);
};

}  // namespace kxdump
