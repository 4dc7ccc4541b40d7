/*
 * Lets the zip writer make a valid archive of two stored files, then overwrites header fields in
 * the finished bytes to turn the second into a symbolic link with a chosen size.
 */
#include "support/ZipSamples.h"

#include <stdexcept>

#include "native/zip/ZipFormat.h"
#include "native/zip/ZipWriter.h"

namespace kxtest {

namespace {

std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b.at(at)) | (static_cast<std::uint32_t>(b.at(at + 1)) << 8) |
         (static_cast<std::uint32_t>(b.at(at + 2)) << 16) | (static_cast<std::uint32_t>(b.at(at + 3)) << 24);
}
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b.at(at) = static_cast<std::uint8_t>(v);
  b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> ZipWithLink(std::uint32_t linkSize) {
  native::zip::ZipWriter zip;
  zip.AddStored("a.txt", "alpha");
  zip.AddStored("link", "a.txt");
  std::vector<std::uint8_t> b = zip.Finish();
  const std::size_t end = b.size() - native::zip::kEndSize;
  if (Get32(b, end) != native::zip::kEndSignature) throw std::logic_error("no end record");
  // The second central record is the link's; its local header is where it says.
  std::size_t central = Get32(b, end + 16);
  // Steps over the first central record: its fixed part plus the name, extra and comment lengths
  // at 28, 30 and 32. For "a.txt" the name adds 5.
  central += native::zip::kCentralSize + (b.at(central + 28) | (b.at(central + 29) << 8)) +
             (b.at(central + 30) | (b.at(central + 31) << 8)) + (b.at(central + 32) | (b.at(central + 33) << 8));
  if (Get32(b, central) != native::zip::kCentralSignature) throw std::logic_error("no second central record");
  const std::size_t local = Get32(b, central + 42);
  Put16(b, central + 4, 0x031E);                   // made by Unix
  // The mode sits in the upper 16 bits of the external attributes.
  Put32(b, central + 38, 0120777u << 16);          // mode: symbolic link
  // Compressed and uncompressed sizes are set alike, as for a stored entry; the data stays 5 bytes
  // long.
  Put32(b, central + 20, linkSize);
  Put32(b, central + 24, linkSize);
  Put32(b, local + 18, linkSize);
  Put32(b, local + 22, linkSize);
  return b;
}

}  // namespace kxtest
