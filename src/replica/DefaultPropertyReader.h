#pragma once
// Reads default attributes out of rows of one row type by field name. The row type lists its
// public fields once (engine::FieldTable, `static const FieldTable<T>& Fields()`); the reader keeps
// the default row of each configuration id bound to it, shared with whoever bound it.

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>

#include "core/Exceptions.h"
#include "core/Value.h"
#include "engine/core/FieldTable.h"

namespace kx {

class DefaultPropertyReader {
 public:
  template <engine::FieldRecord T>
  static std::unique_ptr<DefaultPropertyReader> Create() {
    return std::unique_ptr<DefaultPropertyReader>(new DefaultPropertyReader(T::Fields(), typeid(T)));
  }

  // ArgumentException when the id already has a row (the earlier row stays) or the row is of
  // another type than the reader's. A null row may be bound; it reads as null.
  template <class T>
  void AddData(std::int32_t configID, std::shared_ptr<T> dataRow) {
    if (typeid(T) != *m_rowType) throw ArgumentException("The row is not of the reader's row type.", "dataRow");
    AddRow(configID, std::static_pointer_cast<const void>(std::move(dataRow)));
  }

  // The field's value boxed; null when no row is bound for the id, the row is null, the row type
  // has no field of that name, or the field holds a nested record or a list.
  Value ReadProperty(std::int32_t configID, const std::string& propName) const;

  const std::type_info& RowType() const { return *m_rowType; }

 private:
  DefaultPropertyReader(const engine::FieldList& fields, const std::type_info& rowType)
      : m_fieldInfo(&fields), m_rowType(&rowType) {}
  void AddRow(std::int32_t configID, std::shared_ptr<const void> row);

  const engine::FieldList* m_fieldInfo;  // built once per row type
  const std::type_info* m_rowType;
  std::unordered_map<std::int32_t, std::shared_ptr<const void>> m_dataTable;
};

}  // namespace kx
