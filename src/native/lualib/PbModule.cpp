// "pb": protobuf messages by type name over libprotobuf's dynamic messages.
// A Lua state has one descriptor pool (in its registry): pb.load adds the files of a serialised
// FileDescriptorSet, pb.clear starts a new pool. encode turns a table into bytes, decode turns
// bytes into a table; docs/lua-modules.md gives the mapping of every field kind.

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>

#include "lauxlib.h"
#include "lua.h"
#include "native/lualib/Guard.h"
#include "native/lualib/LuaModules.h"
#include "native/lualib/Utf8.h"
#include "native/lualib/Wire.h"

namespace native::lualib {
namespace {

namespace gp = google::protobuf;
using FD = gp::FieldDescriptor;

// The registry slot that holds the one PbState userdata of a Lua state. PushState looks here
// first, so opening the module twice gives both tables the same pool.
constexpr const char* kStateKey = "native.lualib.pb";
// Metatable name of that userdata; GcState checks its argument against it.
constexpr const char* kStateType = "pb.state";
// protobuf's own parser stops at this depth, so nothing deeper could be decoded again.
constexpr int kMaxDepth = 100;

// Lives inside userdata memory that Lua owns. Both pointers are null before the first Reset and
// again after GcState, which is why State tests pool before handing the object out.
struct PbState {
  std::unique_ptr<gp::DescriptorPool> pool;
  std::unique_ptr<gp::DynamicMessageFactory> factory;  // refers to pool: destroyed first
  int busy = 0;  // encode/decode in progress (a __gc during one must not clear the pool under it)

