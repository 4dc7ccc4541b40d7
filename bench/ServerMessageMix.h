/*
 * Builds protobuf messages from a seeded generator, keeps each one serialised beside its opcode,
 * and times two ways of parsing them back. MakeStream passes one generator by reference through
 * FillAttrs and RandomData, so the order of the draws decides the content of the stream. The
 * opcode is what ties the halves together: the timing loops use it to pick the message object that
 * parses each body.
 */
#pragma once
// The benchmarks' stream of typical server messages: attribute sets of one object and of several,
// record cell changes and row inserts, and custom messages of 5 to 20 values, in a fixed
// pseudo-random mix (the same seed, so every benchmark reads the same stream).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/OpcodeTable.h"
#include "protocol/VarListTypes.h"

namespace kxbench {

namespace pb = KXEngineProtocol;
using kx::VarListTypes;

// One message as its serialised payload alone; the socket benchmark adds the length and opcode in
// front when it frames the stream.
struct Body {
  // Must fit in one byte, because framing casts it to uint8_t.
  int opcode;
  std::string bytes;
};

inline pb::VarData RandomData(std::mt19937& rng) {
  switch (rng() % 4) {
    case 0: return VarListTypes::MakeData(pb::DWORD, static_cast<std::int32_t>(rng() % 100000));
    // The widening comes before the shift, so a 32-bit draw becomes a non-negative value below
    // 2^52, mostly too large for 32 bits.
    case 1: return VarListTypes::MakeData(pb::QWORD, static_cast<std::int64_t>(rng()) << 20);
    // Eighths are exact in binary: a draw of 999 gives 124.875.
    case 2: return VarListTypes::MakeData(pb::FLOAT, static_cast<float>(rng() % 1000) / 8.0f);
    default: return VarListTypes::MakeData(pb::STRING, std::string_view("name_"));
  }
}

// Appends count entries to whatever attrs already holds. An index from 0 to 119 may come up twice
// in one message.
inline void FillAttrs(std::mt19937& rng, google::protobuf::RepeatedPtrField<pb::SetAttrEntry>* attrs, int count) {
  for (int i = 0; i < count; ++i) {
    pb::SetAttrEntry* entry = attrs->Add();
    entry->set_attridx(static_cast<int>(rng() % 120));
    *entry->mutable_attrdata() = RandomData(rng);
  }
}

// count must not be negative, since the cast for reserve would turn it into a huge size; zero
// gives an empty stream.
inline std::vector<Body> MakeStream(int count) {
  // Adding, removing or reordering a draw changes everything generated after it. A shorter stream
  // is the beginning of a longer one.
  std::mt19937 rng(20240611);
  std::vector<Body> stream;
  stream.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const int kind = static_cast<int>(rng() % 5);
    if (kind == 0) {
      pb::SetObjectAttrMsg m;
      m.set_objidtype(pb::SceneObject);
      m.mutable_setattrinfo()->set_objid(100000 + static_cast<std::int64_t>(rng() % 500));
      FillAttrs(rng, m.mutable_setattrinfo()->mutable_objattrs(), 2 + static_cast<int>(rng() % 6));
      // The opcode must be the one whose receive route has this message class, as the parse loops
      // choose the class by opcode alone.
      stream.push_back({pb::STOC_OBJ_ATTR, m.SerializeAsString()});
    } else if (kind == 1) {
      pb::SetMultiObjAttrsMsg m;
      const int objects = 2 + static_cast<int>(rng() % 4);
      for (int o = 0; o < objects; ++o) {
        pb::SetObjectAttrMsg* entry = m.add_setobjectattrmsgs();
        entry->mutable_setattrinfo()->set_objid(100000 + static_cast<std::int64_t>(rng() % 500));
        // One to four attributes per object, against two to seven in the single-object message.
        FillAttrs(rng, entry->mutable_setattrinfo()->mutable_objattrs(), 1 + static_cast<int>(rng() % 4));
      }
      stream.push_back({pb::STOC_MULTI_OBJ_ATTRS, m.SerializeAsString()});
    } else if (kind == 2) {
      pb::RecChangeMsg m;
      m.mutable_rec()->set_objid(100000 + static_cast<std::int64_t>(rng() % 500));
      m.mutable_rec()->set_recindex(static_cast<int>(rng() % 30));
      const int cells = 1 + static_cast<int>(rng() % 4);
      for (int c = 0; c < cells; ++c) {
        pb::SetRecEntry* cell = m.add_data();
        cell->set_row(static_cast<int>(rng() % 20));
        cell->set_column(static_cast<int>(rng() % 6));
        *cell->mutable_attrvalue() = RandomData(rng);
      }
      stream.push_back({pb::STOC_REC_CHANGE, m.SerializeAsString()});
    } else if (kind == 3) {
      pb::RecAddRowMsg m;
      m.mutable_rec()->set_objid(100000 + static_cast<std::int64_t>(rng() % 500));
      m.mutable_rec()->set_recindex(static_cast<int>(rng() % 30));
      m.set_row(static_cast<int>(rng() % 10));
      m.set_rowcount(1);
      for (int c = 0; c < 5; ++c) *m.mutable_data()->add_args() = RandomData(rng);
      stream.push_back({pb::STOC_REC_ADD_ROW, m.SerializeAsString()});
    } else {
      pb::ServerCustomMsg m;
      VarListTypes::BeginCommand(*m.mutable_customargs(), 3000 + static_cast<int>(rng() % 50));
      // A remainder of 0 gives 5 values and 15 gives 20.
      const int values = 5 + static_cast<int>(rng() % 16);
      for (int v = 0; v < values; ++v) {
        switch (rng() % 5) {
          case 0: *m.mutable_customargs()->add_args() = VarListTypes::Dword(static_cast<std::int32_t>(rng() % 100000)); break;
          case 1: *m.mutable_customargs()->add_args() = VarListTypes::Qword(static_cast<std::int64_t>(rng()) << 12); break;
          case 2: *m.mutable_customargs()->add_args() = VarListTypes::Float(static_cast<float>(rng() % 1000) / 4.0f); break;
          case 3: *m.mutable_customargs()->add_args() = VarListTypes::Byte(static_cast<std::uint8_t>(rng())); break;
          default: *m.mutable_customargs()->add_args() = VarListTypes::String("item_text"); break;
        }
      }
      stream.push_back({pb::STOC_CUSTOM, m.SerializeAsString()});
    }
  }
  return stream;
}

