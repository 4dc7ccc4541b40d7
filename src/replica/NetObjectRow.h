#pragma once
// A record row as the scripts get a removed one with its change notice: the row's cells by index
// from 0, the very boxes the record held. It shares the row, so the row outlives the record for as
// long as a script keeps it.

#include <cstdint>
#include <memory>

#include "core/Exceptions.h"
#include "replica/NetObject.h"

namespace kx {

class NetObjectRow {
 public:
  explicit NetObjectRow(std::shared_ptr<const NetObject::Row> cells) : m_cells(std::move(cells)) {}

  std::int32_t Count() const { return m_cells ? static_cast<std::int32_t>(m_cells->size()) : 0; }
  // ArgumentOutOfRangeException outside 0 to Count - 1.
  Value GetItem(std::int32_t index) const {
    if (index < 0 || index >= Count()) {
      throw ArgumentOutOfRangeException(
          "Index was out of range. Must be non-negative and less than the size of the collection.", "index");
    }
    const BoxedValue& cell = (*m_cells)[static_cast<std::size_t>(index)];
    return cell ? *cell : Value();
  }
  const std::shared_ptr<const NetObject::Row>& Cells() const { return m_cells; }

 private:
  std::shared_ptr<const NetObject::Row> m_cells;
};

}  // namespace kx
