/*
 * Keeps an object's attributes and records and holds them within limits shared by all objects.
 * Server messages name attributes and records by index; the static declared tables turn the index
 * into a name, a type and a column count, and values are stored under the name, so the tables must
 * be declared before such messages arrive. Code that grows a record checks the shared cell total
 * before touching it, then updates the counts, and calls the record's listener once the change is
 * in place. Record reads look at the client records first, then the server records, then the
 * default records. Listeners may change the object they are called for, which is why names,
 * callbacks and old values are held locally across calls.
 */
#include "replica/NetObject.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include <fmt/format.h>

#include "core/Logger.h"
#include "replica/ServerEngineDataManager.h"
#include "replica/VarListUtil.h"

namespace kx {

namespace {

// Copies the entries (the tables never share objects with the declaring message) and indexes them
// by name; the message's own count field is not trusted, the list length is.
template <class Entry, class NameOf>
void Rebuild(std::vector<Entry>& list, std::unordered_map<std::string, int>& names,
             const google::protobuf::RepeatedPtrField<Entry>& entries, NameOf nameOf) {
  // Both are cleared together, because the map holds positions in the list.
  list.clear();
  names.clear();
  list.reserve(static_cast<std::size_t>(entries.size()));
  for (const Entry& entry : entries) {
    list.push_back(entry);
    // A name declared twice keeps both list entries, but the map leads to the later one: for A, B,
    // A the name A gives index 2, while index 0 still reads the first entry.
    names[nameOf(entry)] = static_cast<int>(list.size()) - 1;
  }
  // Clearing keeps the old capacity, so a shorter declaration after a long one would otherwise
  // hold on to the memory.
  list.shrink_to_fit();
}

// The reference points into the table and lasts only until the table is declared again.
template <class Entry>
const Entry& At(const std::vector<Entry>& list, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) throw IndexOutOfRangeException();
  return list[static_cast<std::size_t>(index)];
}

// The value a new attribute is announced with: the zero of the new value's type; null for strings
// and objects, which have no zero.
BoxedValue DefaultOf(const Value& value) {
  // The zero keeps the exact type of the new value, so a listener can compare old and new as the
  // same kind: a number 7 is announced with an old value of 0 of its own type.
  return std::visit(
      [](const auto& v) -> BoxedValue {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, char16_t>) {
          return Box(Value(T{}));
        } else {
          return nullptr;
        }
      },
      value.Data());
}

// Server data and scripts give row counts and indexes; nothing is allocated for one beyond the
// bounds.
void CheckRowBound(std::int64_t rows) {
  // Takes the row count after the change, not an index, so a count equal to the bound passes. It
  // is 64 bits wide so that callers can add an index and a count without overflow.
  if (rows > NetObject::MAX_RECORD_ROWS) {
    throw ArgumentOutOfRangeException(
        fmt::format("A record of {0} rows is beyond the bound of {1} rows", rows, NetObject::MAX_RECORD_ROWS), "row");
  }
}
void CheckColumnBound(std::int64_t columns) {
  // A negative count must stop here, since callers go on to use it as an unsigned size for reserve
  // or allocation.
  if (columns < 0 || columns > NetObject::MAX_RECORD_COLUMNS) {
    throw ArgumentOutOfRangeException(
        fmt::format("A record row of {0} cells is outside the bound of 0 to {1} cells", columns,
                    NetObject::MAX_RECORD_COLUMNS),
        "column");
  }
}

std::int32_t Count(const NetObject::Record& record) { return static_cast<std::int32_t>(record.size()); }

// A row's weight in the cells total: its cells and one for its place.
std::int64_t Weight(const NetObject::RowPtr& row) { return 1 + (row ? static_cast<std::int64_t>(row->size()) : 0); }
// Rows of 3 cells, a null gap and 2 cells weigh 4 + 1 + 3 = 8. Because a gap weighs 1, long
// records with few filled rows count against the total too.
std::int64_t Weight(const NetObject::Record& record) {
  std::int64_t total = 0;
  for (const NetObject::RowPtr& row : record) total += Weight(row);
  return total;
}
// Walks every row, so its cost grows with the records; the paths for single changes work out just
// their own difference instead.
std::int64_t Weight(const NetObject::RecordMap& records) {
  std::int64_t total = 0;
  for (const auto& entry : records) total += Weight(entry.second);
  return total;
}

// The box takes over the removed row, so a listener can keep it after the record has dropped it. A
// gap row gives null.
BoxedValue BoxRow(NetObject::RowPtr row) {
  if (!row) return nullptr;
  return Box(Value::FromObject(std::move(row)));
}

// count values of the list from index on, as new boxes; the list's indexer checks the range.
NetObject::Row TakeValues(QuickList<Value>& varList, std::int32_t index, std::int32_t count) {
  // The count must already have passed CheckColumnBound, as both callers ensure. If the indexer
  // throws, only this local row is lost. Index 2 and count 3 take the values at 2, 3 and 4.
  NetObject::Row values;
  values.reserve(static_cast<std::size_t>(count));
  for (std::int32_t k = 0; k < count; ++k) values.push_back(Box(varList[index + k]));
  return values;
}

}  // namespace

// A record found for reading: one of ours (client or server), or a bound default record.
struct NetObject::FoundRecord {
  // At most one of record and defaults is set. This pointer leads into the object's own maps, so
  // it is good only until that record is changed or erased; the shared pointer keeps a default
  // record alive by itself.
  const Record* record = nullptr;
  bool server = false;  // a server record: its rows read as wide as declared
  std::shared_ptr<ServerEngineDataManager::Record> defaults;

