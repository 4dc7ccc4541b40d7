// The Lua host library modules, driven from Lua as scripts use them: each test runs snippets in a
// fresh state whose package.preload holds the modules, with small assertion helpers in Lua.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include <zlib.h>

#include <google/protobuf/descriptor.pb.h>

#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
#include "native/lualib/Guard.h"
#include "native/lualib/LuaModules.h"

namespace {

namespace lualib = native::lualib;

// eq(actual, expected[, what]); fails(fragment, f, ...) expects f(...) to raise an error whose text
// contains fragment; hex(s) spells bytes for messages and comparisons.
constexpr const char* kPrelude = R"lua(
function hex(s) return (s:gsub('.', function(c) return string.format('%02x', c:byte()) end)) end
function eq(actual, expected, what)
  if actual ~= expected then
    error(string.format('%s: expected %s, got %s', what or 'value', tostring(expected), tostring(actual)), 2)
  end
end
function fails(fragment, f, ...)
  local ok, err = pcall(f, ...)
  if ok then error('expected an error containing "' .. fragment .. '"', 2) end
  if not tostring(err):find(fragment, 1, true) then
    error('error "' .. tostring(err) .. '" does not contain "' .. fragment .. '"', 2)
  end
end
)lua";

// Fixture that owns one Lua state per test. GoogleTest builds a new fixture object for each test,
// so globals a snippet sets are gone in the next one. Checks travel as text: a Lua failure raises,
// Run catches it and returns the message, and the C++ side compares that message with "".
class LuaModulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = luaL_newstate();
    // The standard libraries have to be open before the prelude and the snippets run: the prelude
    // calls s:gsub and string.format, and later tests use math, debug and collectgarbage.
    luaL_openlibs(L);
    lualib::PreloadLuaModules(L);
    // A fatal failure in SetUp makes GoogleTest skip the test body but still call TearDown, so the
    // state is closed even when the prelude does not load.
    ASSERT_EQ(Run(kPrelude), "");
  }
  void TearDown() override { lua_close(L); }

  // Runs a chunk; "" on success, else the error text.
  std::string Run(const std::string& code) {
    // Both calls leave exactly one value on the stack when they fail, the error, so one branch can
    // handle syntax errors and runtime errors alike. The "=" in the chunk name makes Lua use
    // "test" verbatim as the source name in messages.
    if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
      // lua_tostring gives null for an error value that is neither a string nor a number, such as
      // a table, and a std::string must not be built from null. The text is copied before the pop,
      // because afterwards nothing on the stack keeps the Lua string alive.
      std::string error = lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "(error object)";
      lua_pop(L, 1);
      return error;
    }
    // pcall was asked for zero results, so success leaves the stack as it was and there is nothing
    // to pop.
    return {};
  }

  lua_State* L = nullptr;
};

// Being an EXPECT, a failing snippet is recorded with its Lua error text and the test goes on to
// the next statement. Inside the snippet the first failed eq or fails raises and ends the chunk.
// Locals die with their snippet, while globals stay for later snippets of the same test.
#define EXPECT_LUA(code) EXPECT_EQ(Run(code), "")

TEST_F(LuaModulesTest, EveryModuleOpensUnderItsNameInTheHostOrder) {
  const char* expected[] = {"pb", "pb.buffer", "pb.conv", "pb.slice", "zlib", "lz4", "rapidjson", "pack", "struct"};
  // This has to be an ASSERT: the loop below indexes expected by the size of kLuaModules, so a
  // longer module list would read past the end of the array.
  ASSERT_EQ(lualib::kLuaModules.size(), std::size(expected));
  for (std::size_t i = 0; i < lualib::kLuaModules.size(); ++i) {
    EXPECT_STREQ(lualib::kLuaModules[i].name, expected[i]);
    // The snippet is assembled per module. For the first one it reads: local m = require('pb')
    // eq(type(m), 'table', 'pb'), so the name also labels the failure message.
    EXPECT_LUA(std::string("local m = require('") + expected[i] + "') eq(type(m), 'table', '" + expected[i] + "')");
  }
  // A second require answers from package.loaded; a fresh open gives a working table too.
  EXPECT_LUA("assert(require('zlib') == require('zlib'))");
  // Calling the opener straight from C++ bypasses require and its cache. The new table lands on
  // this state's stack, where its type is checked before it is popped.
  lualib::luaopen_zlib(L);
  EXPECT_EQ(lua_type(L, -1), LUA_TTABLE);
  lua_pop(L, 1);
}

// ---- the exception boundary ----

int ThrowsStd(lua_State*) { throw std::runtime_error("boom from C++"); }
// luaL_error normally prefixes the source position of the running function. Here that is a C
// function with no current line, so the text arrives exactly as formatted: "plain Lua error 7".
int RaisesLua(lua_State* L) { return luaL_error(L, "plain Lua error %d", 7); }

TEST_F(LuaModulesTest, CppExceptionsBecomeLuaErrorsAndLuaErrorsPassThrough) {
  // The wrapped function is a template argument, so each instantiation is an ordinary C function
  // that can be registered without an upvalue.
  lua_register(L, "throws_std", lualib::Guarded<ThrowsStd>);
  lua_register(L, "raises_lua", lualib::Guarded<RaisesLua>);
  // Both errors are compared whole, not by fragment: the what() text has to become the Lua error
  // string with nothing added, and an error raised by Lua itself must not be caught and reworded
  // on its way through the guard.
  EXPECT_LUA(R"lua(
    local ok, err = pcall(throws_std)
    eq(ok, false) eq(err, 'boom from C++')
    ok, err = pcall(raises_lua)
    eq(ok, false) eq(err, 'plain Lua error 7')
  )lua");
}

// ---- pb ----

namespace gp = google::protobuf;

