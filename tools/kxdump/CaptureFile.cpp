/*
 * Writes and reads the byte layout of a capture file. A writer calls AppendHeader once and then
 * AppendRecord for each piece, all into the same growing vector; Read walks that layout from the
 * front and stops at the first record it cannot accept. Put and Get are the two halves of the
 * number format, so field widths and their order must match between AppendRecord and Read.
 */
#include "kxdump/CaptureFile.h"

#include <algorithm>

namespace kxdump {

namespace {

// Lowest byte first: 261 in 4 bytes becomes 05 01 00 00. bytes may be at most 8, the width of
// value.
void Put(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t Get(const std::uint8_t* p, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return value;
}

}  // namespace

bool CaptureFile::IsCapture(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kMagic.size() && std::equal(kMagic.begin(), kMagic.end(), bytes.begin());
}

void CaptureFile::AppendHeader(std::vector<std::uint8_t>& out, std::uint64_t startUnixMicros) {
  out.insert(out.end(), kMagic.begin(), kMagic.end());
  Put(out, startUnixMicros, 8);
}

void CaptureFile::AppendRecord(std::vector<std::uint8_t>& out, Direction direction, std::uint32_t connection,
                               std::uint64_t micros, std::span<const std::uint8_t> bytes) {
  // The fields take 1 + 4 + 8 + 4 = 17 bytes, which kRecordHeaderSize must equal.
  out.push_back(static_cast<std::uint8_t>(direction));
  Put(out, connection, 4);
  Put(out, micros, 8);
  Put(out, bytes.size(), 4);
  out.insert(out.end(), bytes.begin(), bytes.end());
}

Capture CaptureFile::Read(std::span<const std::uint8_t> bytes, std::optional<std::string>& error) {
  Capture capture;
  error.reset();
  if (!IsCapture(bytes)) {
    error = "not a capture (no KXCAPT1 header)";
    return capture;
  }
  if (bytes.size() < kHeaderSize) {
    error = "truncated: the capture header needs " + std::to_string(kHeaderSize) + " bytes, " +
            std::to_string(bytes.size()) + " remain";
    return capture;
  }
  capture.startUnixMicros = Get(bytes.data() + kMagic.size(), 8);
  std::size_t offset = kHeaderSize;
  for (std::size_t index = 0; offset < bytes.size(); ++index) {
    const std::string where = "record " + std::to_string(index) + " at offset " + std::to_string(offset);
    const std::size_t remain = bytes.size() - offset;
    if (remain < kRecordHeaderSize) {
      error = where + ": truncated: the record header needs " + std::to_string(kRecordHeaderSize) + " bytes, " +
              std::to_string(remain) + " remain";
      return capture;
    }
    const std::uint8_t* p = bytes.data() + offset;
    // Tested on the raw byte, before the cast below makes it a Direction.
    if (p[0] > static_cast<std::uint8_t>(Direction::ToClient)) {
      error = where + ": direction " + std::to_string(p[0]) + " is neither 0 (to the server) nor 1 (to the client)";
      return capture;
    }
    const std::uint64_t size = Get(p + 13, 4);
    // The subtraction cannot wrap, as a whole record header is known to remain. A size of 0 passes
    // and gives a record without bytes.
    if (size > remain - kRecordHeaderSize) {
      error = where + ": truncated: " + std::to_string(size) + " bytes announced, " +
              std::to_string(remain - kRecordHeaderSize) + " remain";
      return capture;
    }
    CaptureRecord record;
    record.direction = static_cast<Direction>(p[0]);
    record.connection = static_cast<std::uint32_t>(Get(p + 1, 4));
    record.micros = Get(p + 5, 8);
    record.bytes = bytes.subspan(offset + kRecordHeaderSize, static_cast<std::size_t>(size));
    record.offset = offset;
    capture.records.push_back(record);
    // A first record of 3 bytes starts at 16 and ends at 16 + 17 + 3 = 36. The loop ends normally
    // only when a record stops exactly at the end of the input.
    offset += kRecordHeaderSize + static_cast<std::size_t>(size);
  }
  return capture;
}

}  // namespace kxdump
