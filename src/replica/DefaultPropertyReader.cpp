/*
 * Looks up default attributes by configuration id and field name. AddRow stores type-erased rows,
 * and ReadProperty finds the field's address and casts it according to the field's kind. The casts
 * are sound because AddData admits only rows of the reader's own type.
 */
#include "replica/DefaultPropertyReader.h"

#include <fmt/format.h>

namespace kx {

void DefaultPropertyReader::AddRow(std::int32_t configID, std::shared_ptr<const void> row) {
  // emplace leaves an existing entry alone, so the first row survives a duplicate id and the
  // failure is only reported.
  if (!m_dataTable.emplace(configID, std::move(row)).second) {
    throw ArgumentException(fmt::format("An item with the same key has already been added. Key: {0}", configID));
  }
}

Value DefaultPropertyReader::ReadProperty(std::int32_t configID, const std::string& propName) const {
  auto it = m_dataTable.find(configID);
  // A bound null row is tested here, before its address is used.
  if (it == m_dataTable.end() || !it->second) return Value();
  const engine::FieldInfo* field = m_fieldInfo->Find(propName);
  if (!field) return Value();
  const void* at = field->Address(it->second.get());
  switch (field->Kind()) {
    case engine::FieldKind::Bool:
      return Value(*static_cast<const bool*>(at));
    case engine::FieldKind::Int32:
      return Value(*static_cast<const std::int32_t*>(at));
    case engine::FieldKind::Int64:
      return Value(*static_cast<const std::int64_t*>(at));
    case engine::FieldKind::UInt32:
      return Value(*static_cast<const std::uint32_t*>(at));
    case engine::FieldKind::UInt64:
      return Value(*static_cast<const std::uint64_t*>(at));
    case engine::FieldKind::Float:
      return Value(*static_cast<const float*>(at));
    case engine::FieldKind::Double:
      return Value(*static_cast<const double*>(at));
    case engine::FieldKind::String:
      return Value(*static_cast<const std::string*>(at));
    // These kinds have no boxed form and fall through to the null value, just like an unknown
    // field.
    case engine::FieldKind::Record:
    case engine::FieldKind::Vector:
    case engine::FieldKind::Opaque:
      break;
  }
  return Value();
}

}  // namespace kx
