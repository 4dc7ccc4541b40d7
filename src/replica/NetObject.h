#pragma once
// The client copy of one object the game server replicates (a scene object, a scene, a container
// view or an object in a view slot): attributes by name, the server's records by declared index,
// the client's own records by name, and the listeners told about every change. The class also holds
// the attribute and record tables the server declares once per session, shared by every object.
//
// Values are BoxedValue (see BoxedValue.h for why identity matters). Objects are shared through
// std::shared_ptr by scenes, views, the main-player cache and scripts; listeners get the object by
// reference and can take a shared reference with shared_from_this() when it is shared.
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Exceptions.h"
#include "core/QuickList.h"
#include "core/Value.h"
#include "protocol/ProtocolMessages.h"
#include "replica/BoxedValue.h"
#include "replica/NetCallback.h"

namespace kx {

class NetObject;

enum class NetObjectRecordChangeTypes : std::int32_t {
  AddRow = 0,         // row: the added row; column -1; old value null
  RemoveRow = 1,      // row: the removed row; column -1; old value: the removed row (Object of NetObject::Row)
  SetValue = 2,       // row, column (-1 for a whole client row); old value: the previous cell
  SetValueEnd = 3,    // row of the last cell of one server change message; column -1
  Clear = 4,          // row and column -1
  ClientRefresh = 5,  // row and column -1
};

using NetObjectPropChangeCallback = NetCallback<void(NetObject& netObj, const std::string& propName,
                                                     const BoxedValue& oldVal, const BoxedValue& newVal)>;
using NetObjectRecordChangeCallback =
    NetCallback<void(NetObject& netObj, const std::string& recordName, NetObjectRecordChangeTypes changeType,
                     std::int32_t row, std::int32_t column, const BoxedValue& oldValue)>;

class NetObject : public std::enable_shared_from_this<NetObject> {
 public:
  using Type = KXEngineProtocol::VarListDataTypes;
  using AttrEntries = google::protobuf::RepeatedPtrField<KXEngineProtocol::DeclareAttrEntry>;
  using RecEntries = google::protobuf::RepeatedPtrField<KXEngineProtocol::DeclareRecDictEntry>;
  using SetAttrEntries = google::protobuf::RepeatedPtrField<KXEngineProtocol::SetAttrEntry>;
  using VarDatas = google::protobuf::RepeatedPtrField<KXEngineProtocol::VarData>;

  using Row = std::vector<BoxedValue>;
  using RowPtr = std::shared_ptr<Row>;  // null: a gap row, left where a row index skipped ahead
  using Record = std::vector<RowPtr>;
  using RecordMap = std::unordered_map<std::string, Record>;

  // Rows a record may hold and cells a row may hold. Row indexes and counts come from the server
  // (and from scripts), so they are checked against these before anything is allocated; a value
  // beyond them fails with ArgumentOutOfRangeException and changes nothing.
  static constexpr std::int32_t MAX_RECORD_ROWS = 65536;
  static constexpr std::int32_t MAX_RECORD_COLUMNS = 1024;
  // Totals over every live object, server and client records alike. A record row weighs its cells
  // and one more for its place (a gap row weighs one). A change that would pass the total fails
  // with ArgumentOutOfRangeException before anything changes; so does making an object beyond
  // MAX_OBJECTS. Rows hold the cells that were filled, not the declared width (a sparse change
  // costs what it sets).
  static constexpr std::int64_t MAX_TOTAL_RECORD_CELLS = std::int64_t{1} << 20;
  static constexpr std::int64_t MAX_OBJECTS = std::int64_t{1} << 17;
  // Attributes held across every live object. The server names its attributes from the declared
  // table and may set them on any object, so a server attribute list that would add names beyond
  // the total fails before its first entry; defaults kept on reading count too, but are never
  // refused.
  static constexpr std::int64_t MAX_TOTAL_ATTRIBUTES = std::int64_t{1} << 20;

