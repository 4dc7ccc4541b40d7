// Map files come with content: any bytes must open or be refused with a code, never read outside
// the buffer. A map that opens must read back its cells, write the same bytes again, and answer a
// path query between two of its cells within the buffer it is given.
//
// Seeds: corpus/RtsMapFuzz/ holds small maps written by kxpack map.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "native/rtsmap/MapFile.h"
#include "native/rtsmap/RtsMapApi.h"

namespace {

std::int32_t LowBitCost(std::int32_t cell) { return cell & 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace rm = native::rtsmap;
  // A copy of exactly the input's length, so the sanitizer sees any read past it.
  std::vector<std::uint8_t> bytes(data, data + size);
  rm::MapFile file;
  const std::int32_t parsed = rm::MapFile::Parse(bytes, file);
  const rtsmap_handle map = rtsmap_open_from_memory(bytes.empty() ? data : bytes.data(), bytes.size());
  if ((map != 0) != (parsed == RTSMAP_NO_ERROR)) std::abort();
  if (map == 0) {
    if (rtsmap_get_last_error() != parsed) std::abort();
    return 0;
  }
  if (rm::MapFile::Encode(file.metadata, file.cells) != bytes) std::abort();
  RtsMapMetadata m{};
  if (rtsmap_get_metadata(map, &m) != RTSMAP_NO_ERROR || std::memcmp(&m, &file.metadata, sizeof m) != 0) std::abort();
  const std::int32_t w = m.width, h = m.height;
  // Corner to corner, with a small buffer and a bounded search.
  RtsMapPathNode nodes[8 + 2];
  nodes[8] = nodes[9] = {-1, -1};
  const std::int32_t capacity = 8;
  const std::int32_t n = rtsmap_find_path(map, 0, 0, w - 1, h - 1, 4096, &LowBitCost, nodes, &capacity);
  if (n < 0 || nodes[8].x != -1 || nodes[9].z != -1) std::abort();
  if (n > 0 && nodes[0].x != 0) std::abort();
  std::int32_t cell = 0;
  if (rtsmap_get_cell(map, w - 1, h - 1, &cell) != RTSMAP_NO_ERROR ||
      cell != file.cells[static_cast<std::size_t>(w - 1) + static_cast<std::size_t>(h - 1) * static_cast<std::size_t>(w)]) {
    std::abort();
  }
  rtsmap_close(map);
  return 0;
}
