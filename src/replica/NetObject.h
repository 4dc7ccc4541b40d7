#pragma once
// The client copy of a replicated server object. For now it holds only the class-level state that
// every replicated object shares: the attribute and record tables the server declares once per
// session. The per-object attributes, records and listeners join this class later.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "protocol/ProtocolMessages.h"

namespace kx {

class NetObject {
 public:
  using Type = KXEngineProtocol::VarListDataTypes;
  using AttrEntries = google::protobuf::RepeatedPtrField<KXEngineProtocol::DeclareAttrEntry>;
  using RecEntries = google::protobuf::RepeatedPtrField<KXEngineProtocol::DeclareRecDictEntry>;

  // Each declaration replaces its table whole with copies of the entries; a name declared twice
  // maps to its last index while both entries stay reachable by position.
  static void DeclareProperties(const AttrEntries& propEntries);
  static void DeclareRecords(const RecEntries& recEntries);

  // IndexOutOfRangeException outside the attribute table.
  static Type GetPropertyType(int index);
  // IndexOutOfRangeException outside the record table.
  static std::int32_t GetRecordColumnNum(int recIndex);
  // UNKNOWN when the record or the column (by the declared type list, not the count) is missing.
  static Type GetRecordColType(int recIndex, int colIndex);
  // Reads only the declared tables; KeyNotFoundException for a name no declaration holds.
  std::int32_t GetRecordColumnNum(const std::string& recName) const;

  // Read-only views of the declared tables, for diagnostics and tests.
  static const std::vector<KXEngineProtocol::DeclareAttrEntry>& PropIndexingTable() { return s_propIndexingTable; }
  static const std::unordered_map<std::string, int>& PropNameIndexingTable() { return s_propNameIndexingTable; }
  static const std::vector<KXEngineProtocol::DeclareRecDictEntry>& RecordTable() { return s_recordTable; }
  static const std::unordered_map<std::string, int>& RecordNameIndexingTable() { return s_recordNameIndexingTable; }

 private:
  // One set per process; empty until the first declaration, never cleared except by a rebuild.
  static inline std::vector<KXEngineProtocol::DeclareAttrEntry> s_propIndexingTable;
  static inline std::unordered_map<std::string, int> s_propNameIndexingTable;
  static inline std::vector<KXEngineProtocol::DeclareRecDictEntry> s_recordTable;
  static inline std::unordered_map<std::string, int> s_recordNameIndexingTable;
};

}  // namespace kx