  // The totals now, for diagnostics and tests.
  static std::int64_t TotalRecordCells() { return s_totalRecordCells; }
  static std::int64_t LiveObjects() { return s_liveObjects; }
  static std::int64_t TotalAttributes() { return s_totalAttributes; }

  // As on the server: an int literal alone is a configuration id, an int64 alone an object id.
  NetObject() = default;
  explicit NetObject(std::int64_t objID) : m_objectID(objID) {}
  NetObject(std::int64_t objID, std::int32_t configID) : m_objectID(objID), m_configID(configID) {}
  explicit NetObject(std::int32_t configID) : m_configID(configID) {}
  virtual ~NetObject();
  NetObject(const NetObject&) = delete;
  NetObject& operator=(const NetObject&) = delete;

  std::int64_t ID() const { return m_objectID; }
  std::int32_t ConfigID() const { return m_configID; }
  void SetConfigID(std::int32_t cfgID) { m_configID = cfgID; }

  // ---- declared tables (class-level) ----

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

  // ---- attributes ----

  // Each entry converted by its declared type and stored with SetProperty, one by one. An index
  // outside the declared table throws; the entries before it stay applied. New names beyond
  // MAX_TOTAL_ATTRIBUTES fail with ArgumentOutOfRangeException before the first entry.
  void SetProperites(const SetAttrEntries& setPropEntries);
  // Stores the box and calls the listeners with (this, key, old, new): nothing happens when the very
  // box is already stored. For a new key the old value is the zero of the new value's type (false,
  // a numeric zero, a zero char; null for strings and objects). ArgumentNullException for null.
  void SetProperty(const std::string& key, BoxedValue val);
  // A new box of the value.
  void SetProperty(const std::string& key, Value val) { SetProperty(key, Box(std::move(val))); }

  // The stored value, else the configuration default (then kept, calling no listener), else null.
  BoxedValue GetProperty(const std::string& key);
  // As GetProperty, as exactly T (InvalidCastException for any other kind, a 16-bit value read as
  // 32-bit too); when neither the object nor the defaults hold the key, defaultVal is stored and
  // returned.
  template <class T>
  T GetProperty(const std::string& key, T defaultVal) {
    BoxedValue found = GetProperty(key);
    if (!found) {
      KeepProperty(key, Box(Value(defaultVal)));
      return defaultVal;
    }
    return found->Get<T>();
  }
  // True when stored, or after keeping a non-null default.
  bool HasProperty(const std::string& key);
  // The stored value, or null after logging "NetObject does not have property {0}"; no defaults.
  BoxedValue GetPropertyUnsafe(const std::string& key) const;
  // The kind of GetPropertyUnsafe's result; String when it is null.
  ValueKind GetPropertyType(const std::string& key) const;

  // The same listener may be registered twice and is then called twice. Unregister removes the
  // first equal registration; nothing when none is equal.
  void RegisterPropertyChange(NetObjectPropChangeCallback callback);
  void UnregisterPropertyChange(const NetObjectPropChangeCallback& callback);

  // ---- server records, by declared record index ----

