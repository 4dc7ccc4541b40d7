#pragma once
// Byte helpers for the protocol tests: wire bytes are written as hex text ("0A 03 61 62 63").

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/util/message_differencer.h>

namespace kxtest {

inline std::vector<std::uint8_t> Bytes(std::string_view hex) {
  std::vector<std::uint8_t> out;
  int high = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

inline std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

inline std::string Hex(const std::string& bytes) { return Hex(std::vector<std::uint8_t>(bytes.begin(), bytes.end())); }

// Field-by-field equality as the protocol defines it (floats by value, so -0.0 equals 0.0).
inline bool SameMessage(const google::protobuf::Message& a, const google::protobuf::Message& b) {
  return google::protobuf::util::MessageDifferencer::Equals(a, b);
}

}  // namespace kxtest
