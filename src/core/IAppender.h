#pragma once
// A receiver of the Logger's messages besides the engine log (a file, a console window, a network
// sink). The system registers none; the list is an extension point.

#include <string>
#include <string_view>
#include <vector>

#include "core/LogLevel.h"
#include "core/Value.h"

namespace engine {
class Object;
}

namespace kx {

class IAppender {
 public:
  virtual ~IAppender() = default;

  virtual void DoAppend(LogLevel level, const Value& message) = 0;
  virtual void DoAppend(LogLevel level, const Value& message, const engine::Object* context) = 0;
  virtual void DoAppend(LogLevel level, std::string_view format, const std::vector<Value>& args) = 0;
  virtual void DoAppend(LogLevel level, const engine::Object* context, std::string_view format,
                        const std::vector<Value>& args) = 0;
  virtual void Close() = 0;
  virtual const std::string& GetName() const = 0;
  virtual void SetName(std::string name) = 0;
};

}  // namespace kx
