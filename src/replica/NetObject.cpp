#include "replica/NetObject.h"

#include "core/Exceptions.h"

namespace kx {

namespace {

// Copies the entries (the tables never share objects with the declaring message) and indexes them
// by name; the message's own count field is not trusted, the list length is.
template <class Entry, class NameOf>
void Rebuild(std::vector<Entry>& list, std::unordered_map<std::string, int>& names,
             const google::protobuf::RepeatedPtrField<Entry>& entries, NameOf nameOf) {
  list.clear();
  names.clear();
  list.reserve(static_cast<std::size_t>(entries.size()));
  for (const Entry& entry : entries) {
    list.push_back(entry);
    names[nameOf(entry)] = static_cast<int>(list.size()) - 1;
  }
  list.shrink_to_fit();
}

template <class Entry>
const Entry& At(const std::vector<Entry>& list, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) throw IndexOutOfRangeException();
  return list[static_cast<std::size_t>(index)];
}

}  // namespace

void NetObject::DeclareProperties(const AttrEntries& propEntries) {
  Rebuild(s_propIndexingTable, s_propNameIndexingTable, propEntries,
          [](const KXEngineProtocol::DeclareAttrEntry& e) { return e.attrname(); });
}

void NetObject::DeclareRecords(const RecEntries& recEntries) {
  Rebuild(s_recordTable, s_recordNameIndexingTable, recEntries,
          [](const KXEngineProtocol::DeclareRecDictEntry& e) { return e.recname(); });
}

NetObject::Type NetObject::GetPropertyType(int index) { return At(s_propIndexingTable, index).attrtype(); }

std::int32_t NetObject::GetRecordColumnNum(int recIndex) { return At(s_recordTable, recIndex).reccolcnt(); }

NetObject::Type NetObject::GetRecordColType(int recIndex, int colIndex) {
  if (recIndex < 0 || static_cast<std::size_t>(recIndex) >= s_recordTable.size()) return KXEngineProtocol::UNKNOWN;
  const auto& types = s_recordTable[static_cast<std::size_t>(recIndex)].reccoltypes();
  if (colIndex < 0 || colIndex >= types.size()) return KXEngineProtocol::UNKNOWN;
  return static_cast<Type>(types.Get(colIndex));
}

std::int32_t NetObject::GetRecordColumnNum(const std::string& recName) const {
  auto it = s_recordNameIndexingTable.find(recName);
  if (it == s_recordNameIndexingTable.end()) {
    throw KeyNotFoundException("The given key '" + recName + "' was not present in the dictionary.");
  }
  return GetRecordColumnNum(it->second);
}

}  // namespace kx
