#pragma once
// A small zip archive writer: stored and deflated entries, CRC-32 and deflate through zlib, the
// archive built in memory and then handed out as bytes or written to a file. Used by the tests and
// by the content packer. No zip64: an archive that would need it is refused.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace native::zip {

class ZipWriter {
 public:
  // Entry names are stored as given (use '/' between folders); a name may hold at most 65535 bytes.
  // Throws engine::ArgumentException for an empty or too long name, and engine::IOException when the
  // archive would pass 4 GiB or 65535 entries (zip64 is not written).
  void AddStored(std::string_view name, std::span<const std::uint8_t> data);
  void AddStored(std::string_view name, std::string_view text);
  // Raw deflate at the zlib level given (1 fastest .. 9 smallest; -1 zlib's default).
  void AddDeflated(std::string_view name, std::span<const std::uint8_t> data, int level = -1);
  void AddDeflated(std::string_view name, std::string_view text, int level = -1);
  // A folder entry ("name/"), which some readers want before the folder's files.
  void AddDirectory(std::string_view name);
  // The archive comment, at most 65535 bytes.
  void SetComment(std::string_view comment);

  std::size_t EntryCount() const { return m_entries.size(); }

  // The whole archive: the local entries, the central directory and the end record.
  std::vector<std::uint8_t> Finish() const;
  // Writes Finish() to the file; false (and nothing left behind but a possibly partial file) on an
  // I/O failure.
  bool WriteToFile(const std::string& path) const;

  static std::uint32_t Crc32(std::span<const std::uint8_t> data);

 private:
  struct Entry {
    std::string name;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::uint32_t localOffset = 0;
  };
  void Add(std::string_view name, std::uint16_t method, std::span<const std::uint8_t> stored,
           std::uint32_t crc, std::uint64_t uncompressedSize);

  std::vector<Entry> m_entries;
  std::vector<std::uint8_t> m_body;  // the local headers and their data
  std::string m_comment;
};

}  // namespace native::zip
