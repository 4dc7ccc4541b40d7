// The virtual file system as scripts use it: the PhysFS facade, the file stream and its base.
//
// Buffers are Lua strings, which cannot be filled in place, so the forms that fill a caller's buffer
// hand the filled buffer back as an extra result:
//   local state, realFile, offset = PhysFS.GetDirectFile(name)
//   local n, buffer = stream:Read(buffer, 0, length)

#include <cstdint>
#include <string>
#include <vector>

#include "core/MemoryStream.h"
#include "script/binding/Bind.h"
#include "vfs/PhysFS.h"
#include "vfs/PhysFSFileStream.h"
#include "vfs/Stream.h"

namespace kx {

namespace {

using lua::InOut;
using lua::Out;

void BindPhysFS(lua::Binder& binder) {
  binder.Enum<PhysFSFileState>("PhysFSFileState")
      .Value("DirectAccess", PhysFSFileState::DirectAccess)
      .Value("NotExists", PhysFSFileState::NotExists)
      .Value("Compressed", PhysFSFileState::Compressed);
  binder.Enum<PhysFSFileMode>("PhysFSFileMode")
      .Value("Read", PhysFSFileMode::Read)
      .Value("Write", PhysFSFileMode::Write)
      .Value("Append", PhysFSFileMode::Append);

  binder.StaticClass("PhysFS")
      .Constant("PHYSFS_DLLNAME", std::string(PhysFS::PHYSFS_DLLNAME))
      .StaticMethod("Initialize", &PhysFS::Initialize)
      .StaticMethod("Deinitialize", &PhysFS::Deinitialize)
      .StaticMethod("AddToSearchPath", &PhysFS::AddToSearchPath)
      .StaticMethod("RemoveFromSearchPath", &PhysFS::RemoveFromSearchPath)
      .StaticMethod("GetSearchPath", &PhysFS::GetSearchPath)
      .StaticMethod("GetDirectFile", &PhysFS::GetDirectFile, Out<1, 2>{})
      .StaticMethod("Exists", &PhysFS::Exists)
      .StaticMethod("GetRealDir", &PhysFS::GetRealDir)
      .StaticMethod("EnumerateFiles", &PhysFS::EnumerateFiles)
      .StaticMethod("IsDirectory", &PhysFS::IsDirectory)
      // status, offset, length = PhysFS.ZIP_get_file_offset_length(zip, entry, offset, length)
      .StaticMethod("ZIP_get_file_offset_length", &PhysFS::ZIP_get_file_offset_length, InOut<2, 3>{});
}

// Read into a copy of the caller's buffer, returned after the count.
template <class S>
std::int32_t ReadInto(S& stream, std::vector<std::uint8_t>& buffer, std::int32_t offset, std::int32_t count) {
  return stream.Read(std::span<std::uint8_t>(buffer), offset, count);
}

void BindStreams(lua::Binder& binder) {
  binder.Enum<SeekOrigin>("SeekOrigin")
      .Value("Begin", SeekOrigin::Begin)
      .Value("Current", SeekOrigin::Current)
      .Value("End", SeekOrigin::End);

  binder.Class<Stream>("Stream")
      .Property("CanRead", &Stream::CanRead)
      .Property("CanSeek", &Stream::CanSeek)
      .Property("CanWrite", &Stream::CanWrite)
      .Property("Length", &Stream::Length)
      .Property("Position", &Stream::Position, &Stream::SetPosition)
      .Method("Close", &Stream::Close)
      .Method("Dispose", &Stream::Dispose)
      .Method("Flush", &Stream::Flush)
      .Method("Seek", &Stream::Seek)
      .Method("SetLength", &Stream::SetLength)
      .Method("Read", &ReadInto<Stream>, InOut<1>{})
      .Method("Write", &Stream::Write)
      .Method("ReadByte", &Stream::ReadByte)
      .Method("WriteByte", &Stream::WriteByte);

  binder.Class<PhysFSFileStream>("PhysFSFileStream")
      .Base<Stream>()
      .Ctor<std::string, PhysFSFileMode>()
      .Ctor<std::string, PhysFSFileMode, std::uint64_t>();
}

}  // namespace

void RegisterVfsBindings(lua::Binder& binder) {
  BindPhysFS(binder);
  BindStreams(binder);
}

}  // namespace kx