  // The factory goes first because its prototypes refer to descriptors of the old pool, which the
  // assignment to pool destroys. Every descriptor pointer taken before this call is dead after it,
  // so callers other than PushState check busy first.
  void Reset() {
    factory.reset();
    pool = std::make_unique<gp::DescriptorPool>();
    factory = std::make_unique<gp::DynamicMessageFactory>(pool.get());
  }
};

// A count rather than a flag: a finalizer that runs during one encode may start another, and the
// end of the inner one must not mark the outer one as finished.
struct Busy {
  explicit Busy(PbState& s) : state(s) { ++state.busy; }
  ~Busy() { --state.busy; }
  PbState& state;
};

// Upvalue 1 is the userdata that Open attaches to each library function, so this works only inside
// functions registered there. The upvalue also keeps the userdata memory alive while the function
// can be called.
PbState& State(lua_State* L) {
  auto* state = static_cast<PbState*>(lua_touserdata(L, lua_upvalueindex(1)));
  if (state->pool == nullptr) Raise(L, "pb: the module's state was collected");
  return *state;
}

// Accepts "pkg.Msg" and ".pkg.Msg" (the form descriptors use in type_name).
std::string TypeName(lua_State* L, int idx) {
  std::size_t size = 0;
  const char* name = luaL_checklstring(L, idx, &size);
  // Only one leading dot is dropped: ".pkg.Msg", 8 bytes, gives the 7 bytes "pkg.Msg".
  if (size > 0 && name[0] == '.') return std::string(name + 1, size - 1);
  return std::string(name, size);
}

// Never returns null. The descriptor belongs to the pool and lives until the next Reset or
// GcState; function only names the caller in the error text.
const gp::Descriptor* FindMessage(lua_State* L, PbState& state, int idx, const char* function) {
  const std::string name = TypeName(L, idx);
  const gp::Descriptor* descriptor = state.pool->FindMessageTypeByName(name);
  if (descriptor == nullptr) Raise(L, "pb.%s: unknown message type '%s'", function, name.c_str());
  return descriptor;
}

// ---- load ----

class CollectErrors : public gp::DescriptorPool::ErrorCollector {
 public:
  // May be called several times for one file; the reports are joined with "; " into one line. The
  // element part is left out when protobuf names none.
  void AddError(const std::string& filename, const std::string& element, const gp::Message*, ErrorLocation,
                const std::string& message) override {
    if (!text.empty()) text += "; ";
    text += filename + ": " + (element.empty() ? "" : element + ": ") + message;
  }
  std::string text;
};

// Builds every file of the set. Files may come in any order: each pass builds those whose imports
// are all present; a pass without progress builds the next one anyway to get protobuf's message.
std::string LoadSet(PbState& state, const gp::FileDescriptorSet& set) {
  // Pointers into set, which must therefore outlive this call; nothing is copied.
  std::vector<const gp::FileDescriptorProto*> pending;
  for (const gp::FileDescriptorProto& file : set.file()) pending.push_back(&file);
  // For the order [b, a] where b imports a, the first pass skips b and builds a, and the second
  // builds b. Every round either shortens pending or returns, so the loop ends even when imports
  // are missing or form a cycle.
  while (!pending.empty()) {
    bool progress = false;
    for (auto it = pending.begin(); it != pending.end();) {
      bool ready = true;
      for (const std::string& dependency : (*it)->dependency()) {
        // The pool is asked rather than the set, so imports loaded by an earlier pb.load count as
        // present.
        if (state.pool->FindFileByName(dependency) == nullptr) ready = false;
      }
      if (!ready) {
        ++it;
        continue;
      }
      CollectErrors errors;
      // The first bad file ends the load. Files built before it stay in the pool, so a failed
      // pb.load can still have added types.
      if (state.pool->BuildFileCollectingErrors(**it, &errors) == nullptr) return errors.text;
      // erase gives the iterator of the following file, so this path must not advance it as the
      // skipping path does.
      it = pending.erase(it);
      progress = true;
    }
    if (!progress) {
      CollectErrors errors;
      state.pool->BuildFileCollectingErrors(*pending.front(), &errors);
      // The caller takes an empty string as success, so a failure without any collected text still
      // needs words of its own.
      return errors.text.empty() ? "cannot build " + pending.front()->name() : errors.text;
    }
  }
  return {};
}

int Load(lua_State* L) {
  PbState& state = State(L);
  std::size_t size = 0;
  const char* bytes = luaL_checklstring(L, 1, &size);
  if (state.busy > 0) return luaL_error(L, "pb.load: called during an encode or decode");
  gp::FileDescriptorSet set;
  std::string error;
  // ParseFromArray takes an int, so the size test has to come before the cast.
  if (size > INT32_MAX || !set.ParseFromArray(bytes, static_cast<int>(size))) {
    error = "not a serialised FileDescriptorSet";
  } else {
    error = LoadSet(state, set);
  }
  // Bad data is reported as false plus a message, while a wrong argument type or a call at the
  // wrong time raises an error.
  if (!error.empty()) {
    lua_pushboolean(L, 0);
    lua_pushfstring(L, "pb.load: %s", error.c_str());
    return 2;
  }
  lua_pushboolean(L, 1);
  return 1;
}

int Clear(lua_State* L) {
  PbState& state = State(L);
  if (state.busy > 0) return luaL_error(L, "pb.clear: called during an encode or decode");
  // All loaded types are gone afterwards and have to be loaded again before the next encode or
  // decode.
  state.Reset();
  return 0;
}

int Type(lua_State* L) {
  PbState& state = State(L);
  // Looks for message types only; the name of an enum gives false.
  lua_pushboolean(L, state.pool->FindMessageTypeByName(TypeName(L, 1)) != nullptr);
  return 1;
}

// enum(typeName, name) -> number or nil; enum(typeName, number) -> name or nil.
int Enum(lua_State* L) {
  PbState& state = State(L);
  const std::string name = TypeName(L, 1);
  const gp::EnumDescriptor* type = state.pool->FindEnumTypeByName(name);
  if (type == nullptr) return luaL_error(L, "pb.enum: unknown enum type '%s'", name.c_str());
  // Stays null when nothing matches, and the single test at the end turns that into nil for both
  // directions.
  const gp::EnumValueDescriptor* value = nullptr;
  // The exact type is tested because Lua converts between numbers and strings: the string "1" is
  // looked up as a name, the number 1 as a value.
  if (lua_type(L, 2) == LUA_TSTRING) {
    value = type->FindValueByName(lua_tostring(L, 2));
    if (value != nullptr) lua_pushinteger(L, value->number());
  } else {
    const lua_Integer number = luaL_checkinteger(L, 2);
    // Without the range test the cast would wrap: 4294967297 would become 1 and find the wrong
    // name.
    if (number >= INT32_MIN && number <= INT32_MAX) value = type->FindValueByNumber(static_cast<int>(number));
    if (value != nullptr) lua_pushstring(L, value->name().c_str());
  }
  if (value == nullptr) lua_pushnil(L);
  return 1;
}

// ---- encode: table -> message ----

class Encoder {
 public:
  Encoder(lua_State* L, PbState& state) : m_L(L), m_state(state) {}