// Appends a field to the message and returns it, so a caller can still adjust it, as the required
// and defaulted fields of Strict do. The message owns the returned field, and the pointer must not
// outlive it.
gp::FieldDescriptorProto* AddField(gp::DescriptorProto* message, const char* name, int number,
                                   gp::FieldDescriptorProto::Type type, const char* typeName = nullptr,
                                   bool repeated = false) {
  gp::FieldDescriptorProto* field = message->add_field();
  field->set_name(name);
  field->set_number(number);
  field->set_type(type);
  field->set_label(repeated ? gp::FieldDescriptorProto::LABEL_REPEATED : gp::FieldDescriptorProto::LABEL_OPTIONAL);
  // Message and enum fields need a type name; scalar fields leave it unset. The names passed here
  // start with a dot, which marks them as fully qualified, so they resolve without searching
  // enclosing scopes.
  if (typeName != nullptr) field->set_type_name(typeName);
  return field;
}

// game.proto (proto3): enum Color, Item, Player with every kind of field; extra.proto (proto2,
// imports game.proto) with a required field. The importing file comes first in the set, so loading
// must not depend on the order.
std::string DescriptorSet() {
  using F = gp::FieldDescriptorProto;
  // The schema is built as descriptors in memory, so the tests need neither .proto files nor a
  // protoc run.
  gp::FileDescriptorProto game;
  game.set_name("test/game.proto");
  game.set_package("game");
  // The syntax decides what the encoder leaves out: plain proto3 scalars have no presence, so a
  // zero or empty value is not written.
  game.set_syntax("proto3");
  gp::EnumDescriptorProto* color = game.add_enum_type();
  color->set_name("Color");
  const char* colors[] = {"RED", "GREEN", "BLUE"};
  // Numbers follow the array order: RED is 0, GREEN 1 and BLUE 2. Proto3 requires the first enum
  // value to be 0, and the tests rely on these numbers when they decode a color or look one up.
  for (int i = 0; i < 3; ++i) {
    auto* value = color->add_value();
    value->set_name(colors[i]);
    value->set_number(i);
  }
  gp::DescriptorProto* item = game.add_message_type();
  item->set_name("Item");
  AddField(item, "id", 1, F::TYPE_INT32);
  AddField(item, "name", 2, F::TYPE_STRING);

  gp::DescriptorProto* player = game.add_message_type();
  player->set_name("Player");
  AddField(player, "uid", 1, F::TYPE_INT64);
  AddField(player, "name", 2, F::TYPE_STRING);
  AddField(player, "items", 3, F::TYPE_MESSAGE, ".game.Item", true);
  AddField(player, "color", 4, F::TYPE_ENUM, ".game.Color");
  AddField(player, "scores", 5, F::TYPE_INT32, nullptr, true);
  // On the wire a map is a repeated message of key/value entries, so the field is declared as
  // repeated and points at the nested StatsEntry type built below.
  AddField(player, "stats", 6, F::TYPE_MESSAGE, ".game.Player.StatsEntry", true);
  AddField(player, "blob", 7, F::TYPE_BYTES);
  AddField(player, "big", 8, F::TYPE_UINT64);
  AddField(player, "delta", 9, F::TYPE_SINT32);
  AddField(player, "ratio", 10, F::TYPE_DOUBLE);
  AddField(player, "speed", 11, F::TYPE_FLOAT);
  AddField(player, "alive", 12, F::TYPE_BOOL);
  AddField(player, "main", 13, F::TYPE_MESSAGE, ".game.Item");
  AddField(player, "colors", 14, F::TYPE_ENUM, ".game.Color", true);
  // Field 15 is the last number whose tag fits in one byte: 15 << 3 is 120, while 16 << 3 is
  // already 128 and needs a second varint byte.
  AddField(player, "small", 15, F::TYPE_UINT32);
  // The type refers to itself, which lets the tests build nested players and, with a table that
  // contains itself, reach the encoder's depth limit.
  AddField(player, "next", 16, F::TYPE_MESSAGE, ".game.Player");
  gp::DescriptorProto* entry = player->add_nested_type();
  // Protobuf expects the entry type to be named after its field, the camel-cased name plus
  // "Entry". A different name would make the descriptor invalid when it is built.
  entry->set_name("StatsEntry");
  // Without this option stats would be an ordinary repeated message rather than a map, and the
  // tests could not give it as {hp = 10, mp = -3}.
  entry->mutable_options()->set_map_entry(true);
  AddField(entry, "key", 1, F::TYPE_STRING);
  AddField(entry, "value", 2, F::TYPE_INT32);

  // No syntax is set, which means proto2. That is what allows the required field and the explicit
  // default below.
  gp::FileDescriptorProto extra;
  extra.set_name("test/extra.proto");
  extra.set_package("extra");
  // The import is matched by file name, so this string has to equal the name given to game above.
  extra.add_dependency("test/game.proto");
  gp::DescriptorProto* strict = extra.add_message_type();
  strict->set_name("Strict");
  // AddField has already set the label to optional; this overrides it afterwards.
  AddField(strict, "must", 1, F::TYPE_INT32)->set_label(F::LABEL_REQUIRED);
  AddField(strict, "owner", 2, F::TYPE_MESSAGE, ".game.Player");
  // Descriptors store defaults as text whatever the field type, hence the string "5" for an int32.
  // The decoder has to hand it to Lua as the number 5.
  AddField(strict, "level", 3, F::TYPE_INT32)->set_default_value("5");

  gp::FileDescriptorSet set;
  *set.add_file() = extra;
  *set.add_file() = game;
  return set.SerializeAsString();
}

// Adds the loaded schema to the base fixture. Its tests can use two Lua globals: pb, the module,
// and DESCRIPTORS, the serialized set, which they need to load the same files again.
class PbTest : public LuaModulesTest {
 protected:
  void SetUp() override {
    // The base SetUp comes first because it creates L, which everything below uses.
    LuaModulesTest::SetUp();
    const std::string set = DescriptorSet();
    // The length is passed explicitly because serialized protobuf is binary data, which may
    // contain zero bytes.
    lua_pushlstring(L, set.data(), set.size());
    lua_setglobal(L, "DESCRIPTORS");
    // pb.load reports failure by returning false and a message. The assert turns that into a
    // raised error, so Run returns the reason.
    ASSERT_EQ(Run("pb = require('pb') assert(pb.load(DESCRIPTORS))"), "");
  }
};

