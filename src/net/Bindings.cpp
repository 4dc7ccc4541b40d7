// The network layer's classes that scripts use: the compressed-body reader and the in-memory stream
// it hands back, which the scripts' message parser reads from.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "core/MemoryStream.h"
#include "net/PbComPress.h"
#include "script/binding/Bind.h"

namespace kx {

namespace {

using lua::InOut;

void BindMemoryStream(lua::Binder& binder) {
  // n, buffer = stream:Read(buffer, offset, count): Lua strings cannot be filled in place.
  auto read = [](MemoryStream& self, std::vector<std::uint8_t>& buffer, int offset, int count) {
    if (offset < 0 || count < 0 || static_cast<std::size_t>(offset) + static_cast<std::size_t>(count) > buffer.size()) {
      throw ArgumentOutOfRangeException("offset and count must lie within the buffer", "count");
    }
    return self.Read(std::span<std::uint8_t>(buffer).subspan(static_cast<std::size_t>(offset),
                                                             static_cast<std::size_t>(count)));
  };
  binder.Class<MemoryStream>("MemoryStream")
      .Ctor<>()
      .Ctor<int>()
      .Ctor<std::span<const std::uint8_t>>()
      .Property("Length", &MemoryStream::Length)
      .Property("Capacity", &MemoryStream::Capacity, &MemoryStream::SetCapacity)
      .Property("Position", &MemoryStream::Position, &MemoryStream::SetPosition)
      .Method("SetLength", &MemoryStream::SetLength)
      .Method("Seek", &MemoryStream::Seek)
      .Method("Read", read, InOut<1>{})
      .Method("ReadByte", &MemoryStream::ReadByte)
      .Method("Write", &MemoryStream::Write)
      .Method("WriteByte", &MemoryStream::WriteByte)
      .Method("ToArray", &MemoryStream::ToArray);
}

}  // namespace

void RegisterNetBindings(lua::Binder& binder) {
  BindMemoryStream(binder);
  binder.StaticClass("PbComPress").StaticMethod("ReadRecBuf", &PbComPress::ReadRecBuf);
}

}  // namespace kx
