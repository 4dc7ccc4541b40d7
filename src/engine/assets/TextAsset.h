#pragma once
// A text or binary asset: the bytes of a file packed into a bundle, readable as text or as bytes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

class TextAsset : public Object {
 public:
  static constexpr std::string_view StaticClassName = "TextAsset";

  TextAsset() = default;
  explicit TextAsset(std::string data) : m_data(std::move(data)) {}

  // The bytes as they are (no decoding: content is UTF-8).
  const std::string& GetText() const { return m_data; }
  std::span<const std::uint8_t> Bytes() const {
    return {reinterpret_cast<const std::uint8_t*>(m_data.data()), m_data.size()};
  }
  std::vector<std::uint8_t> GetBytes() const { return {Bytes().begin(), Bytes().end()}; }
  std::size_t Size() const { return m_data.size(); }

 private:
  std::string m_data;
};

}  // namespace engine
