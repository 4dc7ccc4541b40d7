#pragma once
// The system's exceptions: the engine's hierarchy, plus the Lua error of the script host.

#include <string>

#include "engine/core/Exceptions.h"

namespace kx {

using engine::ArgumentException;
using engine::ArgumentNullException;
using engine::ArgumentOutOfRangeException;
using engine::Exception;
using engine::FormatException;
using engine::IndexOutOfRangeException;
using engine::InvalidCastException;
using engine::InvalidOperationException;
using engine::IOException;
using engine::KeyNotFoundException;
using engine::NotSupportedException;
using engine::NullReferenceException;
using engine::OverflowException;

// A failure inside a Lua call: the error's message and the traceback taken where it was raised.
class LuaException : public Exception {
 public:
  LuaException(const std::string& message, std::string traceback)
      : Exception(message), m_traceback(std::move(traceback)) {}
  const std::string& Traceback() const noexcept { return m_traceback; }

 private:
  std::string m_traceback;
};

}  // namespace kx
