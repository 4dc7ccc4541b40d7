/*
 * Takes over the file's cells, then copies them; m_fileCells must be initialised before m_cells.
 */
#include "native/rtsmap/GridMap.h"

#include <utility>

namespace native::rtsmap {

GridMap::GridMap(MapFile file)
    : m_metadata(file.metadata), m_fileCells(std::move(file.cells)), m_cells(m_fileCells) {}

}  // namespace native::rtsmap
