/*
 * Exposes maps through C functions that turn a handle into a shared GridMap, check the arguments
 * and leave their outcome in a per-thread error code. Both open functions go through
 * MapFile::Parse and then Register, which issues the handle. The mutex guards the handle table
 * alone: Find copies the owner out under the lock, and the work on the map happens after its
 * release. During a search, a global flag keeps out other searches and the map's own flag keeps
 * its cells from being changed.
 */
#include "native/rtsmap/RtsMapApi.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "native/rtsmap/GridMap.h"
#include "native/rtsmap/MapFile.h"

namespace {

using native::rtsmap::GridMap;
using native::rtsmap::MapFile;

// Each thread sees the outcome of its own calls only.
thread_local std::int32_t t_lastError = RTSMAP_NO_ERROR;

// Handles are ids that are never reused, so a stale handle can never reach a later map. The table
// holds shared owners: a search keeps its map alive even when its cost callback closes it.
std::mutex g_mapsMutex;
std::unordered_map<rtsmap_handle, std::shared_ptr<GridMap>> g_maps;
// Starts at 1 because the open functions return 0 for failure.
rtsmap_handle g_nextHandle = 1;

// One search at a time, whoever asks: the callers keep the cost function of the search under way
// in one place.
std::atomic<bool> g_searching{false};

// Also called with RTSMAP_NO_ERROR, so that a success clears an earlier error.
std::int32_t Fail(std::int32_t code) {
  t_lastError = code;
  return code;
}

std::shared_ptr<GridMap> Find(rtsmap_handle map) {
  std::lock_guard lock(g_mapsMutex);
  const auto it = g_maps.find(map);
  return it == g_maps.end() ? nullptr : it->second;
}

// The map is built before the lock is taken, so the copy of its cells does not hold up other users
// of the table. An allocation failure becomes an error code and handle 0.
rtsmap_handle Register(MapFile&& file) {
  try {
    auto map = std::make_shared<GridMap>(std::move(file));
    std::lock_guard lock(g_mapsMutex);
    const rtsmap_handle handle = g_nextHandle++;
    g_maps.emplace(handle, std::move(map));
    t_lastError = RTSMAP_NO_ERROR;
    return handle;
  } catch (const std::bad_alloc&) {
    t_lastError = RTSMAP_INSUFFICIENT_MEMORY;
    return 0;
  }
}

// context is the address of the function pointer, not the pointer itself, so the variable holding
// it must outlive the search.
std::int32_t TrampolineCost(void* context, std::int32_t cell) {
  return (*static_cast<rtsmap_get_cost_func*>(context))(cell);
}

}  // namespace

extern "C" {

// Parse copies the cells out, so the caller may release data once this returns.
rtsmap_handle rtsmap_open_from_memory(const void* data, size_t size) {
  if (data == nullptr) {
    t_lastError = RTSMAP_INVALID_ARGUMENT;
    return 0;
  }
  MapFile file;
  try {
    const std::int32_t code = MapFile::Parse({static_cast<const std::uint8_t*>(data), size}, file);
    if (code != RTSMAP_NO_ERROR) {
      t_lastError = code;
      return 0;
    }
  } catch (const std::bad_alloc&) {
    t_lastError = RTSMAP_INSUFFICIENT_MEMORY;
    return 0;
  }
  return Register(std::move(file));
}

rtsmap_handle rtsmap_open_from_file(const char* path) {
  if (path == nullptr || path[0] == '\0') {
    t_lastError = RTSMAP_INVALID_PATH;
    return 0;
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path, "rb"), &std::fclose);
  if (!f) {
    t_lastError = RTSMAP_IO_ERROR;
    return 0;
  }
  // The length first, so a file is refused by its header before it is read whole.
  if (std::fseek(f.get(), 0, SEEK_END) != 0) {
    t_lastError = RTSMAP_IO_ERROR;
    return 0;
  }
  const long end = std::ftell(f.get());
  if (end < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0) {
    t_lastError = RTSMAP_IO_ERROR;
    return 0;
  }
  // A file shorter than the header leaves got below HeaderSize, which CheckHeader refuses.
  std::uint8_t header[MapFile::HeaderSize] = {};
  const std::size_t got = std::fread(header, 1, sizeof header, f.get());
  if (std::ferror(f.get())) {
    t_lastError = RTSMAP_IO_ERROR;
    return 0;
  }
  // Once this passes, end is exactly the header plus 4 bytes a cell, at most 36 + 4 * 4194304 =
  // 16777252. That bounds the buffer below and guarantees that the header fits into it.
  if (const std::int32_t code = MapFile::CheckHeader({header, got}, static_cast<std::uint64_t>(end));
      code != RTSMAP_NO_ERROR) {
    t_lastError = code;
    return 0;
  }
  MapFile file;
  try {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(end));
    std::copy(header, header + sizeof header, bytes.begin());
    const std::size_t rest = bytes.size() - sizeof header;
    // A file that shrank under us reads short and is refused, never read past.
    if (std::fread(bytes.data() + sizeof header, 1, rest, f.get()) != rest) {
      t_lastError = std::ferror(f.get()) ? RTSMAP_IO_ERROR : RTSMAP_WRONG_FORMAT;
      return 0;
    }
    // A byte still left here means the file grew after its length was taken.
    if (std::fgetc(f.get()) != EOF) {
      t_lastError = RTSMAP_WRONG_FORMAT;
      return 0;
    }
    const std::int32_t code = MapFile::Parse(bytes, file);
    if (code != RTSMAP_NO_ERROR) {
      t_lastError = code;
      return 0;
    }
  } catch (const std::bad_alloc&) {
    t_lastError = RTSMAP_INSUFFICIENT_MEMORY;
    return 0;
  }
  return Register(std::move(file));
}

