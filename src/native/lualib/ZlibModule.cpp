// "zlib": compress and decompress in the zlib format, crc32 and adler32 checksums.
// Decompression is bounded (kMaxOutput by default, lower on request), so a small hostile input
// cannot make the process allocate without limit.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

#include <zlib.h>

#include "lauxlib.h"
#include "lua.h"
#include "native/lualib/Guard.h"
#include "native/lualib/LuaModules.h"

namespace native::lualib {
namespace {

// It is also the highest limit a script may ask for, and Open publishes it as MAX_OUTPUT.
constexpr lua_Integer kMaxOutput = 256 * 1024 * 1024;

int Compress(lua_State* L) {
  std::size_t size = 0;
  const char* data = luaL_checklstring(L, 1, &size);
  const lua_Integer level = luaL_optinteger(L, 2, Z_DEFAULT_COMPRESSION);
  // -1 is Z_DEFAULT_COMPRESSION, 0 stores without compressing and 9 tries hardest.
  luaL_argcheck(L, level >= -1 && level <= 9, 2, "level must be -1 .. 9");
  uLongf capacity = compressBound(static_cast<uLong>(size));
  // compressBound is the worst case for this size, so compress2 has room enough. It then
  // overwrites capacity with the length really written, which is why the push uses capacity and
  // not out.size().
  std::string out(capacity, '\0');
  const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &capacity, reinterpret_cast<const Bytef*>(data),
                           static_cast<uLong>(size), static_cast<int>(level));
  if (rc != Z_OK) return luaL_error(L, "zlib.compress: %s", zError(rc));
  lua_pushlstring(L, out.data(), capacity);
  return 1;
}

// Inflates a zlib (or gzip) stream that must fill the whole input. Returns an empty message on
// success, else why it failed.
std::string Inflate(const unsigned char* data, std::size_t size, std::size_t limit, std::string& out) {
  z_stream stream{};
  // 15 allows the largest window; adding 32 makes zlib detect a zlib or gzip header by itself.
  if (inflateInit2(&stream, 15 + 32) != Z_OK) return "out of memory";
  // Declared only after a successful init, so each return below releases the inflate state.
  struct End {
    z_stream* s;
    ~End() { inflateEnd(s); }
  } end{&stream};

  // First guess: four times the input, at least 64 KiB, but not above limit. An input of 100000
  // bytes starts at 400000, or at 1000 if that is the limit.
  out.resize(std::min<std::size_t>(limit, std::max<std::size_t>(size * 4, 64 * 1024)));
  std::size_t produced = 0;
  std::size_t consumed = 0;
  for (;;) {
    // Doubles only when full. With 1000 input bytes and a limit of 100000 the buffer goes from
    // 65536 to 100000, and filling that without reaching the stream's end is an error.
    if (produced == out.size()) {
      if (out.size() >= limit) return "output larger than " + std::to_string(limit) + " bytes";
      out.resize(std::min<std::size_t>(limit, out.size() * 2));
    }
    // The pointers are set again each round because resize may have moved the buffer. zlib counts
    // in uInt, so larger spans are fed in pieces.
    stream.next_in = const_cast<Bytef*>(data + consumed);
    stream.avail_in = static_cast<uInt>(std::min<std::size_t>(size - consumed, UINT_MAX));
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    stream.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - produced, UINT_MAX));
    const uInt inBefore = stream.avail_in;
    const uInt outBefore = stream.avail_out;
    const int rc = inflate(&stream, Z_NO_FLUSH);
    consumed += inBefore - stream.avail_in;
    produced += outBefore - stream.avail_out;
    if (rc == Z_STREAM_END) {
      if (consumed != size) return "trailing bytes after the stream";
      out.resize(produced);
      return {};
    }
    if (rc == Z_NEED_DICT) return "a preset dictionary is needed";
    if (rc == Z_DATA_ERROR) return stream.msg != nullptr ? stream.msg : "corrupt data";
    if (rc == Z_MEM_ERROR) return "out of memory";
    // Z_BUF_ERROR only means no progress was possible. With output full the loop goes on to grow
    // it; with all input used and room left, the stream stops early. Empty input ends here too.
    if (rc == Z_BUF_ERROR && consumed == size && produced < out.size()) return "truncated data";
    if (rc != Z_OK && rc != Z_BUF_ERROR) return zError(rc);
  }
}

int Decompress(lua_State* L) {
  std::size_t size = 0;
  const char* data = luaL_checklstring(L, 1, &size);
  const lua_Integer limit = luaL_optinteger(L, 2, kMaxOutput);
  luaL_argcheck(L, limit >= 1 && limit <= kMaxOutput, 2, "limit must be 1 .. 256 MiB");
  std::string out;
  const std::string error =
      Inflate(reinterpret_cast<const unsigned char*>(data), size, static_cast<std::size_t>(limit), out);
  // Bad data gives nil and a message, while bad arguments raise a Lua error.
  if (!error.empty()) {
    lua_pushnil(L);
    lua_pushfstring(L, "zlib.decompress: %s", error.c_str());
    return 2;
  }
  lua_pushlstring(L, out.data(), out.size());
  return 1;
}

// crc32 / adler32 over data, continuing from a previous result; the running value is 32 bits.
template <uLong (*Update)(uLong, const Bytef*, uInt), uLong kInitial>
int Checksum(lua_State* L) {
  std::size_t size = 0;
  const char* data = luaL_checklstring(L, 1, &size);
  // The default is the checksum of no data, so an empty string returns start unchanged. Passing
  // the result for "a" as start with "b" gives the checksum of "ab".
  const lua_Integer start = luaL_optinteger(L, 2, static_cast<lua_Integer>(kInitial));
  luaL_argcheck(L, start >= 0 && start <= static_cast<lua_Integer>(UINT32_MAX), 2, "checksum out of 32-bit range");
  uLong value = static_cast<uLong>(start);
  const auto* p = reinterpret_cast<const Bytef*>(data);
  while (size > 0) {
    const auto chunk = static_cast<uInt>(std::min<std::size_t>(size, UINT_MAX));
    value = Update(value, p, chunk);
    p += chunk;
    size -= chunk;
  }
  // uLong may be 64 bits wide; the mask keeps the result within the range accepted as start.
  lua_pushinteger(L, static_cast<lua_Integer>(value & 0xffffffffu));
  return 1;
}

const luaL_Reg kFunctions[] = {
    {"compress", Guarded<Compress>},
    {"decompress", Guarded<Decompress>},
    {"crc32", Guarded<Checksum<crc32, 0>>},
    {"adler32", Guarded<Checksum<adler32, 1>>},
    {nullptr, nullptr},
};

int Open(lua_State* L) {
  luaL_newlib(L, kFunctions);
  lua_pushinteger(L, kMaxOutput);
  // setfield pops the number, leaving the module table on top as the single result.
  lua_setfield(L, -2, "MAX_OUTPUT");
  return 1;
}

}  // namespace

int luaopen_zlib(lua_State* L) { return Guarded<Open>(L); }

}  // namespace native::lualib