  bool Found() const { return record != nullptr || defaults != nullptr; }
  std::int32_t RowCount() const {
    if (record) return Count(*record);
    if (defaults) return static_cast<std::int32_t>(defaults->size());
    return 0;
  }
};

// ---- lifetime and totals ----

NetObject::LiveCount::LiveCount() {
  // The test comes before the increment because a constructor that throws has no matching
  // destructor call to take the count back.
  if (s_liveObjects >= MAX_OBJECTS) {
    throw ArgumentOutOfRangeException(
        fmt::format("The replica holds {0} objects, the most it takes; no more is made", s_liveObjects), "objects");
  }
  ++s_liveObjects;
}

NetObject::LiveCount::~LiveCount() { --s_liveObjects; }

NetObject::~NetObject() {
  // Gives back this object's share of both totals. The attribute table includes defaults that
  // GetProperty stored on first read, and those were counted as well.
  s_totalRecordCells -= m_cells;
  s_totalAttributes -= static_cast<std::int64_t>(m_propTable.size());
}

void NetObject::CheckCells(std::int64_t more) {
  // Only growth is tested, so an object can shrink even when the total is at its bound. With a
  // bound of 100 and 95 in use, 5 more pass and 6 throw. Nothing is reserved here: the caller
  // makes the change and then calls AddCells with the same amount.
  if (more > 0 && s_totalRecordCells + more > MAX_TOTAL_RECORD_CELLS) {
    throw ArgumentOutOfRangeException(
        fmt::format("A change of {0} record cells would pass the replica's total of {1} cells ({2} in use)", more,
                    MAX_TOTAL_RECORD_CELLS, s_totalRecordCells),
        "cells");
  }
}

// m_cells must equal the weight of this object's server and client records together. The
// destructor subtracts exactly this number, so a change made without AddCells would leave the
// shared total wrong after the object is gone.
void NetObject::AddCells(std::int64_t delta) {
  m_cells += delta;
  s_totalRecordCells += delta;
}

// ---- declared tables ----

void NetObject::DeclareProperties(const AttrEntries& propEntries) {
  // Values already held are stored by name and stay readable after a new declaration; only indexes
  // in later messages resolve against the new table.
  Rebuild(s_propIndexingTable, s_propNameIndexingTable, propEntries,
          [](const KXEngineProtocol::DeclareAttrEntry& e) { return e.attrname(); });
}

void NetObject::DeclareRecords(const RecEntries& recEntries) {
  Rebuild(s_recordTable, s_recordNameIndexingTable, recEntries,
          [](const KXEngineProtocol::DeclareRecDictEntry& e) { return e.recname(); });
}

NetObject::Type NetObject::GetPropertyType(int index) { return At(s_propIndexingTable, index).attrtype(); }

std::int32_t NetObject::GetRecordColumnNum(int recIndex) { return At(s_recordTable, recIndex).reccolcnt(); }

// Gives UNKNOWN for a bad index instead of throwing. A record may list fewer column types than
// columns: with 4 columns and 3 types, column 3 is UNKNOWN.
NetObject::Type NetObject::GetRecordColType(int recIndex, int colIndex) {
  if (recIndex < 0 || static_cast<std::size_t>(recIndex) >= s_recordTable.size()) return KXEngineProtocol::UNKNOWN;
  const auto& types = s_recordTable[static_cast<std::size_t>(recIndex)].reccoltypes();
  if (colIndex < 0 || colIndex >= types.size()) return KXEngineProtocol::UNKNOWN;
  return static_cast<Type>(types.Get(colIndex));
}

// Answers only for declared names. A client record that was never declared throws here even while
// the object holds rows for it.
std::int32_t NetObject::GetRecordColumnNum(const std::string& recName) const {
  auto it = s_recordNameIndexingTable.find(recName);
  if (it == s_recordNameIndexingTable.end()) {
    throw KeyNotFoundException("The given key '" + recName + "' was not present in the dictionary.");
  }
  return GetRecordColumnNum(it->second);
}

const KXEngineProtocol::DeclareRecDictEntry& NetObject::DeclaredRecord(std::int32_t recordIndex) const {
  return At(s_recordTable, recordIndex);
}

// ---- attributes ----

void NetObject::SetProperites(const SetAttrEntries& setPropEntries) {
  // Counted only near the total: the names this list would add (an index outside the table is
  // left to the loop below, which applies the entries before it).
  if (s_totalAttributes + setPropEntries.size() > MAX_TOTAL_ATTRIBUTES) {
    // The test above takes each entry as new, which can only overestimate. Here a name already
    // held counts nothing and a repeated one counts once: for entries A, A, B with B held, 3
    // entries add 1 attribute.
    std::int64_t added = 0;
    std::unordered_set<std::string_view> seen;
    for (const auto& entry : setPropEntries) {
      const int index = entry.attridx();
      if (index < 0 || static_cast<std::size_t>(index) >= s_propIndexingTable.size()) break;
      const std::string& name = s_propIndexingTable[static_cast<std::size_t>(index)].attrname();
      if (!m_propTable.contains(name) && seen.insert(name).second) ++added;
    }
    if (added > 0 && s_totalAttributes + added > MAX_TOTAL_ATTRIBUTES) {
      throw ArgumentOutOfRangeException(
          fmt::format("A change of {0} new attributes would pass the replica's total of {1} attributes ({2} in use)",
                      added, MAX_TOTAL_ATTRIBUTES, s_totalAttributes),
          "attributes");
    }
  }
  for (const auto& entry : setPropEntries) {
    const int index = entry.attridx();
    const auto& declared = At(s_propIndexingTable, index);
    // Each entry is stored and announced before the next is read, so a listener called for the
    // first of three entries still reads the former values of the other two.
    SetProperty(declared.attrname(), Box(VarListUtil::ToObject(entry.attrdata(), declared.attrtype())));
  }
}

