/*
 * Reads go through the cursor's Slot; a string view stays valid only while the list's item is
 * unchanged.
 */
#include "net/QuickListReader.h"

#include "core/Exceptions.h"

namespace kx {

std::optional<std::string_view> QuickListReader::ReadString(std::int32_t index) const {
  const Value& item = At(index);
  if (item.IsNull()) return std::nullopt;
  return std::string_view(item.Get<std::string>());
}

const Value& QuickListReader::At(std::int32_t index) const { return Slot(index); }

}  // namespace kx