  // Walks the table rather than the descriptor, and recurses through Single, Add and Map for
  // nested messages. A field absent from the table is never touched and stays unset. The Lua stack
  // is as high on return as on entry.
  void Fill(gp::Message* message, int idx, int depth) {
    lua_State* L = m_L;
    // The top message has depth 0, so 100 levels below it pass and the next one raises. This also
    // ends the recursion for a table that contains itself.
    if (depth > kMaxDepth) Raise(L, "pb.encode: nesting deeper than %d", kMaxDepth);
    // One level holds at most five slots: key and value here, then key, value and key copy in Map.
    // The check is repeated per level because the recursion adds them up.
    luaL_checkstack(L, 6, "pb.encode: nesting");
    // A relative index such as -1 would point elsewhere as soon as the first key is pushed.
    idx = lua_absindex(L, idx);
    const gp::Descriptor* descriptor = message->GetDescriptor();
    lua_pushnil(L);
    while (lua_next(L, idx) != 0) {
      // Keys that are no field name are ignored: scripts keep their own bookkeeping in tables.
      const FD* field = nullptr;
      // The type test must come first: lua_tostring on a numeric key would change it to a string
      // in place and break lua_next.
      if (lua_type(L, -2) == LUA_TSTRING) field = descriptor->FindFieldByName(lua_tostring(L, -2));
      if (field != nullptr) {
        // Map fields also count as repeated, so this test has to precede is_repeated.
        if (field->is_map()) {
          Map(message, field, -1, depth);
        } else if (field->is_repeated()) {
          Repeated(message, field, -1, depth);
        } else {
          Single(message, field, -1, depth);
        }
      }
      // Drops the value and leaves the key, from which lua_next continues.
      lua_pop(L, 1);
    }
  }

 private:
  [[noreturn]] void Expected(const FD* field, const char* what, int idx) {
    Raise(m_L, "pb.encode: field '%s' expects %s, got %s", field->full_name().c_str(), what, luaL_typename(m_L, idx));
  }

  // Accepts floats with an integral value: 3.0 gives 3, 3.5 raises. The string "3" is refused,
  // though lua_tointegerx alone would convert it. Both bounds are inclusive, and they are what
  // makes the narrowing casts in the callers lossless.
  lua_Integer Integer(const FD* field, int idx, lua_Integer low, lua_Integer high) {
    if (lua_type(m_L, idx) != LUA_TNUMBER) Expected(field, "an integer", idx);
    int exact = 0;
    const lua_Integer v = lua_tointegerx(m_L, idx, &exact);
    if (!exact) Raise(m_L, "pb.encode: field '%s' expects an integer, got a fraction", field->full_name().c_str());
    if (v < low || v > high) Raise(m_L, "pb.encode: field '%s': %I is out of range", field->full_name().c_str(), v);
    return v;
  }

  double Number(const FD* field, int idx) {
    if (lua_type(m_L, idx) != LUA_TNUMBER) Expected(field, "a number", idx);
    return lua_tonumber(m_L, idx);
  }

  // No Lua truthiness: 1 or "true" raises instead of counting as true.
  bool Boolean(const FD* field, int idx) {
    if (lua_type(m_L, idx) != LUA_TBOOLEAN) Expected(field, "a boolean", idx);
    return lua_toboolean(m_L, idx) != 0;
  }

