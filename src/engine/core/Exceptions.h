#pragma once
// The one exception hierarchy of kxrt. It lives in the engine layer because the engine and native
// layers throw too and may not include system headers; core/Exceptions.h re-exports it for the system.

#include <stdexcept>
#include <string>

namespace engine {

class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IOException : public Exception {
 public:
  using Exception::Exception;
};

class ArgumentException : public Exception {
 public:
  explicit ArgumentException(const std::string& message, std::string paramName = {})
      : Exception(message), m_paramName(std::move(paramName)) {}
  const std::string& ParamName() const noexcept { return m_paramName; }

 private:
  std::string m_paramName;
};

class ArgumentNullException : public ArgumentException {
 public:
  using ArgumentException::ArgumentException;
};

class ArgumentOutOfRangeException : public ArgumentException {
 public:
  using ArgumentException::ArgumentException;
};

class NotSupportedException : public Exception {
 public:
  NotSupportedException() : Exception("Specified method is not supported.") {}
  using Exception::Exception;
};

class KeyNotFoundException : public Exception {
 public:
  using Exception::Exception;
};

class IndexOutOfRangeException : public Exception {
 public:
  IndexOutOfRangeException() : Exception("Index was outside the bounds of the array.") {}
  using Exception::Exception;
};

class InvalidCastException : public Exception {
 public:
  using Exception::Exception;
};

class InvalidOperationException : public Exception {
 public:
  using Exception::Exception;
};

class NullReferenceException : public Exception {
 public:
  NullReferenceException() : Exception("Object reference not set to an instance of an object.") {}
  using Exception::Exception;
};

class OverflowException : public Exception {
 public:
  using Exception::Exception;
};

class FormatException : public Exception {
 public:
  using Exception::Exception;
};

// A failed call across the Java bridge: a class, method, field or constructor that is not there,
// arguments or a result of the wrong kind, or an exception the Java side threw.
class JavaException : public Exception {
 public:
  using Exception::Exception;
};

// Protected data that cannot be opened (tampered, damaged, foreign, under another key) or a key
// that cannot be made or read.
class CryptographicException : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace engine
