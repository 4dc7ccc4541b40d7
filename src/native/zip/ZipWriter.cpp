/*
 * Builds a zip archive in memory. Adding an entry appends its local header and data to m_body and
 * notes an Entry; Finish copies the body and writes the central directory from those notes,
 * followed by the end record. Finish changes nothing in the writer, so it can be called again and
 * entries added in between. Sizes and offsets must fit the format's 32-bit fields and names,
 * comment and entry count its 16-bit ones; what doesn't fit throws instead of being cut short.
 */
#include "native/zip/ZipWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "engine/core/Exceptions.h"
#include "native/zip/ZipFormat.h"

namespace native::zip {

namespace {

// Version 2.0 of the format, the one that covers deflate and folders.
constexpr std::uint16_t kVersionNeeded = 20;
// A fixed time stamp (1 January 2000, 00:00) so that packing the same files twice gives the same bytes.
constexpr std::uint16_t kDosTime = 0;
// Years since 1980 sit from bit 9 up, the month in bits 5 to 8 and the day below: 20 * 512 + 32 +
// 1 = 10273.
constexpr std::uint16_t kDosDate = ((2000 - 1980) << 9) | (1 << 5) | 1;

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Low byte first, as zip stores its numbers: 0x04034b50 comes out as 50 4B 03 04.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutBytes(std::vector<std::uint8_t>& out, std::string_view bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// A view of the same memory, not a copy, so the text must outlive its use.
std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The headers hold the name's length in 16 bits. Finish also relies on no name being empty when it
// looks at the last character.
void CheckName(std::string_view name) {
  if (name.empty()) throw engine::ArgumentException("zip entry name is empty", "name");
  if (name.size() > 0xFFFF) throw engine::ArgumentException("zip entry name is longer than 65535 bytes", "name");
}

}  // namespace

// The running value is passed back in for each piece, so the result equals one pass over the whole
// input. Empty data gives 0, the value AddDirectory passes directly.
std::uint32_t ZipWriter::Crc32(std::span<const std::uint8_t> data) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes the length as uInt: feed large inputs in pieces.
  while (!data.empty()) {
    const std::size_t piece = std::min<std::size_t>(data.size(), 1u << 30);
    crc = crc32(crc, data.data(), static_cast<uInt>(piece));
    data = data.subspan(piece);
  }
  return static_cast<std::uint32_t>(crc);
}

void ZipWriter::AddStored(std::string_view name, std::span<const std::uint8_t> data) {
  CheckName(name);
  Add(name, kMethodStored, data, Crc32(data), data.size());
}

void ZipWriter::AddStored(std::string_view name, std::string_view text) { AddStored(name, AsBytes(text)); }

void ZipWriter::AddDeflated(std::string_view name, std::span<const std::uint8_t> data, int level) {
  CheckName(name);
  // zlib's avail_in is a 32-bit count here, and the whole input is handed over in one go.
  if (data.size() > std::numeric_limits<std::uint32_t>::max()) throw engine::IOException("zip entry too large");
  z_stream z{};
  // Negative window bits: raw deflate, as zip wants it (no zlib header or trailer).
  if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw engine::IOException("deflateInit2 failed");
  }
  // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete
  // the stream.
  std::vector<std::uint8_t> packed(deflateBound(&z, static_cast<uLong>(data.size())));
  // zlib declares next_in without const, but deflate only reads from it.
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = packed.data();
  z.avail_out = static_cast<uInt>(packed.size());
  const int rc = deflate(&z, Z_FINISH);
  const std::size_t produced = z.total_out;
  // Ended before the result is judged, so the compressor's memory is released on failure too.
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw engine::IOException("deflate failed");
  packed.resize(produced);
  // The checksum and the last size describe the data before packing, as zip requires.
  Add(name, kMethodDeflated, packed, Crc32(data), data.size());
}

void ZipWriter::AddDeflated(std::string_view name, std::string_view text, int level) {
  AddDeflated(name, AsBytes(text), level);
}

void ZipWriter::AddDirectory(std::string_view name) {
  CheckName(name);
  std::string folder(name);
  if (folder.back() != '/') folder += '/';
  // Checked again because of the added slash: a name of 65535 bytes without one grows to 65536 and
  // is refused.
  CheckName(folder);
  Add(folder, kMethodStored, {}, 0, 0);
}

void ZipWriter::SetComment(std::string_view comment) {
  if (comment.size() > 0xFFFF) throw engine::ArgumentException("zip comment is longer than 65535 bytes", "comment");
  m_comment = comment;
}