  // Numbers are refused, since lua_tolstring would turn them into strings in place. The length is
  // carried along, so embedded zero bytes survive. Fields of type bytes and proto2 strings skip
  // the UTF-8 test.
  std::string String(const FD* field, int idx) {
    if (lua_type(m_L, idx) != LUA_TSTRING) Expected(field, "a string", idx);
    std::size_t size = 0;
    const char* s = lua_tolstring(m_L, idx, &size);
    // proto3 strings must be UTF-8: libprotobuf would only log and write bytes no reader accepts.
    if (field->type() == FD::TYPE_STRING && field->file()->syntax() == gp::FileDescriptor::SYNTAX_PROTO3 &&
        !IsValidUtf8(s, size)) {
      Raise(m_L, "pb.encode: field '%s' expects UTF-8 text", field->full_name().c_str());
    }
    return std::string(s, size);
  }

  // A name must exist in the enum; a number is only checked for the 32-bit range, not against the
  // declared values.
  int EnumNumber(const FD* field, int idx) {
    if (lua_type(m_L, idx) == LUA_TSTRING) {
      const gp::EnumValueDescriptor* value = field->enum_type()->FindValueByName(lua_tostring(m_L, idx));
      if (value == nullptr) {
        Raise(m_L, "pb.encode: field '%s': '%s' is no value of %s", field->full_name().c_str(), lua_tostring(m_L, idx),
              field->enum_type()->full_name().c_str());
      }
      return value->number();
    }
    return static_cast<int>(Integer(field, idx, INT32_MIN, INT32_MAX));
  }

  // Needed before every lua_next or lua_rawlen on script data: these work on the raw table and
  // ignore metamethods, so an object that merely acts like a table is refused.
  void CheckTable(const FD* field, int idx) {
    if (lua_type(m_L, idx) != LUA_TTABLE) Expected(field, "a table", idx);
  }

  // Sets one non-repeated field from the value at idx and leaves that value on the stack. Map uses
  // it too, because a map entry is a message with two plain fields. depth is that of the message
  // holding the field.
  void Single(gp::Message* message, const FD* field, int idx, int depth) {
    const gp::Reflection* r = message->GetReflection();
    switch (field->cpp_type()) {
      case FD::CPPTYPE_INT32:
        r->SetInt32(message, field, static_cast<std::int32_t>(Integer(field, idx, INT32_MIN, INT32_MAX)));
        break;
      case FD::CPPTYPE_UINT32:
        // Negative values raise here, unlike for 64 bits: -1 is an error in a uint32 field but
        // 18446744073709551615 in a uint64 field.
        r->SetUInt32(message, field, static_cast<std::uint32_t>(Integer(field, idx, 0, UINT32_MAX)));
        break;
      case FD::CPPTYPE_INT64:
        r->SetInt64(message, field, Integer(field, idx, LUA_MININTEGER, LUA_MAXINTEGER));
        break;
      case FD::CPPTYPE_UINT64:  // two's complement: values above 2^63 - 1 arrive as negative integers
        r->SetUInt64(message, field, static_cast<std::uint64_t>(Integer(field, idx, LUA_MININTEGER, LUA_MAXINTEGER)));
        break;
      case FD::CPPTYPE_DOUBLE:
        r->SetDouble(message, field, Number(field, idx));
        break;
      case FD::CPPTYPE_FLOAT:
        r->SetFloat(message, field, wire::ToFloat(Number(field, idx)));
        break;
      case FD::CPPTYPE_BOOL:
        r->SetBool(message, field, Boolean(field, idx));
        break;
      case FD::CPPTYPE_ENUM:
        r->SetEnumValue(message, field, EnumNumber(field, idx));
        break;
      case FD::CPPTYPE_STRING:
        r->SetString(message, field, String(field, idx));
        break;
      case FD::CPPTYPE_MESSAGE:
        CheckTable(field, idx);
        // MutableMessage marks the field as present even if nothing gets filled in, so an empty
        // table encodes as an empty message, not as an absent one.
        Fill(r->MutableMessage(message, field, m_state.factory.get()), idx, depth + 1);
        break;
    }
  }

