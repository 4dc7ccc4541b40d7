// "pack" and "struct": binary pack, unpack and size with one format language (docs/lua-modules.md
// lists it). Both modules return their own table; neither touches the string library, so
// string.pack and string.unpack stay Lua's own.

#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "lauxlib.h"
#include "lua.h"
#include "native/lualib/Guard.h"
#include "native/lualib/LuaModules.h"
#include "native/lualib/Wire.h"

namespace native::lualib {
namespace {

// ReadNumber tests this after each digit, so a long run of digits is stopped early.
constexpr std::size_t kMaxCount = INT_MAX;

// One parsed format item, refilled by Format::Next. Width stays 0 for 'c', 'x' and 'z', whose size
// comes from the count or the data.
struct Item {
  char kind = 0;          // the format character
  std::size_t count = 1;  // repeat count; for 'c' the string's size, for 'x' the padding bytes
  int width = 0;          // bytes of an integer or float, or of the length prefix of 's'
  bool little = true;
};

// Walks a format string item by item; raises a Lua error on a malformed one.
class Format {
 public:
  // Keeps bare pointers into the format and module name, so both Lua strings must outlive this
  // object; the callers' argument 1 and upvalue 1 see to that.
  Format(lua_State* L, const char* module, const char* text, std::size_t size)
      : m_L(L), m_module(module), m_p(text), m_end(text + size) {}

  // Returns false at the end of the format, also after trailing spaces or byte-order marks. A mark
  // holds for all later items until the next one: in ">HI<H" only the last item is little-endian.
  bool Next(Item& item) {
    for (;;) {
      if (m_p == m_end) return false;
      const char c = *m_p;
      if (c == ' ') {
        ++m_p;
      } else if (c == '<' || c == '>' || c == '=') {
        // '=' resolves to the byte order of the machine running the code.
        m_little = c != '>' && (c == '<' || std::endian::native == std::endian::little);
        ++m_p;
      } else {
        break;
      }
    }
    // Clears the previous item's count and width, which not every case below sets again.
    item = Item{};
    item.little = m_little;
    const bool counted = *m_p >= '0' && *m_p <= '9';
    // The count must touch its format character: "3 I" is rejected because the space is then read
    // as the character.
    if (counted) item.count = ReadNumber();
    if (m_p == m_end) Raise(m_L, "%s: format ends after a count", m_module);
    item.kind = *m_p++;
    switch (item.kind) {
      case 'b': case 'B': item.width = 1; break;
      case 'h': case 'H': item.width = 2; break;
      // 'l' and 'L' are 4 bytes on every platform, whatever the size of C's long.
      case 'i': case 'I': case 'l': case 'L': item.width = 4; break;
      case 'q': case 'Q': item.width = 8; break;
      case 'f': item.width = 4; break;
      case 'd': item.width = 8; break;
      case 'z': case 'x': break;
      case 'c':
        if (!counted) item.count = 1;
        break;
      case 's':
        item.width = 4;
        // A digit straight after 's' is its prefix width, not the next item's count, and only one
        // digit is taken: "s4I" is one string and one integer, "s 4I" is one string and four
        // integers.
        if (m_p != m_end && *m_p >= '0' && *m_p <= '9') {
          item.width = static_cast<int>(*m_p++ - '0');
          if (item.width != 1 && item.width != 2 && item.width != 4 && item.width != 8) {
            Raise(m_L, "%s: length prefix of 's' must be 1, 2, 4 or 8 bytes", m_module);
          }
        }
        break;
      default:
        Raise(m_L, "%s: invalid format character '%c'", m_module, item.kind);
    }
    return true;
  }

 private:
  // Called with m_p on a digit. It may stop at the end of the format, which Next then rejects.
  std::size_t ReadNumber() {
    std::size_t n = 0;
    while (m_p != m_end && *m_p >= '0' && *m_p <= '9') {
      n = n * 10 + static_cast<std::size_t>(*m_p++ - '0');
      if (n > kMaxCount) Raise(m_L, "%s: count too large", m_module);
    }
    return n;
  }