void rtsmap_close(rtsmap_handle map) {
  // Declared outside the locked block, so if this was the last owner, the map is destroyed after
  // the mutex is released.
  std::shared_ptr<GridMap> gone;
  {
    std::lock_guard lock(g_mapsMutex);
    const auto it = g_maps.find(map);
    if (it == g_maps.end()) {
      t_lastError = RTSMAP_INVALID_ARGUMENT;
      return;
    }
    gone = std::move(it->second);
    g_maps.erase(it);
  }
  t_lastError = RTSMAP_NO_ERROR;
}

int32_t rtsmap_get_metadata(rtsmap_handle map, RtsMapMetadata* metadata) {
  const std::shared_ptr<GridMap> m = Find(map);
  if (!m || metadata == nullptr) return Fail(RTSMAP_INVALID_ARGUMENT);
  *metadata = m->Metadata();
  return Fail(RTSMAP_NO_ERROR);
}

int32_t rtsmap_get_cell(rtsmap_handle map, int32_t x, int32_t z, int32_t* data) {
  const std::shared_ptr<GridMap> m = Find(map);
  // Contains has to pass before Cell, which does no bounds check of its own.
  if (!m || data == nullptr || !m->Contains(x, z)) return Fail(RTSMAP_INVALID_ARGUMENT);
  *data = m->Cell(x, z);
  return Fail(RTSMAP_NO_ERROR);
}

int32_t rtsmap_set_cell(rtsmap_handle map, int32_t x, int32_t z, int32_t data) {
  const std::shared_ptr<GridMap> m = Find(map);
  // A running search reads these cells through a span and caches their costs, so a change from its
  // callback would leave it with a mix of old and new data.
  if (!m || !m->Contains(x, z) || m->searching) return Fail(RTSMAP_INVALID_ARGUMENT);
  m->SetCell(x, z, data);
  return Fail(RTSMAP_NO_ERROR);
}

int32_t rtsmap_clear_all_userdata(rtsmap_handle map) {
  const std::shared_ptr<GridMap> m = Find(map);
  if (!m || m->searching) return Fail(RTSMAP_INVALID_ARGUMENT);
  m->ClearUserdata();
  return Fail(RTSMAP_NO_ERROR);
}

int32_t rtsmap_get_last_error(void) { return t_lastError; }

int32_t rtsmap_find_path(rtsmap_handle map, int32_t src_x, int32_t src_z, int32_t dst_x, int32_t dst_z,
                         int32_t iteration_count, rtsmap_get_cost_func cost, RtsMapPathNode* result,
                         const int32_t* capacity) {
  // Holds the map until the function returns. It is declared before busy, so busy is destroyed
  // first and resets a flag in a map that still exists.
  const std::shared_ptr<GridMap> m = Find(map);
  if (!m || cost == nullptr || capacity == nullptr || *capacity < 0 || (result == nullptr && *capacity > 0) ||
      iteration_count <= 0 || !m->Contains(src_x, src_z) || !m->Contains(dst_x, dst_z)) {
    t_lastError = RTSMAP_INVALID_ARGUMENT;
    return 0;
  }
  // The flag is shared by all maps, so a search on a different map is refused as well.
  bool idle = false;
  if (!g_searching.compare_exchange_strong(idle, true)) {
    t_lastError = RTSMAP_INVALID_ARGUMENT;
    return 0;
  }
  // Clears both flags on every way out, an exception included; otherwise each later search would
  // be refused.
  struct Busy {
    GridMap& map;
    ~Busy() {
      map.searching = false;
      g_searching.store(false);
    }
  } busy{*m};
  m->searching = true;
  const native::rtsmap::SearchResult found = m->Finder().Find(
      m->Cells(), m->Width(), m->Height(), src_x, src_z, dst_x, dst_z, iteration_count,
      {&TrampolineCost, &cost},
      {result, static_cast<std::size_t>(*capacity)});
  // Set after the search because the cost callback may itself call entries that overwrite the last
  // error. With RTSMAP_INCOMPLETE_PATH the count returned is still the full length, larger than
  // *capacity.
  t_lastError = found.error;
  return found.count;
}

int32_t rtsmap_cell_query_bit(int32_t cell, int32_t layer, uint8_t* flag) {
  // Layers outside 0 to 31 are refused before the shift, which would be undefined for them. For
  // cell 6, layer 1 gives 1 and layer 0 gives 0.
  if (flag == nullptr || layer < 0 || layer > 31) return Fail(RTSMAP_INVALID_ARGUMENT);
  *flag = (static_cast<std::uint32_t>(cell) >> layer) & 1u;
  return Fail(RTSMAP_NO_ERROR);
}

int32_t rtsmap_cell_set_bit(int32_t* cell, int32_t layer, uint8_t flag) {
  if (cell == nullptr || layer < 0 || layer > 31) return Fail(RTSMAP_INVALID_ARGUMENT);
  const std::uint32_t bit = 1u << layer;
  // Worked on as unsigned so that layer 31, the sign bit, is handled like the others. Setting
  // layer 1 of 5 gives 7, clearing layer 0 of 5 gives 4, and any nonzero flag sets.
  const std::uint32_t value = static_cast<std::uint32_t>(*cell);
  *cell = static_cast<std::int32_t>(flag != 0 ? (value | bit) : (value & ~bit));
  return Fail(RTSMAP_NO_ERROR);
}

}  // extern "C"