  // The appending twin of Single. The kinds and ranges of both switches have to stay in step, or a
  // value would be valid in a plain field and refused in a list.
  void Add(gp::Message* message, const FD* field, int idx, int depth) {
    const gp::Reflection* r = message->GetReflection();
    switch (field->cpp_type()) {
      case FD::CPPTYPE_INT32:
        r->AddInt32(message, field, static_cast<std::int32_t>(Integer(field, idx, INT32_MIN, INT32_MAX)));
        break;
      case FD::CPPTYPE_UINT32:
        r->AddUInt32(message, field, static_cast<std::uint32_t>(Integer(field, idx, 0, UINT32_MAX)));
        break;
      case FD::CPPTYPE_INT64:
        r->AddInt64(message, field, Integer(field, idx, LUA_MININTEGER, LUA_MAXINTEGER));
        break;
      case FD::CPPTYPE_UINT64:
        r->AddUInt64(message, field, static_cast<std::uint64_t>(Integer(field, idx, LUA_MININTEGER, LUA_MAXINTEGER)));
        break;
      case FD::CPPTYPE_DOUBLE:
        r->AddDouble(message, field, Number(field, idx));
        break;
      case FD::CPPTYPE_FLOAT:
        r->AddFloat(message, field, wire::ToFloat(Number(field, idx)));
        break;
      case FD::CPPTYPE_BOOL:
        r->AddBool(message, field, Boolean(field, idx));
        break;
      case FD::CPPTYPE_ENUM:
        r->AddEnumValue(message, field, EnumNumber(field, idx));
        break;
      case FD::CPPTYPE_STRING:
        r->AddString(message, field, String(field, idx));
        break;
      case FD::CPPTYPE_MESSAGE:
        CheckTable(field, idx);
        Fill(r->AddMessage(message, field, m_state.factory.get()), idx, depth + 1);
        break;
    }
  }

  void Repeated(gp::Message* message, const FD* field, int idx, int depth) {
    CheckTable(field, idx);
    idx = lua_absindex(m_L, idx);
    // The raw length is read once and ignores __len. Keys outside 1..n are skipped, a nil inside
    // that range raises through Add, and an empty table adds nothing.
    const auto n = static_cast<lua_Integer>(lua_rawlen(m_L, idx));
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_rawgeti(m_L, idx, i);
      Add(message, field, -1, depth);
      lua_pop(m_L, 1);
    }
  }

  // A map field is a table of key -> value; each pair becomes one entry message.
  void Map(gp::Message* message, const FD* field, int idx, int depth) {
    CheckTable(field, idx);
    // The entry is itself a nested message, so it takes one level, and a message as map value
    // takes a second. Fill never sees the entry, hence the check here.
    if (depth + 1 > kMaxDepth) Raise(m_L, "pb.encode: nesting deeper than %d", kMaxDepth);
    idx = lua_absindex(m_L, idx);
    const gp::Reflection* r = message->GetReflection();
    const FD* keyField = field->message_type()->map_key();
    const FD* valueField = field->message_type()->map_value();
    lua_pushnil(m_L);
    while (lua_next(m_L, idx) != 0) {
      gp::Message* entry = r->AddMessage(message, field, m_state.factory.get());
      lua_pushvalue(m_L, -2);  // a copy of the key: converting the key itself would confuse lua_next
      Single(entry, keyField, -1, depth + 1);
      lua_pop(m_L, 1);
      // With the key copy popped, -1 is the value again; the pop after this leaves the original
      // key for lua_next.
      Single(entry, valueField, -1, depth + 1);
      lua_pop(m_L, 1);
    }
  }