  lua_State* m_L;
  const char* m_module;
  const char* m_p;
  const char* m_end;
  bool m_little = true;
};

// Reads the upvalue that Open attaches to each function, so the code shared by both modules can
// name the right one in errors.
const char* ModuleName(lua_State* L) { return lua_tostring(L, lua_upvalueindex(1)); }

// Width must be 1 to 8. For 0x1234 in two bytes, little-endian shifts by 0 then 8 and writes 34
// 12; big-endian shifts by 8 then 0 and writes 12 34.
void PutUnsigned(std::string& out, std::uint64_t v, int width, bool little) {
  char bytes[8];
  for (int i = 0; i < width; ++i) {
    const int shift = 8 * (little ? i : width - 1 - i);
    bytes[i] = static_cast<char>(static_cast<std::uint8_t>(v >> shift));
  }
  out.append(bytes, static_cast<std::size_t>(width));
}

// Inverse of PutUnsigned; the caller must have checked that width bytes are readable.
std::uint64_t GetUnsigned(const unsigned char* p, int width, bool little) {
  std::uint64_t v = 0;
  for (int i = 0; i < width; ++i) {
    const int shift = 8 * (little ? i : width - 1 - i);
    // The cast comes before the shift because a byte promoted to int cannot be shifted by up to 56
    // bits.
    v |= static_cast<std::uint64_t>(p[i]) << shift;
  }
  return v;
}

bool IsSigned(char kind) { return kind == 'b' || kind == 'h' || kind == 'i' || kind == 'l' || kind == 'q'; }

int Pack(lua_State* L) {
  const char* module = ModuleName(L);
  std::size_t size = 0;
  const char* text = luaL_checklstring(L, 1, &size);
  Format format(L, module, text, size);
  std::string out;
  // Index of the last argument used, starting at the format itself. 'x' takes no value, 'c' takes
  // one whatever its count, and the others take one per repeat, so "0I" takes none.
  int arg = 1;
  Item item;
  while (format.Next(item)) {
    if (item.kind == 'x') {
      out.append(item.count, '\0');
      continue;
    }
    if (item.kind == 'c') {
      std::size_t length = 0;
      const char* s = luaL_checklstring(L, ++arg, &length);
      luaL_argcheck(L, length <= item.count, arg, "string longer than its 'c' size");
      out.append(s, length);
      out.append(item.count - length, '\0');  // a shorter string is padded with zero bytes
      continue;
    }
    for (std::size_t n = 0; n < item.count; ++n) {
      ++arg;
      switch (item.kind) {
        case 'f':
          // bit_cast keeps the exact bit pattern, so floats share the integer path and its byte
          // order.
          PutUnsigned(out, std::bit_cast<std::uint32_t>(wire::ToFloat(luaL_checknumber(L, arg))), 4, item.little);
          break;
        case 'd':
          PutUnsigned(out, std::bit_cast<std::uint64_t>(static_cast<double>(luaL_checknumber(L, arg))), 8, item.little);
          break;
        case 'z': {
          std::size_t length = 0;
          const char* s = luaL_checklstring(L, arg, &length);
          // Unpack ends a 'z' string at the first zero byte, so an embedded one would cut the
          // value short and shift all that follows.
          luaL_argcheck(L, std::memchr(s, '\0', length) == nullptr, arg, "string contains a zero byte");
          out.append(s, length);
          out.push_back('\0');
          break;
        }
        case 's': {
          std::size_t length = 0;
          const char* s = luaL_checklstring(L, arg, &length);
          // A 1-byte prefix allows lengths up to 255. Width 8 is tested first because shifting a
          // 64-bit value by 64 is undefined.
          luaL_argcheck(L, item.width == 8 || length < (std::uint64_t{1} << (8 * item.width)), arg,
                        "string too long for its length prefix");
          PutUnsigned(out, length, item.width, item.little);
          out.append(s, length);
          break;
        }
        default: {
          const lua_Integer v = luaL_checkinteger(L, arg);
          // For 'h' the range is -32768 to 32767, for 'H' 0 to 65535. Eight-byte items skip the
          // check: every lua_Integer fits, and the shifts would overflow.
          if (item.width < 8) {
            const int bits = 8 * item.width;
            const lua_Integer low = IsSigned(item.kind) ? -(lua_Integer{1} << (bits - 1)) : 0;
            const lua_Integer high = IsSigned(item.kind) ? (lua_Integer{1} << (bits - 1)) - 1 : (lua_Integer{1} << bits) - 1;
            if (v < low || v > high) {
              return luaL_argerror(L, arg, lua_pushfstring(L, "value out of range for '%c'", item.kind));
            }
          }
          // Conversion to unsigned keeps two's complement, so -2 as a little-endian 'h' becomes FE
          // FF.
          PutUnsigned(out, static_cast<std::uint64_t>(v), item.width, item.little);
          break;
        }
      }
    }
  }
  // Surplus values are an error rather than ignored; a trailing nil counts too.
  if (lua_gettop(L) > arg) return luaL_argerror(L, arg + 1, "no format item for this value");
  lua_pushlstring(L, out.data(), out.size());
  return 1;
}

// Returns the unpacked values followed by the 1-based position after the last byte read, which can
// be passed back as the third argument to continue.
int Unpack(lua_State* L) {
  const char* module = ModuleName(L);
  std::size_t formatSize = 0;
  const char* text = luaL_checklstring(L, 1, &formatSize);
  std::size_t size = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(luaL_checklstring(L, 2, &size));
  const lua_Integer start = luaL_optinteger(L, 3, 1);
  // size + 1 is allowed so that a call can resume exactly at the end of the data; only items
  // needing no bytes succeed there.
  luaL_argcheck(L, start >= 1 && static_cast<std::uint64_t>(start) <= size + 1, 3, "position out of range");
  std::size_t pos = static_cast<std::size_t>(start - 1);
  Format format(L, module, text, formatSize);
  int results = 0;
  auto need = [&](std::size_t n, char kind) {
    // pos never exceeds size, so the subtraction cannot wrap, whereas pos + n might.
    if (size - pos < n) {
      Raise(L, "%s: data too short for '%c' at position %I", module, kind, static_cast<lua_Integer>(pos + 1));
    }
  };
  auto push = [&]() {
    ++results;
    // Reserves two slots: one for the value about to be pushed and one for the final position.
    luaL_checkstack(L, 2, "too many results to unpack");
  };
  Item item;
  while (format.Next(item)) {
    if (item.kind == 'x') {
      need(item.count, 'x');
      pos += item.count;
      continue;
    }
    if (item.kind == 'c') {
      need(item.count, 'c');
      push();
      lua_pushlstring(L, reinterpret_cast<const char*>(data + pos), item.count);
      pos += item.count;
      continue;
    }
    for (std::size_t n = 0; n < item.count; ++n) {
      push();
      switch (item.kind) {
        case 'f':
          need(4, 'f');
          lua_pushnumber(L, std::bit_cast<float>(static_cast<std::uint32_t>(GetUnsigned(data + pos, 4, item.little))));
          pos += 4;
          break;
        case 'd':
          need(8, 'd');
          lua_pushnumber(L, std::bit_cast<double>(GetUnsigned(data + pos, 8, item.little)));
          pos += 8;
          break;
        case 'z': {
          // With no data left the search covers zero bytes and finds nothing, so that case is
          // reported as unterminated too.
          const void* nul = std::memchr(data + pos, '\0', size - pos);
          if (nul == nullptr) {
            Raise(L, "%s: unterminated string for 'z' at position %I", module, static_cast<lua_Integer>(pos + 1));
          }
          const std::size_t length = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - (data + pos));
          lua_pushlstring(L, reinterpret_cast<const char*>(data + pos), length);
          pos += length + 1;
          break;
        }
        case 's': {
          need(static_cast<std::size_t>(item.width), 's');
          const std::uint64_t length = GetUnsigned(data + pos, item.width, item.little);
          // The prefix is known to fit, so the right side cannot wrap. Comparing in 64 bits
          // rejects a huge length before it is cast or added to pos, and pos still marks the start
          // of the item for the message.
          if (length > size - pos - static_cast<std::size_t>(item.width)) {
            Raise(L, "%s: data too short for 's' at position %I", module, static_cast<lua_Integer>(pos + 1));
          }
          pos += static_cast<std::size_t>(item.width);
          lua_pushlstring(L, reinterpret_cast<const char*>(data + pos), static_cast<std::size_t>(length));
          pos += static_cast<std::size_t>(length);
          break;
        }
        default: {
          need(static_cast<std::size_t>(item.width), item.kind);
          std::uint64_t v = GetUnsigned(data + pos, item.width, item.little);
          pos += static_cast<std::size_t>(item.width);
          if (IsSigned(item.kind) && item.width < 8) {
            const std::uint64_t sign = std::uint64_t{1} << (8 * item.width - 1);
            // For 'b' the byte FE gives FE ^ 80 = 7E, and 7E - 80 wraps to -2; 05 gives 85 - 80 =
            // 5.
            v = (v ^ sign) - sign;  // sign-extend
          }
          // A 'Q' value above the largest lua_Integer comes back negative, with the same 64 bits.
          lua_pushinteger(L, static_cast<lua_Integer>(v));
          break;
        }
      }
    }
  }
  lua_pushinteger(L, static_cast<lua_Integer>(pos + 1));
  return results + 1;
}

// Adds up the packed size without any values. No alignment is inserted: "H3xd" is 2 + 3 + 8 = 13.
int Size(lua_State* L) {
  const char* module = ModuleName(L);
  std::size_t formatSize = 0;
  const char* text = luaL_checklstring(L, 1, &formatSize);
  Format format(L, module, text, formatSize);
  std::uint64_t total = 0;
  Item item;
  while (format.Next(item)) {
    if (item.kind == 's' || item.kind == 'z') Raise(L, "%s: '%c' has no fixed size", module, item.kind);
    const std::uint64_t each = (item.kind == 'x' || item.kind == 'c') ? 1 : static_cast<std::uint64_t>(item.width);
    total += each * item.count;
    // Checked after each item, which adds at most 8 * kMaxCount, so the 64-bit sum cannot wrap
    // before it is caught.
    if (total > static_cast<std::uint64_t>(LUA_MAXINTEGER / 2)) Raise(L, "%s: format size too large", module);
  }
  lua_pushinteger(L, static_cast<lua_Integer>(total));
  return 1;
}

int Open(lua_State* L, const char* name) {
  const luaL_Reg functions[] = {
      {"pack", Guarded<Pack>},
      {"unpack", Guarded<Unpack>},
      {"size", Guarded<Size>},
      {nullptr, nullptr},
  };
  // Creates only the table, because luaL_newlib would register the functions without upvalues and
  // ModuleName needs one. luaL_setfuncs then gives each function the name and pops it.
  luaL_newlibtable(L, functions);
  lua_pushstring(L, name);
  luaL_setfuncs(L, functions, 1);
  return 1;
}

// These wrappers fix the name so that Guarded gets a function taking only the Lua state.
int OpenPack(lua_State* L) { return Open(L, "pack"); }
int OpenStruct(lua_State* L) { return Open(L, "struct"); }

}  // namespace

int luaopen_pack(lua_State* L) { return Guarded<OpenPack>(L); }
int luaopen_struct(lua_State* L) { return Guarded<OpenStruct>(L); }

}  // namespace native::lualib