TEST_F(PbTest, NestedRepeatedEnumAndInt64FieldsRoundTrip) {
  // Some values come back in another form than they went in. Enum names are accepted but decode as
  // numbers, so 'BLUE' reads as 2. Lua integers are signed, so big = -1 is stored as the uint64
  // maximum and reads as -1 again. Keys that name no field are skipped without an error, and an
  // unset field such as items[2].name stays nil. Type names work with and without the leading dot.
  EXPECT_LUA(R"lua(
    local bytes = pb.encode('game.Player', {
      uid = math.maxinteger, name = 'Ünïcode', color = 'BLUE', scores = {3, -1, 70000},
      items = {{id = 1, name = 'sword'}, {id = 2}}, stats = {hp = 10, mp = -3},
      blob = '\0\1\255', big = -1, delta = -5, ratio = 0.25, speed = 1.5, alive = true,
      main = {id = 9}, colors = {2, 'GREEN'}, small = 4294967295,
      next = {uid = math.mininteger, next = {name = 'deep'}},
      bookkeeping = 'ignored', [1] = 'ignored too'})
    local p = pb.decode('.game.Player', bytes)
    eq(p.uid, math.maxinteger, 'uid') eq(p.name, 'Ünïcode', 'name') eq(p.color, 2, 'color')
    eq(#p.scores, 3) eq(p.scores[1], 3) eq(p.scores[2], -1) eq(p.scores[3], 70000)
    eq(#p.items, 2) eq(p.items[1].name, 'sword') eq(p.items[2].id, 2) eq(p.items[2].name, nil)
    eq(p.stats.hp, 10) eq(p.stats.mp, -3)
    eq(p.blob, '\0\1\255', 'blob') eq(p.big, -1, 'uint64 max reads as -1') eq(p.delta, -5)
    eq(p.ratio, 0.25) eq(p.speed, 1.5) eq(p.alive, true) eq(p.main.id, 9)
    eq(p.colors[1], 2) eq(p.colors[2], 1) eq(p.small, 4294967295)
    eq(p.next.uid, math.mininteger) eq(p.next.next.name, 'deep')
    eq(p.bookkeeping, nil)
    eq(math.type(p.uid), 'integer') eq(math.type(p.ratio), 'float')
  )lua");
}

TEST_F(PbTest, WireBytesMatchTheFormatAndDefaultsAreOmittedOrFilled) {
  // For id = 150 the tag is 1 << 3 | 0 = 08. The value 150 is split into 7-bit groups, low group
  // first: 0x16 with the continuation bit gives 96, then 01. A negative int32 is widened to 64
  // bits and takes ten bytes. Zigzag turns delta = -1 into 1, behind the tag 9 << 3 = 48. Decoding
  // fills defaults only when the third argument is true: scalars get their default, repeated and
  // map fields an empty table, and single message fields stay nil.
  EXPECT_LUA(R"lua(
    eq(hex(pb.encode('game.Item', {id = 150})), '089601')
    eq(hex(pb.encode('game.Item', {id = -1})), '08ffffffffffffffffff01')  -- int32 sign-extends
    eq(hex(pb.encode('game.Player', {delta = -1})), '4801')              -- sint32 zigzag
    eq(pb.encode('game.Player', {uid = 0, name = '', scores = {}}), '')  -- proto3 defaults are not written
    local p = pb.decode('game.Player', '')
    eq(next(p), nil, 'nothing set, nothing filled')
    p = pb.decode('game.Player', '', true)
    eq(p.uid, 0) eq(p.name, '') eq(p.alive, false) eq(p.color, 0) eq(p.ratio, 0.0)
    eq(type(p.scores), 'table') eq(#p.scores, 0) eq(type(p.stats), 'table') eq(p.main, nil)
    local s = pb.decode('extra.Strict', pb.encode('extra.Strict', {must = 1}), true)
    eq(s.must, 1) eq(s.level, 5, 'declared proto2 default') eq(s.owner, nil)
  )lua");
}

TEST_F(PbTest, LoadTypeEnumAndClear) {
  // Unknown names are answered differently by each call: pb.type says false, pb.enum gives nil for
  // a missing value but raises for a missing enum, and pb.encode raises. Loading identical files
  // twice succeeds. The functions reach the shared state through an upvalue, which
  // debug.getupvalue digs out here. Finalizing it by hand has to come last, since the module is
  // unusable afterwards.
  EXPECT_LUA(R"lua(
    eq(pb.type('game.Player'), true) eq(pb.type('.game.Item'), true) eq(pb.type('game.Nope'), false)
    eq(pb.enum('game.Color', 'GREEN'), 1) eq(pb.enum('game.Color', 2), 'BLUE')
    eq(pb.enum('game.Color', 'PINK'), nil) eq(pb.enum('game.Color', 7), nil)
    fails("unknown enum type 'game.Shade'", pb.enum, 'game.Shade', 1)
    eq(pb.load(DESCRIPTORS), true, 'the same files again')
    local ok, err = pb.load('not a descriptor set \255\255')
    eq(ok, false) assert(err:find('pb.load:', 1, true), err)
    pb.clear()
    eq(pb.type('game.Player'), false)
    fails("unknown message type 'game.Player'", pb.encode, 'game.Player', {})
    eq(pb.load(DESCRIPTORS), true)
    eq(pb.type('game.Player'), true)
    -- the pool's __gc called by hand: later calls fail cleanly
    local _, state = debug.getupvalue(pb.type, 1)
    getmetatable(state).__gc(state)
    fails("pb: the module's state was collected", pb.type, 'game.Player')
  )lua");
}

TEST_F(PbTest, LoadReportsMissingImportsAndConflicts) {
  gp::FileDescriptorProto orphan;
  orphan.set_name("test/orphan.proto");
  // This import is in neither the set nor the pool, so the file cannot be resolved.
  orphan.add_dependency("test/absent.proto");
  gp::FileDescriptorProto clash;
  clash.set_name("test/game.proto");  // same name as a loaded file, other content
  clash.set_package("other");
  // Each file goes into a set of its own, so both failures are seen separately and one cannot hide
  // the other.
  for (const auto& file : {orphan, clash}) {
    gp::FileDescriptorSet set;
    *set.add_file() = file;
    const std::string bytes = set.SerializeAsString();
    lua_pushlstring(L, bytes.data(), bytes.size());
    lua_setglobal(L, "BAD");
    // Both file names begin with "test/", so finding that fragment shows for either case that the
    // message names a file and not just a general failure.
    EXPECT_LUA("local ok, err = pb.load(BAD) eq(ok, false) assert(err:find('test/', 1, true), err)");
  }
}

TEST_F(PbTest, EncodeRejectsWrongValuesAndDecodeRejectsBadBytes) {
  // The two directions fail differently. A value that cannot be encoded raises, while malformed
  // bytes make decode return nil and a message; an unknown type or a non-string argument raises
  // there too. 2147483648 is one past the int32 maximum. A float is accepted when it is integral,
  // so 3.0 encodes as 3. Blob skips the UTF-8 check: its tag is 7 << 3 | 2 = 58, followed by
  // length 1 and the byte 255.
  EXPECT_LUA(R"lua(
    fails("field 'game.Item.id' expects an integer, got string", pb.encode, 'game.Item', {id = '1'})
    fails('got a fraction', pb.encode, 'game.Item', {id = 1.5})
    fails('out of range', pb.encode, 'game.Item', {id = 2147483648})
    fails('out of range', pb.encode, 'game.Player', {small = -1})
    fails('expects a boolean', pb.encode, 'game.Player', {alive = 1})
    fails('expects a table', pb.encode, 'game.Player', {items = 3})
    fails('expects a table', pb.encode, 'game.Player', {items = {5}})
    fails("'PINK' is no value of game.Color", pb.encode, 'game.Player', {color = 'PINK'})
    fails('expects UTF-8 text', pb.encode, 'game.Item', {name = '\255'})
    fails('missing required fields: must', pb.encode, 'extra.Strict', {})
    local loop = {} loop.next = loop
    fails('nesting deeper than 100', pb.encode, 'game.Player', loop)
    eq(pb.encode('game.Player', {blob = '\255'}), '\58\1\255', 'bytes need no UTF-8')
    eq(pb.encode('game.Item', {id = 3.0}), '\8\3', 'integral floats are integers')

    local v, err = pb.decode('game.Item', '\8')  -- a tag without its varint
    eq(v, nil) eq(err, "pb.decode: malformed message for 'game.Item'")
    v, err = pb.decode('extra.Strict', '')
    eq(v, nil) eq(err, "pb.decode: missing required fields for 'extra.Strict'")
    fails('unknown message type', pb.decode, 'game.Nope', '')
    fails('bad argument #2', pb.decode, 'game.Item', {})
  )lua");
}

// ---- pb.buffer, pb.slice, pb.conv ----

TEST_F(LuaModulesTest, BufferWritesWhatSliceReads) {
  // The write methods return the buffer, so calls chain. The bytes carry no type beyond the tags,
  // so the slice has to read in exactly the order they were written. tag(1, 0) gives 08, 150 gives
  // 9601 and 0 gives 00, which is the checked '08960100'. fixed32 accepts both signed and unsigned
  // 32-bit values, and the reader picks the view: fixed32 gives 0xffffffff, sfixed32 gives -2.
  // bytes writes a length prefix; raw does not, so reading it back needs a count.
  EXPECT_LUA(R"lua(
    local buffer, slice = require('pb.buffer'), require('pb.slice')
    local b = buffer.new()
    b:tag(1, 0):varint(150, 0, -1):zigzag(-1, 1, math.mininteger)
    b:fixed32(0xffffffff, -2):fixed64(math.mininteger):float(0.5):double(-2.25)
    b:bytes('abc', ''):raw('!')
    eq(hex(b:result():sub(1, 4)), '08960100', 'tag and varints')
    eq(#b, b:len())
    local s = slice.new(b:result())
    local field, wt = s:tag() eq(field, 1) eq(wt, 0)
    eq(s:varint(), 150) eq(s:varint(), 0) eq(s:varint(), -1)
    eq(s:zigzag(), -1) eq(s:zigzag(), 1) eq(s:zigzag(), math.mininteger)
    eq(s:fixed32(), 0xffffffff) eq(s:sfixed32(), -2) eq(s:fixed64(), math.mininteger)
    eq(s:float(), 0.5) eq(s:double(), -2.25)
    eq(s:bytes(), 'abc') eq(s:bytes(), '') eq(s:raw(1), '!')
    eq(s:eof(), true) eq(s:tag(), nil, 'tag at the end')
    b:reset() eq(b:result(), '')
    eq(buffer.new('pre'):raw('fix'):result(), 'prefix')
    fails('field number out of range', b.tag, b, 0, 0)
    fails('wire type out of range', b.tag, b, 1, 6)
    fails('value out of 32-bit range', b.fixed32, b, 0x100000000)
    fails('bad argument', b.varint, b, 'x')
    -- __gc called by hand leaves an empty, usable buffer behind
    b:raw('data') getmetatable(b).__gc(b)
    eq(#b, 0) eq(b:varint(1):result(), '\1')
  )lua");
}

// Positions count from 1 and are relative to the slice, not to the string beneath it. In the
// window over bytes 2 to 3, reading past both bytes reports position 3, although that is byte 4 of
// the string.
TEST_F(LuaModulesTest, SliceSubSlicesPositionsSkipsAndTruncation) {
  // inner is 6 bytes: 08 07, then 12 02 and 'hi'. sub() consumes the length prefix and returns a
  // slice over just those bytes, leaving the outer slice at the next tag. skip takes the wire type
  // from the tag just read: 5 passes four bytes, 1 passes eight. In '\5abc' the prefix promises
  // five bytes but three remain, so the read fails and the position returns to the prefix.
  // '\255\255\255\255\15' is a length of 4294967295, which must be refused, not wrapped.
  EXPECT_LUA(R"lua(
    local buffer, slice = require('pb.buffer'), require('pb.slice')
    local inner = buffer.new():tag(1, 0):varint(7):tag(2, 2):bytes('hi'):result()
    local msg = buffer.new():tag(3, 2):bytes(inner):tag(4, 5):fixed32(9):tag(5, 1):fixed64(1):result()
    local s = slice.new(msg)
    eq(select(1, s:tag()), 3)
    local sub = s:sub()
    eq(sub:len(), #inner) eq(sub:pos(), 1)
    eq(select(2, sub:tag()), 0) eq(sub:varint(), 7)
    sub:tag() eq(sub:bytes(), 'hi') eq(sub:eof(), true)
    eq(select(2, s:tag()), 5) s:skip(5)
    eq(select(2, s:tag()), 1) s:skip(1)
    eq(s:left(), 0)
    s:pos(1) eq(s:pos(), 1) eq(s:left(), #msg) eq(s:rest(), msg)
    fails('position out of range', s.pos, s, #msg + 2)
    fails('wire type cannot be skipped', s.skip, s, 3)

    -- a window of the string, and reads that stop at its end, not the string's
    local w = slice.new('\1\2\3\4\5', 2, 3)
    eq(#w, 2) eq(w:raw(2), '\2\3')
    fails('truncated raw bytes at position 3', w.raw, w, 1)
    fails('start out of range', slice.new, 'ab', 4)
    fails('end out of range', slice.new, 'ab', 1, 3)

    fails('truncated varint at position 1', slice.new('\128\128').varint, slice.new('\128\128'))
    fails('malformed varint', function() slice.new(string.rep('\255', 10) .. '\1'):varint() end)
    fails('truncated fixed32', function() slice.new('\1\2\3'):fixed32() end)
    fails('truncated double at position 1', function() slice.new('1234567'):double() end)
    local t = slice.new('\5abc')
    fails('truncated length-delimited field at position 1', t.bytes, t)
    eq(t:pos(), 1, 'a failed read leaves the position')
    fails('truncated length-delimited field', function() slice.new('\255\255\255\255\15'):sub() end)
    -- the sub-slice keeps its string alive on its own
    local kept = slice.new(string.rep('x', 3) .. '\2yz'):pos(4):sub()
    collectgarbage() collectgarbage()
    eq(kept:raw(2), 'yz')
  )lua");
}

TEST_F(LuaModulesTest, ConvGivesZigZagAndTwosComplementViews) {
  // Zigzag maps n to 2n, or to -2n - 1 when n is negative, so -1 becomes 1 and -2147483648 becomes
  // 0xffffffff. The 32-bit decoders look at the low half alone: 0x1ffffffff reads as -1 and
  // 0x100000005 as 5. Unsigned 64-bit values share the bits of Lua's signed integers, so the
  // largest one appears as -1, and uint64_tostring is the way to print it as unsigned.
  // 18446744073709551616 is one too many and is refused.
  EXPECT_LUA(R"lua(
    local conv = require('pb.conv')
    eq(conv.encode_int32(-1), -1) eq(conv.decode_int32(0xffffffff), -1) eq(conv.decode_int32(0x1ffffffff), -1)
    eq(conv.encode_uint32(-1), 0xffffffff) eq(conv.decode_uint32(0x100000005), 5)
    eq(conv.encode_sint32(-1), 1) eq(conv.encode_sint32(1), 2) eq(conv.encode_sint32(-2147483648), 0xffffffff)
    eq(conv.decode_sint32(0xffffffff), -2147483648) eq(conv.decode_sint32(3), -2)
    eq(conv.encode_sint64(math.mininteger), -1) eq(conv.decode_sint64(-1), math.mininteger)
    eq(conv.encode_sint64(math.maxinteger), -2) eq(conv.decode_sint64(4), 2)
    eq(conv.encode_int64(-7), -7) eq(conv.decode_int64(-7), -7)
    eq(conv.encode_uint64('18446744073709551615'), -1) eq(conv.encode_uint64(5), 5)
    eq(conv.decode_uint64(-1), -1) eq(conv.uint64_tostring(-1), '18446744073709551615')
    fails('not an unsigned 64-bit decimal', conv.encode_uint64, '18446744073709551616')
    fails('not an unsigned 64-bit decimal', conv.encode_uint64, '-1')
    fails('not an unsigned 64-bit decimal', conv.encode_uint64, '12ab')
    eq(conv.encode_float(1.0), 0x3f800000) eq(conv.decode_float(0xbf800000), -1.0)
    eq(conv.encode_float(1e300), 0x7f800000, 'beyond float range: infinity')
    eq(conv.encode_double(1.0), 0x3ff0000000000000) eq(conv.decode_double(conv.encode_double(-0.1)), -0.1)
  )lua");
}

// ---- zlib ----

TEST_F(LuaModulesTest, ZlibRoundTripsChecksumsAndRefusesBadInput) {
  // Bad arguments raise, while bad data returns nil and a message. Cutting five bytes removes the
  // four-byte checksum at the end and one byte of the compressed data, so the stream never
  // completes. The output limit is inclusive: #text passes, while 100 is too small. crc32 takes an
  // earlier checksum as its second argument, so '12345' followed by '6789' must equal the checksum
  // of '123456789'.
  EXPECT_LUA(R"lua(
    local zlib = require('zlib')
    local text = string.rep('kxrt zlib round trip ', 500)
    for _, level in ipairs({-1, 0, 1, 9}) do
      local z = zlib.compress(text, level)
      eq(z:byte(1), 0x78, 'zlib header')
      eq(zlib.decompress(z), text, 'level ' .. level)
    end
    eq(zlib.decompress(zlib.compress('')), '')
    eq(zlib.crc32('123456789'), 0xCBF43926)
    eq(zlib.crc32('6789', zlib.crc32('12345')), 0xCBF43926, 'chained')
    eq(zlib.crc32(''), 0) eq(zlib.adler32('Wikipedia'), 0x11E60398)
    fails('level must be -1 .. 9', zlib.compress, 'x', 10)
    fails('checksum out of 32-bit range', zlib.crc32, 'x', -1)

    local z = zlib.compress(text)
    local v, err = zlib.decompress(z:sub(1, #z - 5)) eq(v, nil) eq(err, 'zlib.decompress: truncated data')
    v, err = zlib.decompress(z .. 'x') eq(v, nil) eq(err, 'zlib.decompress: trailing bytes after the stream')
    v, err = zlib.decompress('not zlib at all') eq(v, nil) assert(err:find('zlib.decompress:', 1, true))
    v, err = zlib.decompress('') eq(v, nil)
    v, err = zlib.decompress(z, 100) eq(v, nil) eq(err, 'zlib.decompress: output larger than 100 bytes')
    eq(zlib.decompress(z, #text), text, 'a limit of exactly the size')
    fails('limit must be 1 .. 256 MiB', zlib.decompress, z, zlib.MAX_OUTPUT + 1)
  )lua");
}

// A zlib stream of n zero bytes, deflated a mebibyte at a time so the input never sits in memory.
std::string DeflatedZeros(std::size_t n) {
  // Value initialization leaves the allocator callbacks null, which tells zlib to use its own
  // defaults; deflateInit reads them.
  z_stream stream{};
  // An ASSERT would not compile here, since it expands to a plain return and this function returns
  // a string.
  EXPECT_EQ(deflateInit(&stream, 1), Z_OK);
  const std::string chunk(1024 * 1024, '\0');
  std::string out;
  char buffer[64 * 1024];
  // The loop has no condition of its own and leaves through the Z_STREAM_END break. For 256 MiB +
  // 1 bytes it feeds 256 full chunks and then a single byte.
  for (std::size_t left = n;;) {
    const std::size_t take = std::min(left, chunk.size());
    left -= take;
    // The same zero chunk is offered again on each pass. deflate does not write to its input; the
    // const_cast is there because next_in may be declared without const.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
    stream.avail_in = static_cast<uInt>(take);
    // Z_FINISH may be given only with the last input, because it closes the stream and writes the
    // checksum. With n = 0 that is the first pass.
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc = Z_OK;
    // A completely filled buffer means deflate may hold more output, so it is called again with
    // fresh space. Once it leaves room, it has taken all of the input and next_in can be replaced.
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      rc = deflate(&stream, flush);
      // What was written is the buffer size minus the space left; the rest of the buffer still
      // holds older bytes.
      out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
    if (rc == Z_STREAM_END) break;
  }
  // Frees the internal state deflateInit allocated; the compressed bytes already live in out.
  deflateEnd(&stream);
  return out;
}

TEST_F(LuaModulesTest, ZlibDecompressAlsoReadsGzip) {
  const std::string text = "gzip member";
  z_stream stream{};
  // 15 is the largest window, and adding 16 makes zlib write a gzip header and trailer instead of
  // its own. deflateInit has no parameter for this, hence the longer call.
  ASSERT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // 256 bytes are ample for eleven bytes of text plus the gzip framing, so one deflate call with
  // Z_FINISH can complete the stream.
  std::string gz(256, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(gz.data());
  stream.avail_out = static_cast<uInt>(gz.size());
  ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  // Cuts the string to the bytes really produced. The zero padding would otherwise follow the
  // stream as trailing data.
  gz.resize(stream.total_out);
  deflateEnd(&stream);
  lua_pushlstring(L, gz.data(), gz.size());
  lua_setglobal(L, "GZ");
  // 0x1f is the first byte of the gzip magic, so this check makes sure the input is not a zlib
  // stream by mistake. decompress is not told the format and has to detect it.
  EXPECT_LUA("eq(GZ:byte(1), 0x1f) eq(require('zlib').decompress(GZ), 'gzip member')");
}

TEST_F(LuaModulesTest, ZlibDecompressStopsAtTheDefaultBound) {
  // One byte more than 256 MiB, the smallest output that exceeds the default limit of 268435456
  // bytes. Zeros compress so well that the input itself stays small.
  const std::string z = DeflatedZeros(256u * 1024 * 1024 + 1);
  lua_pushlstring(L, z.data(), z.size());
  lua_setglobal(L, "Z");
  // No limit is passed, so the default has to apply. The failure must be an ordinary nil and
  // message, not an out-of-memory error.
  EXPECT_LUA(R"lua(
    local v, err = require('zlib').decompress(Z)
    eq(v, nil) eq(err, 'zlib.decompress: output larger than 268435456 bytes')
  )lua");
}

// ---- lz4 ----

TEST_F(LuaModulesTest, Lz4BlocksAndFramesRoundTrip) {
  // A raw block does not record its original size, so the caller supplies an upper bound: #text or
  // more works, #text - 1 fails. Frames describe themselves, so their limit is optional, and
  // several in a row decode to the joined text. The magic is 0x184D2204 in little-endian order.
  // The corrupted copy changes byte 21 by one; the modulo turns 255 into 0, since string.char
  // accepts nothing above 255.
  EXPECT_LUA(R"lua(
    local lz4 = require('lz4')
    local text = string.rep('lz4 block and frame ', 300) .. '\0\1\2'
    local block = lz4.compress(text)
    assert(#block < #text)
    assert(#block <= lz4.bound(#text))
    eq(lz4.decompress(block, #text), text, 'exact size')
    eq(lz4.decompress(block, #text + 1000), text, 'a larger bound')
    eq(lz4.decompress(lz4.compress(text, 50), #text), text, 'accelerated')
    eq(lz4.decompress(lz4.compress_hc(text, 12), #text), text, 'high compression')
    eq(lz4.decompress(lz4.compress(''), 1), '')
    local v, err = lz4.decompress(block, #text - 1)
    eq(v, nil) eq(err, 'lz4.decompress: corrupt block or size too small')
    v = lz4.decompress('\255\255\255garbage', 100) eq(v, nil)
    fails('bad argument #2', lz4.decompress, block)
    fails('size must be 1 .. 256 MiB', lz4.decompress, block, 0)

    for _, level in ipairs({0, 3, 12}) do
      local frame = lz4.compress_frame(text, level)
      eq(frame:sub(1, 4), '\4\34\77\24', 'frame magic')
      eq(lz4.decompress_frame(frame), text, 'level ' .. level)
    end
    eq(lz4.decompress_frame(lz4.compress_frame('')), '')
    local frame = lz4.compress_frame(text)
    eq(lz4.decompress_frame(frame .. lz4.compress_frame('tail')), text .. 'tail', 'concatenated frames')
    v, err = lz4.decompress_frame(frame:sub(1, #frame - 3))
    eq(v, nil) eq(err, 'lz4.decompress_frame: truncated frame')
    v, err = lz4.decompress_frame(frame, 100)
    eq(v, nil) eq(err, 'lz4.decompress_frame: output larger than 100 bytes')
    local bad = frame:sub(1, 20) .. string.char((frame:byte(21) + 1) % 256) .. frame:sub(22)
    v, err = lz4.decompress_frame(bad) eq(v, nil) assert(err:find('lz4.decompress_frame: ', 1, true))
    v, err = lz4.decompress_frame('') eq(v, nil) eq(err, 'lz4.decompress_frame: empty input')
    v, err = lz4.decompress_frame('not a frame') eq(v, nil)
  )lua");
}

// ---- rapidjson ----

TEST_F(LuaModulesTest, JsonRoundTripsValuesNullArraysAndObjects) {
  // A Lua table does not say whether it is a list, so the encoder decides: keys 1 to n without
  // holes give an array, anything else an object, and an empty table is an object unless marked by
  // json.array or __jsontype. Decoded arrays keep that mark, so '[]' survives a round trip.
  // json.null stands in for null because storing nil would remove the key. 1.0 is written with its
  // fraction so that it reads back as a float, and integers beyond int64 become floats.
  EXPECT_LUA(R"lua(
    local json = require('rapidjson')
    eq(json.encode({1, 2, 3}), '[1,2,3]')
    eq(json.encode({}), '{}', 'an empty table is an object')
    eq(json.encode(json.array()), '[]')
    eq(json.encode(json.array({})), '[]')
    eq(json.encode({a = json.null}), '{"a":null}')
    eq(json.encode({1, json.null, 3}), '[1,null,3]')
    eq(json.encode({[1] = 'a', [3] = 'c'}), '{"1":"a","3":"c"}', 'holes make an object')
    eq(json.encode(json.object({'x'})), '{"1":"x"}')
    eq(json.encode(setmetatable({}, {__jsontype = 'array'})), '[]', 'a metatable of its own can say array')
    eq(json.encode('a"b\\c\n\0'), '"a\\"b\\\\c\\n\\u0000"')
    eq(json.encode(1.5), '1.5') eq(json.encode(3), '3') eq(json.encode(1.0), '1.0')
    eq(json.encode(math.mininteger), '-9223372036854775808')
    eq(json.encode(true), 'true') eq(json.encode(nil), 'null')
    eq(json.encode({{}}, true), '[\n  {}\n]', 'pretty')
    eq(tostring(json.null), 'null')

    local v = json.decode('{"a":[1,2.5,"x",true,false,null,{}],"b":{"c":-7},"e":[]}')
    eq(v.a[1], 1) eq(math.type(v.a[1]), 'integer') eq(v.a[2], 2.5) eq(v.a[3], 'x')
    eq(v.a[4], true) eq(v.a[5], false) eq(v.a[6], json.null) eq(#v.a, 7) eq(v.b.c, -7)
    eq(json.encode(v.e), '[]', 'a decoded empty array stays an array')
    eq(json.encode(v.a[7]), '{}')
    eq(json.decode('null'), json.null)
    eq(json.decode(' 12 '), 12)
    eq(json.decode('18446744073709551615'), 18446744073709551615.0, 'beyond int64: a float')
    eq(json.decode('9223372036854775807'), math.maxinteger)
    eq(json.decode('"\\u00e9\\u4e2d\\ud83d\\ude00"'), 'é中😀', 'unicode escapes')
    eq(json.decode('"a\\u0000b"'), 'a\0b')
    eq(json.decode('{"k":1,"k":2}').k, 2, 'the last duplicate wins')
    local round = json.decode(json.encode({name = 'n', list = {1, 2, {x = json.null}}}))
    eq(round.name, 'n') eq(round.list[3].x, json.null)
  )lua");
}

TEST_F(LuaModulesTest, JsonRefusesWhatHasNoJsonForm) {
  // Encoding raises instead of returning nil and a message as decoding does. '\192\128' is an
  // overlong spelling of the zero byte, which strict UTF-8 forbids, and keys are checked just like
  // values. The table that contains itself would never end, so the depth limit is what stops it.
  EXPECT_LUA(R"lua(
    local json = require('rapidjson')
    fails('a function cannot be encoded', json.encode, {f = print})
    fails('a boolean key cannot be encoded', json.encode, {[true] = 1})
    fails('nan has no JSON form', json.encode, 0/0)
    fails('inf has no JSON form', json.encode, {1/0})
    fails('a string is not valid UTF-8', json.encode, '\255')
    fails('a key is not valid UTF-8', json.encode, {['\192\128'] = 1})
    local loop = {} loop[1] = loop
    fails('nesting deeper than 1000', json.encode, loop)
    fails('has a metatable of its own', json.array, setmetatable({}, {}))
  )lua");
}

TEST_F(LuaModulesTest, JsonDecodeSurvivesHostileInput) {
  // bad() expects nil and, where given, a fragment of the message. A successful decode never looks
  // like a failure, since JSON null arrives as json.null and not as nil. '\237\160\128' is a
  // surrogate written as UTF-8. 200 ones with e200 is about 1e399, past the double range. 999
  // nested arrays are still accepted: 998 steps inward reach the innermost, empty one. A tiny
  // fraction is no error and simply becomes 0.0.
  EXPECT_LUA(R"lua(
    local json = require('rapidjson')
    local function bad(text, fragment)
      local v, err = json.decode(text)
      if v ~= nil then error('accepted ' .. text, 2) end
      if fragment and not err:find(fragment, 1, true) then error(err, 2) end
    end
    bad('', 'The document is empty.') bad('[1,]') bad('{"a" 1}') bad('01') bad('[1] x') bad('nul')
    bad('"\\ud800"', 'surrogate') bad('"\\udc00"', 'lone surrogate') bad('"\\u12"')
    bad('"\255"', 'invalid UTF-8') bad('"\240"', 'invalid UTF-8') bad('"\240') bad('"\237\160\128"')
    bad('[1]\0[2]', 'NUL byte at offset 3')
    bad('1e400') bad(string.rep('1', 200) .. 'e200', 'number too big') bad('-') bad('"abc') bad('{"a":') bad('[' .. string.rep('1,', 10) .. ']')
    bad(string.rep('[', 100000), 'nesting too deep')
    bad(string.rep('{"a":', 5000) .. '1' .. string.rep('}', 5000), 'nesting too deep')
    local deep = string.rep('[', 999) .. string.rep(']', 999)
    local v = json.decode(deep) for _ = 1, 998 do v = v[1] end eq(#v, 0)
    eq(json.decode('0.' .. string.rep('0', 5000) .. '1'), 0.0)
    eq(json.decode('1.' .. string.rep('0', 400)), 1.0)
  )lua");
}

// ---- pack / struct ----

TEST_F(LuaModulesTest, PackAndStructShareTheFormatAndLeaveStringPackAlone) {
  // string.pack and string.unpack are saved before the modules load, so a module that replaced
  // them would be noticed. Sizes are fixed and unaligned, with l and L at 4 bytes, so the long
  // format is 50 bytes. A count repeats an item, except for c, where it is the length of one
  // string: '3b' takes three values, '4c' one. unpack returns the next position after its values;
  // 's1 z 3c x' uses 3 + 3 + 3 + 1 bytes, hence 11, and x yields no value.
  EXPECT_LUA(R"lua(
    local before_pack, before_unpack = string.pack, string.unpack
    local pack, struct = require('pack'), require('struct')
    eq(string.pack, before_pack) eq(string.unpack, before_unpack)
    eq(string.pack('<i4', 1), '\1\0\0\0', "Lua's own still works")
    assert(pack ~= struct and pack.pack ~= string.pack)

    for _, m in ipairs({pack, struct}) do
      local s = m.pack('<bBhHiIlLqQfd', -1, 255, -2, 65535, -3, 4294967295, -4, 7, math.mininteger, -1, 0.5, -0.25)
      eq(#s, m.size('<bBhHiIlLqQfd'), 'size')
      eq(#s, 1 + 1 + 2 + 2 + 4 + 4 + 4 + 4 + 8 + 8 + 4 + 8)
      local r = {m.unpack('<bBhHiIlLqQfd', s)}
      local want = {-1, 255, -2, 65535, -3, 4294967295, -4, 7, math.mininteger, -1, 0.5, -0.25, #s + 1}
      for i = 1, #want do eq(r[i], want[i], 'value ' .. i) end
    end
    eq(pack.pack('>I', 0x01020304), '\1\2\3\4') eq(pack.pack('<I', 0x01020304), '\4\3\2\1')
    eq(pack.pack('>h<h', 1, 1), '\0\1\1\0', 'endianness switches mid-format')
    eq(pack.pack('=H', 1), string.pack('=I2', 1), 'native')
    eq(pack.pack('3b', 1, 2, 3), '\1\2\3', 'counts repeat')
    eq(pack.pack('b 2x b', 1, 2), '\1\0\0\2', 'padding')
    eq(pack.pack('4c', 'ab'), 'ab\0\0', 'fixed strings are padded')
    eq(pack.pack('c', 'z'), 'z')
    eq(pack.pack('z', 'hi'), 'hi\0')
    eq(pack.pack('s', 'hey'), '\3\0\0\0hey') eq(pack.pack('>s2', 'hey'), '\0\3hey') eq(pack.pack('s1', ''), '\0')
    eq(pack.pack('2s1', 'a', 'bc'), '\1a\2bc')
    eq(pack.size('2i 3x 4c b'), 16)

    local a, b, c, d, nextpos = pack.unpack('s1 z 3c x', '\2hiab\0xyz\0')
    eq(a, 'hi') eq(b, 'ab') eq(c, 'xyz') eq(d, 11) eq(nextpos, nil)
    local v, p = pack.unpack('>H', '\0\0\1\2', 3) eq(v, 0x0102) eq(p, 5)
    v, p = struct.unpack('b', '\1\2', 2) eq(v, 2) eq(p, 3)
    eq(select('#', pack.unpack('', 'abc')), 1)
  )lua");
}

// Messages start with the name of the module that was called, so the shared format code has to
// know whether it is serving pack or struct.
TEST_F(LuaModulesTest, PackRefusesBadFormatsValuesAndTruncatedInput) {
  // Errors in unpack give the position where the item starts: in 'bi' over three bytes, b takes
  // the first, and i needs four from position 2 where two are left. A one-byte length prefix ends
  // at 255, so 256 characters are refused. The last case supplies enough data for two million
  // values, so it is the number of results that must be refused, before they exceed what Lua's
  // stack can hold.
  EXPECT_LUA(R"lua(
    local pack, struct = require('pack'), require('struct')
    fails("pack: invalid format character 'k'", pack.pack, 'k', 1)
    fails("struct: invalid format character '!'", struct.size, '!')
    fails("value out of range for 'b'", pack.pack, 'b', 128)
    fails("value out of range for 'B'", pack.pack, 'B', -1)
    fails("value out of range for 'I'", pack.pack, 'I', 4294967296)
    fails('number has no integer representation', pack.pack, 'i', 1.5)
    fails('number expected, got no value', pack.pack, 'ii', 1)
    fails('no format item for this value', pack.pack, 'i', 1, 2)
    fails("string longer than its 'c' size", pack.pack, '2c', 'abc')
    fails('string contains a zero byte', pack.pack, 'z', 'a\0b')
    fails('string too long for its length prefix', pack.pack, 's1', string.rep('x', 256))
    fails('length prefix of', pack.pack, 's3', 'x')
    fails('format ends after a count', pack.size, '12')
    fails('count too large', pack.size, '99999999999i')
    fails("'s' has no fixed size", pack.size, 'is')
    fails("pack: data too short for 'i' at position 2", pack.unpack, 'bi', '\1\2\3')
    fails("struct: data too short for 'd' at position 1", struct.unpack, 'd', '')
    fails("data too short for 's' at position 1", pack.unpack, 's1', '\5ab')
    fails("data too short for 'c'", pack.unpack, '5c', 'abc')
    fails("data too short for 'x'", pack.unpack, '2x', 'a')
    fails("unterminated string for 'z'", pack.unpack, 'z', 'abc')
    fails('position out of range', pack.unpack, 'b', 'a', 3)
    fails('position out of range', pack.unpack, 'b', 'a', 0)
    fails('too many results', pack.unpack, '2000000b', string.rep('\0', 2000000))
  )lua");
}

}  // namespace