  lua_State* m_L;
  PbState& m_state;
};

int Encode(lua_State* L) {
  PbState& state = State(L);
  const gp::Descriptor* descriptor = FindMessage(L, state, 1, "encode");
  luaL_checktype(L, 2, LUA_TTABLE);
  // From here finalizers run by Lua allocations cannot replace the pool. Declared before message,
  // so the message is destroyed first, while the count still protects its descriptors.
  Busy busy(state);
  // The factory owns the prototype; New gives an instance that belongs to the caller.
  std::unique_ptr<gp::Message> message(state.factory->GetPrototype(descriptor)->New());
  Encoder(L, state).Fill(message.get(), 2, 0);
  if (!message->IsInitialized()) {
    return luaL_error(L, "pb.encode: missing required fields: %s", message->InitializationErrorString().c_str());
  }
  std::string bytes;
  // The partial form skips a second check for required fields, which was done just above.
  if (!message->SerializePartialToString(&bytes)) return luaL_error(L, "pb.encode: message too large");
  lua_pushlstring(L, bytes.data(), bytes.size());
  return 1;
}

// ---- decode: message -> table ----

class Decoder {
 public:
  Decoder(lua_State* L, PbState& state, bool defaults) : m_L(L), m_state(state), m_defaults(defaults) {}

  // Leaves exactly one new table on the stack, which the calling PushSingle, PushElement or Decode
  // uses as its value.
  void Push(const gp::Message& message, int depth) {
    lua_State* L = m_L;
    luaL_checkstack(L, 6, "pb.decode: nesting");
    if (depth > kMaxDepth) Raise(L, "pb.decode: nesting deeper than %d", kMaxDepth);
    const gp::Reflection* r = message.GetReflection();
    const gp::Descriptor* descriptor = message.GetDescriptor();
    std::vector<const FD*> fields;
    // Lists only fields that are set: non-empty lists and maps, and for proto3 scalars without
    // presence only non-default values. A proto3 int32 of 0 is thus missing from the table unless
    // defaults are asked for.
    r->ListFields(message, &fields);
    lua_createtable(L, 0, static_cast<int>(fields.size()));
    for (const FD* field : fields) {
      lua_pushstring(L, field->name().c_str());
      if (field->is_map()) {
        PushMap(message, field, depth);
      } else if (field->is_repeated()) {
        PushRepeated(message, field, depth);
      } else {
        PushSingle(message, field, depth);
      }
      lua_rawset(L, -3);
    }
    if (!m_defaults) return;
    // Fields left out above: empty lists and maps, and the default of every plain scalar. Unset
    // messages and members of a oneof (or proto3 optionals) stay nil: their absence means something.
    for (int i = 0; i < descriptor->field_count(); ++i) {
      const FD* field = descriptor->field(i);
      lua_pushstring(L, field->name().c_str());
      // Asks the table, not the message, what is already there. A stored false is not nil and so
      // is kept.
      if (lua_rawget(L, -2) != LUA_TNIL) {
        lua_pop(L, 1);
        continue;
      }
      lua_pop(L, 1);
      const bool list = field->is_repeated();
      // Lists are let through first, since a repeated message also has the message type and still
      // gets an empty table. A proto3 optional sits in a synthetic oneof, so containing_oneof
      // covers it.
      if (!list && (field->cpp_type() == FD::CPPTYPE_MESSAGE || field->containing_oneof() != nullptr)) continue;
      lua_pushstring(L, field->name().c_str());
      if (list) {
        lua_newtable(L);
      } else {
        // The getter of an unset field returns its default, including one declared in proto2:
        // [default = 7] gives 7.
        PushSingle(message, field, depth);
      }
      lua_rawset(L, -3);
    }
  }