  // Inserts rowCount rows at rowIndex (gap rows first while the record is shorter), each built from
  // the next RecColCnt values of data converted by the declared column types, moving the later rows
  // once; then one AddRow call per row. Everything is checked before the record changes: too few
  // values, a value that does not convert, a negative rowIndex or rowCount, a record beyond
  // MAX_RECORD_ROWS or the totals beyond their bound fail with nothing changed.
  void AddRecordRow(std::int32_t recordIndex, std::int32_t rowIndex, std::int32_t rowCount, const VarDatas& data);
  // Nothing when the object holds no such record; ArgumentOutOfRangeException for a row outside it.
  void RemoveRecordRow(std::int32_t recordIndex, std::int32_t rowIndex);
  // Converts the entry's value by its column's declared type and sets the cell.
  void SetRecordValue(std::int32_t recordIndex, const KXEngineProtocol::SetRecEntry& setRecEntry, bool is_end);
  // A whole server change message: every entry is checked (row and column against the bounds and
  // the declared record, the value against its column's type, the totals) and converted before the
  // first is set; then SetRecordValue's steps for each, is_end for the last. A bad entry anywhere
  // fails the message with nothing changed and no listener called.
  using SetRecEntries = google::protobuf::RepeatedPtrField<KXEngineProtocol::SetRecEntry>;
  void SetRecordValues(std::int32_t recordIndex, const SetRecEntries& entries);
  // Grows the record with gap rows to row + 1 rows, gives the row null cells up to col (a gap row
  // becomes a row, a short one grows; never beyond RecColCnt), sets the cell, then calls (SetValue,
  // row, col, previous) and, when is_end, (SetValueEnd, row, -1). A column outside the declared
  // width fails after the growing of the record.
  void SetRecordValueFromServer(const std::string& recordName, std::int32_t row, std::int32_t col, BoxedValue val,
                                bool is_end);
  // Removes the record whether or not it was held, then calls (Clear, -1, -1).
  void ClearRecord(std::int32_t recordIndex);

  // ---- record readers, by name: the client record, else the server record, else the default ----
  // The default record is found by the 32-bit attribute "REC_{name}" read with GetProperty<int32>
  // and the default 0, which may store that attribute (and throws for another type).

  // Null outside the record, for a gap row, or outside the row.
  BoxedValue GetRecordValue(const std::string& recordName, std::int32_t row, std::int32_t col);
  // False for a null rowValues (nothing else happens); else empties it, then fills it with the row's
  // cells and answers true, or answers false for no record, a row outside it or a gap row.
  bool GetRecordRow(const std::string& recordName, std::int32_t row, Row* rowValues);
  // Row count (gap rows included); 0 when no record is found.
  std::int32_t GetRecordRowNum(const std::string& recordName);

  // One listener per record name: a registration replaces the earlier one; Unregister removes the
  // listener of the name whatever callback is given.
  void RegisterRecordChange(const std::string& recordName, NetObjectRecordChangeCallback callback);
  void UnregisterRecordChange(const std::string& recordName, const NetObjectRecordChangeCallback& callback);

  // ---- client records, by name ----

  // Inserts a row holding the boxes of data at rowIndex (gap rows first); (AddRow, rowIndex); marks.
  void AddRecordRow(const std::string& recName, std::int32_t rowIndex, const Row& data);
  // Appends a row of the count values of varList from index on (new boxes); (AddRow, new index); marks.
  void AddRecordRow(const std::string& recName, QuickList<Value>& varList, std::int32_t index, std::int32_t count);
  // Overwrites the first count cells of an existing row (a gap row becomes count cells) with new
  // boxes; (SetValue, rowIndex, -1, null); does not mark. False, changing nothing, without a client
  // record of the name or for a row outside it; IndexOutOfRangeException for a row shorter than count.
  bool SetRecordRow(const std::string& recName, std::int32_t rowIndex, QuickList<Value>& varList, std::int32_t index,
                    std::int32_t count);
  // Nothing without a client record of the name; else marks, then removes (RemoveRow, rowIndex, -1,
  // the row); ArgumentOutOfRangeException, after marking, for a row outside the record.
  void RemoveRecordRow(const std::string& recName, std::int32_t rowIndex);
  // count removals of row rowIndex in one move of the later rows: the rows from rowIndex on leave
  // together, then the listener hears (RemoveRow, rowIndex, -1, the row) for each, in order. As
  // many one-by-one removals would: nothing without a client record, marks, and when the record
  // ends before count rows were taken, the rows there were are removed and IndexOutOfRangeException
  // follows.
  void RemoveRecordRows(const std::string& recName, std::int32_t rowIndex, std::int32_t count);
  // Grows the record and the row as needed (a gap row becomes col + 1 null cells), sets the cell;
  // (SetValue, row, col, previous); marks.
  void SetRecordValue(const std::string& recName, std::int32_t row, std::int32_t col, BoxedValue val);
  // Removes the client record: (Clear, -1, -1) and marks; nothing when it was not there.
  void ClearRecord(const std::string& recName);
  // Remembers the name as changed (once, in order of first change).
  void AddChangedClientRecord(const std::string& recName);
  // When the name was changed since its last refresh: forgets it and calls (ClientRefresh, -1, -1).
  void OnClientRecordRefreshed(const std::string& clientRecName);
  // Names changed since their last refresh; nullopt before first use.
  const std::optional<std::vector<std::string>>& ChangedClientRecords() const { return m_changedClientRecords; }

