/*
 * Fills and queries class-level tables of defaults. The Bind methods insert with emplace, which
 * leaves an existing entry alone, and turn a refused insert into an ArgumentException that names
 * the id. The Get methods use find, so a lookup never creates an entry as operator[] would.
 */
#include "replica/ServerEngineDataManager.h"

#include <fmt/format.h>

#include "core/Exceptions.h"

namespace kx {

namespace {

[[noreturn]] void ThrowDuplicate(const std::string& key) {
  throw ArgumentException(fmt::format("An item with the same key has already been added. Key: {0}", key));
}

}  // namespace

void ServerEngineDataManager::BindReader(std::int32_t configId, DefaultPropertyReader* reader) {
  if (!propReaders.emplace(configId, reader).second) ThrowDuplicate(std::to_string(configId));
}

void ServerEngineDataManager::BindDefaultRecord(const std::string& recordName, std::int32_t referenceID,
                                                std::shared_ptr<Record> record) {
  // The first binding under a record name creates its inner table, so ids need to be unique only
  // within one name: id 5 may be bound under two names.
  if (!recordTables[recordName].emplace(referenceID, std::move(record)).second) {
    ThrowDuplicate(std::to_string(referenceID));
  }
}

void ServerEngineDataManager::BindEntityType(std::int32_t configId, const std::type_info& entityType) {
  if (!entityTypeMap.emplace(configId, &entityType).second) ThrowDuplicate(std::to_string(configId));
}

Value ServerEngineDataManager::GetDefaultProperty(std::int32_t configID, const std::string& propName) {
  auto it = propReaders.find(configID);
  if (it == propReaders.end()) return Value();
  // One reader serves all ids of its row type, so the id is passed on to select the row.
  return it->second->ReadProperty(configID, propName);
}

std::shared_ptr<ServerEngineDataManager::Record> ServerEngineDataManager::GetDefaultRecord(
    const std::string& recordName, std::int32_t referenceID) {
  auto byName = recordTables.find(recordName);
  if (byName == recordTables.end()) return nullptr;
  auto byId = byName->second.find(referenceID);
  return byId == byName->second.end() ? nullptr : byId->second;
}

const std::type_info* ServerEngineDataManager::GetEntityTypeByConfigID(std::int32_t configID) {
  auto it = entityTypeMap.find(configID);
  return it == entityTypeMap.end() ? nullptr : it->second;
}

}  // namespace kx
