#pragma once
// Defaults chosen by configuration id, for replicated objects that lack an attribute or a record:
// default attribute rows (read by field name), default records by record name and reference id,
// and an entity type per configuration id. All state is class-level and only grows; nothing in the
// system binds it, so until the loading code does, every lookup answers null.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "core/ManagerTemplate.h"
#include "core/Value.h"
#include "replica/DefaultPropertyReader.h"

namespace kx {

class ServerEngineDataManager : public ManagerTemplate<ServerEngineDataManager> {
  KX_COMPONENT(ServerEngineDataManager)

 public:
  // A default record: rows of boxed values, shared with whoever bound it.
  using Record = std::vector<std::vector<Value>>;

  // Binding an id (or a record name and reference id) twice throws ArgumentException and keeps the
  // earlier binding. A second row type for a bound id is added to its own reader before that fails.
  template <engine::FieldRecord T>
  static void BindDefaultProperty(std::int32_t configId, std::shared_ptr<T> dataRow) {
    auto& reader = type2Reader[std::type_index(typeid(T))];
    if (!reader) reader = DefaultPropertyReader::Create<T>();
    reader->AddData(configId, std::move(dataRow));
    BindReader(configId, reader.get());
  }
  static void BindDefaultRecord(const std::string& recordName, std::int32_t referenceID,
                                std::shared_ptr<Record> record);
  static void BindEntityType(std::int32_t configId, const std::type_info& entityType);

  // Lookups never fail: a miss answers null.
  static Value GetDefaultProperty(std::int32_t configID, const std::string& propName);
  // The bound list itself, not a copy.
  static std::shared_ptr<Record> GetDefaultRecord(const std::string& recordName, std::int32_t referenceID);
  static const std::type_info* GetEntityTypeByConfigID(std::int32_t configID);

 protected:
  void InitManager() override {}

 private:
  static void BindReader(std::int32_t configId, DefaultPropertyReader* reader);

  static inline std::unordered_map<std::int32_t, const std::type_info*> entityTypeMap;
  static inline std::unordered_map<std::int32_t, DefaultPropertyReader*> propReaders;  // owned by type2Reader
  static inline std::unordered_map<std::type_index, std::unique_ptr<DefaultPropertyReader>> type2Reader;
  static inline std::unordered_map<std::string, std::unordered_map<std::int32_t, std::shared_ptr<Record>>> recordTables;
};

}  // namespace kx