 private:
  // Pushes exactly one value and never nil, also for unset fields; PushMap relies on that for
  // entries that lack a key or value.
  void PushSingle(const gp::Message& message, const FD* field, int depth) {
    const gp::Reflection* r = message.GetReflection();
    switch (field->cpp_type()) {
      case FD::CPPTYPE_INT32: lua_pushinteger(m_L, r->GetInt32(message, field)); break;
      case FD::CPPTYPE_UINT32: lua_pushinteger(m_L, r->GetUInt32(message, field)); break;
      case FD::CPPTYPE_INT64: lua_pushinteger(m_L, r->GetInt64(message, field)); break;
      // The 64 bits are kept: 18446744073709551615 arrives in Lua as -1, and encode turns -1 back
      // into it.
      case FD::CPPTYPE_UINT64: lua_pushinteger(m_L, static_cast<lua_Integer>(r->GetUInt64(message, field))); break;
      case FD::CPPTYPE_DOUBLE: lua_pushnumber(m_L, r->GetDouble(message, field)); break;
      case FD::CPPTYPE_FLOAT: lua_pushnumber(m_L, r->GetFloat(message, field)); break;
      case FD::CPPTYPE_BOOL: lua_pushboolean(m_L, r->GetBool(message, field)); break;
      // Enums come out as numbers, which encode accepts as well; pb.enum gives the name.
      case FD::CPPTYPE_ENUM: lua_pushinteger(m_L, r->GetEnumValue(message, field)); break;
      case FD::CPPTYPE_STRING: {
        // The returned reference may point to scratch, which must therefore live until Lua has
        // copied the bytes.
        std::string scratch;
        const std::string& s = r->GetStringReference(message, field, &scratch);
        lua_pushlstring(m_L, s.data(), s.size());
        break;
      }
      case FD::CPPTYPE_MESSAGE: Push(r->GetMessage(message, field, m_state.factory.get()), depth + 1); break;
    }
  }

  // The list twin of PushSingle; i counts from 0 and must be below FieldSize.
  void PushElement(const gp::Message& message, const FD* field, int i, int depth) {
    const gp::Reflection* r = message.GetReflection();
    switch (field->cpp_type()) {
      case FD::CPPTYPE_INT32: lua_pushinteger(m_L, r->GetRepeatedInt32(message, field, i)); break;
      case FD::CPPTYPE_UINT32: lua_pushinteger(m_L, r->GetRepeatedUInt32(message, field, i)); break;
      case FD::CPPTYPE_INT64: lua_pushinteger(m_L, r->GetRepeatedInt64(message, field, i)); break;
      case FD::CPPTYPE_UINT64:
        lua_pushinteger(m_L, static_cast<lua_Integer>(r->GetRepeatedUInt64(message, field, i)));
        break;
      case FD::CPPTYPE_DOUBLE: lua_pushnumber(m_L, r->GetRepeatedDouble(message, field, i)); break;
      case FD::CPPTYPE_FLOAT: lua_pushnumber(m_L, r->GetRepeatedFloat(message, field, i)); break;
      case FD::CPPTYPE_BOOL: lua_pushboolean(m_L, r->GetRepeatedBool(message, field, i)); break;
      case FD::CPPTYPE_ENUM: lua_pushinteger(m_L, r->GetRepeatedEnumValue(message, field, i)); break;
      case FD::CPPTYPE_STRING: {
        std::string scratch;
        const std::string& s = r->GetRepeatedStringReference(message, field, i, &scratch);
        lua_pushlstring(m_L, s.data(), s.size());
        break;
      }
      case FD::CPPTYPE_MESSAGE: Push(r->GetRepeatedMessage(message, field, i), depth + 1); break;
    }
  }

  void PushRepeated(const gp::Message& message, const FD* field, int depth) {
    const int n = message.GetReflection()->FieldSize(message, field);
    lua_createtable(m_L, n, 0);
    for (int i = 0; i < n; ++i) {
      PushElement(message, field, i, depth);
      // Protobuf counts from 0 and Lua from 1, so three elements land at 1, 2 and 3.
      lua_rawseti(m_L, -2, i + 1);
    }
  }

  // Entries in wire order, so a repeated key keeps its last value, as protobuf's maps do.
  void PushMap(const gp::Message& message, const FD* field, int depth) {
    const gp::Reflection* r = message.GetReflection();
    const int n = r->FieldSize(message, field);
    const FD* keyField = field->message_type()->map_key();
    const FD* valueField = field->message_type()->map_value();
    // n is only a size hint; repeated keys make the table smaller.
    lua_createtable(m_L, 0, n);
    for (int i = 0; i < n; ++i) {
      const gp::Message& entry = r->GetRepeatedMessage(message, field, i);
      // Key before value, the order lua_rawset expects with the table at -3. An entry without a
      // key field gets the default key, for instance 0 for integers.
      PushSingle(entry, keyField, depth + 1);
      PushSingle(entry, valueField, depth + 1);
      lua_rawset(m_L, -3);
    }
  }