// The bare parse loops the roads are measured against: into one message kept per class, and into
// a new message per body (as a decoder that hands messages on must). Seconds taken.
inline double RunBareReused(const std::vector<Body>& stream, std::map<int, std::unique_ptr<google::protobuf::Message>>& kept) {
  const auto start = std::chrono::steady_clock::now();
  for (const Body& body : stream) {
    // kept must already hold a message for every opcode in the stream: a missing key would insert
    // a null pointer, which is dereferenced here.
    google::protobuf::Message& message = *kept[body.opcode];
    // Parsing clears the message first but can reuse memory from earlier bodies, which is what
    // sets this loop apart from RunBareNew.
    const bool ok = message.ParseFromArray(body.bytes.data(), static_cast<int>(body.bytes.size()));
    benchmark::DoNotOptimize(ok);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double RunBareNew(const std::vector<Body>& stream) {
  const auto start = std::chrono::steady_clock::now();
  for (const Body& body : stream) {
    // The route lookup, the allocation and the destruction at the end of each pass all count
    // towards the measured time. Every opcode needs a receive route, since the result is
    // dereferenced directly.
    std::unique_ptr<google::protobuf::Message> message(kx::OpcodeTable::FindReceiveRoute(body.opcode)->prototype->New());
    const bool ok = message->ParseFromArray(body.bytes.data(), static_cast<int>(body.bytes.size()));
    // Using the result keeps the compiler from discarding the parse.
    benchmark::DoNotOptimize(ok);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace kxbench
