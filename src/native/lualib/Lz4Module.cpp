// "lz4": lz4 blocks (raw, no header: the reader must know the original size or a bound for it) and
// lz4 frames (self-describing, checksummed). Decompression never produces more than a caller's bound
// or kMaxOutput, whichever is lower.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <string>

#include <lz4.h>
#include <lz4frame.h>
#include <lz4hc.h>

#include "lauxlib.h"
#include "lua.h"
#include "native/lualib/Guard.h"
#include "native/lualib/LuaModules.h"

namespace native::lualib {
namespace {

// 268435456 fits in an int, which Decompress relies on when it casts its capacity for the lz4
// call.
constexpr lua_Integer kMaxOutput = 256 * 1024 * 1024;

// The check runs on the full size_t length, so callers can cast size to int without overflow. Zero
// length passes. The returned pointer belongs to the Lua string, which stays alive while the
// argument is on the stack.
const char* CheckInput(lua_State* L, int idx, std::size_t& size) {
  const char* data = luaL_checklstring(L, idx, &size);
  luaL_argcheck(L, size <= static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE), idx, "input too large for lz4");
  return data;
}

// A negative fallback marks the argument as required, as in Decompress; otherwise a missing or nil
// argument takes the fallback. Zero and negative sizes are rejected before the cast to size_t
// could turn them into huge values.
std::size_t CheckLimit(lua_State* L, int idx, lua_Integer fallback) {
  const lua_Integer limit = fallback < 0 ? luaL_checkinteger(L, idx) : luaL_optinteger(L, idx, fallback);
  luaL_argcheck(L, limit >= 1 && limit <= kMaxOutput, idx, "size must be 1 .. 256 MiB");
  return static_cast<std::size_t>(limit);
}

int Compress(lua_State* L) {
  std::size_t size = 0;
  const char* data = CheckInput(L, 1, size);
  const lua_Integer acceleration = luaL_optinteger(L, 2, 1);
  luaL_argcheck(L, acceleration >= 1 && acceleration <= 65537, 2, "acceleration must be 1 .. 65537");
  // The worst-case size for incompressible data, so running out of room is not an expected
  // failure: 1000 input bytes give 1000 + 1000/255 + 16 = 1019.
  const int bound = LZ4_compressBound(static_cast<int>(size));
  std::string out(static_cast<std::size_t>(bound), '\0');
  const int written = LZ4_compress_fast(data, out.data(), static_cast<int>(size), bound, static_cast<int>(acceleration));
  if (written <= 0 && size > 0) return luaL_error(L, "lz4.compress: compression failed");
  // The failure test above lets empty input through whatever the result, so the clamp keeps a
  // negative count from becoming a huge size_t.
  lua_pushlstring(L, out.data(), static_cast<std::size_t>(std::max(written, 0)));
  return 1;
}

// Same steps and block format as Compress, but with the slower high-compression search; decompress
// reads the output of both.
int CompressHC(lua_State* L) {
  std::size_t size = 0;
  const char* data = CheckInput(L, 1, size);
  const lua_Integer level = luaL_optinteger(L, 2, LZ4HC_CLEVEL_DEFAULT);
  luaL_argcheck(L, level >= 1 && level <= LZ4HC_CLEVEL_MAX, 2, "level must be 1 .. 12");
  const int bound = LZ4_compressBound(static_cast<int>(size));
  std::string out(static_cast<std::size_t>(bound), '\0');
  const int written = LZ4_compress_HC(data, out.data(), static_cast<int>(size), bound, static_cast<int>(level));
  if (written <= 0 && size > 0) return luaL_error(L, "lz4.compress_hc: compression failed");
  lua_pushlstring(L, out.data(), static_cast<std::size_t>(std::max(written, 0)));
  return 1;
}

// decompress(block, size): size is the original size or any bound above it.
int Decompress(lua_State* L) {
  std::size_t size = 0;
  const char* data = CheckInput(L, 1, size);
  // A block does not record its original size, so the caller has to supply one; -1 makes the
  // argument mandatory.
  const std::size_t capacity = CheckLimit(L, 2, -1);
  // The whole capacity is allocated up front, so a loose bound costs memory even when the block
  // expands to little.
  std::string out(capacity, '\0');
  const int written = LZ4_decompress_safe(data, out.data(), static_cast<int>(size), static_cast<int>(capacity));
  // Bad data is reported as nil plus a message, so a script can handle it without pcall; bad
  // arguments still raise.
  if (written < 0) {
    lua_pushnil(L);
    lua_pushliteral(L, "lz4.decompress: corrupt block or size too small");
    return 2;
  }
  lua_pushlstring(L, out.data(), static_cast<std::size_t>(written));
  return 1;
}

// Gives scripts the worst-case block size for n input bytes. The range check comes first because
// lz4 takes an int.
int Bound(lua_State* L) {
  const lua_Integer n = luaL_checkinteger(L, 1);
  luaL_argcheck(L, n >= 0 && n <= LZ4_MAX_INPUT_SIZE, 1, "size out of range");
  lua_pushinteger(L, LZ4_compressBound(static_cast<int>(n)));
  return 1;
}

// Frames are cut into blocks by the library, so the single-block limit of CheckInput is not
// applied here. Level 0 selects the fast compressor.
int CompressFrame(lua_State* L) {
  std::size_t size = 0;
  const char* data = luaL_checklstring(L, 1, &size);
  const lua_Integer level = luaL_optinteger(L, 2, 0);
  luaL_argcheck(L, level >= 0 && level <= LZ4HC_CLEVEL_MAX, 2, "level must be 0 .. 12");
  LZ4F_preferences_t preferences{};
  preferences.compressionLevel = static_cast<int>(level);
  preferences.frameInfo.contentSize = size;  // lets a reader check its bound from the header
  preferences.frameInfo.contentChecksumFlag = LZ4F_contentChecksumEnabled;
  const std::size_t bound = LZ4F_compressFrameBound(size, &preferences);
  std::string out(bound, '\0');
  const std::size_t written = LZ4F_compressFrame(out.data(), bound, data, size, &preferences);
  // LZ4F functions return errors encoded in the size_t result, so it must be tested before being
  // used as a length.
  if (LZ4F_isError(written)) return luaL_error(L, "lz4.compress_frame: %s", LZ4F_getErrorName(written));
  lua_pushlstring(L, out.data(), written);
  return 1;
}

// Decodes one frame or several concatenated ones, which must fill the input exactly. Returns an
// empty message on success.
std::string DecodeFrames(const char* data, std::size_t size, std::size_t limit, std::string& out) {
  if (size == 0) return "empty input";
  LZ4F_dctx* context = nullptr;
  if (LZ4F_isError(LZ4F_createDecompressionContext(&context, LZ4F_VERSION))) return "out of memory";
  // Frees the context on every return below, including the error returns inside the loop.
  struct Free {
    LZ4F_dctx* c;
    ~Free() { LZ4F_freeDecompressionContext(c); }
  } release{context};

  // First guess of four times the input, at least 64 KiB and never above limit: 1000 input bytes
  // start at 65536, or at 100 if limit is 100.
  out.resize(std::min<std::size_t>(limit, std::max<std::size_t>(size * 4, 64 * 1024)));
  std::size_t produced = 0;
  std::size_t consumed = 0;
  for (;;) {
    // Grows only when the buffer is full, doubling up to limit. This also ensures the decoder has
    // room to write on each call.
    if (produced == out.size()) {
      if (out.size() >= limit) return "output larger than " + std::to_string(limit) + " bytes";
      out.resize(std::min<std::size_t>(limit, out.size() * 2));
    }
    // Both values are in-out: they enter as the space and input available and come back as the
    // bytes written and read.
    std::size_t room = out.size() - produced;
    std::size_t taken = size - consumed;
    const std::size_t hint = LZ4F_decompress(context, out.data() + produced, &room, data + consumed, &taken, nullptr);
    if (LZ4F_isError(hint)) return LZ4F_getErrorName(hint);
    consumed += taken;
    produced += room;
    // A zero hint with input left means another frame follows; the same context continues with it,
    // so trailing bytes that are no frame end in an error.
    if (hint == 0 && consumed == size) break;  // a frame ended with the input
    // The decoder may still hold output when the buffer filled; it flushes on the next call.
    if (taken == 0 && room == 0 && produced < out.size()) return "truncated frame";
  }
  // Drops the unused tail, since the caller pushes out.size() bytes.
  out.resize(produced);
  return {};
}

int DecompressFrame(lua_State* L) {
  std::size_t size = 0;
  const char* data = luaL_checklstring(L, 1, &size);
  // The bound is optional here, unlike in Decompress, because the output buffer grows as needed.
  const std::size_t limit = CheckLimit(L, 2, kMaxOutput);
  std::string out;
  const std::string error = DecodeFrames(data, size, limit, out);
  if (!error.empty()) {
    lua_pushnil(L);
    lua_pushfstring(L, "lz4.decompress_frame: %s", error.c_str());
    return 2;
  }
  lua_pushlstring(L, out.data(), out.size());
  return 1;
}

const luaL_Reg kFunctions[] = {
    {"compress", Guarded<Compress>},
    {"compress_hc", Guarded<CompressHC>},
    {"decompress", Guarded<Decompress>},
    {"bound", Guarded<Bound>},
    {"compress_frame", Guarded<CompressFrame>},
    {"decompress_frame", Guarded<DecompressFrame>},
    {nullptr, nullptr},
};

int Open(lua_State* L) {
  luaL_newlib(L, kFunctions);
  lua_pushinteger(L, kMaxOutput);
  lua_setfield(L, -2, "MAX_OUTPUT");
  return 1;
}

}  // namespace

int luaopen_lz4(lua_State* L) { return Guarded<Open>(L); }

}  // namespace native::lualib
