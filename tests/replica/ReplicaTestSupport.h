/*
 * Builds the protocol messages a server would send, so tests can feed NetObject directly, and
 * records what its listeners are told. The declared tables come first: later entries refer to
 * attributes and records only by their position in those tables. Recorders append calls in the
 * order they arrive, which lets tests compare whole sequences.
 */
#pragma once
// Helpers the replica tests share: declared tables, server attribute entries, and recorders of
// listener calls.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "replica/NetObject.h"

namespace kxtest::replica {

using kx::BoxedValue;
using kx::NetObject;
using kx::NetObjectRecordChangeTypes;
using kx::Value;

// Attributes: 0 HP DWORD, 1 Name STRING, 2 Level WORD, 3 Amount DWORD, 4 Flag BYTE.
// Records: 0 Bag (2 columns: DWORD, STRING), 1 Short (3 columns, one declared type: DWORD),
//          2 Gems (1 column: QWORD), 3 R (2 columns: DWORD, DWORD).
inline void DeclareTestTables() {
  KXEngineProtocol::DeclareAttrDictMsg attrs;
  const std::pair<const char*, KXEngineProtocol::VarListDataTypes> attrRows[] = {
      {"HP", KXEngineProtocol::DWORD},    {"Name", KXEngineProtocol::STRING}, {"Level", KXEngineProtocol::WORD},
      {"Amount", KXEngineProtocol::DWORD}, {"Flag", KXEngineProtocol::BYTE}};
  // Position gives the index: Amount is the fourth row, so Attrs({{3, IntData(5)}}) sets Amount to
  // 5.
  for (const auto& [name, type] : attrRows) {
    auto* e = attrs.add_attrtable();
    e->set_attrname(name);
    e->set_attrtype(type);
  }
  NetObject::DeclareProperties(attrs.attrtable());

  KXEngineProtocol::DeclareRecDictMsg recs;
  auto add = [&](const char* name, int cols, std::vector<KXEngineProtocol::VarListDataTypes> types) {
    auto* e = recs.add_recdict();
    e->set_recname(name);
    e->set_reccolcnt(cols);
    // Fewer types than columns are allowed: Short declares 3 columns and one type, leaving columns
    // 1 and 2 untyped for tests of that case.
    for (auto t : types) e->add_reccoltypes(t);
  };
  add("Bag", 2, {KXEngineProtocol::DWORD, KXEngineProtocol::STRING});
  add("Short", 3, {KXEngineProtocol::DWORD});
  add("Gems", 1, {KXEngineProtocol::QWORD});
  add("R", 2, {KXEngineProtocol::DWORD, KXEngineProtocol::DWORD});
  NetObject::DeclareRecords(recs.recdict());
}

// The message carries no declared width, so the same helper serves the WORD Level and the DWORD
// Amount.
inline KXEngineProtocol::VarData IntData(std::int32_t v) {
  KXEngineProtocol::VarData d;
  d.set_intval(v);
  return d;
}
inline KXEngineProtocol::VarData TextData(const std::string& v) {
  KXEngineProtocol::VarData d;
  d.set_stringval(v);
  return d;
}

// Server attribute entries (index, data).
inline NetObject::SetAttrEntries Attrs(std::vector<std::pair<int, KXEngineProtocol::VarData>> entries) {
  // Order and repeated indexes are kept: {0, 6} then {0, 8} gives two HP entries, and applying
  // them ends at 8.
  NetObject::SetAttrEntries out;
  for (auto& [index, data] : entries) {
    auto* e = out.Add();
    e->set_attridx(index);
    *e->mutable_attrdata() = data;
  }
  return out;
}

// Values for one row, first column first: a number then a text fits the two columns of Bag.
inline NetObject::VarDatas Datas(std::vector<KXEngineProtocol::VarData> values) {
  NetObject::VarDatas out;
  for (auto& v : values) *out.Add() = v;
  return out;
}

struct PropCall {
  std::string name;
  BoxedValue oldVal;
  BoxedValue newVal;
};

struct PropRecorder {
  std::vector<PropCall> calls;
  void On(NetObject&, const std::string& name, const BoxedValue& oldVal, const BoxedValue& newVal) {
    // Copies the name and both values, since the arguments are references that may not outlast the
    // call.
    calls.push_back({name, oldVal, newVal});
  }
  kx::NetObjectPropChangeCallback Callback() { return kx::NetObjectPropChangeCallback(this, &PropRecorder::On); }
};

// A column of -1 marks a change that concerns a whole row; for RemoveRow, oldValue holds the
// removed row itself.
struct RecCall {
  std::string name;
  NetObjectRecordChangeTypes type;
  std::int32_t row;
  std::int32_t column;
  BoxedValue oldValue;
};

// One recorder may listen to several records at once; the name in each call tells them apart.
struct RecRecorder {
  std::vector<RecCall> calls;
  void On(NetObject&, const std::string& name, NetObjectRecordChangeTypes type, std::int32_t row, std::int32_t column,
          const BoxedValue& oldValue) {
    calls.push_back({name, type, row, column, oldValue});
  }
  kx::NetObjectRecordChangeCallback Callback() { return kx::NetObjectRecordChangeCallback(this, &RecRecorder::On); }
  // (type, row, column) of every call, for compact comparisons.
  std::vector<std::tuple<NetObjectRecordChangeTypes, int, int>> Shape() const {
    // Names and old values are dropped, so a test that depends on them has to read calls instead.
    std::vector<std::tuple<NetObjectRecordChangeTypes, int, int>> out;
    for (const auto& c : calls) out.emplace_back(c.type, c.row, c.column);
    return out;
  }
};

}  // namespace kxtest::replica