  // ---- copying (class-level; the system itself calls none of them) ----

  // dst's attributes become src's, sharing the boxes, calling no listener.
  static void CopyProperties(NetObject& dst, const NetObject& src);
  // Server and client records, each through CopyRecordDictionary.
  static void CopyRecords(NetObject& dst, const NetObject& src);
  // dst is emptied, then gets new rows holding the same boxes; a gap row stays a gap row.
  static void CopyRecordDictionary(RecordMap& dst, const RecordMap& src);

  // Read-only views for the facades and tests.
  const std::unordered_map<std::string, BoxedValue>& PropTable() const { return m_propTable; }
  const RecordMap& Records() const { return m_records; }
  const RecordMap& ClientRecords() const { return m_clientRecords; }
  std::size_t PropertyListenerCount() const { return m_propChangeCallbacks ? m_propChangeCallbacks->size() : 0; }
  bool HasRecordListener(const std::string& recordName) const;

 private:
  struct FoundRecord;
  FoundRecord FindRecord(const std::string& recordName);
  const KXEngineProtocol::DeclareRecDictEntry& DeclaredRecord(std::int32_t recordIndex) const;
  void CallRecordListener(const std::string& recordName, NetObjectRecordChangeTypes changeType, std::int32_t row,
                          std::int32_t column, const BoxedValue& oldValue);
  // The record cells total: checked before a change that adds `more`, kept after every change.
  static void CheckCells(std::int64_t more);
  void AddCells(std::int64_t delta);
  // Stores a value under a key the object does not hold yet, counting it in the total.
  void KeepProperty(const std::string& key, BoxedValue val);

  // Counts the live objects; refuses one beyond MAX_OBJECTS (before the object's own fields exist).
  struct LiveCount {
    LiveCount();
    ~LiveCount();
    LiveCount(const LiveCount&) = delete;
    LiveCount& operator=(const LiveCount&) = delete;
  };
  LiveCount m_liveCount;

  std::unordered_map<std::string, BoxedValue> m_propTable;
  // Shared handles: a call holds its listener while listeners register or unregister under it,
  // without copying the callable (and what it captures) for every change.
  std::optional<std::vector<std::shared_ptr<const NetObjectPropChangeCallback>>> m_propChangeCallbacks;
  std::int64_t m_objectID = 0;
  std::int32_t m_configID = 0;
  RecordMap m_records;
  RecordMap m_clientRecords;
  std::optional<std::unordered_map<std::string, NetObjectRecordChangeCallback>> m_recordChangeCallbacks;
  std::optional<std::vector<std::string>> m_changedClientRecords;
  std::int64_t m_cells = 0;  // this object's share of the record cells total

  static inline std::int64_t s_totalRecordCells = 0;
  static inline std::int64_t s_liveObjects = 0;
  static inline std::int64_t s_totalAttributes = 0;

  // One set per process; empty until the first declaration, never cleared except by a rebuild.
  static inline std::vector<KXEngineProtocol::DeclareAttrEntry> s_propIndexingTable;
  static inline std::unordered_map<std::string, int> s_propNameIndexingTable;
  static inline std::vector<KXEngineProtocol::DeclareRecDictEntry> s_recordTable;
  static inline std::unordered_map<std::string, int> s_recordNameIndexingTable;
};

}  // namespace kx