void NetObject::SetProperty(const std::string& key, BoxedValue val) {
  // A missing attribute reads as null, so null cannot also be a stored value. DefaultOf below
  // relies on this check as well, since it dereferences the value.
  if (!val || val->IsNull()) throw ArgumentNullException("Value cannot be null.", "val");
  auto it = m_propTable.find(key);
  if (it != m_propTable.end()) {
    // Boxes are compared, not contents: setting a new box of 5 over another box of 5 still calls
    // the listeners.
    if (it->second == val) return;  // the very box: no change
    BoxedValue old = std::exchange(it->second, val);
    if (!m_propChangeCallbacks) return;
    // The length is read before each call: a listener added by a listener is called too.
    for (std::size_t i = 0; i < m_propChangeCallbacks->size(); ++i) {
      // The copy keeps the callback alive while it runs, because a listener may unregister itself
      // and so drop the reference held by the list.
      const std::shared_ptr<const NetObjectPropChangeCallback> callback = (*m_propChangeCallbacks)[i];
      (*callback)(*this, key, old, val);
    }
    return;
  }
  const std::string name = key;  // the caller's key may live in a listener's reach
  // Stored before the calls, so a listener that reads the attribute gets the new value.
  KeepProperty(name, val);
  if (!m_propChangeCallbacks || m_propChangeCallbacks->empty()) return;
  const BoxedValue old = DefaultOf(*val);
  const std::size_t count = m_propChangeCallbacks->size();  // those registered when the calls begin
  // Both limits are needed: count leaves out listeners added during the calls, and the size test
  // ends the loop if some were removed. With 3 at the start, one added still means 3 calls, and
  // two removed by the first listener end the loop at index 1.
  for (std::size_t i = 0; i < count && i < m_propChangeCallbacks->size(); ++i) {
    const std::shared_ptr<const NetObjectPropChangeCallback> callback = (*m_propChangeCallbacks)[i];
    (*callback)(*this, name, old, val);
  }
}

BoxedValue NetObject::GetProperty(const std::string& key) {
  auto it = m_propTable.find(key);
  if (it != m_propTable.end()) return it->second;
  // A default found once is stored on the object, so later reads return the same box without a
  // lookup. From then on the attribute counts in the total, and a later SetProperty announces the
  // default as its old value. Storing it calls no listener.
  BoxedValue found = Box(ServerEngineDataManager::GetDefaultProperty(m_configID, key));
  if (found) KeepProperty(key, found);
  return found;
}

void NetObject::KeepProperty(const std::string& key, BoxedValue val) {
  // The total moves only when the name is new; emplace leaves a value that is already there as it
  // is.
  if (m_propTable.emplace(key, std::move(val)).second) ++s_totalAttributes;
}

// Defaults count as present, and asking stores the default on the object just as a read does.
bool NetObject::HasProperty(const std::string& key) { return GetProperty(key) != nullptr; }

// Looks only at what the object holds. An attribute known only as a default comes back null, with
// an error logged, until GetProperty has fetched it once.
BoxedValue NetObject::GetPropertyUnsafe(const std::string& key) const {
  auto it = m_propTable.find(key);
  if (it != m_propTable.end()) return it->second;
  KX_LOGGER_ERROR_FORMAT("NetObject does not have property {0}", key);
  return nullptr;
}

// String is also the answer for a missing attribute, so it does not show that the attribute
// exists.
ValueKind NetObject::GetPropertyType(const std::string& key) const {
  BoxedValue value = GetPropertyUnsafe(key);
  return value ? value->Kind() : ValueKind::String;
}

void NetObject::RegisterPropertyChange(NetObjectPropChangeCallback callback) {
  if (!m_propChangeCallbacks) {
    m_propChangeCallbacks.emplace();
    m_propChangeCallbacks->reserve(5);
  }
  // Duplicates are kept: a listener registered twice is called twice and needs two removals. The
  // shared pointer lets SetProperty hold a callback across its own removal.
  m_propChangeCallbacks->push_back(std::make_shared<const NetObjectPropChangeCallback>(std::move(callback)));
}

void NetObject::UnregisterPropertyChange(const NetObjectPropChangeCallback& callback) {
  if (!m_propChangeCallbacks) return;
  auto& list = *m_propChangeCallbacks;
  // Finds the first callback of equal identity, so the caller may pass a newly built equal one
  // rather than the original.
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& held) { return *held == callback; });
  if (it != list.end()) list.erase(it);
}

// ---- server records ----

