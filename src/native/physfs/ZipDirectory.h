#pragma once
// Our own reader of a zip archive's central directory, used to tell where a stored entry's bytes lie
// so they can be read straight from the real file. It follows the archive reader of PhysicsFS where
// the two could disagree (the end record nearest the end of the archive, data prepended to the
// archive), and refuses whatever it cannot be sure of: zip64, split archives, records that do not fit,
// entries whose sizes do not fit the archive. Every read is bounds-checked against the archive's
// byte range. Mounts read it first, and hand PhysicsFS no archive that it refuses.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "native/physfs/ByteSource.h"

namespace native::physfs {

struct ZipEntry {
  std::string name;  // as stored; folders end with '/'
  std::uint16_t versionMadeBy = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;  // 0 stored, 8 deflated, anything else unknown here
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  std::uint64_t localHeaderOffset = 0;  // from the start of the archive's range, prepended data counted
  std::uint32_t externalAttributes = 0;

  bool IsDirectory() const { return !name.empty() && name.back() == '/'; }
  bool IsEncrypted() const { return (flags & 1u) != 0; }
  bool IsSymbolicLink() const;
  // Sizes or offset saturated at 0xFFFFFFFF: the real values would be in a zip64 field.
  bool NeedsZip64() const;
  // Whether the sizes fit an archive with dataBytes bytes before its central directory: the
  // compressed size always, the size of a stored entry or a symbolic link too, and a deflated
  // entry's size within deflate's largest expansion of its compressed size.
  bool FitsIn(std::uint64_t dataBytes) const;
};

class ZipDirectory {
 public:
  enum class Status {
    Ok = 0,
    IoError,       // the source could not be read
    NoEndRecord,   // no end-of-central-directory record: not a zip archive
    Damaged,       // a record is cut short, out of range or inconsistent, or an entry's sizes do not fit
    Unsupported,   // zip64 or a split archive
  };

  // Reads the directory of the archive that occupies [offset, offset + length) of source. Gives Ok,
  // IoError, NoEndRecord, Damaged or Unsupported; on failure out is left empty.
  static Status Read(std::shared_ptr<const ByteSource> source, std::uint64_t offset, std::uint64_t length,
                     ZipDirectory& out);

  const std::vector<ZipEntry>& Entries() const { return m_entries; }
  // The one file entry with exactly this name; null when there is none, when the name is a folder,
  // or when several entries share the name (which copy another reader takes is not certain).
  const ZipEntry* Find(std::string_view name) const;

  // The position of the entry's data from the start of the archive's range, taken from its local
  // header; Ok only when that header is where the directory says, names the same entry with the same
  // method, and the data lies inside the archive before the central directory. Gives Ok, IoError or
  // Damaged.
  Status DataOffset(const ZipEntry& entry, std::uint64_t& dataOffset) const;

  std::uint64_t RangeOffset() const { return m_offset; }
  std::uint64_t RangeLength() const { return m_length; }

 private:
  std::shared_ptr<const ByteSource> m_source;
  std::uint64_t m_offset = 0;
  std::uint64_t m_length = 0;
  std::uint64_t m_directoryStart = 0;  // from the start of the range
  std::vector<ZipEntry> m_entries;
  std::unordered_map<std::string, std::ptrdiff_t> m_byName;  // -1: several entries share the name
};

}  // namespace native::physfs
