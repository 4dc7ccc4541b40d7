/*
 * Appends a chunk whole or refuses it whole, comparing by subtraction so no sum overflows.
 */
#include "engine/http/DownloadHandler.h"

namespace engine {

bool DownloadHandlerBuffer::ReceiveData(const std::uint8_t* data, std::size_t length) {
  if (length > m_limit - m_data.size()) return false;
  m_data.insert(m_data.end(), data, data + length);
  return true;
}

}  // namespace engine