void NetObject::AddRecordRow(std::int32_t recordIndex, std::int32_t rowIndex, std::int32_t rowCount,
                             const VarDatas& data) {
  // Inserts the new rows before rowIndex and moves later rows back; an index past the end is
  // reached by filling with null rows. With 2 rows held, rowIndex 4 and rowCount 2, the record
  // ends with 6 rows, of which 2 and 3 are null.
  const auto& declared = DeclaredRecord(recordIndex);
  const std::string& name = declared.recname();
  const std::int32_t columns = declared.reccolcnt();
  if (rowIndex < 0) throw IndexOutOfRangeException();
  if (rowCount < 0) throw ArgumentOutOfRangeException("The row count must not be negative.", "rowCount");
  if (rowCount > 0) CheckColumnBound(columns);
  auto it = m_records.find(name);
  const std::int64_t held = it == m_records.end() ? 0 : static_cast<std::int64_t>(it->second.size());
  CheckRowBound(std::max<std::int64_t>(held, rowIndex) + rowCount);
  const std::int64_t values = static_cast<std::int64_t>(rowCount) * columns;
  // Too few values for the rows are refused before anything changes; values beyond those needed
  // are left unread.
  if (values > data.size()) throw IndexOutOfRangeException();
  // Gaps, cells and row places in one sum: 2 rows of 3 columns put at index 4 of a record of 2
  // rows cost 2 + 6 + 2 = 10. The AddCells call further down must add the same amount.
  CheckCells(std::max<std::int64_t>(0, rowIndex - held) + values + rowCount);

  // Every row is built (and every value converted) before the record changes.
  Record rows;
  rows.reserve(static_cast<std::size_t>(rowCount));
  // The value for a cell is at r * columns + c: with 3 columns, row 1 and column 2 read value 5.
  int next = 0;  // values are read row after row, column after column
  for (std::int32_t r = 0; r < rowCount; ++r) {
    auto row = std::make_shared<Row>();
    row->reserve(static_cast<std::size_t>(columns));
    for (std::int32_t c = 0; c < columns; ++c) {
      row->push_back(Box(VarListUtil::ToObject(data.Get(next++), GetRecordColType(recordIndex, c))));
    }
    rows.push_back(std::move(row));
  }

  if (it == m_records.end()) {
    it = m_records.emplace(name, Record()).first;
    it->second.reserve(static_cast<std::size_t>(rowIndex) + static_cast<std::size_t>(rowCount));
  }
  Record& record = it->second;
  std::int64_t added = 0;
  while (Count(record) < rowIndex) {
    record.push_back(nullptr);
    ++added;
  }
  // The later rows move once, whatever the number of rows inserted.
  record.insert(record.begin() + rowIndex, std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  record.shrink_to_fit();
  AddCells(added + values + rowCount);

  // The calls start once all rows are in, so the listener told of the first new row already sees
  // the others.
  for (std::int32_t i = 0; i < rowCount; ++i) {
    CallRecordListener(name, NetObjectRecordChangeTypes::AddRow, rowIndex + i, -1, nullptr);
  }
}

void NetObject::RemoveRecordRow(std::int32_t recordIndex, std::int32_t rowIndex) {
  // A copy, because the listener may cause the tables to be declared again while the name is still
  // in use.
  const std::string name = DeclaredRecord(recordIndex).recname();
  auto it = m_records.find(name);
  // A record the object does not hold is passed over quietly, while a row outside a held record
  // throws.
  if (it == m_records.end()) return;
  Record& record = it->second;
  if (rowIndex < 0 || rowIndex >= Count(record)) throw IndexOutOfRangeException();
  RowPtr removed = std::move(record[static_cast<std::size_t>(rowIndex)]);
  record.erase(record.begin() + rowIndex);
  AddCells(-Weight(removed));
  // The row is already gone when the listener runs: rowIndex now names the row that followed it,
  // and the removed cells arrive as the old value.
  CallRecordListener(name, NetObjectRecordChangeTypes::RemoveRow, rowIndex, -1, BoxRow(std::move(removed)));
}

void NetObject::SetRecordValue(std::int32_t recordIndex, const KXEngineProtocol::SetRecEntry& setRecEntry,
                               bool is_end) {
  const std::string name = DeclaredRecord(recordIndex).recname();
  // Converted before the record is touched, so a failing conversion changes nothing. A column
  // without a declared type converts as UNKNOWN; the width is checked later, in
  // SetRecordValueFromServer.
  BoxedValue value =
      Box(VarListUtil::ToObject(setRecEntry.attrvalue(), GetRecordColType(recordIndex, setRecEntry.column())));
  SetRecordValueFromServer(name, setRecEntry.row(), setRecEntry.column(), std::move(value), is_end);
}

void NetObject::SetRecordValues(std::int32_t recordIndex, const SetRecEntries& entries) {
  const auto& declared = DeclaredRecord(recordIndex);
  const std::string name = declared.recname();
  const std::int32_t width = GetRecordColumnNum(name);  // what SetRecordValueFromServer holds a row to
  auto it = m_records.find(name);
  const Record* record = it == m_records.end() ? nullptr : &it->second;
  const std::int64_t held = record ? static_cast<std::int64_t>(record->size()) : 0;

  // The whole message first: bounds, columns, values, and what it adds to the totals.
  std::vector<BoxedValue> values;
  values.reserve(static_cast<std::size_t>(entries.size()));
  std::int64_t rows = held;
  std::int64_t upper = 0;  // cells the entries could add at most: each as a new cell
  for (const KXEngineProtocol::SetRecEntry& entry : entries) {
    const std::int32_t row = entry.row();
    const std::int32_t col = entry.column();
    if (row < 0 || row >= MAX_RECORD_ROWS) {
      throw ArgumentOutOfRangeException(
          fmt::format("A change of record {0} names row {1}, outside the bound of {2} rows", name, row, MAX_RECORD_ROWS),
          "Row");
    }
    if (col < 0 || col >= width || col >= MAX_RECORD_COLUMNS) {
      throw ArgumentOutOfRangeException(
          fmt::format("A change of record {0} names column {1}, outside its {2} columns", name, col, width), "Column");
    }
    values.push_back(Box(VarListUtil::ToObject(entry.attrvalue(), GetRecordColType(recordIndex, col))));
    // Ends as the record's length after the whole message: with 2 rows held and entries for rows 4
    // and 1, it is 5.
    rows = std::max<std::int64_t>(rows, static_cast<std::int64_t>(row) + 1);
    // An entry needs at most all cells up to its column. Columns 0 and 3 of one new row give 1 + 4
    // = 5 here, although the row will need only 4.
    upper += col + 1;
  }
  // The estimate never falls below the real need, so a message that passes this test fits and the
  // exact count can be skipped.
  if (s_totalRecordCells + (rows - held) + upper > MAX_TOTAL_RECORD_CELLS) {
    // Close to the bound: count exactly what the rows need beyond what they hold.
    std::unordered_map<std::int32_t, std::int32_t> widest;
    for (const KXEngineProtocol::SetRecEntry& entry : entries) {
      std::int32_t& need = widest[entry.row()];
      need = std::max(need, entry.column() + 1);
    }
    std::int64_t more = rows - held;
    for (const auto& [row, need] : widest) {
      // Without a record held is 0, so record is never dereferenced when it is null.
      const RowPtr* cells = row < held ? &(*record)[static_cast<std::size_t>(row)] : nullptr;
      const std::int64_t have = cells && *cells ? static_cast<std::int64_t>((*cells)->size()) : 0;
      // Only the widest entry of a row matters: a row of 2 cells that needs 5 adds 3, and one that
      // is wide enough adds nothing.
      more += std::max<std::int64_t>(0, need - have);
    }
    CheckCells(more);
  }

  const int count = entries.size();
  if (HasRecordListener(name)) {
    // A listener may change the record under each call: every entry finds it again.
    for (int i = 0; i < count; ++i) {
      const KXEngineProtocol::SetRecEntry& entry = entries.Get(i);
      // Only the last entry carries the end mark, so the listener hears three SetValue calls and
      // then one SetValueEnd for a message of three entries.
      SetRecordValueFromServer(name, entry.row(), entry.column(), std::move(values[static_cast<std::size_t>(i)]),
                               i == count - 1);
    }
    return;
  }
  // Nobody listens: the checked entries go straight into the record.
  if (count == 0) return;
  // An empty message has returned by now, so it never creates an empty record, which would hide
  // the default one from readers.
  Record& target = it != m_records.end() ? it->second : m_records.emplace(name, Record()).first->second;
  if (static_cast<std::int64_t>(target.size()) < rows) {
    // Counted before the resize, because the difference is taken from the old size.
    AddCells(rows - static_cast<std::int64_t>(target.size()));
    target.resize(static_cast<std::size_t>(rows));
  }
  for (int i = 0; i < count; ++i) {
    const KXEngineProtocol::SetRecEntry& entry = entries.Get(i);
    // The first pass made the target at least as long as the highest row named, and it is not
    // resized in this loop, so the index and the reference hold.
    RowPtr& cells = target[static_cast<std::size_t>(entry.row())];
    if (!cells) cells = std::make_shared<Row>();
    const std::size_t col = static_cast<std::size_t>(entry.column());
    if (cells->size() < col + 1) {
      AddCells(static_cast<std::int64_t>(col + 1 - cells->size()));
      cells->resize(col + 1);
    }
    (*cells)[col] = std::move(values[static_cast<std::size_t>(i)]);
  }
}

// Sets one cell, growing the record and the row as needed. The name must be declared, and it must
// outlive the listener calls, which is why the callers pass a local copy.
void NetObject::SetRecordValueFromServer(const std::string& recordName, std::int32_t row, std::int32_t col,
                                         BoxedValue val, bool is_end) {
  if (row < 0) throw IndexOutOfRangeException();
  CheckRowBound(static_cast<std::int64_t>(row) + 1);
  const std::int32_t width = GetRecordColumnNum(recordName);
  CheckColumnBound(width);
  auto it = m_records.find(recordName);
  const std::int64_t held = it == m_records.end() ? 0 : static_cast<std::int64_t>(it->second.size());
  // New row places come first and new cells are added below. With 2 rows held, row 4 and column 2
  // need 3 places and 3 cells, so 6 in all, which the two AddCells calls later add as 3 and 3.
  std::int64_t more = std::max<std::int64_t>(0, static_cast<std::int64_t>(row) + 1 - held);
  if (col >= 0 && col < width) {
    const RowPtr* cells = row < held ? &it->second[static_cast<std::size_t>(row)] : nullptr;
    const std::int64_t have = cells && *cells ? static_cast<std::int64_t>((*cells)->size()) : 0;
    more += std::max<std::int64_t>(0, static_cast<std::int64_t>(col) + 1 - have);
  }
  CheckCells(more);

  if (it == m_records.end()) it = m_records.emplace(recordName, Record()).first;
  Record& record = it->second;
  if (Count(record) < row + 1) {
    const std::int64_t gaps = static_cast<std::int64_t>(row) + 1 - Count(record);
    record.resize(static_cast<std::size_t>(row) + 1);
    AddCells(gaps);
  }
  if (col < 0 || col >= width) throw IndexOutOfRangeException();
  RowPtr& cells = record[static_cast<std::size_t>(row)];
  // The row holds the cells set so far, not the declared width: a sparse change costs what it sets.
  if (!cells) cells = std::make_shared<Row>();
  // Writing column 4 of a row with 2 cells adds 3: cells 2 and 3 stay null and the last takes the
  // value.
  if (cells->size() < static_cast<std::size_t>(col) + 1) {
    AddCells(static_cast<std::int64_t>(col) + 1 - static_cast<std::int64_t>(cells->size()));
    cells->resize(static_cast<std::size_t>(col) + 1);
  }
  // The old box is null for a cell that was never set. No reference into the record is used after
  // this step, since the listener may change or clear the record.
  BoxedValue previous = std::exchange((*cells)[static_cast<std::size_t>(col)], std::move(val));
  CallRecordListener(recordName, NetObjectRecordChangeTypes::SetValue, row, col, previous);
  // Closes a batch: it names the last row set, with no column and no old value, so a listener can
  // put off its work until here.
  if (is_end) CallRecordListener(recordName, NetObjectRecordChangeTypes::SetValueEnd, row, -1, nullptr);
}

void NetObject::ClearRecord(std::int32_t recordIndex) {
  const std::string name = DeclaredRecord(recordIndex).recname();
  if (auto it = m_records.find(name); it != m_records.end()) {
    AddCells(-Weight(it->second));
    // The record itself goes, not just its rows, so readers fall through to the default record
    // afterwards.
    m_records.erase(it);
  }
  // Called even if the object held no such record; the client form returns without a call in that
  // case.
  CallRecordListener(name, NetObjectRecordChangeTypes::Clear, -1, -1, nullptr);
}

// ---- readers ----

NetObject::FoundRecord NetObject::FindRecord(const std::string& recordName) {
  FoundRecord found;
  // A client record hides a server record of the same name, and either one hides the default, even
  // when it has no rows left.
  if (auto it = m_clientRecords.find(recordName); it != m_clientRecords.end()) {
    found.record = &it->second;
  } else if (auto its = m_records.find(recordName); its != m_records.end()) {
    found.record = &its->second;
    found.server = true;
  } else {
    // The object's own attribute chooses the default record: for a record named Bag it is REC_Bag,
    // and 0 is used when that attribute is missing.
    const std::int32_t referenceID = GetProperty<std::int32_t>(fmt::format("REC_{0}", recordName), 0);
    found.defaults = ServerEngineDataManager::GetDefaultRecord(recordName, referenceID);
  }
  return found;
}

std::int32_t NetObject::GetRecordRowNum(const std::string& recordName) { return FindRecord(recordName).RowCount(); }

// Null is the answer for an unknown record, a row or column out of range, a gap row and a cell
// never set alike; a caller cannot tell these apart.
BoxedValue NetObject::GetRecordValue(const std::string& recordName, std::int32_t row, std::int32_t col) {
  FoundRecord found = FindRecord(recordName);
  if (!found.Found() || row < 0 || row >= found.RowCount() || col < 0) return nullptr;
  if (found.record) {
    const RowPtr& cells = (*found.record)[static_cast<std::size_t>(row)];
    if (!cells || static_cast<std::size_t>(col) >= cells->size()) return nullptr;
    return (*cells)[static_cast<std::size_t>(col)];
  }
  // Default records hold plain values: each read boxes the cell afresh.
  const auto& cells = (*found.defaults)[static_cast<std::size_t>(row)];
  if (static_cast<std::size_t>(col) >= cells.size()) return nullptr;
  return Box(cells[static_cast<std::size_t>(col)]);
}

bool NetObject::GetRecordRow(const std::string& recordName, std::int32_t row, Row* rowValues) {
  if (rowValues == nullptr) return false;
  // Emptied before the lookup, so a false result never leaves the caller with cells of an earlier
  // row.
  rowValues->clear();
  FoundRecord found = FindRecord(recordName);
  if (!found.Found() || row < 0 || row >= found.RowCount()) return false;
  if (found.record) {
    const RowPtr& cells = (*found.record)[static_cast<std::size_t>(row)];
    // A gap row gives false although GetRecordRowNum counts it, so a loop over the rows must not
    // stop at the first false.
    if (!cells) return false;
    rowValues->assign(cells->begin(), cells->end());
    // A server row holds the cells set so far; the rest read as empty cells of the declared width.
    if (found.server) {
      if (auto declared = s_recordNameIndexingTable.find(recordName); declared != s_recordNameIndexingTable.end()) {
        const std::int32_t width = GetRecordColumnNum(declared->second);
        // Only widens: 2 cells set in a record declared 5 wide come back as 5 with the last 3
        // null, while a longer row keeps all its cells. Client rows are returned at their own
        // length.
        if (width > 0 && static_cast<std::size_t>(width) > rowValues->size()) {
          rowValues->resize(static_cast<std::size_t>(width));
        }
      }
    }
    return true;
  }
  for (const Value& cell : (*found.defaults)[static_cast<std::size_t>(row)]) rowValues->push_back(Box(cell));
  return true;
}

void NetObject::RegisterRecordChange(const std::string& recordName, NetObjectRecordChangeCallback callback) {
  // One listener per record name: registering again replaces the former one, whereas attribute
  // listeners add up.
  if (!m_recordChangeCallbacks) m_recordChangeCallbacks.emplace();
  (*m_recordChangeCallbacks)[recordName] = std::move(callback);
}

// Removes whichever listener the name has; the callback passed in is not compared.
void NetObject::UnregisterRecordChange(const std::string& recordName, const NetObjectRecordChangeCallback&) {
  if (m_recordChangeCallbacks) m_recordChangeCallbacks->erase(recordName);
}

// Lets changes of many cells or rows skip the separate calls when nobody listens.
bool NetObject::HasRecordListener(const std::string& recordName) const {
  return m_recordChangeCallbacks && m_recordChangeCallbacks->count(recordName) != 0;
}

// A row or column of -1 means that the change has none: Clear passes -1 for both, while AddRow and
// RemoveRow pass the row with column -1.
void NetObject::CallRecordListener(const std::string& recordName, NetObjectRecordChangeTypes changeType,
                                   std::int32_t row, std::int32_t column, const BoxedValue& oldValue) {
  if (!m_recordChangeCallbacks) return;
  auto it = m_recordChangeCallbacks->find(recordName);
  if (it == m_recordChangeCallbacks->end()) return;
  const NetObjectRecordChangeCallback callback = it->second;  // it may unregister itself
  callback(*this, recordName, changeType, row, column, oldValue);
}

// ---- client records ----

void NetObject::AddRecordRow(const std::string& recName, std::int32_t rowIndex, const Row& data) {
  if (rowIndex < 0) throw IndexOutOfRangeException();
  CheckColumnBound(static_cast<std::int64_t>(data.size()));
  auto it = m_clientRecords.find(recName);
  const std::int64_t held = it == m_clientRecords.end() ? 0 : static_cast<std::int64_t>(it->second.size());
  CheckRowBound(std::max<std::int64_t>(held, rowIndex) + 1);
  // With 2 rows held, rowIndex 4 and 3 cells, this is 2 gaps + 1 place + 3 cells = 6. No
  // declaration is needed, because the width is that of the data.
  const std::int64_t more = std::max<std::int64_t>(0, rowIndex - held) + 1 + static_cast<std::int64_t>(data.size());
  CheckCells(more);
  if (it == m_clientRecords.end()) it = m_clientRecords.emplace(recName, Record()).first;
  Record& record = it->second;
  if (Count(record) < rowIndex) record.resize(static_cast<std::size_t>(rowIndex));
  // The row is copied, so the caller may go on changing its own; an index inside the record moves
  // the later rows back by one.
  record.insert(record.begin() + rowIndex, std::make_shared<Row>(data));
  AddCells(more);
  AddChangedClientRecord(recName);
  CallRecordListener(recName, NetObjectRecordChangeTypes::AddRow, rowIndex, -1, nullptr);
}

void NetObject::AddRecordRow(const std::string& recName, QuickList<Value>& varList, std::int32_t index,
                             std::int32_t count) {
  CheckColumnBound(count);
  auto it = m_clientRecords.find(recName);
  CheckRowBound((it == m_clientRecords.end() ? 0 : static_cast<std::int64_t>(it->second.size())) + 1);
  CheckCells(1 + static_cast<std::int64_t>(count));
  // The row is built before the record is created, so a bad index in the list leaves no empty
  // record behind.
  auto row = std::make_shared<Row>(TakeValues(varList, index, count));
  if (it == m_clientRecords.end()) it = m_clientRecords.emplace(recName, Record()).first;
  Record& record = it->second;
  record.push_back(std::move(row));
  AddCells(1 + static_cast<std::int64_t>(count));
  const std::int32_t added = Count(record) - 1;
  AddChangedClientRecord(recName);
  CallRecordListener(recName, NetObjectRecordChangeTypes::AddRow, added, -1, nullptr);
}

bool NetObject::SetRecordRow(const std::string& recName, std::int32_t rowIndex, QuickList<Value>& varList,
                             std::int32_t index, std::int32_t count) {
  auto it = m_clientRecords.find(recName);
  if (it == m_clientRecords.end()) return false;
  Record& record = it->second;
  if (rowIndex < 0 || rowIndex >= Count(record)) return false;
  CheckColumnBound(count);
  RowPtr& cells = record[static_cast<std::size_t>(rowIndex)];
  // A held row is not widened: with 5 cells and a count of 3, cells 0 to 2 are replaced and 3 and
  // 4 stay, while a count of 6 throws. A gap row is created exactly count cells wide.
  if (cells && cells->size() < static_cast<std::size_t>(count)) throw IndexOutOfRangeException();
  // The gap's place is already in the total, so only the cells are new.
  if (!cells) CheckCells(count);
  Row values = TakeValues(varList, index, count);  // read all first: a bad index changes nothing
  if (!cells) {
    cells = std::make_shared<Row>(static_cast<std::size_t>(count));
    AddCells(count);
  }
  std::move(values.begin(), values.end(), cells->begin());
  // One call stands for the whole row: the column is -1 and the replaced values are not passed on.
  CallRecordListener(recName, NetObjectRecordChangeTypes::SetValue, rowIndex, -1, nullptr);
  return true;
}

void NetObject::RemoveRecordRow(const std::string& recName, std::int32_t rowIndex) {
  auto it = m_clientRecords.find(recName);
  if (it == m_clientRecords.end()) return;
  AddChangedClientRecord(recName);
  Record& record = it->second;
  if (rowIndex < 0 || rowIndex >= Count(record)) throw IndexOutOfRangeException();
  RowPtr removed = std::move(record[static_cast<std::size_t>(rowIndex)]);
  record.erase(record.begin() + rowIndex);
  // Weighed before the row moves into the box; after that the pointer is null and would weigh only
  // 1.
  AddCells(-Weight(removed));
  CallRecordListener(recName, NetObjectRecordChangeTypes::RemoveRow, rowIndex, -1, BoxRow(std::move(removed)));
}

void NetObject::RemoveRecordRows(const std::string& recName, std::int32_t rowIndex, std::int32_t count) {
  if (count <= 0) return;
  auto it = m_clientRecords.find(recName);
  if (it == m_clientRecords.end()) return;
  AddChangedClientRecord(recName);
  Record& record = it->second;
  if (rowIndex < 0 || rowIndex >= Count(record)) throw IndexOutOfRangeException();
  // With 10 rows, rowIndex 8 and a count of 5, the 2 existing rows are removed and announced, and
  // the call then throws for the missing 3.
  const std::int32_t taken = std::min(count, Count(record) - rowIndex);
  Record removed(std::make_move_iterator(record.begin() + rowIndex),
                 std::make_move_iterator(record.begin() + rowIndex + taken));
  record.erase(record.begin() + rowIndex, record.begin() + rowIndex + taken);
  AddCells(-Weight(removed));
  if (!HasRecordListener(recName)) {
    if (taken < count) throw IndexOutOfRangeException();
    return;
  }
  const std::string name = recName;  // a listener may drop the caller's string
  // The calls pass the same rowIndex, as if the rows went one at a time: removing 3 rows at index
  // 2 gives three calls for row 2. All of them are already gone at the first call.
  for (RowPtr& row : removed) {
    CallRecordListener(name, NetObjectRecordChangeTypes::RemoveRow, rowIndex, -1, BoxRow(std::move(row)));
  }
  // Thrown last, so the listener has been told of each row that was in fact removed.
  if (taken < count) throw IndexOutOfRangeException();
}

// No declared width applies here, only the general bounds. Unlike an attribute, a cell may be set
// to null, which then reads like a cell never set.
void NetObject::SetRecordValue(const std::string& recName, std::int32_t row, std::int32_t col, BoxedValue val) {
  if (row < 0 || col < 0) throw IndexOutOfRangeException();
  CheckRowBound(static_cast<std::int64_t>(row) + 1);
  CheckColumnBound(static_cast<std::int64_t>(col) + 1);
  auto it = m_clientRecords.find(recName);
  const std::int64_t held = it == m_clientRecords.end() ? 0 : static_cast<std::int64_t>(it->second.size());
  const RowPtr* existing = row < held ? &it->second[static_cast<std::size_t>(row)] : nullptr;
  const std::int64_t have = existing && *existing ? static_cast<std::int64_t>((*existing)->size()) : 0;
  // In a record of 3 rows, writing column 4 of row 1, which has 2 cells, needs 0 places and 3
  // cells. The sum is added in one step once the record has grown.
  const std::int64_t more = std::max<std::int64_t>(0, static_cast<std::int64_t>(row) + 1 - held) +
                            std::max<std::int64_t>(0, static_cast<std::int64_t>(col) + 1 - have);
  CheckCells(more);
  Record& record = m_clientRecords[recName];
  if (Count(record) < row + 1) record.resize(static_cast<std::size_t>(row) + 1);
  RowPtr& cells = record[static_cast<std::size_t>(row)];
  if (!cells) cells = std::make_shared<Row>();
  if (cells->size() < static_cast<std::size_t>(col) + 1) cells->resize(static_cast<std::size_t>(col) + 1);
  AddCells(more);
  BoxedValue previous = std::exchange((*cells)[static_cast<std::size_t>(col)], std::move(val));
  AddChangedClientRecord(recName);
  CallRecordListener(recName, NetObjectRecordChangeTypes::SetValue, row, col, previous);
}

void NetObject::ClearRecord(const std::string& recName) {
  auto it = m_clientRecords.find(recName);
  if (it == m_clientRecords.end()) return;
  // Must be weighed before the erase. With the client record gone, a server or default record of
  // the same name becomes visible to readers again.
  AddCells(-Weight(it->second));
  m_clientRecords.erase(it);
  AddChangedClientRecord(recName);
  CallRecordListener(recName, NetObjectRecordChangeTypes::Clear, -1, -1, nullptr);
}

// A name is listed once, however many changes follow, until a refresh takes it out. Callers mark
// the record before they call its listener, so a refresh made by the listener finds the mark.
void NetObject::AddChangedClientRecord(const std::string& recName) {
  if (!m_changedClientRecords) m_changedClientRecords.emplace();
  auto& names = *m_changedClientRecords;
  if (std::find(names.begin(), names.end(), recName) == names.end()) names.push_back(recName);
}

void NetObject::OnClientRecordRefreshed(const std::string& clientRecName) {
  if (!m_changedClientRecords) return;
  auto& names = *m_changedClientRecords;
  auto it = std::find(names.begin(), names.end(), clientRecName);
  if (it == names.end()) return;
  // The argument may refer to the very string in the list that the erase destroys, so the name is
  // copied first.
  const std::string name = clientRecName;
  // Taken out before the call, so changes the listener makes mark the record anew. Five changes
  // and one refresh give one ClientRefresh, and a second refresh without further changes gives
  // none.
  names.erase(it);
  CallRecordListener(name, NetObjectRecordChangeTypes::ClientRefresh, -1, -1, nullptr);
}

// ---- copying ----

void NetObject::CopyProperties(NetObject& dst, const NetObject& src) {
  if (&dst == &src) return;
  // Worked out before the copy, while the old size of dst is still known: replacing 10 attributes
  // with 4 lowers the total by 6. The copy calls no listeners.
  s_totalAttributes +=
      static_cast<std::int64_t>(src.m_propTable.size()) - static_cast<std::int64_t>(dst.m_propTable.size());
  dst.m_propTable = src.m_propTable;
}

void NetObject::CopyRecords(NetObject& dst, const NetObject& src) {
  if (&dst == &src) return;
  const std::int64_t before = Weight(dst.m_records) + Weight(dst.m_clientRecords);
  const std::int64_t after = Weight(src.m_records) + Weight(src.m_clientRecords);
  // Checked for both maps together before either changes, so a refused copy leaves dst as it was.
  // Only the difference counts, since the old records of dst go away.
  CheckCells(after - before);
  CopyRecordDictionary(dst.m_records, src.m_records);
  CopyRecordDictionary(dst.m_clientRecords, src.m_clientRecords);
  dst.AddCells(after - before);
}

void NetObject::CopyRecordDictionary(RecordMap& dst, const RecordMap& src) {
  // Clearing dst would empty the source as well if both were the same map.
  if (&dst == &src) return;
  dst.clear();
  for (const auto& [name, rows] : src) {
    Record copy;
    copy.reserve(rows.size());
    // Rows are changed in place, so each needs its own copy; a shared row would show one object's
    // writes in the other. The boxes inside are shared, because a write replaces a box instead of
    // altering it. Gaps stay null.
    for (const RowPtr& row : rows) copy.push_back(row ? std::make_shared<Row>(*row) : nullptr);
    dst.emplace(name, std::move(copy));
  }
}

}  // namespace kx
