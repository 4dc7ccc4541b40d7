// Arbitrary bytes as a zip archive: our central-directory reader must refuse or read them without
// reading out of bounds, and the same bytes mounted from memory at an offset (through the PHYSFS_Io
// adapter) must mount or fail cleanly, list, answer the direct-file query and read.
//
// The first input byte chooses how many of the following bytes come before the archive, so ranges
// inside a larger buffer are exercised too. Seeds: at start-up the target writes a few zips made in
// code (see WriteSeeds) into the first corpus folder it is given, unless they are there already;
// corpus/ZipReaderFuzz/ also holds link-size-ffffffff.zip (prefix byte 0, then a zip whose symbolic
// link declares 0xFFFFFFFF bytes), which a mount must refuse before PhysicsFS allocates them.

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "native/physfs/ByteSource.h"
#include "native/physfs/Physfs.h"
#include "native/physfs/ZipDirectory.h"
#include "native/zip/ZipWriter.h"

namespace {

namespace physfs = native::physfs;
using Bytes = std::vector<std::uint8_t>;

Bytes WithPrefix(std::uint8_t prefix, const Bytes& zip) {
  Bytes out{prefix};
  out.insert(out.end(), prefix, 'P');
  out.insert(out.end(), zip.begin(), zip.end());
  return out;
}

void WriteSeeds(const std::filesystem::path& dir) {
  std::error_code error;
  if (std::filesystem::exists(dir / "seed0.zip", error)) return;
  std::vector<Bytes> seeds;
  {
    native::zip::ZipWriter zip;
    zip.AddStored("a.txt", "alpha");
    zip.AddDeflated("dir/b.txt", std::string(300, 'b'));
    zip.AddDirectory("dir");
    seeds.push_back(WithPrefix(0, zip.Finish()));
    seeds.push_back(WithPrefix(7, zip.Finish()));
  }
  {
    native::zip::ZipWriter zip;
    zip.SetComment("comment PK\x05\x06");
    zip.AddStored("x", "");
    seeds.push_back(WithPrefix(0, zip.Finish()));
  }
  seeds.push_back(WithPrefix(0, native::zip::ZipWriter().Finish()));
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    const std::string path = (dir / ("seed" + std::to_string(i) + ".zip")).string();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(seeds[i].data(), 1, seeds[i].size(), f);
      std::fclose(f);
    }
  }
}

void ReadWithOurReader(const std::shared_ptr<const Bytes>& bytes, std::uint64_t offset) {
  const auto source = physfs::ByteSource::FromBytes(bytes);
  physfs::ZipDirectory directory;
  if (physfs::ZipDirectory::Read(source, offset, bytes->size() - offset, directory) != physfs::ZipDirectory::Status::Ok) {
    return;
  }
  for (const physfs::ZipEntry& entry : directory.Entries()) {
    // An accepted directory declares no entry larger than the archive can hold.
    if (!entry.FitsIn(directory.RangeLength())) __builtin_trap();
    std::uint64_t dataOffset = 0;
    if (directory.DataOffset(entry, dataOffset) == physfs::ZipDirectory::Status::Ok) {
      // What DataOffset accepts must lie inside the archive's range.
      if (dataOffset + entry.compressedSize > directory.RangeLength()) __builtin_trap();
    }
    (void)directory.Find(entry.name);
  }
}

void ReadThroughPhysFS(const std::shared_ptr<const Bytes>& bytes, std::uint64_t offset) {
  if (physfs::MountBytes(bytes, offset, bytes->size() - offset, "fuzz.zip", "") != physfs::Result::Ok) return;
  // Only what our reader accepts, or what is no zip at all, reaches PhysicsFS.
  {
    physfs::ZipDirectory directory;
    const auto status = physfs::ZipDirectory::Read(physfs::ByteSource::FromBytes(bytes), offset, bytes->size() - offset, directory);
    if (status != physfs::ZipDirectory::Status::Ok && status != physfs::ZipDirectory::Status::NoEndRecord) __builtin_trap();
  }
  std::vector<std::string> pending{""};
  int visited = 0;
  while (!pending.empty() && visited < 64) {
    const std::string dir = pending.back();
    pending.pop_back();
    for (const std::string& name : physfs::EnumerateFiles(dir)) {
      if (++visited > 64) break;
      const std::string path = dir.empty() ? name : dir + "/" + name;
      if (physfs::IsDirectory(path)) {
        pending.push_back(path);
        continue;
      }
      std::string real;
      std::uint64_t at = 0;
      // Bytes in memory never have a real file behind them.
      if (physfs::QueryDirectFile(path, real, at) == physfs::DirectFile::Direct) __builtin_trap();
      if (physfs::File* file = physfs::OpenRead(path)) {
        char buffer[4096];
        for (int i = 0; i < 16 && physfs::Read(file, buffer, sizeof buffer) > 0; ++i) {
        }
        physfs::Close(file);
      }
    }
  }
  physfs::Unmount("fuzz.zip", "");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The first argument that is not a flag and names a folder is the corpus.
  for (int i = 1; i < *argc; ++i) {
    const char* arg = (*argv)[i];
    std::error_code error;
    if (arg[0] != '-' && std::filesystem::is_directory(arg, error)) {
      WriteSeeds(arg);
      break;
    }
  }
  physfs::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint64_t offset = std::min<std::uint64_t>(data[0], size - 1);
  const auto bytes = std::make_shared<const Bytes>(data + 1, data + size);
  const std::uint64_t start = std::min<std::uint64_t>(offset, bytes->size());
  ReadWithOurReader(bytes, start);
  ReadThroughPhysFS(bytes, start);
  return 0;
}
