/*
 * Forwards each call to the native library and turns its result codes, byte strings and 64-bit
 * ranges into the facade's types. Mounting, unmounting and the lookups go straight through, while
 * the search path and folder listings are re-encoded by BytesToChars on the way out. Finding a
 * file's direct location can take two native queries, because the path buffer may have to grow in
 * between. No state is kept here between calls, so what a lookup finds depends on the mounts the
 * library holds at that moment.
 */
#include "vfs/PhysFS.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "native/physfs/ByteSource.h"
#include "native/physfs/Physfs.h"
#include "native/physfs/ZipDirectory.h"

namespace kx {

namespace physfs = native::physfs;

namespace {

// The native lists are byte strings taken one character per byte (no UTF-8 decoding), as the
// system has always read them; our strings hold UTF-8, so bytes above 127 become two bytes here.
std::string BytesToChars(const std::string& bytes) {
  // Each high byte is written as the two-byte UTF-8 form of the character with that number: 0xE9
  // gives 0xC3 then 0xA9. ASCII bytes pass through unchanged.
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::vector<std::string> BytePPToArray(std::vector<std::string> list) {
  for (std::string& item : list) item = BytesToChars(item);
  return list;
}

// One native query into the buffer's capacity; the buffer keeps the path only on success.
int QueryInto(const std::string& filename, std::string& buffer, std::uint64_t& offset) {
  // The native call takes an int size, so a larger capacity is capped. Resizing up to the capacity
  // makes the whole buffer writable without reallocating; after success the string is cut at the
  // terminating zero.
  const std::size_t capacity = std::min<std::size_t>(buffer.capacity(), std::numeric_limits<int>::max());
  buffer.resize(capacity);
  const int result = physfs::QueryDirectFile(filename, buffer.data(), static_cast<int>(capacity), offset);
  if (result == 0) {
    buffer.resize(std::strlen(buffer.c_str()));
  } else {
    buffer.clear();
  }
  return result;
}

}  // namespace

void PhysFS::Initialize() {
  // The check makes repeated calls harmless: a second one leaves the existing mounts alone.
  if (!physfs::IsInit()) physfs::Init();
}

void PhysFS::Deinitialize() {
  if (physfs::IsInit()) physfs::Deinit();
}

bool PhysFS::AddToSearchPath(const std::string& NewDir, bool Append, std::uint32_t offset, std::uint32_t length,
                             const std::string& alias) {
  return physfs::Mount(NewDir, offset, length, alias, Append) == physfs::Result::Ok;
}

bool PhysFS::RemoveFromSearchPath(const std::string& OldDir, const std::string& alias) {
  return physfs::Unmount(OldDir, alias) == physfs::Result::Ok;
}

std::vector<std::string> PhysFS::GetSearchPath() { return BytePPToArray(physfs::SearchPath()); }

bool PhysFS::IsMounted(const std::string& path) {
  const std::vector<std::string> mounted = GetSearchPath();
  return std::find(mounted.begin(), mounted.end(), path) != mounted.end();
}

bool PhysFS::IsZipArchive(const std::string& bytes) {
  // The directory is parsed from a copy in memory, so nothing is mounted and the search path is
  // untouched.
  auto copy = std::make_shared<std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
  physfs::ZipDirectory directory;
  return physfs::ZipDirectory::Read(physfs::ByteSource::FromBytes(copy), 0, copy->size(), directory) ==
         physfs::ZipDirectory::Status::Ok;
}

PhysFSFileState PhysFS::GetDirectFile(const std::string& Filename, std::string& RealFile, std::uint64_t& Offset) {
  RealFile.clear();
  int result = QueryInto(Filename, RealFile, Offset);
  // A positive result is the capacity to retry with: if 15 bytes were too few and the query
  // answers 40, the buffer is reserved to 40 and asked once more. There is no third try, so a
  // second positive result reaches the caller as a state outside the named values.
  if (result > 0) {
    RealFile.reserve(static_cast<std::size_t>(result));
    result = QueryInto(Filename, RealFile, Offset);
  }
  if (result != 0) RealFile.clear();
  return static_cast<PhysFSFileState>(result);
}

bool PhysFS::Exists(const std::string& Filename) { return physfs::Exists(Filename); }

std::optional<std::string> PhysFS::GetRealDir(const std::string& Filename) { return physfs::RealDir(Filename); }

std::vector<std::string> PhysFS::EnumerateFiles(const std::string& Dirname) {
  return BytePPToArray(physfs::EnumerateFiles(Dirname));
}

bool PhysFS::IsDirectory(const std::string& Filename) { return physfs::IsDirectory(Filename); }

int PhysFS::ZIP_get_file_offset_length(const std::string& ZipFile, const std::string& Entry, std::uint32_t& offset,
                                       std::uint32_t& length) {
  // The range is read into 64-bit locals and checked before either output is written, so a failure
  // never leaves just one of them changed. An offset of 4294967296 is one past the 32-bit limit
  // and gives Unsupported.
  std::uint64_t at = 0;
  std::uint64_t size = 0;
  const physfs::Result result = physfs::ZipEntryRange(ZipFile, Entry, at, size);
  if (result != physfs::Result::Ok && result != physfs::Result::Compressed) return static_cast<int>(result);
  // Mounted ranges are 32-bit.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  if (at > kMax || size > kMax) return static_cast<int>(physfs::Result::Unsupported);
  offset = static_cast<std::uint32_t>(at);
  length = static_cast<std::uint32_t>(size);
  return static_cast<int>(result);
}

}  // namespace kx