  lua_State* m_L;
  PbState& m_state;
  bool m_defaults;
};

int Decode(lua_State* L) {
  PbState& state = State(L);
  const gp::Descriptor* descriptor = FindMessage(L, state, 1, "decode");
  std::size_t size = 0;
  const char* bytes = luaL_checklstring(L, 2, &size);
  const bool defaults = lua_toboolean(L, 3) != 0;
  Busy busy(state);
  std::unique_ptr<gp::Message> message(state.factory->GetPrototype(descriptor)->New());
  const char* error = nullptr;
  // The partial parse accepts missing required fields, so that they get their own message below
  // instead of passing for malformed bytes.
  if (size > INT32_MAX || !message->ParsePartialFromArray(bytes, static_cast<int>(size))) {
    error = "malformed message";
  } else if (!message->IsInitialized()) {
    error = "missing required fields";
  }
  // Bad input bytes give nil plus a message, while an unknown type name or a non-string argument
  // raises.
  if (error != nullptr) {
    lua_pushnil(L);
    lua_pushfstring(L, "pb.decode: %s for '%s'", error, descriptor->full_name().c_str());
    return 2;
  }
  Decoder(L, state, defaults).Push(*message, 0);
  return 1;
}

// Frees the pool but leaves the object valid (null pointers own nothing), so a hand-made call of
// __gc followed by a pb call raises an error instead of touching freed memory.
int GcState(lua_State* L) {
  auto* state = static_cast<PbState*>(luaL_checkudata(L, 1, kStateType));
  // The running function's upvalue keeps the state reachable, so the collector does not come here
  // during an encode or decode; a call by hand can.
  if (state->busy > 0) return luaL_error(L, "pb: state in use");
  state->factory.reset();
  state->pool.reset();
  return 0;
}

// The state userdata of this Lua state, made on first use.
void PushState(lua_State* L) {
  // Both paths leave exactly the userdata on the stack, as Open needs it.
  if (lua_getfield(L, LUA_REGISTRYINDEX, kStateKey) == LUA_TUSERDATA) return;
  lua_pop(L, 1);
  void* memory = lua_newuserdatauv(L, sizeof(PbState), 0);
  // Constructed before the metatable is set, so that __gc never sees raw memory.
  auto* state = new (memory) PbState();
  if (luaL_newmetatable(L, kStateType)) {
    // __gc has to be in the metatable before lua_setmetatable: Lua marks an object for
    // finalization only if the field exists at that moment.
    lua_pushcfunction(L, Guarded<GcState>);
    lua_setfield(L, -2, "__gc");
  }
  lua_setmetatable(L, -2);  // from here the destructor runs at collection, whatever happens next
  state->Reset();
  lua_pushvalue(L, -1);
  // Stored last, so a failure in Reset leaves no half-made state in the registry and the next open
  // starts afresh.
  lua_setfield(L, LUA_REGISTRYINDEX, kStateKey);
}

// These functions reach the pool through State, so a new one that needs it belongs in this array.
// GcState is pushed without upvalues and must not call State.
const luaL_Reg kFunctions[] = {
    {"load", Guarded<Load>},     {"clear", Guarded<Clear>},   {"type", Guarded<Type>}, {"enum", Guarded<Enum>},
    {"encode", Guarded<Encode>}, {"decode", Guarded<Decode>}, {nullptr, nullptr},
};

int Open(lua_State* L) {
  luaL_newlibtable(L, kFunctions);
  PushState(L);
  // Takes the userdata off the stack and makes it upvalue 1 of every function, so it must be
  // directly above the library table here.
  luaL_setfuncs(L, kFunctions, 1);
  return 1;
}

}  // namespace

int luaopen_pb(lua_State* L) { return Guarded<Open>(L); }

}  // namespace native::lualib
