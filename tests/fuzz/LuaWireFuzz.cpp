// The binary readers of the Lua host library on any bytes: pb.slice walking fields, pb.decode,
// pack.unpack, zlib.decompress and lz4's block and frame decoders. Errors are fine, crashes are not.
// The first byte picks the reader; the rest is its input. The committed seeds in
// corpus/LuaWireFuzz/ are printable; binary ones for a local run can be made with, for example:
//   printf 's\x0a\x03abc\x10\x96\x01' > slice.bin
//   printf 'p\x08\x01\x12\x02hi\x1a\x02\x08\x02' > node.bin
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <google/protobuf/descriptor.pb.h>

#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
#include "native/lualib/LuaModules.h"

namespace {

constexpr const char* kDriver = R"lua(
local pb, slice, pack = require('pb'), require('pb.slice'), require('pack')
local zlib, lz4 = require('zlib'), require('lz4')
assert(pb.load(DESCRIPTORS))

local function walk(s, depth)
  while true do
    local field, wt = s:tag()
    if field == nil then return end
    if wt == 2 then
      local sub = s:sub()
      if depth < 20 then pcall(walk, sub, depth + 1) end
    elseif wt == 0 then s:varint() s:pos(s:pos())
    else s:skip(wt) end
  end
end

local readers = {
  s = function(data) walk(slice.new(data), 0) end,
  z = function(data) slice.new(data):zigzag() end,
  p = function(data) pb.decode('fuzz.Node', data) pb.decode('fuzz.Node', data, true) end,
  u = function(data) pack.unpack('<bhiqfd s1 z 3c x >HIQ s2', data) end,
  U = function(data) pack.unpack('>s4 z s8', data) end,
  c = function(data) zlib.decompress(data, 1 << 20) end,
  b = function(data) lz4.decompress(data, 1 << 16) end,
  f = function(data) lz4.decompress_frame(data, 1 << 20) end,
}

return function(input)
  local reader = readers[input:sub(1, 1)]
  if reader then pcall(reader, input:sub(2)) end
end
)lua";

// fuzz.Node { int32 id = 1; string name = 2; repeated Node children = 3; map<string, sint64> tags = 4;
//             bytes blob = 5; double x = 6; repeated fixed32 codes = 7 [packed]; }
std::string Descriptors() {
  using F = google::protobuf::FieldDescriptorProto;
  google::protobuf::FileDescriptorProto file;
  file.set_name("fuzz.proto");
  file.set_package("fuzz");
  file.set_syntax("proto3");
  auto* node = file.add_message_type();
  node->set_name("Node");
  auto add = [](google::protobuf::DescriptorProto* m, const char* name, int number, F::Type type, const char* typeName,
                bool repeated) {
    auto* f = m->add_field();
    f->set_name(name);
    f->set_number(number);
    f->set_type(type);
    f->set_label(repeated ? F::LABEL_REPEATED : F::LABEL_OPTIONAL);
    if (typeName != nullptr) f->set_type_name(typeName);
  };
  add(node, "id", 1, F::TYPE_INT32, nullptr, false);
  add(node, "name", 2, F::TYPE_STRING, nullptr, false);
  add(node, "children", 3, F::TYPE_MESSAGE, ".fuzz.Node", true);
  add(node, "tags", 4, F::TYPE_MESSAGE, ".fuzz.Node.TagsEntry", true);
  add(node, "blob", 5, F::TYPE_BYTES, nullptr, false);
  add(node, "x", 6, F::TYPE_DOUBLE, nullptr, false);
  add(node, "codes", 7, F::TYPE_FIXED32, nullptr, true);
  auto* entry = node->add_nested_type();
  entry->set_name("TagsEntry");
  entry->mutable_options()->set_map_entry(true);
  add(entry, "key", 1, F::TYPE_STRING, nullptr, false);
  add(entry, "value", 2, F::TYPE_SINT64, nullptr, false);
  google::protobuf::FileDescriptorSet set;
  *set.add_file() = file;
  return set.SerializeAsString();
}

lua_State* State() {
  static lua_State* L = [] {
    lua_State* s = luaL_newstate();
    luaL_openlibs(s);
    native::lualib::PreloadLuaModules(s);
    const std::string set = Descriptors();
    lua_pushlstring(s, set.data(), set.size());
    lua_setglobal(s, "DESCRIPTORS");
    if (luaL_dostring(s, kDriver) != LUA_OK) std::abort();
    lua_setglobal(s, "fuzz_one");
    return s;
  }();
  return L;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lua_State* L = State();
  lua_getglobal(L, "fuzz_one");
  lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
  if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
    std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    std::abort();
  }
  lua_gc(L, LUA_GCSTEP, 0);
  return 0;
}