// Expects a name that passed CheckName. The limits are tested before anything is written, so a
// refused entry leaves the archive as it was.
void ZipWriter::Add(std::string_view name, std::uint16_t method, std::span<const std::uint8_t> stored,
                    std::uint32_t crc, std::uint64_t uncompressedSize) {
  constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();
  // Where the body would end: the 30 fixed header bytes, the name and the data. Keeping this below
  // the limit also keeps the packed size and the offset within 32 bits.
  const std::uint64_t end = m_body.size() + 30 + name.size() + stored.size();
  if (m_entries.size() >= 0xFFFF || uncompressedSize >= kLimit || end >= kLimit) {
    throw engine::IOException("zip archive would need zip64");
  }
  Entry entry;
  entry.name = name;
  entry.method = method;
  entry.crc = crc;
  entry.compressedSize = static_cast<std::uint32_t>(stored.size());
  entry.uncompressedSize = static_cast<std::uint32_t>(uncompressedSize);
  // Must be taken before the header is appended, since the directory points at the header's first
  // byte.
  entry.localOffset = static_cast<std::uint32_t>(m_body.size());

  Put32(m_body, kLocalSignature);
  Put16(m_body, kVersionNeeded);
  Put16(m_body, 0);  // flags
  Put16(m_body, method);
  Put16(m_body, kDosTime);
  Put16(m_body, kDosDate);
  Put32(m_body, crc);
  Put32(m_body, entry.compressedSize);
  Put32(m_body, entry.uncompressedSize);
  Put16(m_body, static_cast<std::uint16_t>(name.size()));
  Put16(m_body, 0);  // extra field length
  PutBytes(m_body, name);
  m_body.insert(m_body.end(), stored.begin(), stored.end());
  m_entries.push_back(std::move(entry));
}

std::vector<std::uint8_t> ZipWriter::Finish() const {
  std::vector<std::uint8_t> out = m_body;
  const std::size_t directoryStart = out.size();
  for (const Entry& e : m_entries) {
    Put32(out, kCentralSignature);
    Put16(out, (3 << 8) | kVersionNeeded);  // made by: Unix, so the attributes below are read as mode bits
    Put16(out, kVersionNeeded);
    // Flags, zero as in the local header; the fields shared by both records must agree.
    Put16(out, 0);
    Put16(out, e.method);
    Put16(out, kDosTime);
    Put16(out, kDosDate);
    Put32(out, e.crc);
    Put32(out, e.compressedSize);
    Put32(out, e.uncompressedSize);
    Put16(out, static_cast<std::uint16_t>(e.name.size()));
    Put16(out, 0);  // extra
    Put16(out, 0);  // comment
    Put16(out, 0);  // disk number
    Put16(out, 0);  // internal attributes
    const bool folder = e.name.back() == '/';
    // The Unix mode goes in the upper 16 bits: a folder with 755 or a regular file with 644. The
    // file mode 0100644 is 0x81A4, so the field becomes 0x81A40000.
    Put32(out, (folder ? 0040755u : 0100644u) << 16);
    Put32(out, e.localOffset);
    PutBytes(out, e.name);
  }
  const std::size_t directorySize = out.size() - directoryStart;
  // 22 is the end record without its comment, so the finished archive as a whole is held to the
  // limit.
  if (out.size() + 22 + m_comment.size() >= std::numeric_limits<std::uint32_t>::max()) {
    throw engine::IOException("zip archive would need zip64");
  }
  Put32(out, kEndSignature);
  // This disk's number and the disk where the directory starts, both zero for a single-part
  // archive. The entry count then appears twice, for this disk and in total.
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<std::uint16_t>(m_entries.size()));
  Put16(out, static_cast<std::uint16_t>(m_entries.size()));
  Put32(out, static_cast<std::uint32_t>(directorySize));
  Put32(out, static_cast<std::uint32_t>(directoryStart));
  Put16(out, static_cast<std::uint16_t>(m_comment.size()));
  PutBytes(out, m_comment);
  return out;
}

bool ZipWriter::WriteToFile(const std::string& path) const {
  // Built before the file is opened, so an archive that is too large throws without emptying an
  // existing file.
  const std::vector<std::uint8_t> bytes = Finish();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closing flushes the last buffered bytes, so a write error may show only here. It is a separate
  // step so that the file is closed after a short write too.
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

}  // namespace native::zip
