#pragma once
// One open map: its header, the cells of its file and the working copy that the cell entries change
// and the user-data entry resets, and the bookkeeping its searches reuse.

#include <cstdint>
#include <span>
#include <vector>

#include "native/rtsmap/MapFile.h"
#include "native/rtsmap/PathFinder.h"

namespace native::rtsmap {

class GridMap {
 public:
  explicit GridMap(MapFile file);

  const RtsMapMetadata& Metadata() const { return m_metadata; }
  std::int32_t Width() const { return m_metadata.width; }
  std::int32_t Height() const { return m_metadata.height; }
  bool Contains(std::int32_t x, std::int32_t z) const {
    return x >= 0 && z >= 0 && x < m_metadata.width && z < m_metadata.height;
  }
  // Callers check Contains first.
  std::int32_t Cell(std::int32_t x, std::int32_t z) const { return m_cells[Index(x, z)]; }
  void SetCell(std::int32_t x, std::int32_t z, std::int32_t data) { m_cells[Index(x, z)] = data; }
  // The working copy becomes the file's cells again.
  void ClearUserdata() { m_cells = m_fileCells; }
  std::span<const std::int32_t> Cells() const { return m_cells; }

  PathFinder& Finder() { return m_finder; }
  // Set while a search of this map runs, so its cells stay as the search saw them.
  bool searching = false;

 private:
  std::size_t Index(std::int32_t x, std::int32_t z) const {
    return static_cast<std::size_t>(x) + static_cast<std::size_t>(z) * static_cast<std::size_t>(m_metadata.width);
  }

  RtsMapMetadata m_metadata;
  std::vector<std::int32_t> m_fileCells;
  std::vector<std::int32_t> m_cells;
  PathFinder m_finder;
};

}  // namespace native::rtsmap
