#include "native/physfs/ZipDirectory.h"

#include <algorithm>
#include <cstring>

#include "native/zip/ZipFormat.h"

namespace native::physfs {

namespace {

using namespace native::zip;
constexpr std::uint64_t kMaxComment = 0xFFFF;
// Deflate writes at least one bit per 258-byte match, so no stream expands more than this.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

bool ZipEntry::IsSymbolicLink() const {
  // Only Unix-made entries carry mode bits in the high half of the external attributes.
  return (versionMadeBy >> 8) == 3 && ((externalAttributes >> 16) & 0170000u) == 0120000u;
}

bool ZipEntry::FitsIn(std::uint64_t dataBytes) const {
  if (compressedSize > dataBytes) return false;
  // PhysicsFS reads a link's target whole into memory and a stored entry byte for byte from the
  // archive, so neither may claim more bytes than the archive holds; deflated data is bounded by
  // how far deflate can expand what is there.
  if (method == kMethodStored || IsSymbolicLink()) return uncompressedSize <= dataBytes;
  if (method == kMethodDeflated) return uncompressedSize <= compressedSize * kMaxDeflateRatio;
  return true;
}

bool ZipEntry::NeedsZip64() const {
  return compressedSize == 0xFFFFFFFFu || uncompressedSize == 0xFFFFFFFFu || localHeaderOffset >= 0xFFFFFFFFu;
}

ZipDirectory::Status ZipDirectory::Read(std::shared_ptr<const ByteSource> source, std::uint64_t offset,
                                        std::uint64_t length, ZipDirectory& out) {
  out = ZipDirectory();
  if (!source || offset > source->Size() || length > source->Size() - offset) return Status::IoError;
  if (length < kEndSize) return Status::NoEndRecord;

  // The end record sits in the last 22 + 65535 bytes; take the one nearest the end, as PhysicsFS does.
  const std::uint64_t tailSize = std::min(length, kEndSize + kMaxComment);
  const std::uint64_t tailStart = length - tailSize;
  std::vector<std::uint8_t> tail(tailSize);
  if (!source->ReadExact(offset + tailStart, tail.data(), tailSize)) return Status::IoError;
  std::uint64_t at = tailSize - kEndSize + 1;
  bool found = false;
  while (at-- > 0) {
    if (Get32(&tail[at]) == kEndSignature) {
      found = true;
      break;
    }
  }
  if (!found) return Status::NoEndRecord;

  const std::uint8_t* end = &tail[at];
  const std::uint64_t endPos = tailStart + at;
  const std::uint16_t disk = Get16(end + 4);
  const std::uint16_t directoryDisk = Get16(end + 6);
  const std::uint16_t entriesHere = Get16(end + 8);
  const std::uint16_t entriesTotal = Get16(end + 10);
  const std::uint32_t directorySize = Get32(end + 12);
  const std::uint32_t directoryOffset = Get32(end + 16);
  const std::uint16_t commentLength = Get16(end + 20);

  if (endPos >= kZip64LocatorSize && endPos - kZip64LocatorSize >= tailStart &&
      Get32(&tail[at - kZip64LocatorSize]) == kZip64LocatorSignature) {
    return Status::Unsupported;
  }
  if (entriesHere == 0xFFFF || entriesTotal == 0xFFFF || directorySize == 0xFFFFFFFFu ||
      directoryOffset == 0xFFFFFFFFu) {
    return Status::Unsupported;
  }
  if (disk != 0 || directoryDisk != 0 || entriesHere != entriesTotal) return Status::Unsupported;
  // The comment must run exactly to the end; otherwise this is not the record PhysicsFS would accept.
  if (endPos + kEndSize + commentLength != length) return Status::Damaged;
  if (static_cast<std::uint64_t>(directoryOffset) + directorySize > endPos) return Status::Damaged;

  // Bytes before the archive proper (a self-extracting stub, say) shift every recorded offset.
  const std::uint64_t dataStart = endPos - (static_cast<std::uint64_t>(directoryOffset) + directorySize);
  const std::uint64_t directoryStart = endPos - directorySize;

  std::vector<std::uint8_t> directory(directorySize);
  if (directorySize > 0 && !source->ReadExact(offset + directoryStart, directory.data(), directorySize)) {
    return Status::IoError;
  }

  ZipDirectory result;
  result.m_entries.reserve(entriesTotal);
  std::uint64_t pos = 0;
  for (std::uint32_t i = 0; i < entriesTotal; ++i) {
    if (directorySize - pos < kCentralSize) return Status::Damaged;
    const std::uint8_t* rec = directory.data() + pos;
    if (Get32(rec) != kCentralSignature) return Status::Damaged;
    const std::uint64_t nameLength = Get16(rec + 28);
    const std::uint64_t extraLength = Get16(rec + 30);
    const std::uint64_t commentLen = Get16(rec + 32);
    const std::uint64_t recordSize = kCentralSize + nameLength + extraLength + commentLen;
    if (directorySize - pos < recordSize) return Status::Damaged;
    if (Get16(rec + 34) != 0) return Status::Unsupported;  // entry on another disk

    ZipEntry entry;
    entry.versionMadeBy = Get16(rec + 4);
    entry.flags = Get16(rec + 8);
    entry.method = Get16(rec + 10);
    entry.crc = Get32(rec + 16);
    entry.compressedSize = Get32(rec + 20);
    entry.uncompressedSize = Get32(rec + 24);
    entry.externalAttributes = Get32(rec + 38);
    const std::uint32_t localOffset = Get32(rec + 42);
    entry.localHeaderOffset = localOffset == 0xFFFFFFFFu ? 0xFFFFFFFFu : localOffset + dataStart;
    entry.name.assign(reinterpret_cast<const char*>(rec + kCentralSize), nameLength);
    pos += recordSize;
    // Entry data lies before the directory; sizes beyond that are no archive a reader should trust
    // (a link claiming 4 GiB would have PhysicsFS allocate them while it lists the folder).
    if (!entry.FitsIn(directoryStart)) return Status::Damaged;

    if (!entry.IsDirectory()) {
      auto [it, inserted] = result.m_byName.emplace(entry.name, static_cast<std::ptrdiff_t>(result.m_entries.size()));
      if (!inserted) it->second = -1;
    }
    result.m_entries.push_back(std::move(entry));
  }

  result.m_source = std::move(source);
  result.m_offset = offset;
  result.m_length = length;
  result.m_directoryStart = directoryStart;
  out = std::move(result);
  return Status::Ok;
}

const ZipEntry* ZipDirectory::Find(std::string_view name) const {
  const auto it = m_byName.find(std::string(name));
  if (it == m_byName.end() || it->second < 0) return nullptr;
  return &m_entries[static_cast<std::size_t>(it->second)];
}

ZipDirectory::Status ZipDirectory::DataOffset(const ZipEntry& entry, std::uint64_t& dataOffset) const {
  if (!m_source || entry.NeedsZip64()) return Status::Damaged;
  const std::uint64_t header = entry.localHeaderOffset;
  if (header > m_directoryStart || m_directoryStart - header < kLocalSize) return Status::Damaged;
  std::uint8_t local[kLocalSize];
  if (!m_source->ReadExact(m_offset + header, local, kLocalSize)) return Status::IoError;
  if (Get32(local) != kLocalSignature || Get16(local + 8) != entry.method) return Status::Damaged;
  const std::uint64_t nameLength = Get16(local + 26);
  const std::uint64_t extraLength = Get16(local + 28);
  if (nameLength != entry.name.size()) return Status::Damaged;
  const std::uint64_t start = header + kLocalSize + nameLength + extraLength;
  if (start > m_directoryStart || m_directoryStart - start < entry.compressedSize) return Status::Damaged;
  std::string name(nameLength, '\0');
  if (!m_source->ReadExact(m_offset + header + kLocalSize, name.data(), nameLength)) return Status::IoError;
  if (name != entry.name) return Status::Damaged;
  dataOffset = start;
  return Status::Ok;
}

}  // namespace native::physfs
