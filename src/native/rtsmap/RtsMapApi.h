#pragma once
// The grid map library's plain C entry points: open a map file (format: docs/rtsmap-format.md) from
// memory or from a file, read its header, read and change its cells, and find 4-connected paths with
// a caller's cost function.
//
// Every entry sets the last error (rtsmap_get_last_error) to what it ended with, NoError on success.
// A handle is the value an open returned and has not yet been closed; any other value (0 included)
// is refused with RTSMAP_INVALID_ARGUMENT, never followed. Cells are indexed x + z * width.
//
// A map keeps the cells of its file and a working copy: rtsmap_set_cell changes the copy,
// rtsmap_clear_all_userdata puts the file's cells back, reads and searches see the copy.
//
// Searches use the cost callback's answer for the cell a step enters: a value <= 0 is impassable.
// One search runs at a time: a search started while another is under way (from its cost callback)
// is refused with RTSMAP_INVALID_ARGUMENT; so is closing, changing or clearing the searched map
// then (rtsmap_close of it waits for the search to end). Main thread use is expected; the handle
// table and the last error are safe to reach from other threads, the maps themselves are not.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  RTSMAP_NO_ERROR = 0,
  RTSMAP_INVALID_PATH = 1,        // a file path that is missing or empty
  RTSMAP_INSUFFICIENT_MEMORY = 2, // more cells than the library holds, or an allocation failed
  RTSMAP_IO_ERROR = 3,            // the file cannot be opened or read
  RTSMAP_INVALID_ARGUMENT = 4,    // a bad handle, cell, buffer or count; a search already under way
  RTSMAP_WRONG_FORMAT = 5,        // not a map file, damaged, truncated or with bytes past its end
  RTSMAP_WRONG_DATA_VERSION = 6,  // a map file of a format version this library does not read
  RTSMAP_PATHFINDING_FAILED = 7,  // no path: the destination is blocked or cannot be reached
  RTSMAP_INCOMPLETE_PATH = 8,     // a path longer than the result buffer (its true length returned)
  RTSMAP_ITERATION_OVER = 9       // the search expanded its allowed number of cells without arriving
};

// The map's header, as the file holds it (28 bytes, no padding).
typedef struct RtsMapMetadata {
  int32_t version;
  float origin_x;
  float origin_y;
  float origin_z;
  float resolution;
  int32_t width;
  int32_t height;
} RtsMapMetadata;

typedef struct RtsMapPathNode {
  int32_t x;
  int32_t z;
} RtsMapPathNode;

// The cost of entering a cell of the given data; <= 0: impassable.
typedef int32_t (*rtsmap_get_cost_func)(int32_t cell);

typedef uintptr_t rtsmap_handle;

// 0 on failure (the reason from rtsmap_get_last_error).
rtsmap_handle rtsmap_open_from_memory(const void* data, size_t size);
rtsmap_handle rtsmap_open_from_file(const char* path);
void rtsmap_close(rtsmap_handle map);

// 0 on success, otherwise the error code (also the last error).
int32_t rtsmap_get_metadata(rtsmap_handle map, RtsMapMetadata* metadata);
int32_t rtsmap_get_cell(rtsmap_handle map, int32_t x, int32_t z, int32_t* data);
int32_t rtsmap_set_cell(rtsmap_handle map, int32_t x, int32_t z, int32_t data);
int32_t rtsmap_clear_all_userdata(rtsmap_handle map);
int32_t rtsmap_get_last_error(void);

// The number of cells of the cheapest path from the source to the destination cell, both included
// (1 when they are the same cell), or 0 when none was found. At most *capacity nodes are written to
// result, in order from the source; a longer path returns its true length with the last error
// RTSMAP_INCOMPLETE_PATH and only the first *capacity nodes written. iteration_count (> 0) bounds
// the cells the search expands; the source's expansion counts as the first.
int32_t rtsmap_find_path(rtsmap_handle map, int32_t src_x, int32_t src_z, int32_t dst_x, int32_t dst_z,
                         int32_t iteration_count, rtsmap_get_cost_func cost, RtsMapPathNode* result,
                         const int32_t* capacity);

// Bit `layer` (0..31) of a cell's data; 0 on success.
int32_t rtsmap_cell_query_bit(int32_t cell, int32_t layer, uint8_t* flag);
int32_t rtsmap_cell_set_bit(int32_t* cell, int32_t layer, uint8_t flag);

#ifdef __cplusplus
}
#endif
