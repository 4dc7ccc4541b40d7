#pragma once
// The virtual file system's I/O error.

#include <string>

#include "core/Exceptions.h"

namespace kx {

class PhysFSException : public IOException {
 public:
  // The native library's last error text as the message.
  PhysFSException();
  explicit PhysFSException(const std::string& message) : IOException(message) {}
};

}  // namespace kx
